#pragma once
// The progress line on standard error, shown only when standard error is a terminal so
// that scripts' logs stay clean.

#include <chrono>
#include <string>

namespace fh::cli {

class CProgressLine {
public:
    CProgressLine();
    ~CProgressLine() { Clear(); }

    bool Enabled() const { return enabled; }
    // Replaces the line; at most ten redraws a second unless force is set.
    void Show(const std::string& text, bool force = false);
    void Clear();

private:
    bool enabled;
    bool shown = false;
    std::chrono::steady_clock::time_point lastDraw{};
};

bool StdinIsTerminal();

// A message box's text as one line: its non-empty lines joined by ": ".
std::string OneLine(const std::string& text);

}  // namespace fh::cli
