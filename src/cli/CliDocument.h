#pragma once
// The CLI's folder document: the model's five callbacks over the terminal, and the
// pipeline every folder command shares: open the folder, refresh, run the CRC checks to
// the end with a progress line, and apply each check result as the list view would.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "cli/Terminal.h"
#include "model/CFolderModel.h"

namespace fh::cli {

// Made as CFolderDocument<CCliDocument> (or of a class derived from it).
class CCliDocument : public CFolderModel {
public:
    // Stores the folder (with a final '/') after making sure it can be listed; false with
    // a one-line message in error otherwise.
    bool Open(const std::string& folderPath, std::string& error);
    // The full refresh chain, with its texts on the progress line.
    bool Refresh() { return RefreshModel(false); }

    // Called on the main thread for each checked file, with the name as the worker gives
    // it; without one, the archive judgement is brought up to date (OnFileChecked).
    using CFileDoneHandler = std::function<void(const std::string& name)>;
    // Queues what "&Refresh" queues, starts the worker and applies its results on this
    // thread until it has done the whole queue. Shows files done of files queued, bytes,
    // throughput and time left on standard error when that is a terminal. False when the
    // worker could not be started.
    bool RunCrcChecks(const CFileDoneHandler& onFileDone = {});

    bool BeginProgress() override;
    bool EndProgress() override;
    bool SetProgress(const std::string& text, int position) override;
    int PostToView(unsigned message, std::string text, std::intptr_t value) override;
    std::string GetFolder() override { return folder; }

    CProgressLine& ProgressLine() { return progress; }

private:
    struct CMessage {
        unsigned message;
        std::string text;
    };

    std::string folder;
    CProgressLine progress;
    std::mutex messagesLock;
    std::condition_variable messagesReady;
    std::deque<CMessage> messages;
};

// "1.5 MiB" and the like, for the progress line.
std::string FormatByteCount(std::uint64_t bytes);

}  // namespace fh::cli
