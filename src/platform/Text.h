#pragma once
// Byte strings as the whole program uses them: UTF-8 text, with ASCII-only case folding
// so that multi-byte sequences are never altered.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fh {

// Folds A-Z to a-z and leaves every other byte alone.
std::string MakeLower(std::string_view text);

inline char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Byte-wise comparison ignoring ASCII case: <0, 0 or >0, like strcmp.
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualNoCase(std::string_view a, std::string_view b);
bool EndsWithNoCase(std::string_view text, std::string_view suffix);

// UTF-16LE (2 * units bytes, unaligned) to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16LeToUtf8(const std::uint8_t* data, std::size_t units);

// A name that may be joined to a folder path: not empty, not "." or "..", no '/' and
// no NUL. Names read from file contents are used as paths only when this holds.
bool IsPlainFileName(std::string_view name);

// Length of the valid UTF-8 sequence at text[i] (a shortest form, no surrogate), 0 when
// there is none.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i);
// Whether the whole text is valid UTF-8 in the sense of Utf8SequenceLength.
bool IsValidUtf8(std::string_view text);
// An 8-bit name from a file's contents as UTF-8: as it stands when it is valid UTF-8, else
// each byte read as Latin-1 (the names of older Windows programs).
std::string Utf8OrLatin1(std::string_view bytes);

// Text made safe to show to people (a terminal, a log window): every control character
// (C0, DEL, and C1 such as U+009B, which terminals take as CSI) and every byte that is
// not part of valid UTF-8 is written \xNN, byte by byte. Line feeds are kept when
// keepLineFeeds is set.
std::string EscapeControls(std::string_view text, bool keepLineFeeds);

// A name from the disk or from a file's contents, as every output shows it: tab, line
// feed, carriage return and backslash written \t, \n, \r and \\, everything else as
// EscapeControls does. The result is one line that no name can bend, and two names never
// show alike.
std::string EscapeName(std::string_view name);

// printf into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* format, std::va_list args);

}  // namespace fh
