#pragma once
// What the model and the tools need from a person: a question, a warning, a log line.
// The desktop program, the CLI and the tests each implement it.

#include <cstdint>
#include <string>
#include <vector>

namespace fh {

struct CQuestion {
    std::string id;  // which question, for front ends that show a dialog of their own
    std::string title;
    std::string text;
    std::string hideValue;  // tool setting whose presence answers "yes" unasked; may be empty
    // What the question is about, one an entry, for front ends that list it apart from the
    // text (which names it too); most questions have none.
    std::vector<std::string> items = {};
};

class CPrompt {
public:
    virtual ~CPrompt() = default;
    // True for the affirmative answer ("Clean", "Delete", ...), false for "Cancel".
    virtual bool Ask(const CQuestion& question) = 0;
    virtual void Warn(const std::string& text) = 0;
    // One of several options: choice comes in as the option to preselect and goes out as
    // the one chosen; hideFromNowOn tells whether the person asked never to be asked
    // again. False for "Cancel", which is all a prompt with no way to choose can say.
    virtual bool Choose(const CQuestion& question, const std::vector<std::string>& options,
                        int& choice, bool& hideFromNowOn) {
        (void)question, (void)options, (void)choice, (void)hideFromNowOn;
        return false;
    }
};

// The text sink of the tools that change files (the log window in the desktop program).
// Texts arrive in order and carry their own line ends.
class CLog {
public:
    virtual ~CLog() = default;
    virtual void PostLogText(const std::string& text) = 0;
    // Progress of the step the texts are about as numbers (the PAR restore: bytes folded
    // of bytes to fold), beside the ticks in the texts: a few times a second at most,
    // from the thread that posts the texts. Must not block. Nothing by default.
    virtual void PostProgress(std::uint64_t done, std::uint64_t total) { (void)done, (void)total; }
};

// Answers every question "Cancel" and drops warnings: for code run with nobody to ask.
class CSilentPrompt final : public CPrompt {
public:
    bool Ask(const CQuestion&) override { return false; }
    void Warn(const std::string&) override {}
};

}  // namespace fh
