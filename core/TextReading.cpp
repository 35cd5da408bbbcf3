#include "core/TextReading.h"

namespace bso::core {

namespace {

struct DelimiterName {
    char delimiter;
    std::string_view name;
    std::string_view text;
};

constexpr DelimiterName kDelimiterNames[] = {
    {',', "comma", "Comma"},
    {';', "semicolon", "Semicolon"},
    {'\t', "tab", "Tab"},
    {'|', "pipe", "Pipe"},
};

struct EncodingName {
    TextEncoding encoding;
    std::string_view name;
    std::string_view text;
};

constexpr EncodingName kEncodingNames[] = {
    {TextEncoding::Utf8, "utf-8", "UTF-8"},
    {TextEncoding::Utf16Le, "utf-16le", "UTF-16 LE"},
    {TextEncoding::Utf16Be, "utf-16be", "UTF-16 BE"},
    {TextEncoding::Windows1252, "windows-1252", "Windows-1252"},
};

struct QuotingName {
    TextQuoting quoting;
    std::string_view name;
    std::string_view text;
};

constexpr QuotingName kQuotingNames[] = {
    {TextQuoting::Automatic, "auto", "Automatic"},
    {TextQuoting::Standard, "standard", "Standard"},
    {TextQuoting::None, "none", "None"},
};

constexpr std::string_view kAutomaticText = "Automatic";

} // namespace

std::optional<char> delimiterFromName(std::string_view name)
{
    for (const DelimiterName& entry : kDelimiterNames) {
        if (entry.name == name)
            return entry.delimiter;
    }
    return std::nullopt;
}

std::optional<TextEncoding> encodingFromName(std::string_view name)
{
    for (const EncodingName& entry : kEncodingNames) {
        if (entry.name == name)
            return entry.encoding;
    }
    return std::nullopt;
}

std::optional<TextQuoting> quotingFromName(std::string_view name)
{
    for (const QuotingName& entry : kQuotingNames) {
        if (entry.name == name)
            return entry.quoting;
    }
    return std::nullopt;
}

std::string delimiterText(char delimiter)
{
    if (delimiter == 0)
        return std::string(kAutomaticText);
    for (const DelimiterName& entry : kDelimiterNames) {
        if (entry.delimiter == delimiter)
            return std::string(entry.text);
    }
    return std::string(1, delimiter);
}

std::string encodingText(TextEncoding encoding)
{
    for (const EncodingName& entry : kEncodingNames) {
        if (entry.encoding == encoding)
            return std::string(entry.text);
    }
    return std::string(kAutomaticText);
}

std::string quotingText(TextQuoting quoting)
{
    for (const QuotingName& entry : kQuotingNames) {
        if (entry.quoting == quoting)
            return std::string(entry.text);
    }
    return std::string(kAutomaticText);
}

} // namespace bso::core
