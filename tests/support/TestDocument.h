#pragma once
// A folder document for tests: implements the model's callbacks over any layer of the
// chain, is its own check observer, and records what the model reported. Made as
// CFolderDocument<CTestDocument<Layer>> (or of a class derived from it), as every
// document is.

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

enum class ECheckEvent { fileChecked, allChecked };

// What the worker told, a file at a time: a batch of files checked gives one event each.
struct CCheckEvent {
    ECheckEvent kind;
    std::string name;  // fileChecked
    std::uint8_t checkState = 0;
};

template <class Layer>
class CTestDocument : public Layer, public CCheckObserver {
public:
    explicit CTestDocument(std::string folderPath) : folder(std::move(folderPath)) {
        this->SetCheckObserver(this);
    }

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
    void FilesChecked(std::vector<CCheckedFile> checked) override {
        {
            std::lock_guard lock(eventsLock);
            for (CCheckedFile& file : checked)
                events.push_back({ECheckEvent::fileChecked, std::move(file.name), file.checkState});
        }
        eventsChanged.notify_all();
    }
    void AllFilesChecked() override {
        {
            std::lock_guard lock(eventsLock);
            events.push_back({ECheckEvent::allChecked, {}, 0});
        }
        eventsChanged.notify_all();
    }
    std::string GetFolder() override { return folder; }

    std::vector<CCheckEvent> Events() {
        std::lock_guard lock(eventsLock);
        return events;
    }

    // True once `done` holds for the events so far; asked again after each new one, for
    // guard at most. `done` must not call into the document.
    bool WaitFor(const std::function<bool(const std::vector<CCheckEvent>&)>& done,
                 std::chrono::milliseconds guard = std::chrono::seconds(60)) {
        std::unique_lock lock(eventsLock);
        return eventsChanged.wait_for(lock, guard, [&] { return done(events); });
    }
    // True once the end of a run is told after the first `from` events (60 s at most): a
    // run's own end, not that of a run before it.
    bool WaitForAllDone(std::size_t from) {
        return WaitFor([from](const std::vector<CCheckEvent>& told) {
            for (std::size_t i = from; i < told.size(); ++i)
                if (told[i].kind == ECheckEvent::allChecked) return true;
            return false;
        });
    }

    std::string folder;
    int begins = 0;
    int ends = 0;
    std::vector<std::pair<std::string, int>> progress;

private:
    std::mutex eventsLock;
    std::condition_variable eventsChanged;
    std::vector<CCheckEvent> events;
};

// A full refresh, the CRC checks of the folder run to their end, and a refresh again: the
// model as a check leaves it.
template <class Document>
void RefreshAndCheckAll(Document& document) {
    document.RefreshModel(false);
    const std::size_t from = document.Events().size();
    if (document.StartCrcChecks()) document.WaitForAllDone(from);
    document.RefreshModel(false);
}

}  // namespace fh::test
