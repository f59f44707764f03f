// The PAR layer's plans: one per set, the one answer to what a restore of it would do.
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "checksums/FileHash.h"
#include "checksums/Galois16.h"
#include "checksums/Par2Restore.h"
#include "checksums/ParRestore.h"
#include "model/CVPar.h"
#include "model/MapPosition.h"
#include "model/NameRules.h"
#include "model/Par2Repair.h"
#include "model/Par2Volume.h"
#include "model/SfvDb.h"
#include "platform/Cores.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/WorkCrew.h"

namespace fh {

namespace {

// The most protected files a PAR1 set may have: each slot list holds 1000 slots, its end
// marker included.
constexpr std::size_t kPar1MaxFiles = 999;

// A PAR2 exponent and one 65535 greater give the same recovery equation.
constexpr std::uint32_t kPar2ExponentCycle = 65535;

struct CSliceRef {
    std::size_t file = 0;  // index into plan.files
    std::size_t slice = 0;
};

// Which of the entries taken repeat a name (in any case) of a taken entry before them.
std::vector<bool> RepeatedNames(const std::vector<std::string>& keys,
                                const std::vector<bool>& taken) {
    std::vector<std::uint32_t> order;
    order.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (taken[i]) order.push_back(std::uint32_t(i));
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (const int c = keys[a].compare(keys[b]); c != 0) return c < 0;
        return a < b;
    });
    std::vector<bool> repeated(keys.size(), false);
    for (std::size_t i = 1; i < order.size(); ++i)
        if (keys[order[i]] == keys[order[i - 1]]) repeated[order[i]] = true;
    return repeated;
}

// What every plan starts with: the file list, the names the restore may write, and what the
// records say of each file. records[i] is the record of entry i, null when it has none.
template <class TRefusal>
void PlanEntries(const CVParSetItem& set, const std::vector<std::string>& keys,
                 const std::vector<std::optional<CVDiskCont>>& records,
                 const std::set<std::string>& unreadable, const TRefusal& refusal,
                 CParSetPlan& plan) {
    std::vector<bool> plainNames(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        plainNames[i] = IsPlainFileName(set.fileList[i].name);
    // Of plain names, the first entry of a name is the one the restore may write.
    const std::vector<bool> repeated = RepeatedNames(keys, plainNames);
    plan.files.reserve(set.fileList.size());
    for (std::size_t i = 0; i < set.fileList.size(); ++i) {
        const CVParChildItem& entry = set.fileList[i];
        const std::string& key = keys[i];
        CParFilePlan file;
        file.name = entry.name;
        file.index = entry.index;
        file.size = std::uint64_t(std::max<std::int64_t>(entry.size, 0));
        file.md5 = entry.md5;
        file.inParity = entry.inParity;
        const bool plain = plainNames[i];
        const CVDiskCont* record = plain && records[i] ? &*records[i] : nullptr;
        file.onDisk = record != nullptr;
        file.diskName = file.onDisk ? record->name : entry.name;
        file.modelName = file.onDisk ? record->TrueName() : entry.name;
        file.unreadable = file.onDisk &&
                          (record->checkState == kCheckOpenError ||
                           (!unreadable.empty() && unreadable.count(MakeLower(record->name)) != 0));
        file.pending = file.onDisk && !file.unreadable && record->checkState == kCheckPending;
        file.damaged = file.onDisk && !file.unreadable && record->checkState == kChecked &&
                       record->md5 != entry.md5;
        const bool intact = file.onDisk && !file.unreadable && record->IsCheckedAs(entry.md5);
        if (!plain) {
            file.state = EParFileState::leftAlone;
            file.leftAloneWhy = "its name is not a plain file name";
        } else if (repeated[i]) {
            file.state = EParFileState::leftAlone;
            file.leftAloneWhy = "another file of the set has that name";
        } else if (intact) {
            file.state = EParFileState::intact;
        } else if (!entry.inParity) {
            file.state = EParFileState::unprotected;
        } else if (std::string why = refusal(key, record); !why.empty()) {
            file.state = EParFileState::leftAlone;
            file.leftAloneWhy = why;
        } else {
            file.state = EParFileState::rebuild;
        }
        plan.files.push_back(std::move(file));
    }
}

}  // namespace

bool CParSetPlan::CanRebuildParity() const {
    if (listIncomplete) return false;
    if (Targets().empty()) return true;
    if (unrepresentable) return false;
    if (par2) return blocksNeeded <= blocksAvailable;
    return std::all_of(files.begin(), files.end(), [](const CParFilePlan& file) {
        return file.slicesToRebuild == 0 || !file.volume.empty();
    });
}

bool CParSetPlan::CanRebuildAll() const {
    if (!CanRebuildParity()) return false;
    return std::none_of(files.begin(), files.end(), [](const CParFilePlan& file) {
        return file.state == EParFileState::leftAlone || file.IsLostUnprotected();
    });
}

bool CParSetPlan::NeedsWork() const {
    if (listIncomplete) return true;
    return std::any_of(files.begin(), files.end(), [](const CParFilePlan& file) {
        return file.IsTarget() || file.state == EParFileState::leftAlone ||
               file.IsLostUnprotected();
    });
}

std::vector<const CParFilePlan*> CParSetPlan::Targets() const {
    std::vector<const CParFilePlan*> targets;
    for (const std::size_t f : order)
        if (files[f].IsTarget()) targets.push_back(&files[f]);
    return targets;
}

std::vector<std::string> CParSetPlan::LeftAlone() const {
    std::vector<std::string> names;
    for (const CParFilePlan& file : files)
        if (file.state == EParFileState::leftAlone) names.push_back(file.name);
    return names;
}

bool CVPar::LookupParPlan(const CMd5& setHash, CParSetPlan& plan) const {
    auto it = planMap.find(setHash);
    if (it == planMap.end()) return false;
    plan = it->second;
    return true;
}

std::vector<CParSetPlan> CVPar::ParPlans() const {
    std::vector<CParSetPlan> plans;
    for (const auto& [hash, set] : setMap) {
        auto plan = planMap.find(hash);
        if (plan != planMap.end()) plans.push_back(plan->second);
    }
    return plans;
}

void CVPar::PlanParSets(bool reads) {
    planMap.clear();
    for (const auto& [hash, set] : setMap) planMap[hash] = PlanParSet(set, reads);
    // What was read of files that are gone or changed is forgotten. The keys are names
    // on disk, or (packetChecks) the volumes' names as the model knows them.
    std::lock_guard lock(filesLock);
    auto stale = [&](const std::string& key, const CFileStamp& stamp) {
        const CVDiskCont* record = FindFileRecord(key);
        return !record || record->modified != stamp.modified || record->size != stamp.size;
    };
    for (auto& [hash, byFile] : sliceFinds)
        std::erase_if(byFile,
                      [&](const auto& item) { return stale(item.first, item.second.stamp); });
    std::erase_if(sliceFinds, [&](const auto& item) { return !setMap.count(item.first); });
    std::erase_if(packetChecks,
                  [&](const auto& item) { return stale(item.first, item.second.stamp); });
    std::erase_if(wholeMd5s,
                  [&](const auto& item) { return stale(item.first, item.second.stamp); });
}

bool CVPar::RefreshParPlanOf(const std::string& name) {
    const std::string key = MakeLower(name);
    const CVParSetItem* set = ChildSet(key);
    if (!set) {
        auto parent = parentNameSetMap.find(key);
        if (parent == parentNameSetMap.end()) return false;
        auto it = setMap.find(parent->second);
        if (it == setMap.end()) return false;
        set = &it->second;
    }
    planMap[set->setHash] = PlanParSet(*set, false);
    return true;
}

std::string CVPar::TargetRefusal(const CVParSetItem& set, const std::string& key,
                                 const CVDiskCont* record, const std::set<std::string>& unreadable,
                                 std::map<std::string, CChildRef>::const_iterator& nearChild) {
    if (key == kSfvDbName) return "it is the folder's check cache";
    if (IsTemporaryName(key)) return "it is a temporary file of this program";
    if (auto parent = parentNameSetMap.find(key); parent != parentNameSetMap.end())
        return parent->second == set.setHash ? "it is a recovery file of the set itself"
                                             : "it is a recovery file of another PAR set";
    // A FIFO or a device of that name is not a file the set could have made. The listing
    // has said what the entry was, which holds for a file read since (a status call for
    // every entry of every set would cost a refresh as much as the listing itself); one
    // that could not be opened may have been swapped since, and is looked at again.
    if (record) {
        CFileStatus status;
        const bool stale = record->checkState == kCheckOpenError ||
                           (!unreadable.empty() && unreadable.count(MakeLower(record->name)) != 0);
        if (!record->isRegular ||
            (stale && GetFileStatus(JoinPath(GetFolder(), record->name), status) &&
             !status.isRegular))
            return "it is not a regular file";
    }
    if (auto child = FindNear(childNameMap, nearChild, key);
        child != childNameMap.end() && child->second.set->setHash != set.setHash)
        return "another PAR set protects a file of that name";
    return {};
}

CParSetPlan CVPar::PlanParSet(const CVParSetItem& set, bool reads,
                              const std::set<std::string>& unreadable) {
    CParSetPlan plan;
    plan.setHash = set.setHash;
    plan.setName = set.name;
    plan.par2 = set.par2 != nullptr;
    // The records of the list's files, looked up under one lock; the plan is made from
    // these copies without it.
    std::vector<std::string> keys;
    keys.reserve(set.fileList.size());
    for (const CVParChildItem& entry : set.fileList) keys.push_back(MakeLower(entry.name));
    std::vector<std::optional<CVDiskCont>> records(keys.size());
    {
        std::lock_guard lock(filesLock);
        CFileIterator near = files.end();  // lists are mostly in name order
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (const CVDiskCont* record = FindFileRecordNear(keys[i], near)) records[i] = *record;
    }
    auto nearChild = childNameMap.cend();
    PlanEntries(
        set, keys, records, unreadable,
        [&](const std::string& key, const CVDiskCont* record) {
            return TargetRefusal(set, key, record, unreadable, nearChild);
        },
        plan);
    if (!set.listWhole) {
        // Which files the set protects is not known: nothing is intact or to be rebuilt.
        plan.listIncomplete = true;
        return plan;
    }
    return plan.par2 ? PlanPar2(set, std::move(plan), reads, unreadable)
                     : PlanPar1(set, std::move(plan), reads, unreadable);
}

std::vector<std::string> CVPar::FindFilesByContent(std::uint64_t size, const CMd5& md5First16k,
                                                   const std::set<std::string>& exclude,
                                                   bool reads) {
    std::vector<std::pair<std::string, CVDiskCont>> candidates;
    {
        std::lock_guard lock(filesLock);
        for (const auto& [key, record] : files) {
            // The lists and exclude name a file as the model knows it.
            const std::string known = ModelKeyOf(key, record);
            if (record.size == size && !exclude.count(known) && !childNameMap.count(known) &&
                !parentNameSetMap.count(known) && !IsTemporaryName(key) && key != kSfvDbName)
                candidates.emplace_back(key, record);
        }
    }
    std::vector<std::string> names;
    for (const auto& [key, record] : candidates) {
        CMd5 head;
        if (HeadMd5Of(key, record, reads, head) && head == md5First16k)
            names.push_back(record.name);
    }
    return names;
}

bool CVPar::WholeMd5Of(const std::string& key, const CVDiskCont& record, bool reads, CMd5& whole) {
    const CFileStamp stamp{record.modified, record.size};
    if (auto it = wholeMd5s.find(key); it != wholeMd5s.end() && it->second.stamp == stamp) {
        whole = it->second.md5;
        return true;
    }
    if (!reads) return false;
    std::uint32_t crc = 0;
    CMd5 md5;
    CFileStatus status;
    if (HashFile(
            JoinPath(GetFolder(), record.name), crc, md5,
            [this](std::uint64_t, std::uint64_t) { return !StopRequested(); }, EMd5Range::wholeFile,
            &status) != EHashResult::ok ||
        status.modified != record.modified || status.size != record.size)
        return false;
    wholeMd5s[key] = CWholeMd5{stamp, md5};
    whole = md5;
    return true;
}

CVPar::CSliceSearch CVPar::SearchSlicesIn(const std::string& path, std::uint64_t size,
                                          std::uint64_t sliceSize,
                                          const std::vector<CPar2WantedSlice>& wanted,
                                          std::size_t threads) const {
    std::uint64_t sizeNow = 0;
    const int fd = OpenRegularFile(path, &sizeNow);
    if (fd < 0) return std::nullopt;
    std::vector<std::optional<std::uint64_t>> found;
    CPar2SearchSplit split;
    split.threads = threads;
    const bool whole = sizeNow == size && SearchPar2Slices(
                                              fd, size, sliceSize, wanted, found,
                                              [this] { return StopRequested(); }, nullptr, split);
    ::close(fd);
    if (!whole) return std::nullopt;
    return found;
}

const CVPar::CSliceFinds* CVPar::SliceFindsIn(const CVParSetItem& set, const std::string& key,
                                              const CVDiskCont& record,
                                              const std::vector<CPar2WantedSlice>& wanted,
                                              const CSliceSearch* ahead) {
    const CFileStamp stamp{record.modified, record.size};
    auto& byFile = sliceFinds[set.setHash];
    if (auto it = byFile.find(key); it != byFile.end() && it->second.stamp == stamp)
        return &it->second;
    const CSliceSearch search =
        ahead ? *ahead
              : SearchSlicesIn(JoinPath(GetFolder(), record.name), record.size,
                               set.par2->packets.main->sliceSize, wanted);
    // A search cut short is not kept: the next plan looks again.
    if (!search) return nullptr;
    CSliceFinds& finds = byFile[key];
    finds = CSliceFinds{stamp, {}};
    for (std::size_t i = 0; i < search->size(); ++i)
        if ((*search)[i]) finds.found.emplace_back(i, *(*search)[i]);
    return &finds;
}

const std::vector<bool>* CVPar::IntactPacketsOf(const CPar2SetInfo& info, std::size_t volume,
                                                const CVDiskCont& record) {
    const CPar2SetInfo::CVolume& file = info.volumes[volume];
    const std::string key = MakeLower(file.name);
    const CFileStamp stamp{record.modified, record.size};
    if (auto it = packetChecks.find(key); it != packetChecks.end() && it->second.stamp == stamp)
        return it->second.intact.size() == file.blocks.size() ? &it->second.intact : nullptr;
    std::uint64_t size = 0;
    const int fd = OpenRegularFile(JoinPath(GetFolder(), record.name), &size);
    if (fd < 0) return nullptr;
    CPacketChecks checks{stamp, std::vector<bool>(file.blocks.size(), false)};
    std::vector<std::uint8_t> buffer(1 << 20);
    for (std::size_t b = 0; b < file.blocks.size() && size == record.size; ++b) {
        if (StopRequested()) {
            ::close(fd);
            return nullptr;
        }
        const CPar2RecoveryBlock& block = file.blocks[b];
        Md5Context context;
        CMd5::InitContext(context);
        std::uint64_t offset = block.packetOffset + kPar2HashedFrom;
        std::uint64_t left = block.packetLength - kPar2HashedFrom;
        bool read = true;
        while (read && left > 0) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(left, buffer.size()));
            read = ReadFullyAt(fd, buffer.data(), n, offset);
            if (read) CMd5::ProcessBytes(buffer.data(), n, context);
            offset += n;
            left -= n;
        }
        std::uint8_t digest[16];
        CMd5::FinishContext(context, digest);
        checks.intact[b] = read && CMd5(digest) == block.packetHash;
    }
    ::close(fd);
    CPacketChecks& kept = packetChecks[key];
    kept = std::move(checks);
    return &kept.intact;
}

CParSetPlan CVPar::PlanPar1(const CVParSetItem& set, CParSetPlan plan, bool reads,
                            const std::set<std::string>& unreadable) {
    std::size_t parityFiles = 0, largestNumber = 0;
    for (const CParFilePlan& file : plan.files) {
        if (!file.inParity) continue;
        ++parityFiles;
        largestNumber = std::max<std::size_t>(largestNumber, std::size_t(std::max(file.index, 0)));
    }
    if (plan.files.size() > kPar1MaxFiles || !ParSetRepresentable(parityFiles, largestNumber)) {
        plan.unrepresentable = true;
        plan.unrepresentableWhy = Format(
            "it protects %zu files, %zu of them in parity; at most %zu files with %zu in "
            "parity can be restored",
            plan.files.size(), parityFiles, kPar1MaxFiles, kGfMaxParityFiles);
    }
    for (const CParFilePlan& file : plan.files)
        plan.provisional = plan.provisional || (file.inParity && file.pending);
    std::vector<bool> ordered(plan.files.size(), false);
    for (const auto& [md5, child] : set.children)
        if (child.index >= 1 && std::size_t(child.index) <= plan.files.size()) {
            plan.order.push_back(std::size_t(child.index - 1));
            ordered[std::size_t(child.index - 1)] = true;
        }
    for (std::size_t f = 0; f < plan.files.size(); ++f)
        if (!ordered[f]) plan.order.push_back(f);

    // A file to rebuild that the folder holds whole elsewhere is copied: another entry of
    // the list with its MD5 that is intact, or a file of its size and first 16 KiB whose
    // MD5 is the entry's (read only when every file of the set has been checked).
    // The set's own names, made only when a search by content needs them.
    std::optional<std::set<std::string>> setKeys;
    for (CParFilePlan& file : plan.files) {
        if (!file.IsTarget()) continue;
        for (const CParFilePlan& other : plan.files)
            if (other.state == EParFileState::intact && other.md5 == file.md5) {
                file.foundAs = other.diskName;
                break;
            }
        if (!file.foundAs.empty() || plan.provisional || file.size == 0) continue;
        const CVParChildItem& entry = set.fileList[std::size_t(file.index - 1)];
        if (!setKeys) {
            setKeys.emplace();
            for (const CParFilePlan& member : plan.files) setKeys->insert(MakeLower(member.name));
        }
        for (const std::string& name :
             FindFilesByContent(file.size, entry.md5First16k, *setKeys, reads)) {
            CVDiskCont record;
            CMd5 whole;
            if (unreadable.count(MakeLower(name)) || !LookupFile(name, record) ||
                !WholeMd5Of(MakeLower(name), record, reads, whole) || whole != file.md5)
                continue;
            file.foundAs = record.name;
            break;
        }
    }
    for (CParFilePlan& file : plan.files)
        if (!file.foundAs.empty() && file.slices.empty())
            file.slices.push_back({EParSource::elsewhere, file.foundAs, 0});

    // One recovery volume per file rebuilt from the parity, in the order of the set's
    // control hashes; a volume number is used once, since a second volume with it (from a
    // second run over the same files) adds no equation.
    std::set<std::uint32_t> numbersUsable;
    for (const auto& [hash, parent] : set.parents) {
        CVDiskCont volume;
        if (parent.volume == 0 || !LookupFile(parent.name, volume) ||
            unreadable.count(MakeLower(volume.name)))
            continue;
        if (volume.checkState == kCheckPending) plan.volumesUnchecked = true;
        if (volume.IsCheckedAs(parent.controlHash)) numbersUsable.insert(parent.volume);
    }
    plan.blocksAvailable = numbersUsable.size();
    std::set<std::uint32_t> numbersUsed;
    auto cursor = set.parents.begin();
    // A file of the parity left alone is not written, but its data is unknown all the same:
    // it takes an equation too.
    for (const std::size_t f : plan.order) {
        CParFilePlan& file = plan.files[f];
        const bool leftUnknown = file.state == EParFileState::leftAlone && file.inParity;
        if (!(file.IsTarget() || leftUnknown) || !file.foundAs.empty() || file.size == 0) continue;
        ++plan.blocksNeeded;
        file.slicesToRebuild = 1;
        while (!plan.unrepresentable && file.volume.empty() && cursor != set.parents.end()) {
            const CVParParentItem& parent = (cursor++)->second;
            CVDiskCont volume;
            if (parent.volume == 0 || numbersUsed.count(parent.volume) ||
                !LookupFile(parent.name, volume) || unreadable.count(MakeLower(volume.name)) ||
                !volume.IsCheckedAs(parent.controlHash))
                continue;
            numbersUsed.insert(parent.volume);
            file.volume = volume.name;
            plan.recovery.push_back(
                {volume.name, parent.dataOffset, parent.dataLength, parent.volume});
        }
    }
    return plan;
}

CParSetPlan CVPar::PlanPar2(const CVParSetItem& set, CParSetPlan plan, bool reads,
                            const std::set<std::string>& unreadable) {
    const CPar2SetInfo& info = *set.par2;
    const CPar2Main& main = *info.packets.main;  // the list is whole: there is one
    for (std::size_t f = 0; f < plan.files.size(); ++f) plan.order.push_back(f);
    plan.sliceSize = main.sliceSize;
    const std::uint64_t sliceSize = main.sliceSize;

    // The slices of the recovery set, file after file in parity order; a file's IDs are the
    // main packet's in the same order as the list's entries.
    std::vector<std::size_t> firstSlice(plan.files.size(), 0);
    std::vector<const std::vector<CPar2SliceChecksum>*> sums(plan.files.size(), nullptr);
    std::uint64_t totalSlices = 0;
    for (std::size_t f = 0; f < plan.files.size(); ++f) {
        const CParFilePlan& file = plan.files[f];
        if (!file.inParity) continue;
        const std::uint64_t count = Par2SliceCount(file.size, sliceSize);
        if (count > kPar2MaxInputSlices - std::min(totalSlices, kPar2MaxInputSlices)) {
            plan.unrepresentable = true;
            plan.unrepresentableWhy = "it has more slices than PAR2 can protect";
            break;
        }
        firstSlice[f] = std::size_t(totalSlices);
        plan.files[f].firstSlice = firstSlice[f];
        totalSlices += count;
        if (f < main.recoveryFiles.size())
            if (auto it = info.packets.slices.find(main.recoveryFiles[f]);
                it != info.packets.slices.end() && it->second.size() >= count)
                sums[f] = &it->second;
    }
    // par2 may choose a slice larger than every file of the set; what reads by slices holds
    // no more than a file's bytes, so only a slice beyond what a reconstruction takes on
    // stops the set.
    if (!plan.unrepresentable && sliceSize > kPar2MaxSliceSize) {
        plan.unrepresentable = true;
        plan.unrepresentableWhy = "its slices are too large to be restored here";
    }
    for (const CParFilePlan& file : plan.files)
        plan.provisional = plan.provisional || (file.inParity && file.pending);
    // A file with the packets of one read before is a copy: the check passes it over, and
    // its blocks are that file's.
    std::vector<bool> copy(info.volumes.size(), false);
    {
        std::set<std::array<std::uint8_t, 16>> seenFiles;
        for (std::size_t v = 0; v < info.volumes.size(); ++v)
            copy[v] = !seenFiles.insert(info.volumes[v].controlHash.Digest()).second;
    }
    for (std::size_t v = 0; v < info.volumes.size(); ++v) {
        const CPar2SetInfo::CVolume& volume = info.volumes[v];
        CVDiskCont record;
        if (!copy[v] && !volume.blocks.empty() && LookupFile(volume.name, record) &&
            record.checkState == kCheckPending)
            plan.volumesUnchecked = plan.provisional = true;
    }

    // Per file, its slices: an intact file's in place, the others' lost until found.
    for (CParFilePlan& file : plan.files) {
        if (!file.inParity) continue;
        const std::size_t count = std::size_t(Par2SliceCount(file.size, sliceSize));
        if (plan.unrepresentable) continue;
        file.slices.assign(count, CParSliceSource{});
        if (file.state == EParFileState::intact)
            for (std::size_t s = 0; s < count; ++s)
                file.slices[s] = {EParSource::inPlace, file.diskName, s * sliceSize};
    }
    auto lostCount = [&] {
        std::uint64_t lost = 0;
        for (const CParFilePlan& file : plan.files)
            if (file.inParity && file.state != EParFileState::intact)
                lost += std::uint64_t(std::count_if(file.slices.begin(), file.slices.end(),
                                                    [](const CParSliceSource& source) {
                                                        return source.kind == EParSource::rebuilt;
                                                    }));
        return lost;
    };

    if (!plan.unrepresentable) {
        // Every slice of the set as the search wants it, and which file and slice it is.
        std::vector<CPar2WantedSlice> wanted;
        std::vector<CSliceRef> refs;
        for (std::size_t f = 0; f < plan.files.size(); ++f) {
            if (!sums[f]) continue;
            const std::vector<CPar2WantedSlice> slices =
                Par2FileSlices(sliceSize, plan.files[f].size, *sums[f]);
            for (std::size_t s = 0; s < slices.size(); ++s) {
                wanted.push_back(slices[s]);
                wanted.back().home.reset();
                if (slices[s].follows) wanted.back().follows = wanted.size() - 2;
                refs.push_back({f, s});
            }
        }
        // Takes what a file holds for the slices still lost.
        auto take = [&](const std::string& diskName, const CSliceFinds& finds) {
            for (const auto& [w, offset] : finds.found) {
                const CSliceRef ref = refs[w];
                CParFilePlan& file = plan.files[ref.file];
                if (file.state == EParFileState::intact ||
                    file.slices[ref.slice].kind != EParSource::rebuilt)
                    continue;
                const bool own = MakeLower(diskName) == MakeLower(file.diskName) && file.onDisk;
                file.slices[ref.slice] = {own && offset == ref.slice * sliceSize
                                              ? EParSource::inPlace
                                          : own ? EParSource::moved
                                                : EParSource::elsewhere,
                                          diskName, offset};
            }
        };
        // A lost slice whose checksums are those of a slice that is there is that slice.
        auto takeAlike = [&] {
            using CKey = std::tuple<std::array<std::uint8_t, 16>, std::uint32_t, std::uint64_t>;
            auto keyOf = [](const CPar2WantedSlice& slice) {
                return CKey(slice.sums.md5.Digest(), slice.sums.crc, slice.length);
            };
            std::map<CKey, CParSliceSource> known;
            for (std::size_t w = 0; w < wanted.size(); ++w) {
                const CParSliceSource& source = plan.files[refs[w].file].slices[refs[w].slice];
                if (source.kind != EParSource::rebuilt) known.emplace(keyOf(wanted[w]), source);
            }
            for (std::size_t w = 0; w < wanted.size(); ++w) {
                CParFilePlan& file = plan.files[refs[w].file];
                CParSliceSource& source = file.slices[refs[w].slice];
                if (file.state == EParFileState::intact || source.kind != EParSource::rebuilt)
                    continue;
                auto it = known.find(keyOf(wanted[w]));
                if (it == known.end()) continue;
                source = it->second;
                if (source.kind != EParSource::elsewhere &&
                    MakeLower(source.file) != MakeLower(file.diskName))
                    source.kind = EParSource::elsewhere;
                else if (source.kind == EParSource::inPlace &&
                         source.offset != refs[w].slice * sliceSize)
                    source.kind = EParSource::moved;
            }
        };
        const bool mayRead = reads && !plan.provisional;
        // In a file of the set, its own slices are looked for at home first.
        auto wantedIn = [&](const std::string& key) {
            std::vector<CPar2WantedSlice> here = wanted;
            for (std::size_t w = 0; w < here.size(); ++w)
                if (MakeLower(plan.files[refs[w].file].diskName) == key)
                    here[w].home = refs[w].slice * sliceSize;
            return here;
        };
        // Searches made ahead, side by side, by lower-case name: for the record's stamp.
        std::map<std::string, std::pair<CFileStamp, CSliceSearch>> ahead;
        auto search = [&](const std::string& name) {
            CVDiskCont record;
            const std::string key = MakeLower(name);
            if (unreadable.count(key) || !LookupFile(name, record)) return;
            const CSliceFinds* finds = nullptr;
            if (mayRead) {
                const auto made = ahead.find(key);
                finds =
                    SliceFindsIn(set, key, record, wantedIn(key),
                                 made != ahead.end() && made->second.first ==
                                                            CFileStamp{record.modified, record.size}
                                     ? &made->second.second
                                     : nullptr);
            } else if (auto byFile = sliceFinds.find(set.setHash); byFile != sliceFinds.end()) {
                // From the records alone: what an earlier read of the same file found.
                auto it = byFile->second.find(key);
                if (it != byFile->second.end() &&
                    it->second.stamp == CFileStamp{record.modified, record.size})
                    finds = &it->second;
            }
            if (finds) take(record.name, *finds);
        };
        std::set<std::string> searched;
        takeAlike();
        // The damaged files themselves, one after another as what each holds is taken. Those
        // that need a read are read side by side first: a search is a core's work at the
        // speed of memory. Each is taken as if read in its turn (a file not reached, since
        // nothing was lost any more, is neither taken nor kept).
        if (mayRead && lostCount() > 0) {
            struct CAhead {
                std::string key, path;
                CFileStamp stamp;
                std::vector<CPar2WantedSlice> wanted;
                CSliceSearch found;
            };
            std::vector<CAhead> toRead;
            std::set<std::string> keys;
            const auto known = sliceFinds.find(set.setHash);
            for (const CParFilePlan& file : plan.files) {
                const std::string key = MakeLower(file.diskName);
                CVDiskCont record;
                if (!file.IsTarget() || !file.damaged || !keys.insert(key).second ||
                    unreadable.count(key) || !LookupFile(file.diskName, record))
                    continue;
                const CFileStamp stamp{record.modified, record.size};
                if (known != sliceFinds.end())
                    if (auto it = known->second.find(key);
                        it != known->second.end() && it->second.stamp == stamp)
                        continue;
                toRead.push_back(
                    {key, JoinPath(GetFolder(), record.name), stamp, wantedIn(key), {}});
            }
            if (toRead.size() > 1) {
                // The cores are shared out among the files, each searched by its share.
                const std::size_t cores = UsableCores();
                const std::size_t share = std::max<std::size_t>(1, cores / toRead.size());
                CWorkCrew crew(std::min(cores, toRead.size()) - 1);
                crew.ForEach(toRead.size(), [&](std::size_t r) {
                    toRead[r].found = SearchSlicesIn(toRead[r].path, toRead[r].stamp.size,
                                                     sliceSize, toRead[r].wanted, share);
                });
                for (CAhead& read : toRead) ahead[read.key] = {read.stamp, std::move(read.found)};
            }
        }
        for (const CParFilePlan& file : plan.files)
            if (file.IsTarget() && file.damaged && lostCount() > 0 &&
                searched.insert(MakeLower(file.diskName)).second)
                search(file.diskName);
        takeAlike();
        // Files of the folder that hold a lost file whole under another name.
        std::set<std::string> setKeys;
        for (const CParFilePlan& file : plan.files) setKeys.insert(MakeLower(file.name));
        for (std::size_t f = 0; f < plan.files.size() && lostCount() > 0; ++f) {
            CParFilePlan& file = plan.files[f];
            if (!file.IsTarget() || file.size == 0 || f >= main.recoveryFiles.size()) continue;
            auto description = info.packets.files.find(main.recoveryFiles[f]);
            if (description == info.packets.files.end()) continue;
            for (const std::string& name :
                 FindFilesByContent(file.size, description->second.md5First16k, setKeys, mayRead))
                if (searched.insert(MakeLower(name)).second) search(name);
        }
        takeAlike();

        // The recovery blocks: each exponent once, only blocks of the slice size; those of
        // files that checked intact first, then the packets of damaged files whose MD5
        // holds (read only when the others are too few).
        std::set<std::uint32_t> exponents;
        auto use = [&](const CPar2SetInfo::CVolume& volume, const CVDiskCont& record,
                       const std::vector<bool>* intact) {
            for (std::size_t b = 0; b < volume.blocks.size(); ++b) {
                const CPar2RecoveryBlock& block = volume.blocks[b];
                if (intact && !(*intact)[b]) continue;
                if (block.dataLength() != sliceSize ||
                    !exponents.insert(block.exponent % kPar2ExponentCycle).second)
                    continue;
                plan.recovery.push_back(
                    {record.name, block.dataOffset(), block.dataLength(), block.exponent});
            }
        };
        std::vector<std::pair<std::size_t, CVDiskCont>> damagedVolumes;
        for (std::size_t v = 0; v < info.volumes.size(); ++v) {
            const CPar2SetInfo::CVolume& volume = info.volumes[v];
            CVDiskCont record;
            if (copy[v] || volume.blocks.empty() || !LookupFile(volume.name, record) ||
                unreadable.count(MakeLower(record.name)) || record.checkState != kChecked)
                continue;
            if (record.md5 == volume.controlHash)
                use(volume, record, nullptr);
            else
                damagedVolumes.emplace_back(v, record);
        }
        for (const auto& [v, record] : damagedVolumes) {
            if (plan.recovery.size() >= lostCount()) break;
            const std::vector<bool>* intact = nullptr;
            const std::string key = MakeLower(info.volumes[v].name);
            if (mayRead) {
                intact = IntactPacketsOf(info, v, record);
            } else if (auto it = packetChecks.find(key);
                       it != packetChecks.end() &&
                       it->second.stamp == CFileStamp{record.modified, record.size} &&
                       it->second.intact.size() == info.volumes[v].blocks.size()) {
                intact = &it->second.intact;
            }
            if (intact) use(info.volumes[v], record, intact);
        }

        // Too few: any other file of the folder may hold lost slices (a file grown and
        // renamed, the pieces of a split), as a repair given every file would find them;
        // without reads, what earlier reads found in them.
        if (!mayRead) {
            if (auto byFile = sliceFinds.find(set.setHash); byFile != sliceFinds.end())
                for (const auto& [key, finds] : byFile->second)
                    if (!setKeys.count(MakeLower(ModelNameOf(key))) && searched.insert(key).second)
                        search(key);
            takeAlike();
        } else if (plan.recovery.size() < lostCount()) {
            // Searched by the name on disk; the lists name a file as the model knows it.
            std::vector<std::pair<std::string, std::string>> others;  // name on disk, model key
            {
                std::lock_guard lock(filesLock);
                for (const auto& [key, record] : files) {
                    const std::string known = ModelKeyOf(key, record);
                    if (searched.count(key) || setKeys.count(known) ||
                        parentNameSetMap.count(known) || IsTemporaryName(key) ||
                        key == kSfvDbName || record.size == 0)
                        continue;
                    // A file another list vouches for is that list's file.
                    if (auto child = childNameMap.find(known);
                        child != childNameMap.end() && record.IsCheckedAs(child->second.child->md5))
                        continue;
                    others.emplace_back(record.name, known);
                }
            }
            for (const auto& [name, known] : others) {
                if (lostCount() == 0 || StopRequested()) break;
                if (IsSfvChild(known) || known.ends_with(".sfv")) continue;
                searched.insert(MakeLower(name));
                search(name);
            }
            takeAlike();
        }
    }

    // A file whose every slice one other file holds is that file under another name.
    for (CParFilePlan& file : plan.files) {
        if (!file.IsTarget() || file.slices.empty()) continue;
        const std::string& first = file.slices.front().file;
        if (!first.empty() && MakeLower(first) != MakeLower(file.diskName) &&
            std::all_of(file.slices.begin(), file.slices.end(),
                        [&](const CParSliceSource& source) { return source.file == first; }))
            file.foundAs = first;
    }
    plan.blocksNeeded = lostCount();
    plan.blocksAvailable = plan.recovery.size();
    if (plan.recovery.size() > plan.blocksNeeded) plan.recovery.resize(plan.blocksNeeded);
    for (CParFilePlan& file : plan.files)
        file.slicesToRebuild = std::uint64_t(
            std::count_if(file.slices.begin(), file.slices.end(), [&](const CParSliceSource& s) {
                return file.state != EParFileState::intact && s.kind == EParSource::rebuilt;
            }));
    return plan;
}

}  // namespace fh
