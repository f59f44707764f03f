/*
 * Runs a folder's checks to their end on the calling thread while a worker does the reading. The
 * observer callbacks only queue messages or note the bytes read, under messagesLock; FollowWorker
 * or TakeResults swaps the queue out and hands each message to Apply with the lock released, so
 * the worker can go on posting meanwhile. A run ends with the allChecked message, after which the
 * worker is stopped.
 */
#include "model/CBatchDocument.h"

#include <chrono>
#include <utility>

#include "platform/Files.h"
#include "platform/LastError.h"
#include "platform/Text.h"

namespace fh {

bool CBatchDocument::Open(const std::string& folderPath, std::string& error) {
    if (folderPath.empty()) {
        error = "no FOLDER given";
        return false;
    }
    std::string path = folderPath;
    if (path.back() != '/') path += '/';
    // The model passes over a folder it cannot list in silence; a command must not.
    if (!CanListFolder(path)) {
        error = "cannot list folder " + folderPath + ": " + SystemErrorText(LastErrorCode());
        return false;
    }
    // Set only once the listing worked, so a failed Open leaves the former folder in place.
    folder = std::move(path);
    return true;
}

void CBatchDocument::Post(CMessage message) {
    {
        std::lock_guard lock(messagesLock);
        messages.push_back(std::move(message));
    }
    messagesReady.notify_one();
}

void CBatchDocument::FilesChecked(std::vector<CCheckedFile> checked) {
    Post({CMessage::EKind::filesChecked, std::move(checked), {}});
}

void CBatchDocument::AllFilesChecked() {
    Post({CMessage::EKind::allChecked, {}, {}});
}

void CBatchDocument::WaitingForDevice(const std::string& lockPath) {
    Post({CMessage::EKind::waiting, {}, lockPath});
}

// Replaces the file's former count and wakes nobody: FollowWorker sees it at its next message or
// timeout.
void CBatchDocument::FileProgress(const std::string& name, std::uint64_t bytesDone, std::uint64_t) {
    std::lock_guard lock(messagesLock);
    reading[name] = bytesDone;
}

void CBatchDocument::ClearMessages() {
    std::lock_guard lock(messagesLock);
    messages.clear();
    reading.clear();
}

bool CBatchDocument::RunCrcChecks(const CFileDoneHandler& onFileDone) {
    auto queue = BuildCrcQueue();
    // Measured before the queue is moved into the worker.
    const CCrcQueueSize size = MeasureCrcQueue(*queue);
    // An allChecked left from an earlier run would end FollowWorker at once.
    ClearMessages();
    // Without a worker no allChecked would come, and FollowWorker would wait for ever.
    if (!StartCrcWorker(std::move(queue))) return false;
    FollowWorker(size, onFileDone);
    return true;
}

bool CBatchDocument::RunRecheck(const std::vector<std::string>& names) {
    CCrcQueueSize size;
    for (const std::string& name : names) {
        CVDiskCont record;
        // StartRecheck passes over names without a record too, so they don't count here.
        if (!LookupFile(name, record)) continue;
        ++size.files;
        size.bytes += record.size;
    }
    ClearMessages();
    if (!StartRecheck(names)) return false;
    FollowWorker(size, {});
    return true;
}

void CBatchDocument::FollowWorker(const CCrcQueueSize& size, const CFileDoneHandler& onFileDone) {
    CCheckProgress progress;
    progress.files = size.files;
    progress.totalBytes = size.bytes;
    std::uint64_t doneBytes = 0;
    ChecksProgress(progress, true);

    for (bool allDone = false; !allDone;) {
        std::deque<CMessage> batch;
        std::uint64_t readingBytes = 0;
        {
            std::unique_lock lock(messagesLock);
            // The timeout keeps the bytes moving while one large file is read.
            messagesReady.wait_for(lock, std::chrono::milliseconds(200),
                                   [this] { return !messages.empty(); });
            batch.swap(messages);
            // Dropped under the same lock as the swap: a finished file counts by its record's size
            // below, and would count twice if its read bytes stayed. With 100 bytes finished and
            // 30 of the next file read, the progress says 130.
            for (const CMessage& message : batch)
                for (const CCheckedFile& file : message.files) reading.erase(file.name);
            for (const auto& [name, bytes] : reading) readingBytes += bytes;
        }
        for (const CMessage& message : batch) {
            for (const CCheckedFile& file : message.files) {
                ++progress.done;
                CVDiskCont record;
                // A file whose record is gone still counts as done, but adds no bytes.
                if (LookupFile(file.name, record)) doneBytes += record.size;
            }
            // The rest of the batch is still applied after the end is seen.
            if (Apply(message, onFileDone)) allDone = true;
        }
        progress.bytes = doneBytes + readingBytes;
        ChecksProgress(progress, false);
    }
    // The worker tells the end of its run just before it ends.
    StopCrcWorker();
    ChecksEnded();
}

bool CBatchDocument::Apply(const CMessage& message, const CFileDoneHandler& onFileDone) {
    if (message.kind == CMessage::EKind::allChecked) return true;
    if (message.kind == CMessage::EKind::waiting) {
        ChecksWaiting(message.lockPath);
        return false;
    }
    for (const CCheckedFile& file : message.files) {
        // A handler takes the place of OnFileChecked, so bringing the archive judgement up to date
        // is then the caller's work.
        if (onFileDone) {
            onFileDone(file.name);
        } else {
            std::string name = MakeLower(file.name);
            OnFileChecked(name);
        }
    }
    return false;
}

std::size_t CBatchDocument::TakeResults(const CFileDoneHandler& onFileDone, bool& ended) {
    std::deque<CMessage> batch;
    {
        std::lock_guard lock(messagesLock);
        // An empty queue gives an empty batch: the call returns 0 at once, with ended false.
        batch.swap(messages);
        for (const CMessage& message : batch)
            for (const CCheckedFile& file : message.files) reading.erase(file.name);
    }
    std::size_t checked = 0;
    ended = false;
    for (const CMessage& message : batch) {
        checked += message.files.size();
        if (Apply(message, onFileDone)) ended = true;
    }
    // The worker tells the end of its run just before it ends.
    if (ended) StopCrcWorker();
    return checked;
}

}  // namespace fh
