#pragma once
// A log for tests: keeps every text in the order it was posted.

#include <string>
#include <vector>

#include "platform/Prompt.h"

namespace fh::test {

struct CRecordingLog final : CLog {
    std::vector<std::string> texts;
    void PostLogText(const std::string& text) override { texts.push_back(text); }
    std::string Joined() const {
        std::string all;
        for (const std::string& t : texts) all += t;
        return all;
    }
};

}  // namespace fh::test
