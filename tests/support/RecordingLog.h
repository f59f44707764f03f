#pragma once
// A log and prompts for tests: they keep every text in the order it was posted.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Prompt.h"

namespace fh::test {

struct CRecordingLog final : CLog {
    std::vector<std::string> texts;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    // Called after each text or progress event is kept, for tests that act at a given
    // moment.
    std::function<void(const std::string&)> onText;
    std::function<void(std::uint64_t done, std::uint64_t total)> onProgress;
    void PostLogText(const std::string& text) override {
        texts.push_back(text);
        if (onText) onText(text);
    }
    void PostProgress(std::uint64_t done, std::uint64_t total) override {
        progress.emplace_back(done, total);
        if (onProgress) onProgress(done, total);
    }
    std::string Joined() const {
        std::string all;
        for (const std::string& t : texts) all += t;
        return all;
    }
};

// Answers every question "Cancel" and keeps the warnings, for tools that must not ask.
struct CWarningPrompt final : CPrompt {
    std::vector<std::string> warnings;
    bool Ask(const CQuestion&) override { return false; }
    void Warn(const std::string& text) override { warnings.push_back(text); }
};

// Answers every question with answer (choosing chosen), and keeps the questions, the
// options offered and the warnings.
class CRecordingPrompt : public CPrompt {
public:
    explicit CRecordingPrompt(bool answerWith = true) : answer(answerWith) {}
    bool Ask(const CQuestion& question) override {
        asked.push_back(question);
        return answer;
    }
    void Warn(const std::string& text) override { warnings.push_back(text); }
    bool Choose(const CQuestion& question, const std::vector<std::string>& options, int& choice,
                bool& hide) override {
        asked.push_back(question);
        preselected = choice;
        offered = options;
        if (!answer) return false;
        choice = chosen;
        hide = hideFromNowOn;
        return true;
    }

    bool answer;
    int chosen = 0;
    bool hideFromNowOn = false;
    std::optional<int> preselected;
    std::vector<std::string> offered;
    std::vector<CQuestion> asked;
    std::vector<std::string> warnings;
};

}  // namespace fh::test
