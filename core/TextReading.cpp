/*
 * Turns names into delimiters, encodings and quoting rules, and those values back into display
 * text. Both directions search the same small tables, so one row carries a choice's name and its
 * label together. A name that is not found comes back as nullopt for the caller to handle, while a
 * value that is not found gets its fallback text here.
 */
#include "core/TextReading.h"

namespace bso::core {

namespace {

// One choice: its value, its command-line name and the text shown for it.
template <typename Value> struct Named {
    Value value;
    std::string_view name;
    std::string_view text;
};

constexpr Named<char> kDelimiterNames[] = {
    {',', "comma", "Comma"},
    {';', "semicolon", "Semicolon"},
    {'\t', "tab", "Tab"},
    {'|', "pipe", "Pipe"},
};

// Automatic has no row here, so encodingFromName has no name for it, and encodingText reaches its
// label through the fallback.
constexpr Named<TextEncoding> kEncodingNames[] = {
    {TextEncoding::Utf8, "utf-8", "UTF-8"},
    {TextEncoding::Utf16Le, "utf-16le", "UTF-16 LE"},
    {TextEncoding::Utf16Be, "utf-16be", "UTF-16 BE"},
    {TextEncoding::Windows1252, "windows-1252", "Windows-1252"},
};

constexpr Named<TextQuoting> kQuotingNames[] = {
    {TextQuoting::Automatic, "auto", "Automatic"},
    {TextQuoting::Standard, "standard", "Standard"},
    {TextQuoting::None, "none", "None"},
};

constexpr std::string_view kAutomaticText = "Automatic";

// The match is exact, case included: "utf-8" is found, "UTF-8" gives nullopt.
template <typename Value, size_t N>
std::optional<Value> byName(const Named<Value> (&table)[N], std::string_view name)
{
    for (const Named<Value>& entry : table) {
        if (entry.name == name)
            return entry.value;
    }
    return std::nullopt;
}

template <typename Value, size_t N> std::optional<std::string> textOf(const Named<Value> (&table)[N], Value value)
{
    for (const Named<Value>& entry : table) {
        if (entry.value == value)
            return std::string(entry.text);
    }
    return std::nullopt;
}

} // namespace

std::optional<char> delimiterFromName(std::string_view name) { return byName(kDelimiterNames, name); }

std::optional<TextEncoding> encodingFromName(std::string_view name) { return byName(kEncodingNames, name); }

std::optional<TextQuoting> quotingFromName(std::string_view name) { return byName(kQuotingNames, name); }

std::string delimiterText(char delimiter)
{
    // Tested before the table, since 0 has no row there and the fallback below would make a string
    // holding one NUL character.
    if (delimiter == 0)
        return std::string(kAutomaticText);
    return textOf(kDelimiterNames, delimiter).value_or(std::string(1, delimiter));
}

std::string encodingText(TextEncoding encoding)
{
    return textOf(kEncodingNames, encoding).value_or(std::string(kAutomaticText));
}

std::string quotingText(TextQuoting quoting)
{
    return textOf(kQuotingNames, quoting).value_or(std::string(kAutomaticText));
}

} // namespace bso::core
