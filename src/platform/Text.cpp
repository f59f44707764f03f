/*
 * Compares, converts, checks and escapes byte strings, with no state kept between calls.
 * Case-blind comparison rests on FoldAscii, so bytes from 0x80 up compare as they stand.
 * Utf8SequenceLength is the single judge of valid UTF-8: IsValidUtf8 walks a text with it,
 * Utf8OrLatin1 chooses its reading by that answer, and Escape uses it to tell characters from
 * stray bytes. EscapeControls and EscapeName are two modes of Escape, which writes its \xNN
 * through Format.
 */
#include "platform/Text.h"

#include <cstdio>
#include <vector>

#include "platform/ByteOrder.h"

namespace fh {

std::string MakeLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = FoldAscii(c);
    return out;
}

int CompareNoCase(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Compared unsigned, so that bytes of multi-byte characters sort after ASCII even where
        // char is signed.
        const auto ca = static_cast<unsigned char>(FoldAscii(a[i]));
        const auto cb = static_cast<unsigned char>(FoldAscii(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    // The common part is equal, so the shorter text sorts first: "abc" against "ABCD" gives -1.
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    // The size test must come first; otherwise the subtraction would wrap and substr would throw.
    return text.size() >= suffix.size() &&
           EqualNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// Picks the shortest form for the code point: U+20AC takes the three-byte branch and becomes E2 82
// AC. Surrogates are not checked here; Utf16LeToUtf8 replaces them beforehand.
static void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string Utf16LeToUtf8(const std::uint8_t* data, std::size_t units) {
    std::string out;
    out.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t u = LoadLe16(data + 2 * i);
        // The bound on i + 1 keeps a high surrogate in the last unit from reading past the data.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const std::uint32_t low = LoadLe16(data + 2 * i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 +
                // 0x200 = U+1F600.
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A surrogate that gets here has no partner. Only this unit is replaced; the one after it
        // is decoded on its own in the next round.
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
        AppendUtf8(out, u);
    }
    return out;
}

bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // A NUL would end the path early in a system call, which would then name a different file.
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string FormatV(const char* format, std::va_list args) {
    // The first vsnprintf uses up its argument list, so it gets a copy and args stays fresh for a
    // second pass.
    std::va_list copy;
    va_copy(copy, args);
    char small[256];
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return {};
    // n leaves out the closing NUL: 255 characters still fit in small, 256 need the second pass.
    if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, std::size_t(n));
    std::vector<char> big(std::size_t(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, args);
    return std::string(big.data(), std::size_t(n));
}

std::string Format(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::string out = FormatV(format, args);
    va_end(args);
    return out;
}

}  // namespace fh

namespace fh {

// i must lie inside the text. An ASCII byte also gives 0, so callers deal with bytes below 0x80
// themselves before asking.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length;
    std::uint32_t min;
    // C0 and C1 could only begin overlong forms, and F5 upwards only values past U+10FFFF, so
    // neither is accepted as a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - i < length) return 0;
    // Keeps the lead's payload bits: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
    std::uint32_t cp = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // The range of the lead alone is not enough: E0 80 AF decodes to 0x2F, below the three-byte
    // minimum of 0x800, and is refused.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

namespace {

enum class EEscape { controls, controlsKeepLineFeeds, name };

std::string Escape(std::string_view text, EEscape how) {
    std::string out;
    out.reserve(text.size());
    const auto hex = [&](std::size_t from, std::size_t count) {
        // Without the cast to unsigned char, a byte such as FF could be widened with its sign and
        // print as ffffffff.
        for (std::size_t k = from; k < from + count; ++k)
            out += Format("\\x%02x", static_cast<unsigned char>(text[k]));
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            const char* named = nullptr;
            if (how == EEscape::name) {
                if (c == '\t') named = "\\t";
                if (c == '\n') named = "\\n";
                if (c == '\r') named = "\\r";
                // Doubling the backslash keeps names apart: the byte 01 shows as \x01, while a
                // name spelling out those four characters shows as \\x01.
                if (c == '\\') named = "\\\\";
            }
            if (named)
                out += named;
            else if ((c < 0x20 && !(c == '\n' && how == EEscape::controlsKeepLineFeeds)) ||
                     c == 0x7F)
                hex(i, 1);
            else
                out += char(c);
            ++i;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(text, i);
        // U+0080..U+009F, the C1 controls, are the two-byte sequences C2 80..C2 9F.
        if (length == 0) {
            // Only one byte is given up, so a valid character right after a stray byte survives:
            // E2 41 becomes \xe2A.
            hex(i, 1);
            ++i;
        } else if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            hex(i, 2);
            i += 2;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

}  // namespace

std::string EscapeControls(std::string_view text, bool keepLineFeeds) {
    return Escape(text, keepLineFeeds ? EEscape::controlsKeepLineFeeds : EEscape::controls);
}

std::string EscapeName(std::string_view name) {
    return Escape(name, EEscape::name);
}

std::string Utf8OrLatin1(std::string_view bytes) {
    // The choice is for the whole text: a single invalid byte makes even its valid sequences be
    // read as Latin-1.
    if (IsValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        const auto c = static_cast<std::uint8_t>(byte);
        if (c < 0x80) {
            out.push_back(char(c));
        } else {
            // Latin-1 values equal their code points, so two bytes always suffice: E9 becomes C3
            // A9.
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace fh
