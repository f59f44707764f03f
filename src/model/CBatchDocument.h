#pragma once
// A folder document with no window of its own, for front ends that run each step to its
// end on one thread (the command line, the judgement of a tree's folders): open the
// folder, refresh, run the CRC checks and apply each result as it comes, until the
// worker's run is over. What it shows of the progress is up to the class that derives.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "model/CFolderModel.h"
#include "model/CheckObserver.h"

namespace fh {

// Where a run of checks is, for its progress line.
struct CCheckProgress {
    std::size_t done = 0;          // files whose result is in
    std::size_t files = 0;         // files queued (done may pass it: a result taken again)
    std::uint64_t bytes = 0;       // of the files done, and of those being read so far
    std::uint64_t totalBytes = 0;  // queued
};

// Made as CFolderDocument<...> of a class derived from it. It is its own check observer.
class CBatchDocument : public CFolderModel, private CCheckObserver {
public:
    CBatchDocument() { SetCheckObserver(this); }

    // Stores the folder (with a final '/') after making sure it can be listed; false with
    // a one-line message in error otherwise.
    bool Open(const std::string& folderPath, std::string& error);
    // The full refresh chain; false when stopped.
    bool Refresh() { return RefreshModel(false); }

    // Called on the thread that runs the checks for each checked file, with the name as
    // the worker gives it; without one, the archive judgement is brought up to date
    // (OnFileChecked).
    using CFileDoneHandler = std::function<void(const std::string& name)>;
    // Queues what "&Refresh" queues, starts the worker and applies its results on this
    // thread until it has done the whole queue or was stopped. False when the worker
    // could not be started.
    bool RunCrcChecks(const CFileDoneHandler& onFileDone = {});
    // StartRecheck of the rebuilt files, run to its end the same way.
    bool RunRecheck(const std::vector<std::string>& names);
    // For a worker started elsewhere (a watched folder's checks): applies on this thread,
    // without waiting, what it has told since the last call, and gives how many files
    // were checked; ended is set once its run has ended (the worker then is joined).
    std::size_t TakeResults(const CFileDoneHandler& onFileDone, bool& ended);

    bool BeginProgress() override { return true; }
    bool EndProgress() override { return true; }
    bool SetProgress(const std::string& text, int position) override {
        (void)text, (void)position;
        return true;
    }
    std::string GetFolder() override { return folder; }

protected:
    // On the thread that runs the checks: at their start (first), after each batch of
    // results and a few times a second while a large file is read.
    virtual void ChecksProgress(const CCheckProgress& progress, bool first) {
        (void)progress, (void)first;
    }
    // Another check of the same disk runs first (the lock file it waits on).
    virtual void ChecksWaiting(const std::string& lockPath) { (void)lockPath; }
    // The worker's run is over.
    virtual void ChecksEnded() {}

private:
    // What the worker's threads hand to the thread that runs the checks.
    struct CMessage {
        enum class EKind { filesChecked, allChecked, waiting } kind;
        std::vector<CCheckedFile> files;  // filesChecked
        std::string lockPath;             // waiting
    };

    void FilesChecked(std::vector<CCheckedFile> checked) override;
    void AllFilesChecked() override;
    void FileProgress(const std::string& name, std::uint64_t bytesDone,
                      std::uint64_t fileSize) override;
    void WaitingForDevice(const std::string& lockPath) override;
    void Post(CMessage message);
    void ClearMessages();

    // Applies the worker's results until the end of its run.
    void FollowWorker(const CCrcQueueSize& size, const CFileDoneHandler& onFileDone);
    // One thing the worker told, applied on this thread; true for the end of its run.
    bool Apply(const CMessage& message, const CFileDoneHandler& onFileDone);

    std::string folder;
    std::mutex messagesLock;
    std::condition_variable messagesReady;
    std::deque<CMessage> messages;                 // guarded by messagesLock
    std::map<std::string, std::uint64_t> reading;  // name -> bytes read; messagesLock
};

}  // namespace fh
