// The PAR Resolver's restore of a PAR version 2 set, and the search for intact slices.
#include "model/Par2Repair.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "checksums/Crc32.h"
#include "checksums/FileHash.h"
#include "checksums/Galois16.h"
#include "checksums/Par2Restore.h"
#include "model/CParResolver.h"
#include "model/NameRules.h"
#include "platform/Files.h"
#include "platform/LastError.h"
#include "platform/Text.h"

namespace fh {

namespace {

// The CRC-32 register without its start value and final complement, a byte at a time:
// linear, so that a window's register can slide one byte along.
struct CRollingCrc {
    std::array<std::uint32_t, 256> table{};
    std::array<std::uint32_t, 256> leaving{};  // the register of a byte followed by S zeros
    std::uint32_t zeros = 0;                   // of S zeros from the usual start value

    explicit CRollingCrc(std::size_t window) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i;
            for (int k = 0; k < 8; ++k) r = r & 1 ? (r >> 1) ^ 0xEDB88320u : r >> 1;
            table[i] = r;
        }
        std::array<std::uint32_t, 8> bit{};
        for (int b = 0; b < 8; ++b) {
            std::uint32_t r = Step(0, std::uint8_t(1u << b));
            for (std::size_t i = 0; i < window; ++i) r = Step(r, 0);
            bit[b] = r;
        }
        for (unsigned v = 0; v < 256; ++v)
            for (int b = 0; b < 8; ++b)
                if (v & (1u << b)) leaving[v] ^= bit[b];
        std::uint32_t r = 0xFFFFFFFFu;
        for (std::size_t i = 0; i < window; ++i) r = Step(r, 0);
        zeros = r;
    }
    std::uint32_t Step(std::uint32_t r, std::uint8_t b) const {
        return (r >> 8) ^ table[(r ^ b) & 0xFF];
    }
    // The usual CRC-32 of a window of S bytes whose register from 0 is r.
    std::uint32_t Finish(std::uint32_t r) const { return ~(r ^ zeros); }
};

}  // namespace

std::vector<std::optional<std::uint64_t>> FindPar2Slices(
    int fd, std::uint64_t fileSize, std::uint64_t sliceSize, std::uint64_t targetSize,
    const std::vector<CPar2SliceChecksum>& slices) {
    // The file's size comes from a packet: nothing is allocated for it before the
    // checksums, which were read whole, show that it has that many slices.
    const std::uint64_t count = Par2SliceCount(targetSize, sliceSize);
    if (count == 0 || slices.size() < count || sliceSize > kPar2MaxSliceSize) return {};
    std::vector<std::optional<std::uint64_t>> found(static_cast<std::size_t>(count));
    const std::size_t s = std::size_t(sliceSize);
    const std::uint64_t tail = targetSize % sliceSize;  // 0: the last slice is whole
    const std::uint64_t whole = tail ? count - 1 : count;

    std::unordered_multimap<std::uint32_t, std::size_t> byCrc;
    for (std::size_t i = 0; i < whole; ++i) byCrc.emplace(slices[i].crc, i);
    std::size_t left = std::size_t(whole);

    // The bytes [base, base + held) of the file.
    const std::size_t capacity = std::max<std::size_t>(8u << 20, 2 * s + 1);
    std::vector<std::uint8_t> buffer;
    std::uint64_t base = 0;
    std::size_t held = 0;
    auto cover = [&](std::uint64_t p, std::size_t need) {
        if (p >= base && p + need <= base + held) return true;
        buffer.resize(capacity);
        base = p;
        held = std::size_t(std::min<std::uint64_t>(capacity, fileSize - p));
        return ReadFullyAt(fd, buffer.data(), held, p);
    };

    std::uint64_t lastEnd = 0;  // just behind the last slice found
    if (left > 0 && fileSize >= sliceSize) {
        const CRollingCrc crc(s);
        std::uint64_t p = 0;
        bool rolling = false;
        std::uint32_t r = 0;
        while (left > 0 && p + sliceSize <= fileSize) {
            const std::size_t need =
                std::size_t(std::min<std::uint64_t>(sliceSize + 1, fileSize - p));
            if (!cover(p, need)) break;
            const std::uint8_t* window = buffer.data() + (p - base);
            if (!rolling) {
                r = 0;
                for (std::size_t i = 0; i < s; ++i) r = crc.Step(r, window[i]);
                rolling = true;
            }
            bool matched = false;
            const auto [from, to] = byCrc.equal_range(crc.Finish(r));
            if (from != to) {
                const CMd5 md5 = CMd5::Of(window, s);
                for (auto it = from; it != to; ++it) {
                    if (slices[it->second].md5 != md5) continue;
                    found[it->second] = p;
                    // A found slice never matches again: a zero-filled hole after a zero
                    // slice would otherwise cost an MD5 at every byte.
                    byCrc.erase(it);
                    --left;
                    matched = true;
                    break;
                }
            }
            if (matched) {
                p += sliceSize;
                lastEnd = p;
                rolling = false;
                continue;
            }
            if (p + sliceSize >= fileSize) break;
            r = crc.Step(r, window[s]) ^ crc.leaving[window[0]];
            ++p;
        }
    }

    if (tail) {
        // The short last slice is looked for where it belongs, at the end of the file and
        // behind the last slice found.
        std::vector<std::uint8_t> padded(s, 0);
        for (std::uint64_t at :
             {(count - 1) * sliceSize, fileSize >= tail ? fileSize - tail : fileSize, lastEnd}) {
            if (found[count - 1] || at + tail > fileSize) continue;
            std::fill(padded.begin(), padded.end(), 0);
            if (!ReadFullyAt(fd, padded.data(), std::size_t(tail), at)) continue;
            if (Crc32Update(0, padded.data(), s) == slices[count - 1].crc &&
                CMd5::Of(padded.data(), s) == slices[count - 1].md5)
                found[count - 1] = at;
        }
    }
    return found;
}

}  // namespace fh

namespace fh {

namespace {

// Where one file of the set stands before the repair.
struct CPar2FilePlan {
    const CPar2FileDescription* description = nullptr;
    const std::vector<CPar2SliceChecksum>* checksums = nullptr;
    std::size_t firstSlice = 0;  // its first slice's index in the recovery set
    std::size_t sliceCount = 0;
    std::string diskName;  // the record's spelling, or the name to create
    bool plainName = false;
    bool duplicateName = false;  // another file of the set has that name
    bool intact = false;
    bool target = false;  // to be written: missing, damaged or found elsewhere
    // Per slice: the file and offset it is intact at, if anywhere.
    std::vector<int> sourceFile;
    std::vector<std::uint64_t> sourceOffset;
};

// The MD5 of a recovery packet read from its file, against the one its header gives.
bool RecoveryPacketIntact(int fd, const CPar2RecoveryBlock& block) {
    Md5Context context;
    CMd5::InitContext(context);
    std::vector<std::uint8_t> buffer(1 << 20);
    std::uint64_t offset = block.packetOffset + kPar2HashedFrom;
    std::uint64_t left = block.packetLength - kPar2HashedFrom;
    while (left > 0) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(left, buffer.size()));
        if (!ReadFullyAt(fd, buffer.data(), n, offset)) return false;
        CMd5::ProcessBytes(buffer.data(), n, context);
        offset += n;
        left -= n;
    }
    std::uint8_t digest[16];
    CMd5::FinishContext(context, digest);
    return CMd5(digest) == block.packetHash;
}

}  // namespace

EParSetResult CParResolver::RestorePar2Set(const CVParSetItem& set, CParSetOutcome& outcome) {
    const std::string folder = model.GetFolder();
    const CPar2SetInfo& info = *set.par2;
    Post(Format("Checking set %s\n", EscapeName(set.name).c_str()));
    auto notAttempted = [&](const std::string& why) {
        Post(why);
        Post("Restore not attempted\n");
        return EParSetResult::notAttempted;
    };
    if (!info.packets.main) return notAttempted("No intact main packet was found for this set.\n");
    const CPar2Main& main = *info.packets.main;
    const std::uint64_t sliceSize = main.sliceSize;
    if (sliceSize > kPar2MaxSliceSize)
        return notAttempted("The slices of this set are too large to be restored here.\n");

    // Every file of the recovery set, in parity order.
    std::vector<CPar2FilePlan> plans;
    std::size_t totalSlices = 0;
    std::set<std::string> namesUsed;
    for (const CMd5& id : main.recoveryFiles) {
        auto description = info.packets.files.find(id);
        if (description == info.packets.files.end())
            return notAttempted("A file of this set has no intact description.\n");
        CPar2FilePlan plan;
        plan.description = &description->second;
        if (auto sums = info.packets.slices.find(id); sums != info.packets.slices.end())
            plan.checksums = &sums->second;
        // The size comes from a packet: the count is bounded before anything is sized by it.
        const std::uint64_t sliceCount = Par2SliceCount(plan.description->size, sliceSize);
        if (sliceCount > kPar2MaxInputSlices - totalSlices)
            return notAttempted("This set has more slices than PAR2 can protect.\n");
        plan.firstSlice = totalSlices;
        plan.sliceCount = std::size_t(sliceCount);
        totalSlices += plan.sliceCount;
        plan.sourceFile.assign(plan.sliceCount, -1);
        plan.sourceOffset.assign(plan.sliceCount, 0);
        const std::string& name = plan.description->name;
        plan.plainName = IsPlainFileName(name);
        if (plan.plainName && !namesUsed.insert(MakeLower(name)).second) {
            plan.plainName = false;
            plan.duplicateName = true;
        }
        plans.push_back(std::move(plan));
    }

    // Names the set's files go by, so that a file found under another name is none of them.
    std::set<std::string> setNames;
    for (const CVParChildItem& child : set.fileList) setNames.insert(MakeLower(child.name));

    COpenFiles inputs;
    bool needsWork = false;
    for (CPar2FilePlan& plan : plans) {
        const CPar2FileDescription& file = *plan.description;
        if (!plan.plainName) {
            LeaveAlone(file.name, plan.duplicateName, outcome);
            continue;
        }
        CVDiskCont record;
        const bool onDisk = model.LookupFile(file.name, record);
        plan.diskName = onDisk ? record.name : file.name;
        plan.intact = onDisk && record.IsCheckedAs(file.md5);
        auto useWhole = [&](int fd) {
            for (std::size_t s = 0; s < plan.sliceCount; ++s) {
                plan.sourceFile[s] = fd;
                plan.sourceOffset[s] = s * sliceSize;
            }
        };
        auto useFound = [&](int fd, std::uint64_t size) {
            if (!plan.checksums) return;
            const auto found = FindPar2Slices(fd, size, sliceSize, file.size, *plan.checksums);
            if (found.size() != plan.sliceCount) return;
            for (std::size_t s = 0; s < plan.sliceCount; ++s)
                if (plan.sourceFile[s] < 0 && found[s]) {
                    plan.sourceFile[s] = fd;
                    plan.sourceOffset[s] = *found[s];
                }
        };
        if (plan.intact) {
            const int fd = inputs.Open(JoinPath(folder, plan.diskName));
            if (fd < 0) {
                Post(Format("Couldn't open %s. Cause: %s\n", EscapeName(file.name).c_str(),
                            LastErrorText().c_str()));
                return notAttempted("");
            }
            useWhole(fd);
            continue;
        }
        plan.target = true;
        needsWork = true;
        std::uint64_t size = 0;
        if (onDisk) {
            const int fd = inputs.Open(JoinPath(folder, plan.diskName), &size);
            if (fd >= 0) useFound(fd, size);
        }
        if (std::count(plan.sourceFile.begin(), plan.sourceFile.end(), -1) == 0) continue;
        // A copy under another name: the same size and the same first 16 KiB.
        CVDiskCont other;
        if (!model.FindFileByHead(file.size, file.md5First16k, setNames, other)) continue;
        const int fd = inputs.Open(JoinPath(folder, other.name), &size);
        if (fd < 0) continue;
        Post(Format("Found %s under the name %s\n", EscapeName(file.name).c_str(),
                    EscapeName(other.name).c_str()));
        if (other.IsCheckedAs(file.md5))
            useWhole(fd);
        else
            useFound(fd, size);
    }
    if (!needsWork) {
        Post("No errors found in set\n");
        return EParSetResult::noErrors;
    }

    // The known slices of every file, the lost ones of every file.
    std::vector<CPar2KnownSlice> known;
    std::vector<std::uint16_t> lost;
    std::vector<std::pair<std::size_t, std::size_t>> lostAt;  // plan, slice
    for (std::size_t f = 0; f < plans.size(); ++f) {
        const CPar2FilePlan& plan = plans[f];
        for (std::size_t s = 0; s < plan.sliceCount; ++s) {
            std::uint16_t constant = 0;  // every slice has one: the count was bounded
            Par2InputConstant(plan.firstSlice + s, constant);
            if (plan.sourceFile[s] >= 0) {
                const std::uint64_t length =
                    std::min(sliceSize, plan.description->size - s * sliceSize);
                known.push_back({{plan.sourceFile[s], plan.sourceOffset[s], length}, constant});
            } else {
                lost.push_back(constant);
                lostAt.emplace_back(f, s);
            }
        }
    }

    // Recovery blocks, each exponent once: trusted whole from a file whose check found all
    // its packets intact, otherwise each packet's MD5 checked first.
    std::vector<CPar2RecoverySlice> recovery;
    std::set<std::uint32_t> exponents;
    bool passedUnchecked = false;
    for (const CPar2SetInfo::CVolume& volume : info.volumes) {
        if (recovery.size() >= lost.size()) break;
        if (volume.blocks.empty()) continue;
        CVDiskCont record;
        if (!model.LookupFile(volume.name, record)) continue;
        const bool trusted = record.IsCheckedAs(volume.controlHash);
        if (record.checkState != kChecked) passedUnchecked = true;
        const int fd = inputs.Open(JoinPath(folder, record.name));
        if (fd < 0) continue;
        for (const CPar2RecoveryBlock& block : volume.blocks) {
            if (recovery.size() >= lost.size()) break;
            if (block.dataLength() != sliceSize || exponents.count(block.exponent)) continue;
            if (!trusted && !RecoveryPacketIntact(fd, block)) continue;
            exponents.insert(block.exponent);
            recovery.push_back({{fd, block.dataOffset(), sliceSize}, block.exponent});
        }
    }
    for (const CPar2FilePlan& plan : plans) {
        if (!plan.target) continue;
        const std::size_t missing =
            std::size_t(std::count(plan.sourceFile.begin(), plan.sourceFile.end(), -1));
        Post(Format("Restoring child %s: %zu of %zu blocks to rebuild\n",
                    EscapeName(plan.description->name).c_str(), missing, plan.sliceCount));
    }
    if (recovery.size() < lost.size()) {
        Post(Format("Need more recovery blocks to fix this set: %zu needed, %zu found.\n",
                    lost.size(), recovery.size()));
        if (passedUnchecked)
            Post(
                "Some recovery files have not been checked yet; their damaged packets could "
                "not be told apart. Please run checksums and then try again\n");
        return notAttempted("");
    }

    // The new files, each written whole beside its target: known slices copied, lost ones
    // rebuilt, then the whole file's MD5 checked before anything is replaced.
    std::vector<std::unique_ptr<CAtomicFile>> newFiles(plans.size());
    for (std::size_t f = 0; f < plans.size(); ++f) {
        const CPar2FilePlan& plan = plans[f];
        if (!plan.target) continue;
        newFiles[f] = std::make_unique<CAtomicFile>();
        if (!newFiles[f]->Open(JoinPath(folder, plan.diskName)) ||
            ::ftruncate(newFiles[f]->Descriptor(), off_t(plan.description->size)) != 0) {
            prompt.Warn(Format("Couldn't open %s for writing.",
                               EscapeName(plan.description->name).c_str()) +
                        Format("\n\nCause: %s\n", LastErrorText().c_str()));
            return notAttempted("");
        }
        // The mode of the damaged file it replaces; for a missing one, that of the set's
        // files, which came with it.
        unsigned mode = 0;
        if (GetFileMode(JoinPath(folder, plan.diskName), mode) || UsualModeOf(set, mode))
            newFiles[f]->SetMode(mode);
    }
    auto failed = [&](const std::string& why) {
        Post(why);
        Post("Restore of set FAILED\n");
        return EParSetResult::failed;
    };
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(sliceSize));
    for (std::size_t f = 0; f < plans.size(); ++f) {
        const CPar2FilePlan& plan = plans[f];
        if (!plan.target) continue;
        for (std::size_t s = 0; s < plan.sliceCount; ++s) {
            if (plan.sourceFile[s] < 0) continue;
            const std::size_t length =
                std::size_t(std::min(sliceSize, plan.description->size - s * sliceSize));
            if (!ReadFullyAt(plan.sourceFile[s], buffer.data(), length, plan.sourceOffset[s]))
                return failed("READ ERROR\n");
            if (!WriteFullyAt(newFiles[f]->Descriptor(), buffer.data(), length, s * sliceSize))
                return failed("WRITE ERROR\n");
        }
    }
    const CPar2Deliver deliver = [&](std::size_t k, const std::uint8_t* data) {
        const auto [f, s] = lostAt[k];
        if (!newFiles[f]) return true;  // a file that is not written: only solved for
        const CPar2FilePlan& plan = plans[f];
        const std::size_t length =
            std::size_t(std::min(sliceSize, plan.description->size - s * sliceSize));
        return WriteFullyAt(newFiles[f]->Descriptor(), data, length, s * sliceSize);
    };
    if (!Par2Reconstruct(sliceSize, known, recovery, lost, deliver, log,
                         [this] { return model.StopRequested(); })) {
        if (model.StopRequested()) {
            Post("\nRestore of set stopped; nothing was replaced\n");
            return EParSetResult::stopped;
        }
        return failed("");
    }

    bool trusted = true;
    for (std::size_t f = 0; f < plans.size(); ++f) {
        if (!newFiles[f]) continue;
        std::uint32_t crc = 0;
        CMd5 md5;
        if (HashOwnFile(newFiles[f]->TemporaryPath(), crc, md5, EMd5Range::wholeFile) !=
                EHashResult::ok ||
            md5 != plans[f].description->md5) {
            Post(Format("Rebuilt %s does not match its MD5; nothing was replaced\n",
                        EscapeName(plans[f].description->name).c_str()));
            trusted = false;
        }
    }
    if (!trusted) return failed("");
    bool whole = true;
    for (std::size_t f = 0; f < plans.size(); ++f) {
        if (!newFiles[f]) continue;
        if (newFiles[f]->Commit()) {
            outcome.rebuiltFiles.push_back(plans[f].diskName);
        } else {
            Post(Format("Couldn't replace %s. Cause: %s\n", EscapeName(plans[f].diskName).c_str(),
                        LastErrorText().c_str()));
            whole = false;
        }
    }
    if (!whole) return failed("");
    Post("Restored set\n");
    return EParSetResult::restored;
}

}  // namespace fh
