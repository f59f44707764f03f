#include "model/CFolderModel.h"

#include "model/FolderSummary.h"
#include "model/NameRules.h"
#include "platform/Text.h"

#include <algorithm>
#include <set>
#include <vector>

namespace fh {

bool CFolderModel::RefreshModel(bool quick) {
    BeginProgress();
    const bool whole = RefreshRarInfo(quick);
    EndProgress();
    return whole;
}

std::unique_ptr<CSortableStringArray> CFolderModel::BuildCrcQueue() {
    auto queue = std::make_unique<CSortableStringArray>();
    for (const auto& [key, record] : Files()) {
        const bool unchecked = record.checkState != kChecked;
        if ((unchecked && (IsSfvChild(key) || IsParChild(key))) || IsParParent(key))
            queue->push_back(record.name);
    }
    queue->Sort();
    return queue;
}

CCrcQueueSize CFolderModel::MeasureCrcQueue(const CSortableStringArray& queue) {
    // As the worker does: every name of the queue, and every other result already taken,
    // is read again unless its result is proven.
    // A sorted array, not a tree: one allocation per name instead of a node each.
    std::vector<std::string> keys;
    keys.reserve(queue.size());
    for (const std::string& name : queue) keys.push_back(MakeLower(name));
    if (!std::is_sorted(keys.begin(), keys.end())) std::sort(keys.begin(), keys.end());
    CCrcQueueSize size;
    std::lock_guard lock(filesLock);
    for (const auto& [key, record] : files) {
        const bool queued = std::binary_search(keys.begin(), keys.end(), key);
        if (record.IsProven() || (!queued && record.checkState != kChecked)) continue;
        ++size.files;
        size.bytes += record.size;
    }
    return size;
}

bool CFolderModel::StartRecheck(const std::vector<std::string>& names) {
    // Starting the worker ends a run under way: what that run had left, as StartCrcChecks
    // would queue it now, goes into the new queue, so that the recheck joins the run.
    auto queue = IsCrcWorkerActive() ? BuildCrcQueue() : std::make_unique<CSortableStringArray>();
    std::set<std::string> queued;
    for (const std::string& name : *queue) queued.insert(MakeLower(name));
    {
        std::lock_guard lock(filesLock);
        // By the name on disk or the model's: the queue takes the name on disk.
        for (const std::string& name : names) {
            CVDiskCont* record = FindFileRecord(MakeLower(name));
            if (!record) continue;
            if (record->checkState != kCheckPending) MarkRecordsChanged();
            record->checkState = kCheckPending;
            if (queued.insert(MakeLower(record->name)).second) queue->push_back(record->name);
        }
    }
    queue->Sort();
    return StartCrcWorker(std::move(queue));
}

bool CFolderModel::IsRebuiltFileGood(const std::string& name) {
    EParRole role;
    EParVerdict verdict;
    // The restore names a file by its name on disk; its set by the model's.
    return GetParVerdict(ModelNameOf(name), role, verdict) && verdict == EParVerdict::md5Ok;
}

bool CFolderModel::HasProblem() {
    return !SummarizeFolder(*this).AllGood();
}

EPartSize CFolderModel::PartSizeOf(const std::string& key, const CVDiskCont& file) const {
    std::string base;
    CVolumeSuffix suffix;
    if (!ArchiveOfVolume(key, base, suffix)) return EPartSize::notPart;
    CVHighestCont high;
    if (!LookupHighest(base, high)) return EPartSize::noArchive;
    if (file.size == high.maxPartSize) return EPartSize::ok;
    // A split zip's .zip is its last volume.
    const bool lastZip = suffix.scheme == kSchemeZipSplit && suffix.part == 0;
    if (lastZip || static_cast<std::int64_t>(suffix.part) == high.highestPart)
        return EPartSize::last;
    return EPartSize::bad;
}

EFileProblem CFolderModel::FileProblem(const std::string& key, const CVDiskCont& record) {
    EParRole role;
    EParVerdict par = EParVerdict::virtualFile;
    const bool isPar = GetParVerdict(key, role, par);
    ESfvVerdict sfv = ESfvVerdict::virtualChild;
    const bool isSfv = GetSfvVerdict(key, sfv);
    return FileProblem(key, record, isPar, par, isSfv, sfv);
}

EFileProblem CFolderModel::FileProblem(const std::string& key, const CVDiskCont& record, bool isPar,
                                       EParVerdict par, bool isSfv, ESfvVerdict sfv) const {
    if (record.checkState == kCheckOpenError) return EFileProblem::unreadable;
    if (IsDamagedListFile(key)) return EFileProblem::damaged;
    if (isPar && par == EParVerdict::md5Bad) return EFileProblem::md5Bad;
    if (isSfv && sfv == ESfvVerdict::bad) return EFileProblem::crcBad;
    // A file a list vouches for that is still pending after the check (it vanished while
    // it was queued) is not verified.
    if ((isPar && par == EParVerdict::pending) || (isSfv && sfv == ESfvVerdict::pending))
        return EFileProblem::pending;
    return EFileProblem::none;
}

bool CFolderModel::IsArchiveProblem(const CVRarInfoCont& info) {
    return info.status >= kRarSizeBad || info.presentCount < info.expectedCount;
}

bool CFolderModel::StartCrcChecks() {
    return StartCrcWorker(BuildCrcQueue());
}

bool CFolderModel::GetFileWanted(const std::string& name) const {
    CVGapCont gap;
    return LookupGap(name, gap);
}

}  // namespace fh
