#pragma once
// A log for tests: keeps every text in the order it was posted.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Prompt.h"

namespace fh::test {

struct CRecordingLog final : CLog {
    std::vector<std::string> texts;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    // Called after each text is kept, for tests that act at a given moment.
    std::function<void(const std::string&)> onText;
    void PostLogText(const std::string& text) override {
        texts.push_back(text);
        if (onText) onText(text);
    }
    void PostProgress(std::uint64_t done, std::uint64_t total) override {
        progress.emplace_back(done, total);
    }
    std::string Joined() const {
        std::string all;
        for (const std::string& t : texts) all += t;
        return all;
    }
};

}  // namespace fh::test
