#pragma once
// A folder document for tests: implements the model's five callbacks over any layer of
// the chain and records what the model reported. Made as CFolderDocument<CTestDocument<
// Layer>> (or of a class derived from it), as every document is.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "TempDir.h"

namespace fh::test {

struct CPostedMessage {
    unsigned message;
    std::string text;
    std::intptr_t value;
};

template <class Layer>
class CTestDocument : public Layer {
public:
    explicit CTestDocument(std::string folderPath) : folder(std::move(folderPath)) {}

    bool BeginProgress() override {
        ++begins;
        return true;
    }
    bool EndProgress() override {
        ++ends;
        return true;
    }
    bool SetProgress(const std::string& text, int position) override {
        progress.emplace_back(text, position);
        return true;
    }
    int PostToView(unsigned message, std::string text, std::intptr_t value) override {
        std::lock_guard lock(postedLock);
        posted.push_back({message, std::move(text), value});
        return 1;
    }
    std::string GetFolder() override { return folder; }

    std::vector<CPostedMessage> Posted() {
        std::lock_guard lock(postedLock);
        return posted;
    }

    std::string folder;
    int begins = 0;
    int ends = 0;
    std::vector<std::pair<std::string, int>> progress;

private:
    std::mutex postedLock;
    std::vector<CPostedMessage> posted;
};

}  // namespace fh::test
