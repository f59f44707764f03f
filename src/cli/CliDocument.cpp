#include "cli/CliDocument.h"

#include <algorithm>
#include <chrono>
#include <utility>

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
    messagesReady.notify_one();
    return 1;
}

std::string FormatByteCount(std::uint64_t bytes) {
    static const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < std::size(units)) {
        value /= 1024.0;
        ++unit;
    }
    return unit == 0 ? Format("%llu B", static_cast<unsigned long long>(bytes))
                     : Format("%.1f %s", value, units[unit]);
}

namespace {

std::string FormatDuration(double seconds) {
    const long total = static_cast<long>(seconds + 0.5);
    if (total >= 3600) return Format("%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    return Format("%ld:%02ld", total / 60, total % 60);
}

}  // namespace

bool CCliDocument::RunCrcChecks(const CFileDoneHandler& onFileDone) {
    auto queue = BuildCrcQueue();
    // The worker passes over a queued file whose result it already has (a PAR volume
    // checked before), so only the others count.
    std::size_t queued = 0;
    std::uint64_t totalBytes = 0;
    for (const std::string& name : *queue) {
        CVDiskCont record;
        if (!LookupFile(name, record) || record.checkState == kChecked) continue;
        ++queued;
        totalBytes += record.size;
    }
    {
        std::lock_guard lock(messagesLock);
        messages.clear();
    }
    if (!StartCrcWorker(std::move(queue))) return false;

    const auto start = std::chrono::steady_clock::now();
    std::size_t done = 0;
    std::uint64_t doneBytes = 0;
    const auto show = [&](bool force) {
        if (!progress.Enabled()) return;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double rate = elapsed > 0.05 ? static_cast<double>(doneBytes) / elapsed : 0.0;
        std::string line =
            Format("Checking %zu of %zu files, %s of %s", done, std::max(done, queued),
                   FormatByteCount(doneBytes).c_str(), FormatByteCount(totalBytes).c_str());
        if (rate > 0.0) {
            line += ", " + FormatByteCount(static_cast<std::uint64_t>(rate)) + "/s";
            if (totalBytes > doneBytes)
                line += ", " + FormatDuration(static_cast<double>(totalBytes - doneBytes) / rate) +
                        " left";
        }
        progress.Show(line, force);
    };
    show(true);

    for (bool allDone = false; !allDone;) {
        std::deque<CMessage> batch;
        {
            std::unique_lock lock(messagesLock);
            // The timeout keeps the throughput and time left moving while one large file
            // is read.
            messagesReady.wait_for(lock, std::chrono::milliseconds(200),
                                   [this] { return !messages.empty(); });
            batch.swap(messages);
        }
        for (const CMessage& message : batch) {
            if (message.message == UWM_CRC_ALL_DONE) {
                allDone = true;
                continue;
            }
            if (message.message != UWM_CRC_FILE_DONE) continue;
            ++done;
            CVDiskCont record;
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
    return true;
}

}  // namespace fh::cli
