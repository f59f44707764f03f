#include "model/CVRarInfo.h"

#include <algorithm>
#include <set>

#include "model/MapPosition.h"
#include "model/NameRules.h"
#include "model/Par2Volume.h"
#include "platform/Text.h"

namespace fh {

namespace {

// The judgement of one archive while its files are read.
class CJudgement {
public:
    explicit CJudgement(CVRarInfoCont& archive) : info(archive) {}

    void Account(const CVDiskCont& file) {
        if (info.oldestTime == 0 || info.oldestTime > file.modified)
            info.oldestTime = file.modified;
        if (info.newestTime == 0 || info.newestTime < file.modified)
            info.newestTime = file.modified;
        info.countedSize += file.size;
        if (firstSize == 0) firstSize = file.size;
        lastSize = file.size;
        foundAny = true;
    }

    // A PAR2 recovery file: its times and bytes count, but its size says nothing of the
    // archive's volume size (recovery files grow by powers of two), so the estimate
    // does not start from it.
    void AccountRecovery(const CVDiskCont& file) {
        const std::uint64_t first = firstSize, last = lastSize;
        const bool found = foundAny;
        Account(file);
        firstSize = first, lastSize = last, foundAny = found;
    }

    // PAR pass: a problem counts only while nothing worse was found.
    void RaiseAtLevel(std::uint8_t level) {
        if (info.status < level) {
            info.status = level;
            info.statusCount = 1;
        } else if (info.status == level) {
            ++info.statusCount;
        }
    }

    // Volume pass: a milder problem still adds to the count shown with a worse status.
    void RaiseAtOrAbove(std::uint8_t level) {
        if (info.status < level) {
            info.status = level;
            info.statusCount = 1;
        } else {
            ++info.statusCount;
        }
    }

    std::uint64_t firstSize = 0;  // of the first counted file that is not empty
    std::uint64_t lastSize = 0;   // of the last counted file
    bool foundAny = false;

private:
    CVRarInfoCont& info;
};

}  // namespace

std::vector<std::string> CVRarInfo::VolumeNames(const std::string& base,
                                                const CVHighestCont& highest) {
    return ArchiveVolumeNames(base, highest);
}

const CVParSetItem* CVRarInfo::ProtectingSet(const std::vector<std::string>& volumes) const {
    for (const std::string& volume : volumes) {
        auto it = childNameMap.find(MakeLower(volume));
        if (it != childNameMap.end()) return it->second.set;
    }
    return nullptr;
}

bool CVRarInfo::RefreshRarInfo(bool quick) {
    if (!RefreshGap(quick) ||
        !ReportStep("Grouping, counting and matching SVF, PAR and RAR parts...", 100))
        return false;
    // The PAR layer has just planned every set from the records this refresh read.
    BuildAllRarInfo(true);
    return true;
}

bool CVRarInfo::BuildAllRarInfo(bool plansFresh) {
    rarInfoMap.clear();
    for (const auto& [key, highest] : highestMap) BuildRarInfo(key, plansFresh);
    return true;
}

bool CVRarInfo::BuildRarInfo(const std::string& key, bool plansFresh) {
    CVHighestCont h;
    if (!LookupHighest(key, h)) {
        // A base the refresh did not see as an archive (for instance a PAR list whose only
        // volume name is a plain .rar) has no highest part to judge against.
        rarInfoMap.erase(key);
        return false;
    }
    CVRarInfoCont info;
    CJudgement judgement(info);
    const std::vector<std::string> volumes = VolumeNames(key, h);

    // PAR pass: the recovery volumes of the set that protects the archive. The first
    // scheme looks for the set by its .rar volume, the others by any of its volumes.
    const CVParSetItem* set = nullptr;
    if (h.scheme != kSchemeRarOld) {
        set = ProtectingSet(volumes);
    } else if (auto it = childNameMap.find(key + ".rar"); it != childNameMap.end()) {
        set = it->second.set;
    }
    // The records are read in place; the worker only replaces them under this lock.
    std::lock_guard lock(filesLock);
    if (set) {
        for (const auto& [controlHash, parent] : set->parents) {
            const CVDiskCont* found = FindFileRecord(MakeLower(parent.name));
            if (!found) continue;
            const CVDiskCont& file = *found;
            info.hasPar = true;
            if (parent.volume == 0) continue;  // the main PAR file carries no recovery data
            ++info.parVolumeCount;
            if (set->par2)
                judgement.AccountRecovery(file);
            else
                judgement.Account(file);
            if (file.checkState == kCheckPending) {
                judgement.RaiseAtLevel(kRarPending);
            } else if (file.checkState == kCheckOpenError) {
                judgement.RaiseAtLevel(kRarOpenError);
            } else if (file.md5 != parent.controlHash) {
                // A damaged recovery volume replaces nothing, whatever was found before it.
                judgement.RaiseAtLevel(kRarCrcBad);
                --info.parVolumeCount;
            }
        }
    }

    // Volume pass: the names mostly ascend, so each map is searched from the entry before.
    CFileIterator nearFile = files.end();
    auto nearChild = childNameMap.cend();
    auto nearSfv = sfvMap.cend();
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        const std::string& lower = volumes[i];
        const CVDiskCont* found = FindFileRecordNear(lower, nearFile);
        if (!found) continue;
        const CVDiskCont& file = *found;
        auto parChild = FindNear(childNameMap, nearChild, lower);
        const bool inPar = parChild != childNameMap.end();
        auto sfv = FindNear(sfvMap, nearSfv, lower);
        const bool inSfv = sfv != sfvMap.end();
        judgement.Account(file);
        switch (file.checkState) {
            case kCheckPending:
                if (inPar || inSfv) {
                    judgement.RaiseAtOrAbove(kRarPending);
                    ++info.pendingCount;
                } else if (i + 1 == volumes.size() || file.size >= h.maxPartSize)
                    ++info.presentCount;
                else
                    judgement.RaiseAtOrAbove(kRarSizeBad);
                break;
            case kCheckOpenError:
                judgement.RaiseAtOrAbove(kRarOpenError);
                break;
            default: {
                // A volume whose checksum disagrees is never present, also when a worse
                // problem was found before it.
                const bool bad = inPar ? parChild->second.child->md5 != file.md5
                                       : inSfv && sfv->second.crc != file.crc;
                if (bad)
                    judgement.RaiseAtOrAbove(kRarCrcBad);
                else
                    ++info.presentCount;
            }
        }
    }

    // Finish.
    info.baseName = h.baseName;
    info.fromList = h.fromList;
    info.expectedCount = static_cast<std::uint32_t>(volumes.size());
    const std::uint32_t missing =
        info.expectedCount > info.presentCount ? info.expectedCount - info.presentCount : 0;
    if (set) {
        // The set's one plan, as the summary, the dry run and the restore read it: made again
        // from the records as they are now, and what the refresh's reads found.
        // A set's plan that the refresh has just made is that plan already; a set protects
        // many archives, and planning it again for each would cost more than the rest of
        // the archives' judgement.
        auto fresh = plansFresh ? planMap.find(set->setHash) : planMap.end();
        const CParSetPlan& plan = fresh != planMap.end()
                                      ? fresh->second
                                      : (planMap[set->setHash] = PlanParSet(*set, false));
        if (set->par2)
            info.parVolumeCount =
                std::uint32_t(std::min<std::uint64_t>(plan.blocksAvailable, UINT32_MAX));
        info.parCredit = ParCredit(plan, volumes, missing);
    }
    info.presentCount += info.parCredit;

    if (info.fromList)
        info.countKind = kCountExact;
    else if (h.highestPartSize < h.maxPartSize)
        info.countKind = kCountEstimated;  // the highest volume is shorter: the real last one
    else if (info.expectedCount == 1 && info.countedSize % 1000 != 0 &&
             info.countedSize % 1024 != 0)
        info.countKind = kCountEstimated;  // one volume that is no round volume size
    else
        info.countKind = kCountAtLeast;

    if (info.presentCount >= info.expectedCount) {
        if (info.countKind == kCountExact)
            info.status = kRarComplete;
        else if (info.countKind == kCountEstimated)
            info.status = kRarCompleteEstimated;
    }

    const std::uint64_t lastFound = judgement.foundAny ? judgement.lastSize : 0;
    info.estimatedSize =
        info.fromList ? std::uint64_t(info.expectedCount - 1) * judgement.firstSize + lastFound
                      : judgement.firstSize * info.expectedCount;
    rarInfoMap[key] = std::move(info);
    return true;
}

std::uint32_t CVRarInfo::ParCredit(const CParSetPlan& plan, const std::vector<std::string>& volumes,
                                   std::uint32_t missing) {
    if (!plan.CanRebuildParity()) return 0;
    std::set<std::string> targets;
    for (const CParFilePlan* file : plan.Targets()) targets.insert(MakeLower(file->modelName));
    std::uint32_t replaceable = 0;
    for (const std::string& volume : volumes) replaceable += targets.count(volume) != 0;
    return std::min(replaceable, missing);
}

bool CVRarInfo::LookupRarInfo(const std::string& key, CVRarInfoCont& info) const {
    auto it = rarInfoMap.find(key);
    if (it == rarInfoMap.end()) return false;
    info = it->second;
    return true;
}

CRarInfoPosition CVRarInfo::GetRarInfoStartPosition() const {
    return StartPosition(rarInfoMap);
}

void CVRarInfo::GetNextRarInfo(CRarInfoPosition& position, std::string& key,
                               CVRarInfoCont& info) const {
    NextPosition(rarInfoMap, position, key, info);
}

bool CVRarInfo::OnFileChecked(std::string& name) {
    // A checked file changes its set's plan: made again from the records.
    RefreshParPlanOf(name);
    std::string key;
    CVolumeSuffix suffix;
    if (ArchiveOfVolume(name, key, suffix)) {
        if (!BuildRarInfo(key)) return false;
        name = key;
        return true;
    }
    auto parent = parentNameMap.find(MakeLower(name));
    if (parent == parentNameMap.end()) return false;
    auto setHash = parentSetHashMap.find(parent->second->controlHash);
    if (setHash == parentSetHashMap.end()) return false;
    auto set = setMap.find(setHash->second);
    if (set == setMap.end()) return false;
    // The archive of the first volume name among the set's children, in digest order.
    for (const auto& [md5, child] : set->second.children) {
        if (!ArchiveOfVolume(child.name, key, suffix)) continue;
        if (!BuildRarInfo(key)) return false;
        name = key;
        return true;
    }
    return false;
}

bool CVRarInfo::ConvertRarInfoSelection(const std::vector<std::string>& names,
                                        CNameSet& selection) {
    bool any = false;
    for (const std::string& name : names) {
        const std::string key = MakeLower(name);
        if (!rarInfoMap.count(key)) continue;
        any = true;
        CVHighestCont h;
        if (!LookupHighest(key, h)) continue;
        for (const std::string& volume : VolumeNames(name, h)) {
            auto set = childNameMap.find(MakeLower(volume));
            if (set != childNameMap.end())
                for (const auto& [control, parent] : set->second.set->parents)
                    selection.insert(parent.name);
            selection.insert(volume);
        }
    }
    BuildAllRarInfo();
    return any;
}

}  // namespace fh
