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

bool StdinIsTerminal();

enum class EColourChoice { automatic, never, always };
// "auto", "never" or "always" (--color=WHEN).
std::optional<EColourChoice> ParseColourChoice(const std::string& text);
// Whether to colour what goes to out: always, never, or (automatic) when out is a
// terminal that can show colour and NO_COLOR is unset or empty.
bool UseColour(EColourChoice choice, std::FILE* out);

// Length of the valid UTF-8 sequence at text[i] (a shortest form, no surrogate), 0 when
// there is none.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t i);

// Text from names on disk or in file lists, made safe to show on a terminal: every
// control character (C0, DEL, and C1 such as U+009B, which terminals take as CSI) and
// every byte that is not part of valid UTF-8 is written \xNN, byte by byte. Line feeds
// are kept when keepLineFeeds is set.
std::string TerminalText(const std::string& text, bool keepLineFeeds);

// A message box's text as one line: its non-empty lines joined by ": ".
std::string OneLine(const std::string& text);

}  // namespace fh::cli
