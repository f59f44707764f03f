#include "model/CParResolver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "checksums/FileHash.h"
#include "checksums/Galois16.h"
#include "checksums/Par2Packet.h"
#include "checksums/Par2Restore.h"
#include "checksums/ParRestore.h"
#include "model/NameRules.h"
#include "model/Par2Volume.h"
#include "platform/Cores.h"
#include "platform/Files.h"
#include "platform/LastError.h"
#include "platform/Text.h"
#include "platform/WorkCrew.h"

namespace fh {

namespace {

// Why a step stopped, on a line of its own after the progress and its "READ ERROR" or
// "WRITE ERROR".
std::string FailureCause(const char* verb, const std::string& name, int failure) {
    const std::string cause = failure == kRestoreEndedEarly
                                  ? std::string("the file ends before its data")
                                  : SystemErrorText(failure);
    return Format("\nCouldn't %s %s. Cause: %s\n", verb, EscapeName(name).c_str(), cause.c_str());
}

// Now, in whole seconds, on the clock file times come from.
std::int64_t FileClockNow() {
    timespec now;
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return std::int64_t(now.tv_sec);
}

// A rebuilt file's time: that of the file it replaces or came with, but older than now by
// more than a coarse time step, so that the check result its verification takes proves
// its bytes (CVDiskCont::IsProven) and a later write shows in its time.
std::int64_t RebuiltFileTime(std::int64_t wanted, std::int64_t now) {
    return std::min(wanted, now - 3);
}

}  // namespace

std::function<bool(std::chrono::milliseconds)> WaitUntilStopped(const CVDisk& document) {
    return [&document](std::chrono::milliseconds time) {
        std::this_thread::sleep_for(time);
        return document.StopRequested();
    };
}

ERepairLock TakeRepairLock(CFolderLock& lock, const std::string& folder,
                           const std::function<void()>& onWaiting,
                           const std::function<bool(std::chrono::milliseconds)>& wait) {
    if (lock.IsHeld()) return ERepairLock::held;
    if (!lock.IsOpen() && !lock.Open(folder)) return ERepairLock::failed;
    if (lock.TryAcquire()) return ERepairLock::held;
    // A file system without flocks (some network ones): repairing unlocked beats never
    // repairing. Temporary files there are never taken for abandoned either.
    if (LastErrorCode() != EWOULDBLOCK) return ERepairLock::unlocked;
    if (!wait) return ERepairLock::busy;
    if (onWaiting) onWaiting();
    return lock.Acquire(wait) ? ERepairLock::held : ERepairLock::gaveUp;
}

// The restore of one set, in the phases both formats share: the plan, the inputs opened,
// the outputs created, the reconstruction (GF(2^8) for PAR1, GF(2^16) for PAR2), then the
// verification and the commit. Names come from file lists and from the disk: every line
// shows them through EscapeName, so that no name can drive a terminal or forge a line.
class CParResolver::CRestore {
public:
    CRestore(CParResolver& owner, const CVParSetItem& parSet, CParSetOutcome& result)
        : resolver(owner),
          model(owner.model),
          set(parSet),
          outcome(result),
          folder(owner.model.GetFolder()),
          inputs(!parSet.par2) {}

    EParSetResult Run() {
        Post(Format("Checking set %s\n", EscapeName(set.name).c_str()));
        for (const std::string& volume : set.cutLists)
            Post(
                Format("The file list of %s ends before its count; the volume does not give "
                       "the set's list\n",
                       EscapeName(volume).c_str()));
        // A file that cannot be opened after all is lost too: the plan is made again
        // without it, and the restore goes on with what can be rebuilt.
        for (;;) {
            plan = model.PlanParSet(set, true, unreadable);
            std::string failed;
            if (plan.listIncomplete || plan.unrepresentable) break;
            if (!plan.NeedsWork()) {
                // Intact by its record: only if it can still be opened.
                if (IntactFilesOpen(failed)) break;
            } else if (!plan.CanRebuildParity() || plan.Targets().empty() || OpenInputs(failed)) {
                break;
            }
            if (!unreadable.insert(MakeLower(failed)).second) break;
            Post(Format("Couldn't read %s. Cause: %s\n", EscapeName(failed).c_str(),
                        LastErrorText().c_str()));
        }
        for (const CParFilePlan& file : plan.files) {
            if (file.state == EParFileState::leftAlone) {
                Post("Left " + EscapeName(file.name) + " alone: " + file.leftAloneWhy + "\n");
                outcome.leftAlone.push_back(file.name);
            } else if (file.IsLostUnprotected()) {
                Post(Format("Can't rebuild %s: the set holds no recovery data for it\n",
                            EscapeName(file.name).c_str()));
                outcome.unrebuildable.push_back(file.name);
            }
        }
        if (plan.listIncomplete) {
            // Which files the set protects is not known: nothing can be judged intact.
            Post("No volume of the set holds a whole file list\n");
            return NotAttempted();
        }
        if (!plan.NeedsWork()) {
            Post("No errors found in set\n");
            return EParSetResult::noErrors;
        }
        if (plan.Targets().empty()) return NotAttempted();
        if (plan.unrepresentable) {
            Post("Can't restore this set: " + plan.unrepresentableWhy + "\n");
            return NotAttempted();
        }
        ReportUnreadableTargets();
        if (!plan.CanRebuildParity()) {
            ReportShortage();
            return NotAttempted();
        }
        ReportTargets();
        if (!CreateOutputs()) return NotAttempted();
        const bool built = plan.par2 ? ReconstructPar2() : ReconstructPar1();
        if (!built) {
            if (model.StopRequested()) {
                Post("\nRestore of set stopped; nothing was replaced\n");
                return EParSetResult::stopped;
            }
            return Failed();
        }
        return VerifyAndCommit();
    }

private:
    void Post(const std::string& text) { resolver.Post(text); }

    EParSetResult NotAttempted() {
        Post("Restore not attempted\n");
        return EParSetResult::notAttempted;
    }

    EParSetResult Failed() {
        Post("Restore of set FAILED\n");
        return EParSetResult::failed;
    }

    // The file of this name, opened once (PAR2: read at offsets); -1 when it cannot be.
    int Source(const std::string& name) {
        auto it = sources.find(name);
        if (it != sources.end()) return it->second;
        const int fd = inputs.Open(JoinPath(folder, name));
        if (fd >= 0) sources.emplace(name, fd);
        return fd;
    }

    // Every file the reconstruction reads; false with the name of one that could not be
    // opened. PAR1 reads each input front to back, so each slot has a descriptor of its own.
    bool OpenInputs(std::string& failed) {
        sources.clear();
        par1Inputs.clear();
        auto open = [&](const std::string& name, int& fd) {
            fd = plan.par2 ? Source(name) : inputs.Open(JoinPath(folder, name));
            if (fd < 0) failed = name;
            return fd >= 0;
        };
        if (plan.par2) {
            const bool rebuilds = plan.blocksNeeded > 0;
            for (const CParFilePlan& file : plan.files) {
                if (!file.inParity || (!rebuilds && !file.IsTarget())) continue;
                for (const CParSliceSource& slice : file.slices) {
                    int fd = -1;
                    if (slice.kind != EParSource::rebuilt && !open(slice.file, fd)) return false;
                }
            }
            for (const CParRecoveryUse& block : plan.recovery) {
                int fd = -1;
                if (!open(block.file, fd)) return false;
            }
            return true;
        }
        // PAR1: the data files of the parity that are known, then the volumes chosen.
        for (const CParFilePlan& file : plan.files) {
            if (!file.inParity) continue;
            RestoreSlot slot;
            slot.size = std::int64_t(file.size);
            slot.number = std::uint32_t(file.index);
            if (file.size == 0 && file.state != EParFileState::leftAlone) {
                par1Inputs.push_back({slot, file.name});
                continue;
            }
            const std::string& from =
                file.state == EParFileState::intact ? file.diskName : file.foundAs;
            if (from.empty()) continue;
            if (!open(from, slot.file)) return false;
            par1Inputs.push_back({slot, from});
            if (file.IsTarget() && Source(from) < 0) {
                failed = from;
                return false;
            }
        }
        auto numbers = std::make_shared<std::vector<std::uint16_t>>();
        for (const CParFilePlan& file : plan.files)
            if (file.inParity && file.index > 0 && file.index <= 0xFFFF)
                numbers->push_back(std::uint16_t(file.index));
        for (const CParRecoveryUse& volume : plan.recovery) {
            RestoreSlot slot;
            if (!open(volume.file, slot.file)) return false;
            if (::lseek(slot.file, off_t(volume.offset), SEEK_SET) < 0) {
                FailWithErrno();
                failed = volume.file;
                return false;
            }
            slot.size = std::int64_t(volume.length);
            slot.number = volume.exponent;
            slot.fileNumbers = numbers;
            par1Inputs.push_back({slot, volume.file});
        }
        return true;
    }

    // Whether every file the plan takes for intact opens; false with the name of one that
    // does not.
    bool IntactFilesOpen(std::string& failed) {
        for (const CParFilePlan& file : plan.files) {
            if (file.state != EParFileState::intact) continue;
            const int fd = OpenRegularFile(JoinPath(folder, file.diskName));
            if (fd < 0) {
                failed = file.diskName;
                return false;
            }
            ::close(fd);
        }
        return true;
    }

    // A file the check could not read is rebuilt; the line says why it could not be read.
    void ReportUnreadableTargets() {
        for (const CParFilePlan* file : plan.Targets()) {
            if (!file->unreadable || unreadable.count(MakeLower(file->diskName))) continue;
            const int fd = OpenRegularFile(JoinPath(folder, file->diskName));
            if (fd >= 0) {
                ::close(fd);
                continue;
            }
            Post(Format("Couldn't read %s. Cause: %s\n", EscapeName(file->diskName).c_str(),
                        LastErrorText().c_str()));
        }
    }

    void ReportShortage() {
        if (!plan.par2) {
            ReportTargets();
            if (plan.volumesUnchecked) {
                Post(
                    "Need more parents to fix this set. One or more parents were ignored "
                    "because their\n");
                Post(
                    "checksums have not been verified yet. Please run checksums and then try "
                    "again\n");
            } else {
                Post("Need more parents to fix this set.\n");
            }
            return;
        }
        ReportTargets();
        Post(Format("Need more recovery blocks to fix this set: %llu needed, %llu found.\n",
                    static_cast<unsigned long long>(plan.blocksNeeded),
                    static_cast<unsigned long long>(plan.blocksAvailable)));
        if (plan.volumesUnchecked)
            Post(
                "Some recovery files have not been checked yet; their damaged packets could "
                "not be told apart. Please run checksums and then try again\n");
    }

    void ReportTargets() {
        for (const CParFilePlan* file : plan.Targets()) {
            if (!file->foundAs.empty())
                Post(Format("Found %s under the name %s\n", EscapeName(file->name).c_str(),
                            EscapeName(file->foundAs).c_str()));
            if (plan.par2) {
                Post(Format("Restoring child %s: %llu of %zu blocks to rebuild\n",
                            EscapeName(file->name).c_str(),
                            static_cast<unsigned long long>(file->slicesToRebuild),
                            file->slices.size()));
            } else if (!file->volume.empty()) {
                Post(Format("Restoring child %s using %s\n", EscapeName(file->name).c_str(),
                            EscapeName(file->volume).c_str()));
            }
        }
    }

    // The new files, each beside the file it replaces, which is not touched before the
    // commit.
    bool CreateOutputs() {
        newFiles.clear();
        newFiles.resize(plan.files.size());
        for (std::size_t f = 0; f < plan.files.size(); ++f) {
            const CParFilePlan& file = plan.files[f];
            if (!file.IsTarget()) continue;
            newFiles[f] = std::make_unique<CAtomicFile>();
            if (!newFiles[f]->Open(JoinPath(folder, file.diskName))) {
                resolver.prompt.Warn(
                    Format("Couldn't open %s for writing.", EscapeName(file.name).c_str()) +
                    Format("\n\nCause: %s\n", LastErrorText().c_str()));
                return false;
            }
        }
        return true;
    }

    // Copies length bytes at offset of the file called from into the new file f at at;
    // false after the failure's line.
    bool Copy(std::size_t f, const std::string& from, std::uint64_t offset, std::uint64_t length,
              std::uint64_t at, std::vector<std::uint8_t>& buffer) {
        const int in = Source(from);
        for (std::uint64_t done = 0; done < length;) {
            const std::size_t n =
                std::size_t(std::min<std::uint64_t>(buffer.size(), length - done));
            SetLastErrorCode(0);
            if (in < 0 || !ReadFullyAt(in, buffer.data(), n, offset + done)) {
                Post("READ ERROR");
                Post(FailureCause("read", from,
                                  LastErrorCode() ? LastErrorCode() : kRestoreEndedEarly));
                return false;
            }
            if (!WriteFullyAt(newFiles[f]->Descriptor(), buffer.data(), n, at + done)) {
                Post("WRITE ERROR");
                Post(FailureCause("write", plan.files[f].diskName, LastErrorCode()));
                return false;
            }
            done += n;
        }
        return true;
    }

    bool ReconstructPar1() {
        std::vector<std::uint8_t> buffer(1u << 20);
        std::vector<RestoreSlot> in, out;
        for (const auto& [slot, name] : par1Inputs) in.push_back(slot);
        std::vector<std::size_t> outputFiles;
        for (std::size_t f = 0; f < plan.files.size(); ++f) {
            const CParFilePlan& file = plan.files[f];
            if (!file.IsTarget() || file.size == 0) continue;
            if (!file.foundAs.empty()) {
                if (!Copy(f, file.foundAs, 0, file.size, 0, buffer)) return false;
                continue;
            }
            RestoreSlot slot;
            slot.size = std::int64_t(file.size);
            slot.file = newFiles[f]->Descriptor();
            slot.number = std::uint32_t(file.index);
            out.push_back(std::move(slot));
            outputFiles.push_back(f);
        }
        if (out.empty()) return true;
        if (!RecoverFiles(in, out, resolver.log, [this] { return model.StopRequested(); })) {
            if (model.StopRequested()) return false;
            for (std::size_t i = 0; i < in.size(); ++i)
                if (in[i].failure) Post(FailureCause("read", par1Inputs[i].second, in[i].failure));
            for (std::size_t o = 0; o < out.size(); ++o)
                if (out[o].failure)
                    Post(
                        FailureCause("write", plan.files[outputFiles[o]].diskName, out[o].failure));
            return false;
        }
        bool whole = true;
        for (std::size_t o = 0; o < out.size(); ++o) {
            if (out[o].rebuilt) continue;
            Post(Format("Couldn't rebuild %s from the parents chosen\n",
                        EscapeName(plan.files[outputFiles[o]].name).c_str()));
            whole = false;
        }
        return whole;
    }

    bool ReconstructPar2() {
        const std::uint64_t sliceSize = plan.sliceSize;
        std::vector<std::uint8_t> buffer(std::size_t(std::min<std::uint64_t>(sliceSize, 1u << 20)));
        // The known slices of every file of the parity, the lost ones of every file.
        std::vector<CPar2KnownSlice> known;
        std::vector<std::uint16_t> lost;
        std::vector<std::pair<std::size_t, std::size_t>> lostAt;  // file, slice
        for (std::size_t f = 0; f < plan.files.size(); ++f) {
            const CParFilePlan& file = plan.files[f];
            if (!file.inParity) continue;
            for (std::size_t s = 0; s < file.slices.size(); ++s) {
                const CParSliceSource& slice = file.slices[s];
                const std::uint64_t length = std::min(sliceSize, file.size - s * sliceSize);
                // Every slice has a constant: the plan bounded the count.
                std::uint16_t constant = 0;
                Par2InputConstant(file.firstSlice + s, constant);
                if (slice.kind == EParSource::rebuilt) {
                    lost.push_back(constant);
                    lostAt.emplace_back(f, s);
                    continue;
                }
                if (plan.blocksNeeded > 0)
                    known.push_back({{Source(slice.file), slice.offset, length}, constant});
                // The new file takes the slices that are there at once.
                if (file.IsTarget() &&
                    !Copy(f, slice.file, slice.offset, length, s * sliceSize, buffer))
                    return false;
            }
        }
        if (lost.empty()) return true;
        std::vector<CPar2RecoverySlice> recovery;
        for (const CParRecoveryUse& block : plan.recovery)
            recovery.push_back({{Source(block.file), block.offset, block.length}, block.exponent});
        std::string writeFailed;
        int writeError = 0;
        const CPar2Deliver deliver = [&](std::size_t k, const std::uint8_t* data) {
            const auto [f, s] = lostAt[k];
            if (!newFiles[f]) return true;  // a file that is not written: only solved for
            const CParFilePlan& file = plan.files[f];
            const std::size_t length = std::size_t(std::min(sliceSize, file.size - s * sliceSize));
            if (WriteFullyAt(newFiles[f]->Descriptor(), data, length, s * sliceSize)) return true;
            writeFailed = file.diskName;
            writeError = LastErrorCode();
            return false;
        };
        if (Par2Reconstruct(sliceSize, known, recovery, lost, deliver, resolver.log,
                            [this] { return model.StopRequested(); }))
            return true;
        if (model.StopRequested()) return false;
        if (!writeFailed.empty()) {
            Post(FailureCause("write", writeFailed, writeError));
        } else {
            // Which input could not be read: the first whose bytes do not come.
            for (const CPar2KnownSlice& slice : known)
                if (!ReadFullyAt(
                        slice.source.file, buffer.data(),
                        std::size_t(std::min<std::uint64_t>(slice.source.length, buffer.size())),
                        slice.source.offset)) {
                    for (const auto& [name, fd] : sources)
                        if (fd == slice.source.file)
                            Post(FailureCause(
                                "read", name,
                                LastErrorCode() ? LastErrorCode() : kRestoreEndedEarly));
                    return false;
                }
            Post("The recovery blocks chosen do not give the lost slices\n");
        }
        return false;
    }

    // The mode and time the new file f takes: those of the file it replaces, or of the
    // set's first volume on disk when it was missing.
    void UsualStatus(const CParFilePlan& file, unsigned& mode, std::int64_t& modified,
                     bool& haveMode) {
        CFileStatus status;
        haveMode = false;
        modified = FileClockNow();
        const std::string own = JoinPath(folder, file.diskName);
        if (GetFileMode(own, mode) && GetFileStatus(own, status)) {
            haveMode = true;
            modified = status.modified;
            return;
        }
        for (const auto& [hash, parent] : set.parents) {
            CVDiskCont record;
            const std::string path = JoinPath(folder, parent.name);
            if (model.LookupFile(parent.name, record) && GetFileMode(path, mode) &&
                GetFileStatus(path, status)) {
                haveMode = true;
                modified = status.modified;
                return;
            }
        }
    }

    // Nothing replaces a file unless its bytes hash to the file list's MD5; one wrong file
    // makes every result of the set suspect. A new file is verified before it takes the
    // mode of the file it replaces (which may forbid reading it), and its verification is
    // kept as its check result.
    EParSetResult VerifyAndCommit() {
        struct CVerified {
            std::size_t file;
            std::uint32_t crc;
            CMd5 md5;
            std::int64_t checkedAt;
            bool keep;  // the model's checksum of the file is its whole-file MD5
        };
        struct CNewFile {
            CVerified result;
            unsigned mode = 0;
            bool haveMode = false;
            bool hashed = false;
        };
        std::vector<CNewFile> made;
        for (std::size_t f = 0; f < plan.files.size(); ++f) {
            if (!newFiles[f]) continue;
            CNewFile next;
            std::int64_t modified = 0;
            UsualStatus(plan.files[f], next.mode, modified, next.haveMode);
            const std::int64_t now = FileClockNow();
            const timespec times[2] = {{0, UTIME_OMIT}, {RebuiltFileTime(modified, now), 0}};
            ::futimens(newFiles[f]->Descriptor(), times);
            next.result = {f, 0, CMd5(), now, true};
            made.push_back(next);
        }
        // Hashed side by side: each rebuilt file is read back whole, which for a set of a
        // few large files would otherwise be a single core's work after the restore.
        {
            CWorkCrew crew(std::min(UsableCores(), std::max<std::size_t>(made.size(), 1)) - 1);
            crew.ForEach(made.size(), [&](std::size_t k) {
                CVerified& result = made[k].result;
                made[k].hashed = HashOwnFile(newFiles[result.file]->TemporaryPath(), result.crc,
                                             result.md5, EMd5Range::wholeFile) == EHashResult::ok;
            });
        }
        std::vector<CVerified> verified;
        bool trusted = true;
        for (CNewFile& next : made) {
            const std::size_t f = next.result.file;
            const CParFilePlan& file = plan.files[f];
            CVerified& result = next.result;
            const unsigned mode = next.mode;
            const bool haveMode = next.haveMode;
            if (!next.hashed || result.md5 != file.md5) {
                Post(Format("Rebuilt %s does not match its MD5; nothing was replaced\n",
                            EscapeName(file.name).c_str()));
                trusted = false;
                continue;
            }
            // A PAR volume or PAR2 file is checked by other checksums: it is checked again.
            std::uint8_t head[8] = {};
            if (file.size >= 8 && ReadFullyAt(newFiles[f]->Descriptor(), head, 8, 0))
                result.keep = !(std::equal(head, head + 4, "PAR\0") || StartsWithPar2Magic(head));
            if (haveMode) newFiles[f]->SetMode(mode);
            verified.push_back(result);
        }
        if (!trusted) return Failed();
        bool whole = true;
        for (const CVerified& result : verified) {
            const CParFilePlan& file = plan.files[result.file];
            if (!newFiles[result.file]->Commit()) {
                Post(Format("Couldn't replace %s. Cause: %s\n", EscapeName(file.diskName).c_str(),
                            LastErrorText().c_str()));
                whole = false;
                continue;
            }
            outcome.rebuiltFiles.push_back(file.diskName);
            // A file that took a mode its user cannot read is no good to them: the next
            // check says so.
            if (result.keep && CanOpenForReading(JoinPath(folder, file.diskName)))
                model.NoteCheckedFile(file.diskName, result.crc, result.md5, result.checkedAt);
        }
        if (!whole) return Failed();
        Post("Restored set\n");
        return EParSetResult::restored;
    }

    CParResolver& resolver;
    CVPar& model;
    const CVParSetItem& set;
    CParSetOutcome& outcome;
    const std::string folder;
    CParSetPlan plan;
    std::set<std::string> unreadable;  // lower-case names that could not be opened
    // Each input is read once; a file swapped for a FIFO or device since the check is
    // refused unopened.
    COpenFiles inputs;
    std::map<std::string, int> sources;  // PAR2, and PAR1 copies: one descriptor per file
    std::vector<std::pair<RestoreSlot, std::string>> par1Inputs;  // with the file's name
    // Beside plan.files: the new file of each target. Uncommitted ones are deleted with
    // their owners.
    std::vector<std::unique_ptr<CAtomicFile>> newFiles;
};

CParResolver::CParResolver(CVPar& parModel, CLog& logTo, CPrompt& askWith)
    : model(parModel), log(logTo), prompt(askWith) {}

bool CParResolver::AllSetsGood() const {
    if (stoppedEarly || !ran) return false;
    for (const CParSetOutcome& outcome : outcomes) {
        if (!outcome.leftAlone.empty() || !outcome.unrebuildable.empty()) return false;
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
    for (const auto& [setHash, set] : model.ParSets()) {
        if (model.StopRequested()) {
            stoppedEarly = true;
            break;
        }
        RestoreSet(set);
    }
    return true;
}

bool CParResolver::RestoreSet(const CVParSetItem& set) {
    CParSetOutcome outcome;
    outcome.setName = set.name;
    outcome.result = CRestore(*this, set, outcome).Run();
    outcomes.push_back(std::move(outcome));
    return true;
}

std::vector<CParSetPlan> CParResolver::PlanAllSets() {
    model.PlanParSets(true);
    return model.ParPlans();
}

CParSetPlan CParResolver::PlanSet(const CVParSetItem& set) {
    return model.PlanParSet(set, true);
}

bool CParResolver::TakeFolderLock() {
    const auto wait = lockWait ? lockWait : WaitUntilStopped(model);
    switch (TakeRepairLock(
        folderLock, model.GetFolder(),
        [this] { Post("Another repair of this folder is running; waiting for it to end\n"); },
        wait)) {
        case ERepairLock::held:
            return true;
        case ERepairLock::unlocked:
            Post(Format("Couldn't lock the folder; repairing without the lock. Cause: %s\n",
                        LastErrorText().c_str()));
            return true;
        case ERepairLock::busy:
        case ERepairLock::gaveUp:
            Post("Stopped waiting for the other repair; nothing was done\n");
            return false;
        case ERepairLock::failed:
            Post(Format("Couldn't lock the folder for the repair. Cause: %s\n",
                        LastErrorText().c_str()));
            return false;
    }
    return false;
}

std::vector<std::string> RemoveAbandonedTemporaries(CVPar& model, bool repairLockHeld) {
    const std::string folder = model.GetFolder();
    // While a repair holds the folder, its files are not ours to judge.
    CFolderLock lock;
    if (!repairLockHeld && !(lock.Open(folder) && lock.TryAcquire())) return {};
    // The folder's records name every file the last scan found.
    std::vector<std::string> candidates, removed;
    for (const auto& [key, record] : model.Files())
        if (IsTemporaryName(record.name)) candidates.push_back(record.name);
    for (const std::string& name : candidates) {
        // A file that a list names is the list's, whatever it is called.
        if (model.IsSfvChild(name) || model.IsParChild(name)) continue;
        if (RemoveAbandonedTemporary(folder, name)) removed.push_back(name);
    }
    return removed;
}

}  // namespace fh
