#include "model/CVDisk.h"

#include <algorithm>
#include <utility>
#include <vector>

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

namespace {

// A new or changed file waits for its check; one that is not a regular file can never be
// read as one (the worker refuses it unopened), so it stands as an open error at once.
std::uint8_t StateOfNew(bool isRegular) {
    return isRegular ? kCheckPending : kCheckOpenError;
}

}  // namespace

bool CVDisk::DetectNewAndRemovedFiles() {
    struct CListed {
        std::string key;  // the name in lower case
        std::string name;
        CFileStatus status;
    };
    // The listing in one vector, sorted once: far cheaper than a map built entry by entry,
    // and in the records' order for the merge below.
    std::vector<CListed> listed;
    ListFolder(GetFolder(), [&](std::string_view name, const CFileStatus& status) {
        if (status.isDirectory) return;
        listed.push_back({MakeLower(name), std::string(name), status});
    });
    // Names that differ only in case share a key; of such twins the byte-wise smallest
    // name wins, whatever order the listing gives, so the choice never flips. The entries
    // stay where they are; only their places are sorted.
    const auto before = [&](std::uint32_t a, std::uint32_t b) {
        const CListed& x = listed[a];
        const CListed& y = listed[b];
        if (const int c = x.key.compare(y.key); c != 0) return c < 0;
        return x.name < y.name;
    };
    // A folder lists its entries in the same order from one scan to the next while they
    // stay: the last scan's order is taken when it sorts this listing (one comparison an
    // entry; the names in a folder differ, so a sorted order is the only one).
    std::vector<std::uint32_t> order = std::move(listingOrder);
    if (order.size() != listed.size() || !std::is_sorted(order.begin(), order.end(), before)) {
        order.resize(listed.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = std::uint32_t(i);
        std::sort(order.begin(), order.end(), before);
    }

    std::lock_guard lock(filesLock);
    auto record = files.begin();
    const std::string* previousKey = nullptr;
    for (const std::uint32_t place : order) {
        CListed& entry = listed[place];
        if (previousKey && *previousKey == entry.key) continue;
        previousKey = &entry.key;
        const std::string& key = entry.key;
        while (record != files.end() && record->first < key) {
            if (record->second.checkState != kCheckPending) MarkRecordsChanged();
            totalSize -= record->second.size;
            record = files.erase(record);
        }
        if (record != files.end() && record->first == key) {
            CVDiskCont& old = record->second;
            if (old.modified == entry.status.modified &&
                SameFileSize(old.size, entry.status.size) &&
                old.isRegular == entry.status.isRegular) {
                // Unchanged: the check stays. On a case-sensitive file system the name
                // must follow a case-only rename, or every later open would fail.
                if (old.name != entry.name) old.name = std::move(entry.name);
                // A record from the cache learns the size its low 32 bits came from.
                totalSize += entry.status.size - old.size;
                old.size = entry.status.size;
                old.version = entry.status.version;
            } else {
                if (old.checkState != kCheckPending) MarkRecordsChanged();
                totalSize -= old.size;
                old.name = std::move(entry.name);
                old.modified = entry.status.modified;
                old.size = entry.status.size;
                old.isRegular = entry.status.isRegular;
                old.checkState = StateOfNew(old.isRegular);
                old.version = entry.status.version;
                totalSize += old.size;
            }
            ++record;
        } else {
            CVDiskCont fresh;
            fresh.name = std::move(entry.name);
            fresh.modified = entry.status.modified;
            fresh.size = entry.status.size;
            fresh.isRegular = entry.status.isRegular;
            fresh.version = entry.status.version;
            fresh.checkState = StateOfNew(fresh.isRegular);
            totalSize += fresh.size;
            const auto made = files.emplace_hint(record, std::move(entry.key), std::move(fresh));
            previousKey = &made->first;  // the entry's own key has moved into the record
            record = std::next(made);
        }
    }
    while (record != files.end()) {
        if (record->second.checkState != kCheckPending) MarkRecordsChanged();
        totalSize -= record->second.size;
        record = files.erase(record);
    }
    listingOrder = std::move(order);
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

bool CVDisk::NoteCheckedFile(const std::string& name, std::uint32_t crc, const CMd5& md5,
                             std::int64_t checkedAt) {
    CFileStatus status;
    if (!GetFileStatus(JoinPath(GetFolder(), name), status) || !status.isRegular) return false;
    std::lock_guard lock(filesLock);
    CVDiskCont& record = files[MakeLower(name)];
    totalSize -= record.size;
    record.name = name;
    record.modified = status.modified;
    record.size = status.size;
    record.version = status.version;
    record.crc = crc;
    record.md5 = md5;
    record.checkState = kChecked;
    record.checkedAt = checkedAt;
    totalSize += record.size;
    MarkRecordsChanged();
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

bool CVDisk::CRCFile(const std::string& path, std::uint32_t& crc, CMd5& md5) {
    const std::string name = path.substr(path.rfind('/') + 1);
    auto last = std::chrono::steady_clock::now();
    const auto progress = [&](std::uint64_t done, std::uint64_t size) {
        if (StopRequested()) return false;
        // The last block's call is no news: the file's result follows at once.
        if (done >= size) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now - last >= kFileProgressInterval) {
            last = now;
            // The worker reads files by their names on disk; the front ends know them by
            // the model's.
            const std::string shown = ModelNameOf(name);
            Notify([&](CCheckObserver& o) { o.FileProgress(shown, done, size); });
        }
        return true;
    };
    switch (HashFile(path, crc, md5, progress)) {
        case EHashResult::ok:
            return true;
        case EHashResult::stopped:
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
