#pragma once
// The CLI's folder document: the model's callbacks over the terminal, and the pipeline
// every folder command shares: open the folder, refresh, run the CRC checks to the end
// with a progress line, and apply each check result as the list view would.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "cli/Terminal.h"
#include "model/CFolderModel.h"

namespace fh::cli {

// Made as CFolderDocument<CCliDocument>.
class CCliDocument : public CFolderModel {
public:
    // Stores the folder (with a final '/') after making sure it can be listed; false with
    // a one-line message in error otherwise.
    bool Open(const std::string& folderPath, std::string& error);
    // The full refresh chain, with its texts on the progress line; false when stopped.
    bool Refresh() { return RefreshModel(false); }

    // Called on the main thread for each checked file, with the name as the worker gives
    // it; without one, the archive judgement is brought up to date (OnFileChecked).
    using CFileDoneHandler = std::function<void(const std::string& name)>;
    // Queues what "&Refresh" queues, starts the worker and applies its results on this
    // thread until it has done the whole queue or was stopped. Shows files done of files
    // queued, bytes (moving inside a large file), throughput and time left on standard
    // error when that is a terminal. False when the worker could not be started.
    bool RunCrcChecks(const CFileDoneHandler& onFileDone = {});
    // StartRecheck of the rebuilt files, run to its end the same way.
    bool RunRecheck(const std::vector<std::string>& names);

    bool BeginProgress() override;
    bool EndProgress() override;
    bool SetProgress(const std::string& text, int position) override;
    int PostToView(unsigned message, std::string text, std::intptr_t value) override;
    void FileProgress(const std::string& name, std::uint64_t bytesDone,
                      std::uint64_t fileSize) override;
    std::string GetFolder() override { return folder; }

    CProgressLine& ProgressLine() { return progress; }

private:
    struct CMessage {
        unsigned message;
        std::string text;
    };

    // Applies the worker's results until its UWM_CRC_ALL_DONE, drawing the progress line.
    void FollowWorker(const CCrcQueueSize& size, const CFileDoneHandler& onFileDone);

    std::string folder;
    CProgressLine progress;
    std::mutex messagesLock;
    std::condition_variable messagesReady;
    std::deque<CMessage> messages;                 // guarded by messagesLock
    std::map<std::string, std::uint64_t> reading;  // name -> bytes read; messagesLock
};

}  // namespace fh::cli
