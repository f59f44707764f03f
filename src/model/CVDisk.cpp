#include "model/CVDisk.h"

#include <utility>

#include "checksums/FileHash.h"
#include "model/MapPosition.h"
#include "model/NameRules.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace fh {

CVDisk::~CVDisk() {
    // CFolderDocument's destructor has stopped the worker (CloseFolder); only an object
    // whose construction failed half-way gets here with none of that done, and then no
    // worker was started.
}

void CVDisk::CloseFolder() {
    closing = true;
    StopCrcWorker();
    WriteSfvDb();
}

void CVDisk::RequestStop() {
    stopRequested = true;
    // Wakes a worker that waits for its device's lock or for the user to resume.
    stopEvent.Set();
    pauseEvent.Set();
}

bool CVDisk::RefreshDisk() {
    bool empty;
    {
        std::lock_guard lock(filesLock);
        empty = files.empty();
    }
    // Without the cache there is nothing to read, and nothing to announce.
    if (empty && sfvDbEnabled) {
        if (!ReportStep("Reading SFV database (.sfvdb)...", 15)) return false;
        ReadSfvDb();
    }
    if (!ReportStep("Detecting new and removed files...\n", 30)) return false;
    DetectNewAndRemovedFiles();
    IdentifyByContent();
    return true;
}

bool CVDisk::DetectNewAndRemovedFiles() {
    struct CListed {
        std::string name;
        CFileStatus status;
    };
    // Names that differ only in case share a key; of such twins the byte-wise smallest
    // name wins, whatever order the listing gives, so the choice never flips.
    std::map<std::string, CListed> seen;
    ListFolder(GetFolder(), [&](std::string_view name, const CFileStatus& status) {
        if (status.isDirectory) return;
        auto [it, inserted] = seen.try_emplace(MakeLower(name));
        if (inserted || name < std::string_view(it->second.name))
            it->second = CListed{std::string(name), status};
    });

    std::lock_guard lock(filesLock);
    auto record = files.begin();
    for (auto& [key, listed] : seen) {
        while (record != files.end() && record->first < key) {
            if (record->second.checkState != kCheckPending) MarkRecordsChanged();
            totalSize -= record->second.size;
            record = files.erase(record);
        }
        if (record != files.end() && record->first == key) {
            CVDiskCont& old = record->second;
            if (old.modified == listed.status.modified &&
                SameFileSize(old.size, listed.status.size)) {
                // Unchanged: the check stays. On a case-sensitive file system the name
                // must follow a case-only rename, or every later open would fail.
                if (old.name != listed.name) old.name = std::move(listed.name);
                // A record from the cache learns the size its low 32 bits came from.
                totalSize += listed.status.size - old.size;
                old.size = listed.status.size;
            } else {
                if (old.checkState != kCheckPending) MarkRecordsChanged();
                totalSize -= old.size;
                old.name = std::move(listed.name);
                old.modified = listed.status.modified;
                old.size = listed.status.size;
                old.checkState = kCheckPending;
                totalSize += old.size;
            }
            ++record;
        } else {
            CVDiskCont fresh;
            fresh.name = std::move(listed.name);
            fresh.modified = listed.status.modified;
            fresh.size = listed.status.size;
            totalSize += fresh.size;
            record = std::next(files.emplace_hint(record, key, std::move(fresh)));
        }
    }
    while (record != files.end()) {
        if (record->second.checkState != kCheckPending) MarkRecordsChanged();
        totalSize -= record->second.size;
        record = files.erase(record);
    }
    return true;
}

bool CVDisk::LookupFile(const std::string& name, CVDiskCont& record) {
    const std::string key = MakeLower(name);
    std::lock_guard lock(filesLock);
    const CVDiskCont* found = FindFileRecord(key);
    if (!found) return false;
    record = *found;
    return true;
}

CFilePosition CVDisk::GetFileStartPosition() {
    std::lock_guard lock(filesLock);
    return StartPosition(files);
}

void CVDisk::GetNextFile(CFilePosition& position, std::string& key, CVDiskCont& record) {
    std::lock_guard lock(filesLock);
    NextPosition(files, position, key, record);
    // The position walks the names on disk; the caller gets the key the model knows.
    if (!record.trueName.empty()) key = ModelKeyOf(key, record);
}

void CVDisk::RemoveAllFiles() {
    std::lock_guard lock(filesLock);
    files.clear();
    trueNameKeys.clear();
    totalSize = 0;
}

bool CVDisk::ConvertDiskSelection(const std::vector<std::string>& names, CNameSet& selection) {
    std::lock_guard lock(filesLock);
    bool added = false;
    for (const std::string& name : names) {
        if (FindFileRecord(MakeLower(name))) {
            selection.insert(name);
            added = true;
        }
    }
    return added;
}

std::uint64_t CVDisk::TotalSize() {
    std::lock_guard lock(filesLock);
    return totalSize;
}

std::size_t CVDisk::FileCount() {
    std::lock_guard lock(filesLock);
    return files.size();
}

void CVDisk::PostFromWorker(unsigned message, std::string text, std::intptr_t value) {
    assert(!CFilesLock::AnyHeldByThisThread());
    // The worker reads files by their names on disk; the view knows them by the model's.
    if (!text.empty()) text = ModelNameOf(text);
    std::lock_guard lock(callbackLock);
    PostToView(message, std::move(text), value);
}

void CVDisk::ReportFileProgress(const std::string& name, std::uint64_t done, std::uint64_t size) {
    assert(!CFilesLock::AnyHeldByThisThread());
    const std::string shown = ModelNameOf(name);
    std::lock_guard lock(callbackLock);
    FileProgress(shown, done, size);
}

bool CVDisk::CRCFile(const std::string& path, std::uint32_t& crc, CMd5& md5) {
    const std::string name = path.substr(path.rfind('/') + 1);
    auto last = std::chrono::steady_clock::now();
    const auto progress = [&](std::uint64_t done, std::uint64_t size) {
        if (StopRequested()) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now - last >= kFileProgressInterval) {
            last = now;
            ReportFileProgress(name, done, size);
        }
        return true;
    };
    switch (HashFile(path, crc, md5, progress)) {
        case EHashResult::ok:
            return true;
        case EHashResult::stopped:
            return false;
        case EHashResult::alignmentFailed:
            ShowLastError(Desktop(), "CVDisk::CRCFile, GetDiskFreeSpace FAILED.");
            return false;
        case EHashResult::allocFailed:
            ShowLastError(Desktop(), "CVDisk::CRCFile, VirtualAlloc FAILED.");
            return false;
        case EHashResult::openFailed:
        case EHashResult::readFailed:
            return false;
    }
    return false;
}

}  // namespace fh
