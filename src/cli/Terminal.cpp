#include "cli/Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "platform/Text.h"

namespace fh::cli {

namespace {

// Standard error is written by the main thread's progress line and by messages that may
// come from the CRC worker; one lock keeps each write whole.
std::mutex& StderrLock() {
    static std::mutex lock;
    return lock;
}

// Whether a progress line stands unfinished on standard error; guarded by StderrLock.
bool progressShown = false;

// Clears the progress line, with StderrLock held, so that the next text starts a line.
void EndProgressLine() {
    if (!progressShown) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    progressShown = false;
}

std::size_t TerminalColumns() {
    struct winsize size {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col;
    return 80;
}

}  // namespace

CProgressLine::CProgressLine() : enabled(::isatty(STDERR_FILENO) == 1) {}

void CProgressLine::Show(const std::string& text, bool force) {
    if (!enabled) return;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(StderrLock());
    if (!force && progressShown && now - lastDraw < std::chrono::milliseconds(100)) return;
    lastDraw = now;
    std::string line = text;
    for (char& c : line)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    const std::size_t width = TerminalColumns() - 1;
    if (line.size() > width) line.resize(width);
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
    progressShown = true;
}

void CProgressLine::Clear() {
    if (!enabled) return;
    std::lock_guard lock(StderrLock());
    EndProgressLine();
}

void WriteText(std::FILE* out, const std::string& text) {
    std::lock_guard lock(StderrLock());
    // Standard output may share the terminal; the next Show draws the line again.
    EndProgressLine();
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

std::string OneLine(const std::string& text) {
    std::string line;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) {
            if (!line.empty()) line += ": ";
            line.append(text, start, end - start);
        }
        start = end + 1;
    }
    return line;
}

std::optional<EColourChoice> ParseColourChoice(const std::string& text) {
    if (text == "auto") return EColourChoice::automatic;
    if (text == "never") return EColourChoice::never;
    if (text == "always") return EColourChoice::always;
    return std::nullopt;
}

bool UseColour(EColourChoice choice, std::FILE* out) {
    if (choice != EColourChoice::automatic) return choice == EColourChoice::always;
    const char* noColour = std::getenv("NO_COLOR");
    if (noColour && *noColour) return false;
    const char* term = std::getenv("TERM");
    if (term && std::string_view(term) == "dumb") return false;
    return ::isatty(::fileno(out)) == 1;
}

bool StdinIsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

std::size_t Utf8SequenceLength(const std::string& text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length;
    std::uint32_t min;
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
    std::uint32_t cp = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

std::string TerminalText(const std::string& text, bool keepLineFeeds) {
    std::string out;
    out.reserve(text.size());
    const auto escape = [&](std::size_t from, std::size_t count) {
        for (std::size_t k = from; k < from + count; ++k)
            out += Format("\\x%02x", static_cast<unsigned char>(text[k]));
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if ((c < 0x20 && !(c == '\n' && keepLineFeeds)) || c == 0x7F)
                escape(i, 1);
            else
                out += char(c);
            ++i;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(text, i);
        // U+0080..U+009F, the C1 controls, are the two-byte sequences C2 80..C2 9F.
        if (length == 0) {
            escape(i, 1);
            ++i;
        } else if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            escape(i, 2);
            i += 2;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

}  // namespace fh::cli
