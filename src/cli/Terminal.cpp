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
            // A line that ends a sentence needs no colon after it.
            if (!line.empty()) line += line.back() == '.' ? " " : ": ";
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

}  // namespace fh::cli
