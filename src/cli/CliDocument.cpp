/*
 * Follows a checking run from the calling thread while a worker does the reading. PostToView and
 * FileProgress only store what they are given under messagesLock; the loop in FollowWorker takes
 * it out, counts it, hands each finished file to a handler and redraws the progress line. Both
 * kinds of run measure their work, empty the shared containers, start the worker and then follow
 * it, in that order.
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
    if (path.back() != '/') path += '/';
    // The model passes over a folder it cannot list in silence; a command must not.
    if (!ListFolder(path, [](std::string_view, const CFileStatus&) {})) {
        error = "cannot list folder " + folderPath + ": " + SystemErrorText(LastErrorCode());
        return false;
    }
    // Set only once the listing has succeeded, so a failed Open leaves the earlier folder in
    // place.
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

int CCliDocument::PostToView(unsigned message, std::string text, std::intptr_t) {
    {
        std::lock_guard lock(messagesLock);
        messages.push_back({message, std::move(text)});
    }
    // Notified after the lock is released, so the woken thread does not have to wait for it again.
    messagesReady.notify_one();
    return 1;
}

void CCliDocument::FileProgress(const std::string& name, std::uint64_t bytesDone, std::uint64_t) {
    std::lock_guard lock(messagesLock);
    // The count is a running total for the file, so it replaces the last one instead of being
    // added. FollowWorker drops the entry when the file is done.
    reading[name] = bytesDone;
}

namespace {

std::string FormatDuration(double seconds) {
    // Rounds to the nearest second before splitting: 59.6 becomes 60 and prints as 1:00, and
    // 3725.6 becomes 3726 and prints as 1:02:06.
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
    // Measured before the start, because the queue is moved away there.
    const CCrcQueueSize size = MeasureCrcQueue(*queue);
    {
        // Must come before the worker starts: a UWM_CRC_ALL_DONE left from an earlier run would
        // end the new loop at once, and clearing later could lose new messages.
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
        // A name without a record adds nothing to the totals, yet it is still passed to
        // StartRecheck.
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
        // The totals are estimates made before the start, so they are raised to what has been
        // reached: a third file done out of two measured shows as 3 of 3.
        std::string line =
            Format("Checking %zu of %zu files, %s of %s", done, std::max(done, size.files),
                   Bytes(bytes).c_str(), Bytes(std::max(bytes, size.bytes)).c_str());
        if (rate > 0.0) {
            line += ", " + Bytes(static_cast<std::uint64_t>(rate)) + "/s";
            // Both counts are unsigned, so subtracting past the measured size would wrap to a huge
            // time left.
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
            // Taking the whole queue at once lets the handlers below run without the lock, so the
            // worker can go on posting meanwhile.
            batch.swap(messages);
            // A finished file leaves the partial counts here and enters doneBytes with its full
            // size below, so its bytes are not counted twice.
            for (const CMessage& message : batch)
                if (message.message == UWM_CRC_FILE_DONE) reading.erase(message.text);
            readingBytes = 0;
            for (const auto& [name, bytes] : reading) readingBytes += bytes;
        }
        for (const CMessage& message : batch) {
            if (message.message == UWM_CRC_ALL_DONE) {
                // Sets a flag instead of leaving the loop, so the rest of the batch is still
                // handled.
                allDone = true;
                continue;
            }
            if (message.message != UWM_CRC_FILE_DONE) continue;
            ++done;
            CVDiskCont record;
            // A file whose record cannot be found counts as done but adds no bytes.
            if (LookupFile(message.text, record)) doneBytes += record.size;
            if (onFileDone) {
                onFileDone(message.text);
            } else {
                std::string name = MakeLower(message.text);
                OnFileChecked(name);
            }
        }
        show(false);
    }
    // The worker posts its last message just before it ends.
    StopCrcWorker();
    progress.Clear();
}

}  // namespace fh::cli
