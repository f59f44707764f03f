#include "cli/Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

namespace fh::cli {

namespace {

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
    if (!force && shown && now - lastDraw < std::chrono::milliseconds(100)) return;
    lastDraw = now;
    std::string line = text;
    for (char& c : line)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    const std::size_t width = TerminalColumns() - 1;
    if (line.size() > width) line.resize(width);
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
    shown = true;
}

void CProgressLine::Clear() {
    if (!enabled || !shown) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown = false;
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

bool StdinIsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

}  // namespace fh::cli
