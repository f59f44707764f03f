#pragma once
// A folder document for tests: implements the model's five callbacks over any layer of
// the chain and records what the model reported. Made as CFolderDocument<CTestDocument<
// Layer>> (or of a class derived from it), as every document is.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "TempDir.h"
#include "model/CVDisk.h"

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
        {
            std::lock_guard lock(postedLock);
            posted.push_back({message, std::move(text), value});
        }
        postedChanged.notify_all();
        return 1;
    }
    std::string GetFolder() override { return folder; }

    std::vector<CPostedMessage> Posted() {
        std::lock_guard lock(postedLock);
        return posted;
    }

    // True once `done` holds for the messages posted so far; asked again after each new
    // message, for guard at most. `done` must not call into the document.
    bool WaitFor(const std::function<bool(const std::vector<CPostedMessage>&)>& done,
                 std::chrono::milliseconds guard = std::chrono::seconds(60)) {
        std::unique_lock lock(postedLock);
        return postedChanged.wait_for(lock, guard, [&] { return done(posted); });
    }
    // True once a UWM_CRC_ALL_DONE is posted after the first `from` messages (60 s at most):
    // a run's own end, not that of a run before it.
    bool WaitForAllDone(std::size_t from) {
        return WaitFor([from](const std::vector<CPostedMessage>& messages) {
            for (std::size_t i = from; i < messages.size(); ++i)
                if (messages[i].message == UWM_CRC_ALL_DONE) return true;
            return false;
        });
    }

    std::string folder;
    int begins = 0;
    int ends = 0;
    std::vector<std::pair<std::string, int>> progress;

private:
    std::mutex postedLock;
    std::condition_variable postedChanged;
    std::vector<CPostedMessage> posted;
};

// A full refresh, the CRC checks of the folder run to their end, and a refresh again: the
// model as a check leaves it.
template <class Document>
void RefreshAndCheckAll(Document& document) {
    document.RefreshModel(false);
    const std::size_t from = document.Posted().size();
    if (document.StartCrcChecks()) document.WaitForAllDone(from);
    document.RefreshModel(false);
}

}  // namespace fh::test
