/*
 * Runs a folder's CRC checks for the command line and reports how far they are. The worker's
 * callbacks do no real work: they queue a message or note a byte count, both under messagesLock,
 * and the thread that follows the run takes these out and acts on them through Apply. RunCrcChecks
 * and RunRecheck clear what an earlier run left, start the worker and block in FollowWorker until
 * the allChecked message arrives. TakeResults drains the same queue without waiting, for a caller
 * with a loop of its own. On both paths StopCrcWorker follows that last message.
 */
#include "cli/CliDocument.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "model/NameRules.h"
#include "platform/Files.h"
#include "platform/LastError.h"
#include "platform/Text.h"

namespace fh::cli {

bool CCliDocument::Open(const std::string& folderPath, std::string& error) {
    if (folderPath.empty()) {
        error = "no FOLDER given";
        return false;
    }
    std::string path = folderPath;
    // "/data" becomes "/data/", while "/" stays as it is.
    if (path.back() != '/') path += '/';
    // The model passes over a folder it cannot list in silence; a command must not.
    if (!CanListFolder(path)) {
        error = "cannot list folder " + folderPath + ": " + SystemErrorText(LastErrorCode());
        return false;
    }
    // Set only once the listing has worked, so a failed Open leaves the previous folder in place.
    folder = std::move(path);
    return true;
}

bool CCliDocument::BeginProgress() {
    return true;
}

bool CCliDocument::EndProgress() {
    progress.Clear();
    return true;
}

bool CCliDocument::SetProgress(const std::string& text, int position) {
    progress.Show(Format("%3d%% %s", position, text.c_str()));
    return true;
}

// Notifies after the lock is released, so that the woken thread does not run straight into a held
// mutex.
void CCliDocument::Post(CMessage message) {
    {
        std::lock_guard lock(messagesLock);
        messages.push_back(std::move(message));
    }
    messagesReady.notify_one();
}

void CCliDocument::FilesChecked(std::vector<CCheckedFile> checked) {
    Post({CMessage::EKind::filesChecked, std::move(checked), {}});
}

void CCliDocument::AllFilesChecked() {
    Post({CMessage::EKind::allChecked, {}, {}});
}

void CCliDocument::WaitingForDevice(const std::string& lockPath) {
    Post({CMessage::EKind::waiting, {}, lockPath});
}

// bytesDone is the file's running total and replaces the last one. Nobody is woken for it:
// FollowWorker picks it up at its next timeout or message.
void CCliDocument::FileProgress(const std::string& name, std::uint64_t bytesDone, std::uint64_t) {
    std::lock_guard lock(messagesLock);
    reading[name] = bytesDone;
}

namespace {

// Rounds to the nearest second first, so 59.6 gives "1:00" and not "0:60"; 3725 gives "1:02:05".
std::string FormatDuration(double seconds) {
    const long total = static_cast<long>(seconds + 0.5);
    if (total >= 3600) return Format("%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    return Format("%ld:%02ld", total / 60, total % 60);
}

// In the table's units ("KB", "MB", ...), so that the line and the rows say alike.
std::string Bytes(std::uint64_t bytes) {
    return FormatSize(static_cast<std::int64_t>(bytes));
}

}  // namespace

bool CCliDocument::RunCrcChecks(const CFileDoneHandler& onFileDone) {
    auto queue = BuildCrcQueue();
    // Measured before the queue is moved into the worker.
    const CCrcQueueSize size = MeasureCrcQueue(*queue);
    {
        // Must come before the start: clearing later could drop messages of the new run, even its
        // allChecked, and FollowWorker would then wait forever.
        std::lock_guard lock(messagesLock);
        messages.clear();
        reading.clear();
    }
    if (!StartCrcWorker(std::move(queue))) return false;
    FollowWorker(size, onFileDone);
    return true;
}

bool CCliDocument::RunRecheck(const std::vector<std::string>& names) {
    CCrcQueueSize size;
    for (const std::string& name : names) {
        CVDiskCont record;
        // A name without a record is left out of the totals but still goes to StartRecheck, so
        // more files can finish than were counted.
        if (!LookupFile(name, record)) continue;
        ++size.files;
        size.bytes += record.size;
    }
    {
        std::lock_guard lock(messagesLock);
        messages.clear();
        reading.clear();
    }
    if (!StartRecheck(names)) return false;
    FollowWorker(size, {});
    return true;
}

void CCliDocument::FollowWorker(const CCrcQueueSize& size, const CFileDoneHandler& onFileDone) {
    const auto start = std::chrono::steady_clock::now();
    std::size_t done = 0;
    std::uint64_t doneBytes = 0;
    std::uint64_t readingBytes = 0;
    const auto show = [&](bool force) {
        if (!progress.Enabled()) return;
        const std::uint64_t bytes = doneBytes + readingBytes;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The first moments say little about the rate: a small file, then a long wait.
        const double rate = elapsed >= 1.0 ? static_cast<double>(bytes) / elapsed : 0.0;
        // The totals grow with what was really done: with 3 files measured and 4 done, the line
        // says "4 of 4".
        std::string line =
            Format("Checking %zu of %zu files, %s of %s", done, std::max(done, size.files),
                   Bytes(bytes).c_str(), Bytes(std::max(bytes, size.bytes)).c_str());
        if (rate > 0.0) {
            line += ", " + Bytes(static_cast<std::uint64_t>(rate)) + "/s";
            // Both are unsigned, so the difference would wrap once more was read than measured.
            // With 600 MB to go at 30 MB/s the line ends in "0:20 left".
            if (size.bytes > bytes)
                line +=
                    ", " + FormatDuration(static_cast<double>(size.bytes - bytes) / rate) + " left";
        }
        if (StopRequested()) line += ", stopping";
        progress.Show(line, force);
    };
    show(true);

    for (bool allDone = false; !allDone;) {
        std::deque<CMessage> batch;
        {
            std::unique_lock lock(messagesLock);
            // The timeout keeps the bytes, the throughput and the time left moving while
            // one large file is read.
            messagesReady.wait_for(lock, std::chrono::milliseconds(200),
                                   [this] { return !messages.empty(); });
            // Takes the whole queue at once, so that the handlers below run without the lock and
            // the worker can go on posting.
            batch.swap(messages);
            // A finished file leaves the map before the sum, since its full size is about to enter
            // doneBytes; otherwise it would count twice.
            for (const CMessage& message : batch)
                for (const CCheckedFile& file : message.files) reading.erase(file.name);
            readingBytes = 0;
            for (const auto& [name, bytes] : reading) readingBytes += bytes;
        }
        for (const CMessage& message : batch) {
            if (message.kind == CMessage::EKind::filesChecked) {
                for (const CCheckedFile& file : message.files) {
                    ++done;
                    CVDiskCont record;
                    if (LookupFile(file.name, record)) doneBytes += record.size;
                }
            }
            // The loop does not break here: the rest of the batch is still applied.
            if (Apply(message, onFileDone)) allDone = true;
        }
        show(false);
    }
    // The worker tells the end of its run just before it ends.
    StopCrcWorker();
    progress.Clear();
}

// Returns true for the end of the run alone. A given handler replaces OnFileChecked, and receives
// the name as reported, not in lower case.
bool CCliDocument::Apply(const CMessage& message, const CFileDoneHandler& onFileDone) {
    if (message.kind == CMessage::EKind::allChecked) return true;
    if (message.kind == CMessage::EKind::waiting) {
        // Another check of the same disk runs first: a wait with no word would look like a
        // hang.
        if (progress.Enabled()) {
            progress.Clear();
            std::string text = "fernhollow-cli: waiting for another check of this disk";
            if (verbose) text += " (lock " + EscapeName(message.lockPath) + ")";
            WriteText(stderr, text + "\n");
        }
        return false;
    }
    for (const CCheckedFile& file : message.files) {
        if (onFileDone) {
            onFileDone(file.name);
        } else {
            std::string name = MakeLower(file.name);
            OnFileChecked(name);
        }
    }
    return false;
}

// Returns how many files the queued messages held, 0 when none were waiting; ended is set afresh
// on each call.
std::size_t CCliDocument::TakeResults(const CFileDoneHandler& onFileDone, bool& ended) {
    std::deque<CMessage> batch;
    {
        std::lock_guard lock(messagesLock);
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

}  // namespace fh::cli
