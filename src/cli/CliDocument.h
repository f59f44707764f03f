#pragma once
// The CLI's folder document: the model's callbacks over the terminal, and the pipeline
// every folder command shares: open the folder, refresh, run the CRC checks to the end
// with a progress line, and apply each check result as the list view would.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "cli/Terminal.h"
#include "model/CFolderModel.h"
#include "model/CheckObserver.h"

namespace fh::cli {

// Made as CFolderDocument<CCliDocument>. It is its own check observer.
class CCliDocument : public CFolderModel, private CCheckObserver {
public:
    CCliDocument() { SetCheckObserver(this); }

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
    // For a worker started elsewhere (a watched folder's checks): applies on this thread,
    // without waiting, what it has told since the last call, and gives how many files
    // were checked; ended is set once its run has ended (the worker then is joined).
    std::size_t TakeResults(const CFileDoneHandler& onFileDone, bool& ended);

    bool BeginProgress() override;
    bool EndProgress() override;
    bool SetProgress(const std::string& text, int position) override;
    std::string GetFolder() override { return folder; }

    CProgressLine& ProgressLine() { return progress; }
    // A wait for another check of the disk is told on a terminal; verbose, the words name
    // the lock file it waits on.
    void SetVerbose(bool on) { verbose = on; }

private:
    // What the worker's threads hand to the main thread.
    struct CMessage {
        enum class EKind { filesChecked, allChecked, waiting } kind;
        std::vector<CCheckedFile> files;  // filesChecked
        std::string lockPath;             // waiting
    };

    void FilesChecked(std::vector<CCheckedFile> files) override;
    void AllFilesChecked() override;
    void FileProgress(const std::string& name, std::uint64_t bytesDone,
                      std::uint64_t fileSize) override;
    void WaitingForDevice(const std::string& lockPath) override;
    void Post(CMessage message);

    // Applies the worker's results until the end of its run, drawing the progress line.
    void FollowWorker(const CCrcQueueSize& size, const CFileDoneHandler& onFileDone);
    // One thing the worker told, applied on this thread; true for the end of its run.
    bool Apply(const CMessage& message, const CFileDoneHandler& onFileDone);

    std::string folder;
    CProgressLine progress;
    bool verbose = false;
    std::mutex messagesLock;
    std::condition_variable messagesReady;
    std::deque<CMessage> messages;                 // guarded by messagesLock
    std::map<std::string, std::uint64_t> reading;  // name -> bytes read; messagesLock
};

}  // namespace fh::cli
