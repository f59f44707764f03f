#pragma once
// The progress line on standard error, shown only when standard error is a terminal so
// that scripts' logs stay clean.

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <optional>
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
    std::chrono::steady_clock::time_point lastDraw{};
};

// Writes text whole and flushes; a progress line being shown is cleared first, so that
// the text starts a line of its own. Safe from any thread.
void WriteText(std::FILE* out, const std::string& text);

enum class EColourChoice { automatic, never, always };
// "auto", "never" or "always" (--color=WHEN).
std::optional<EColourChoice> ParseColourChoice(const std::string& text);
// Whether to colour what goes to out: always, never, or (automatic) when out is a
// terminal that can show colour and NO_COLOR is unset or empty.
bool UseColour(EColourChoice choice, std::FILE* out);

// A message box's text as one line: its non-empty lines joined by ": ", or by a space
// after a line that ends in a full stop.
std::string OneLine(const std::string& text);

}  // namespace fh::cli
