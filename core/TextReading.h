// How a delimited text file is read: its delimiter, its encoding and its
// quoting rule. A reader detects each from the start of the file unless the
// user chose it; the names here are those the command line takes and the
// facts show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bso::core {

enum class TextEncoding : int32_t { Automatic, Utf8, Utf16Le, Utf16Be, Windows1252 };

// Standard: RFC 4180 quoting, read leniently. None: a quote is a character
// like any other (files written without quoting).
enum class TextQuoting : int32_t { Automatic, Standard, None };

// What the user chose; each part automatic unless set.
struct TextReadChoice {
    // 0 means automatic.
    char delimiter = 0;
    TextEncoding encoding = TextEncoding::Automatic;
    TextQuoting quoting = TextQuoting::Automatic;

    bool operator==(const TextReadChoice&) const = default;
};

// The delimiters a reader detects, in the order they are offered.
inline constexpr char kTextDelimiters[] = {',', ';', '\t', '|'};

// "comma", "semicolon", "tab", "pipe".
std::optional<char> delimiterFromName(std::string_view name);
// "utf-8", "utf-16le", "utf-16be", "windows-1252".
std::optional<TextEncoding> encodingFromName(std::string_view name);
// "auto", "standard", "none".
std::optional<TextQuoting> quotingFromName(std::string_view name);

// What the facts and menus show: "Comma", "Semicolon", "Tab", "Pipe" (or
// the character itself for any other); "Automatic" for 0.
std::string delimiterText(char delimiter);
// "Automatic", "UTF-8", "UTF-16 LE", "UTF-16 BE", "Windows-1252".
std::string encodingText(TextEncoding encoding);
// "Automatic", "Standard", "None".
std::string quotingText(TextQuoting quoting);

} // namespace bso::core
