#include "model/CParResolver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>
#include <thread>

#include "checksums/Galois16.h"
#include "checksums/Par2Restore.h"
#include "checksums/ParRestore.h"
#include "model/NameRules.h"
#include "model/Par2Volume.h"
#include "platform/Files.h"
#include "platform/LastError.h"
#include "platform/Text.h"

namespace fh {

namespace {

// What the disk says about one protected file, looked up once per set so that every
// decision about the set rests on one picture of the records.
enum class EChildState { outsideParity, badName, duplicateName, intact, toRebuild };

struct CChildPlan {
    const CVParChildItem* child = nullptr;
    EChildState state = EChildState::outsideParity;
    // The file's name in the folder: the record's spelling when there is one.
    std::string diskName;
    bool onDisk = false;
    CVDiskCont record;  // when onDisk
};

bool RecordIsIntact(bool onDisk, const CVDiskCont& record, const CMd5& expected) {
    return onDisk && record.IsCheckedAs(expected);
}

// The parity's positions: the file numbers of the list entries whose data it covers, in
// list order. representable: whether a restore can hold the set.
std::vector<std::uint16_t> ParityNumbers(const CVParSetItem& set, bool& representable) {
    std::vector<std::uint16_t> numbers;
    std::size_t largestNumber = 0;
    for (const CVParChildItem& entry : set.fileList) {
        if (!entry.inParity) continue;
        largestNumber = std::max<std::size_t>(largestNumber, std::size_t(entry.index));
        if (entry.index > 0 && entry.index <= 0xFFFF)
            numbers.push_back(static_cast<std::uint16_t>(entry.index));
    }
    representable = set.children.size() <= kParMaxChildren &&
                    ParSetRepresentable(numbers.size(), largestNumber);
    return numbers;
}

// What a restore makes of each child of the set, in the set's order: a name that leads
// out of the folder or that another child has taken already (case folded, as two children
// never share one file) is left alone, and only a file checked and found whole is intact.
std::vector<CChildPlan> PlanChildren(CVPar& model, const CVParSetItem& set) {
    std::vector<CChildPlan> plans;
    std::set<std::string> namesUsed;
    for (const auto& [md5, child] : set.children) {
        CChildPlan plan;
        plan.child = &child;
        if (child.inParity) {
            plan.onDisk = IsPlainFileName(child.name) && model.LookupFile(child.name, plan.record);
            plan.diskName = plan.onDisk ? plan.record.name : child.name;
            if (!IsPlainFileName(child.name))
                plan.state = EChildState::badName;
            else if (!namesUsed.insert(MakeLower(child.name)).second)
                plan.state = EChildState::duplicateName;
            else if (RecordIsIntact(plan.onDisk, plan.record, child.md5))
                plan.state = EChildState::intact;
            else
                plan.state = EChildState::toRebuild;
        }
        plans.push_back(std::move(plan));
    }
    return plans;
}

std::string CouldNotOpen(const std::string& name) {
    return Format("Couldn't open %s. Cause: %s\n", EscapeName(name).c_str(),
                  LastErrorText().c_str());
}

// Why a reconstruction stopped, on a line of its own after the progress and its
// "READ ERROR" or "WRITE ERROR".
std::string FailureCause(const char* verb, const std::string& name, int failure) {
    const std::string cause = failure == kRestoreEndedEarly
                                  ? std::string("the file ends before its data")
                                  : SystemErrorText(failure);
    return Format("\nCouldn't %s %s. Cause: %s\n", verb, EscapeName(name).c_str(), cause.c_str());
}

}  // namespace

CParResolver::CParResolver(CVPar& model, CLog& log, CPrompt& prompt)
    : model(model), log(log), prompt(prompt) {}

bool CParResolver::UsualModeOf(const CVParSetItem& set, unsigned& mode) {
    for (const auto& [hash, parent] : set.parents) {
        CVDiskCont record;
        if (model.LookupFile(parent.name, record) &&
            GetFileMode(JoinPath(model.GetFolder(), record.name), mode))
            return true;
    }
    return false;
}

bool CParResolver::AllSetsGood() const {
    if (stoppedEarly || !ran) return false;
    for (const CParSetOutcome& outcome : outcomes) {
        if (!outcome.leftAlone.empty()) return false;
        if (outcome.result != EParSetResult::noErrors && outcome.result != EParSetResult::restored)
            return false;
    }
    return true;
}

std::vector<std::string> CParResolver::RebuiltFiles() const {
    std::vector<std::string> rebuilt;
    for (const CParSetOutcome& outcome : outcomes)
        rebuilt.insert(rebuilt.end(), outcome.rebuiltFiles.begin(), outcome.rebuiltFiles.end());
    return rebuilt;
}

bool CParResolver::ResolvePar() {
    if (!TakeFolderLock()) return true;
    ran = true;
    for (const std::string& name : RemoveAbandonedTemporaries(model, true))
        Post(Format("Removed %s, left by an interrupted run\n", name.c_str()));
    for (CParPosition<CMd5> position = model.GetParSetStartPosition(); position;) {
        CMd5 setHash;
        CVParSetItem set;
        model.GetNextParSet(position, setHash, set);
        if (model.StopRequested()) {
            stoppedEarly = true;
            break;
        }
        RestoreSet(set);
    }
    return true;
}

bool CParResolver::TakeFolderLock() {
    if (folderLock.IsHeld()) return true;
    if (!folderLock.IsOpen() && !folderLock.Open(model.GetFolder())) {
        Post(Format("Couldn't lock the folder for the repair. Cause: %s\n",
                    LastErrorText().c_str()));
        return false;
    }
    if (folderLock.TryAcquire()) return true;
    if (LastErrorCode() != EWOULDBLOCK) {
        // A file system without flocks (some network ones): repairing unlocked beats never
        // repairing. Temporary files there are never taken for abandoned either.
        Post(Format("Couldn't lock the folder; repairing without the lock. Cause: %s\n",
                    LastErrorText().c_str()));
        return true;
    }
    Post("Another repair of this folder is running; waiting for it to end\n");
    const auto wait = lockWait ? lockWait : [this](std::chrono::milliseconds time) {
        std::this_thread::sleep_for(time);
        return model.StopRequested();
    };
    if (folderLock.Acquire(wait)) return true;
    Post("Stopped waiting for the other repair; nothing was done\n");
    return false;
}

std::vector<std::string> RemoveAbandonedTemporaries(CVPar& model, bool repairLockHeld) {
    const std::string folder = model.GetFolder();
    // While a repair holds the folder, its files are not ours to judge.
    CFolderLock lock;
    if (!repairLockHeld && !(lock.Open(folder) && lock.TryAcquire())) return {};
    // The folder's records name every file the last scan found.
    std::vector<std::string> candidates, removed;
    for (CFilePosition position = model.GetFileStartPosition(); position;) {
        std::string key;
        CVDiskCont record;
        model.GetNextFile(position, key, record);
        if (IsTemporaryName(record.name)) candidates.push_back(record.name);
    }
    for (const std::string& name : candidates) {
        // A file that a list names is the list's, whatever it is called.
        if (model.IsSfvChild(name) || model.IsParChild(name)) continue;
        if (RemoveAbandonedTemporary(folder, name)) removed.push_back(name);
    }
    return removed;
}

// Names come from file lists and from the disk: every line shows them through EscapeName,
// so that no name can drive a terminal or forge a line of the log, in any front end.
bool CParResolver::RestoreSet(const CVParSetItem& set) {
    const std::string folder = model.GetFolder();
    CParSetOutcome outcome;
    outcome.setName = set.name;
    if (set.par2) {
        outcome.result = RestorePar2Set(set, outcome);
        outcomes.push_back(std::move(outcome));
        return true;
    }

    bool representable = false;
    auto fileNumbers =
        std::make_shared<std::vector<std::uint16_t>>(ParityNumbers(set, representable));

    Post(Format("Checking set %s\n", EscapeName(set.name).c_str()));
    for (const std::string& volume : set.cutLists)
        Post(
            Format("The file list of %s ends before its count; the volume does not give the "
                   "set's list\n",
                   EscapeName(volume).c_str()));
    if (!set.listWhole) {
        // Which files the set protects is not known: nothing can be judged intact.
        Post("No volume of the set holds a whole file list\n");
        Post("Restore not attempted\n");
        outcome.result = EParSetResult::notAttempted;
        outcomes.push_back(std::move(outcome));
        return true;
    }

    const std::vector<CChildPlan> plans = PlanChildren(model, set);
    const bool needsWork = std::any_of(plans.begin(), plans.end(), [](const CChildPlan& plan) {
        return plan.state != EChildState::outsideParity && plan.state != EChildState::intact;
    });

    // Each input is read once, front to back. A file swapped for a FIFO or device since
    // the check is refused unopened.
    COpenFiles inputFiles(true);
    std::vector<RestoreSlot> inputs;
    std::vector<std::string> inputNames;  // beside inputs, for the log
    std::vector<RestoreSlot> outputs;
    std::vector<std::unique_ptr<CAtomicFile>> newFiles;
    std::vector<const CChildPlan*> outputPlans;
    bool stopped = false;
    auto cursor = set.parents.begin();
    // The data of entry, read from fd (none for an empty file), at its place in the parity.
    auto addInput = [&](const CVParChildItem& entry, int fd) {
        RestoreSlot slot;
        slot.size = entry.size;
        slot.file = fd;
        slot.number = std::uint32_t(entry.index);
        inputs.push_back(std::move(slot));
        inputNames.push_back(entry.name);
    };

    for (const CChildPlan& plan : plans) {
        const CVParChildItem& child = *plan.child;
        if (plan.state == EChildState::outsideParity) continue;
        if (plan.state == EChildState::badName || plan.state == EChildState::duplicateName) {
            LeaveAlone(child.name, plan.state == EChildState::duplicateName, outcome);
            continue;
        }
        if (plan.state == EChildState::intact) {
            const int fd = inputFiles.Open(JoinPath(folder, plan.diskName));
            if (fd < 0) {
                Post(CouldNotOpen(child.name));
                stopped = true;
                break;
            }
            addInput(child, fd);
            continue;
        }

        if (!representable) {
            Post(Format(
                "Can't restore this set: it protects %zu files, %zu of them in parity; "
                "at most %zu files with %zu in parity can be restored\n",
                set.children.size(), fileNumbers->size(), kParMaxChildren, kGfMaxParityFiles));
            stopped = true;
            break;
        }
        // The rebuilt data goes beside the file; the file itself is not touched unless the
        // whole of it was rebuilt.
        auto newFile = std::make_unique<CAtomicFile>();
        if (!newFile->Open(JoinPath(folder, plan.diskName))) {
            prompt.Warn(Format("Couldn't open %s for writing.", EscapeName(child.name).c_str()) +
                        Format("\n\nCause: %s\n", LastErrorText().c_str()));
            stopped = true;
            break;
        }
        // The mode of the damaged file it replaces; for a missing one, that of the set's
        // volumes, which came with it.
        unsigned mode = 0;
        if (GetFileMode(JoinPath(folder, plan.diskName), mode) || UsualModeOf(set, mode))
            newFile->SetMode(mode);
        RestoreSlot output;
        output.size = child.size;
        output.file = newFile->Descriptor();
        output.number = std::uint32_t(child.index);
        outputs.push_back(std::move(output));
        newFiles.push_back(std::move(newFile));
        outputPlans.push_back(&plan);

        // The cursor is shared by the whole set: each volume serves one file at most.
        bool passedUnchecked = false;
        const CVParParentItem* chosen = nullptr;
        while (!chosen) {
            if (cursor == set.parents.end()) {
                if (passedUnchecked) {
                    Post(
                        "Need more parents to fix this set. One or more parents were ignored "
                        "because their\n");
                    Post(
                        "checksums have not been verified yet. Please run checksums and then "
                        "try again\n");
                } else {
                    Post("Need more parents to fix this set.\n");
                }
                break;
            }
            const CVParParentItem& parent = (cursor++)->second;
            CVDiskCont record;
            if (!model.LookupFile(parent.name, record)) continue;
            if (record.checkState < kChecked) {
                passedUnchecked = true;
                continue;
            }
            if (record.md5 != parent.controlHash) continue;
            if (parent.volume == 0) continue;
            const int fd = inputFiles.Open(JoinPath(folder, record.name));
            if (fd < 0 || ::lseek(fd, off_t(parent.dataOffset), SEEK_SET) < 0) {
                if (fd >= 0) FailWithErrno();
                Post(CouldNotOpen(parent.name));
                break;
            }
            RestoreSlot slot;
            slot.size = std::int64_t(parent.dataLength);
            slot.file = fd;
            slot.number = parent.volume;
            slot.fileNumbers = fileNumbers;
            inputs.push_back(std::move(slot));
            inputNames.push_back(parent.name);
            Post(Format("Restoring child %s using %s\n", EscapeName(child.name).c_str(),
                        EscapeName(parent.name).c_str()));
            chosen = &parent;
        }
        if (!chosen) {
            stopped = true;
            break;
        }
    }

    if (!stopped && !outputs.empty()) {
        // Entries that a shared MD5 kept out of the children still hold a place in the
        // parity: an empty one is known without reading, another is known when its file is
        // intact. Unknown places would keep the other files from being solved.
        for (const CVParChildItem& entry : set.fileList) {
            if (!entry.inParity) continue;
            const auto first = set.children.find(entry.md5);
            if (first != set.children.end() && first->second.index == entry.index) continue;
            if (entry.size == 0) {
                addInput(entry, -1);
                continue;
            }
            CVDiskCont record;
            if (!IsPlainFileName(entry.name) || !model.LookupFile(entry.name, record) ||
                !RecordIsIntact(true, record, entry.md5))
                continue;
            const int fd = inputFiles.Open(JoinPath(folder, record.name));
            if (fd >= 0) addInput(entry, fd);
        }
    }

    // A file counted as intact that could not be opened stops the set too: then the set
    // is not known to be intact, whether or not anything was to be rebuilt.
    if (outputs.empty() && !needsWork && !stopped) {
        outcome.result = EParSetResult::noErrors;
        Post("No errors found in set\n");
    } else if (stopped || outputs.empty()) {
        outcome.result = EParSetResult::notAttempted;
        Post("Restore not attempted\n");
    } else if (!RecoverFiles(inputs, outputs, log, [this] { return model.StopRequested(); })) {
        if (model.StopRequested()) {
            outcome.result = EParSetResult::stopped;
            Post("\nRestore of set stopped; nothing was replaced\n");
        } else {
            for (std::size_t i = 0; i < inputs.size(); ++i)
                if (inputs[i].failure) Post(FailureCause("read", inputNames[i], inputs[i].failure));
            for (std::size_t o = 0; o < outputs.size(); ++o)
                if (outputs[o].failure)
                    Post(FailureCause("write", outputPlans[o]->child->name, outputs[o].failure));
            outcome.result = EParSetResult::failed;
            Post("Restore of set FAILED\n");
        }
    } else {
        // Nothing replaces a file unless its bytes hash to the file list's MD5; one wrong
        // file makes every result of the set suspect.
        bool whole = true;
        bool trusted = true;
        for (std::size_t o = 0; o < outputs.size(); ++o) {
            const CVParChildItem& child = *outputPlans[o]->child;
            if (!outputs[o].rebuilt) {
                Post(Format("Couldn't rebuild %s from the parents chosen\n",
                            EscapeName(child.name).c_str()));
                whole = false;
            } else if (outputs[o].md5 != child.md5) {
                Post(Format("Rebuilt %s does not match its MD5; nothing was replaced\n",
                            EscapeName(child.name).c_str()));
                trusted = false;
            }
        }
        for (std::size_t o = 0; trusted && o < outputs.size(); ++o) {
            if (!outputs[o].rebuilt) continue;
            const CChildPlan& plan = *outputPlans[o];
            if (newFiles[o]->Commit()) {
                outcome.rebuiltFiles.push_back(plan.diskName);
            } else {
                Post(Format("Couldn't replace %s. Cause: %s\n", EscapeName(plan.diskName).c_str(),
                            LastErrorText().c_str()));
                whole = false;
            }
        }
        if (whole && trusted) {
            outcome.result = EParSetResult::restored;
            Post("Restored set\n");
        } else {
            outcome.result = EParSetResult::failed;
            Post("Restore of set FAILED\n");
        }
    }
    // Uncommitted new files are deleted with their owners; the inputs close after them.
    newFiles.clear();
    outcomes.push_back(std::move(outcome));
    return true;
}

void CParResolver::LeaveAlone(const std::string& name, bool nameTaken, CParSetOutcome& outcome) {
    Post("Left " + EscapeName(name) +
         (nameTaken ? " alone: another file of the set has that name\n"
                    : " alone: its name is not a plain file name\n"));
    outcome.leftAlone.push_back(name);
}

bool CParSetPlan::CanRebuildAll() const {
    if (listIncomplete) return false;
    if (par2) return !unrepresentable && blocksNeeded <= blocksAvailable;
    if (unrepresentable) return rebuild.empty();
    return std::all_of(rebuild.begin(), rebuild.end(),
                       [](const CRebuild& file) { return !file.volume.empty(); });
}

CParSetPlan CParResolver::PlanSet(const CVParSetItem& set) {
    CParSetPlan plan;
    plan.setName = set.name;
    if (!set.listWhole) {
        plan.listIncomplete = true;
        return plan;
    }
    if (set.par2) return PlanPar2Set(set, std::move(plan));
    bool representable = false;
    ParityNumbers(set, representable);
    plan.unrepresentable = !representable;

    auto cursor = set.parents.begin();
    for (const CChildPlan& child : PlanChildren(model, set)) {
        if (child.state == EChildState::badName || child.state == EChildState::duplicateName)
            plan.leftAlone.push_back(child.child->name);
        if (child.state != EChildState::toRebuild) continue;
        CParSetPlan::CRebuild file{child.diskName, {}};
        // The cursor is shared by the whole set, as in RestoreSet.
        while (!plan.unrepresentable && file.volume.empty() && cursor != set.parents.end()) {
            const CVParParentItem& parent = (cursor++)->second;
            CVDiskCont volume;
            if (!model.LookupFile(parent.name, volume)) continue;
            if (volume.checkState < kChecked) {
                plan.volumesUnchecked = true;
                continue;
            }
            if (volume.md5 != parent.controlHash || parent.volume == 0) continue;
            file.volume = volume.name;
        }
        plan.rebuild.push_back(std::move(file));
    }
    return plan;
}

CParSetPlan CParResolver::PlanPar2Set(const CVParSetItem& set, CParSetPlan plan) {
    plan.par2 = true;
    const CPar2SetInfo& info = *set.par2;
    if (!info.packets.main || info.packets.main->sliceSize == 0 ||
        info.packets.main->sliceSize > kPar2MaxSliceSize) {
        plan.unrepresentable = true;
        return plan;
    }
    const std::uint64_t sliceSize = info.packets.main->sliceSize;
    // Every slice in parity, of intact files too, takes an input constant: the restore
    // refuses a set that needs more than there are.
    std::uint64_t totalSlices = 0;
    for (const CVParChildItem& entry : set.fileList) {
        if (!entry.inParity || plan.unrepresentable) continue;
        const std::uint64_t slices = Par2SliceCount(std::uint64_t(entry.size), sliceSize);
        plan.unrepresentable = slices > kPar2MaxInputSlices - totalSlices;
        totalSlices += slices;
    }
    // A file of the non-recovery set has no slices in the parity: the restore passes it
    // over.
    for (const CChildPlan& child : PlanChildren(model, set)) {
        if (child.state == EChildState::badName || child.state == EChildState::duplicateName)
            plan.leftAlone.push_back(child.child->name);
        if (child.state != EChildState::toRebuild) continue;
        const CVParChildItem& item = *child.child;
        const std::uint64_t slices = Par2SliceCount(item.size, sliceSize);
        const std::uint64_t intact =
            child.onDisk ? model.Par2IntactSlicesOf(MakeLower(item.name), child.record, item.md5)
                         : 0;
        plan.blocksNeeded += slices - std::min(slices, intact);
        plan.rebuild.push_back({child.diskName, {}});
    }
    for (const auto& [hash, parent] : set.parents) {
        CVDiskCont volume;
        if (!model.LookupFile(parent.name, volume) || parent.recoveryBlocks == 0) continue;
        if (volume.checkState < kChecked) {
            plan.volumesUnchecked = true;
            continue;
        }
        if (volume.md5 == parent.controlHash) plan.blocksAvailable += parent.recoveryBlocks;
    }
    return plan;
}

std::vector<CParSetPlan> CParResolver::PlanAllSets() {
    std::vector<CParSetPlan> plans;
    for (CParPosition<CMd5> position = model.GetParSetStartPosition(); position;) {
        CMd5 setHash;
        CVParSetItem set;
        model.GetNextParSet(position, setHash, set);
        plans.push_back(PlanSet(set));
    }
    return plans;
}

}  // namespace fh
