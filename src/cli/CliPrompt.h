#pragma once
// The command line's answer to the model's questions: a hidden question (its hide value
// present in the tool settings) is answered yes unasked; otherwise a person at a
// terminal is asked y/N; with nobody to ask the answer is "Cancel".

#include <cstdio>

#include "platform/Prompt.h"
#include "platform/ToolSettings.h"

namespace fh::cli {

class CCliPrompt final : public CPrompt {
public:
    // Asks on standard error and reads standard input when that is a terminal.
    explicit CCliPrompt(const CToolSettings& settings);
    // For tests: the streams, and whether a person is there to answer.
    CCliPrompt(const CToolSettings& settings, std::FILE* input, std::FILE* output,
               bool interactive);

    bool Ask(const CQuestion& question) override;
    void Warn(const std::string& text) override;
    // Whether Ask can answer yes at all: the question is hidden, or a person is there.
    bool CanAgree(const CQuestion& question) const;

private:
    bool Hidden(const CQuestion& question) const;

    const CToolSettings& settings;
    std::FILE* input;
    std::FILE* output;
    bool interactive;
};

}  // namespace fh::cli
