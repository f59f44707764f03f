#include "model/Par2Volume.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "platform/ByteOrder.h"
#include "platform/Files.h"
#include "platform/LastError.h"
#include "platform/Text.h"

namespace fh {

namespace {

// Rough memory of a map node besides its key and value.
constexpr std::size_t kNodeBytes = 64;
// The recovery equations repeat after 65535 exponents.
constexpr std::uint32_t kExponentCycle = 65535;

// What a scan keeps of the packets it finds, within kPar2MaxSetsInFile sets and
// kPar2MaxHeldBytes: each set's first main packet, each file's first description and
// checksums, each set's first recovery block of an exponent. Packets that add nothing
// cost no memory, and those that would add past a bound are passed over.
class CHeld {
public:
    explicit CHeld(CPar2FileScan& into) : scan(into) {}

    // The body of a checked packet, by type; false when its fields do not fit its length,
    // which counts it as damaged: its MD5 held, so the program that wrote it is at fault.
    bool Take(const CPar2Header& header, std::span<const std::uint8_t> body) {
        const std::uint8_t* p = body.data();
        const std::size_t n = body.size();
        auto known = scan.sets.find(header.setId);
        CPar2SetPackets* set = known == scan.sets.end() ? nullptr : &known->second;
        switch (header.kind) {
            case EPar2Type::main: {
                if (n < 12 || (n - 12) % 16 != 0) return false;
                // The set's ID is the MD5 of its main packet's body; another main packet
                // of the set that holds to it is the same body.
                if (CMd5::Of(p, n) != header.setId) return false;
                if (set && set->main) return true;
                CPar2Main main;
                main.sliceSize = LoadLe64(p);
                const std::uint32_t count = LoadLe32(p + 8);
                const std::size_t ids = (n - 12) / 16;
                if (main.sliceSize == 0 || main.sliceSize % 4 != 0 || count > ids) return false;
                if (!Afford(header.setId, set, ids * sizeof(CMd5))) return true;
                main.recoveryFiles.reserve(count);
                main.nonRecoveryFiles.reserve(ids - count);
                for (std::size_t i = 0; i < ids; ++i)
                    (i < count ? main.recoveryFiles : main.nonRecoveryFiles)
                        .push_back(CMd5(p + 12 + 16 * i));
                set->main = std::move(main);
                ++scan.heldPackets;
                return true;
            }
            case EPar2Type::fileDescription: {
                if (n < 56) return false;
                const CMd5 fileId(p);
                if (set && set->files.count(fileId)) return true;
                std::size_t nameLength = n - 56;
                while (nameLength > 0 && p[56 + nameLength - 1] == 0) --nameLength;
                const std::size_t bytes =
                    kNodeBytes + sizeof(CPar2FileDescription) + 2 * nameLength;
                if (!Afford(header.setId, set, bytes)) return true;
                CPar2FileDescription file;
                file.fileId = fileId;
                file.md5 = CMd5(p + 16);
                file.md5First16k = CMd5(p + 32);
                file.size = LoadLe64(p + 48);
                file.storedName.assign(reinterpret_cast<const char*>(p + 56), nameLength);
                file.name = Par2NameToUtf8({p + 56, nameLength});
                set->files.emplace(fileId, std::move(file));
                ++scan.heldPackets;
                return true;
            }
            case EPar2Type::sliceChecksums: {
                if (n < 16 || (n - 16) % 20 != 0) return false;
                const CMd5 fileId(p);
                if (set && set->slices.count(fileId)) return true;
                const std::size_t count = (n - 16) / 20;
                const std::size_t bytes = kNodeBytes + sizeof(CMd5) +
                                          sizeof(std::vector<CPar2SliceChecksum>) +
                                          count * sizeof(CPar2SliceChecksum);
                if (!Afford(header.setId, set, bytes)) return true;
                std::vector<CPar2SliceChecksum>& slices = set->slices[fileId];
                slices.resize(count);
                for (std::size_t i = 0; i < count; ++i) {
                    slices[i].md5 = CMd5(p + 16 + 20 * i);
                    slices[i].crc = LoadLe32(p + 32 + 20 * i);
                }
                ++scan.heldPackets;
                return true;
            }
            default:
                return true;  // creator and unknown types carry nothing we use
        }
    }

    void TakeRecovery(const CPar2Header& header, const CPar2RecoveryBlock& block) {
        auto seen = exponents.find(header.setId);
        if (seen != exponents.end() && seen->second[block.exponent % kExponentCycle]) return;
        std::size_t bytes = sizeof(CPar2RecoveryBlock);
        if (seen == exponents.end()) bytes += kNodeBytes + kExponentCycle / 8;
        if (!HoldSet(header.setId) || !Fits(bytes)) return;
        if (seen == exponents.end())
            seen = exponents.emplace(header.setId, std::vector<bool>(kExponentCycle)).first;
        seen->second[block.exponent % kExponentCycle] = true;
        scan.recovery[header.setId].push_back(block);
        ++scan.heldPackets;
    }

private:
    // Room for bytes more of the set's packets, the set made when it is new; set is then
    // where they go. False (the packet passed over) past a bound.
    bool Afford(const CMd5& setId, CPar2SetPackets*& set, std::size_t bytes) {
        if (!set) bytes += kNodeBytes + sizeof(CPar2SetPackets);
        if (!HoldSet(setId) || !Fits(bytes)) return false;
        if (!set) set = &scan.sets[setId];
        return true;
    }

    // The set is one of those the scan holds, or may become one.
    bool HoldSet(const CMd5& setId) {
        if (setIds.count(setId)) return true;
        if (setIds.size() >= kPar2MaxSetsInFile) {
            ++scan.passedOver;
            return false;
        }
        setIds.insert(setId);
        return true;
    }

    bool Fits(std::size_t bytes) {
        if (bytes > kPar2MaxHeldBytes - scan.heldBytes) {
            ++scan.passedOver;
            return false;
        }
        scan.heldBytes += bytes;
        return true;
    }

    CPar2FileScan& scan;
    std::set<CMd5, CMd5Less> setIds;
    std::map<CMd5, std::vector<bool>, CMd5Less> exponents;
};

// The bytes of a file through one buffer: reads that follow on from the last grow up to
// 1 MiB, so that a file of many small packets costs few system calls, while one that jumps
// over the data of recovery packets reads little more than each header.
class CReadAhead {
public:
    CReadAhead(int file, std::uint64_t fileSize) : fd(file), size(fileSize) {}

    bool Read(std::uint8_t* out, std::size_t length, std::uint64_t offset) {
        if (length == 0) return true;
        if (offset >= start && length <= fill && offset - start <= fill - length) {
            std::memcpy(out, buffer.data() + (offset - start), length);
            return true;
        }
        if (length >= kMaxRead) return ReadFullyAt(fd, out, length, offset);
        // A read that starts inside or right behind what the buffer holds goes on from it.
        const bool onward = offset >= start && offset - start <= fill;
        ahead = onward ? std::min(ahead * 2, kMaxRead) : kMinRead;
        if (offset >= size) return false;
        const std::size_t want =
            std::size_t(std::min<std::uint64_t>(std::max(ahead, length), size - offset));
        if (want < length) return false;
        buffer.resize(std::size_t(std::min<std::uint64_t>(kMaxRead, size)));
        if (!ReadFullyAt(fd, buffer.data(), want, offset)) {
            // The file may have shrunk since its size was taken: what was asked may still be there.
            fill = 0;
            return ReadFullyAt(fd, out, length, offset);
        }
        start = offset;
        fill = want;
        std::memcpy(out, buffer.data(), length);
        return true;
    }

private:
    static constexpr std::size_t kMinRead = 4096;
    static constexpr std::size_t kMaxRead = 1u << 20;

    int fd;
    std::uint64_t size;
    std::vector<std::uint8_t> buffer;
    std::uint64_t start = 0;
    std::size_t fill = 0;
    std::size_t ahead = kMinRead;
};

// Scans size bytes that read(out, length, offset) delivers; read is false when the bytes
// cannot be had.
template <class Read>
void Scan(std::uint64_t size, Read read, CPar2FileScan& scan) {
    CHeld held(scan);
    std::vector<std::uint8_t> body;
    std::vector<std::uint8_t> window;
    // The offset of the next magic at or after from, or size when there is none.
    auto findMagic = [&](std::uint64_t from) {
        constexpr std::size_t kWindow = 1 << 16;
        window.resize(kWindow);
        while (from + sizeof kPar2Magic <= size) {
            const std::size_t length = std::size_t(std::min<std::uint64_t>(kWindow, size - from));
            if (!read(window.data(), length, from)) return size;
            const auto begin = window.begin(), end = begin + std::ptrdiff_t(length);
            const auto hit = std::search(begin, end, std::begin(kPar2Magic), std::end(kPar2Magic));
            if (hit != end) return from + std::uint64_t(hit - begin);
            if (length < kWindow) return size;
            // The magic may straddle the window's end.
            from += length - (sizeof kPar2Magic - 1);
        }
        return size;
    };

    std::uint64_t pos = 0;
    while (pos < size) {
        std::uint8_t bytes[kPar2HeaderSize];
        CPar2Header header;
        const bool headerRead = size - pos >= kPar2HeaderSize && read(bytes, sizeof bytes, pos);
        if (!headerRead || !ParsePar2Header(bytes, header) || header.length > size - pos) {
            // Not a packet here: what lies before the next magic is lost to us.
            scan.clean = false;
            if (headerRead && StartsWithPar2Magic(bytes)) ++scan.damagedPackets;
            pos = findMagic(pos + 1);
            continue;
        }
        if (header.kind == EPar2Type::recoverySlice) {
            std::uint8_t exponent[4];
            if (header.length < kPar2HeaderSize + 4 ||
                !read(exponent, sizeof exponent, pos + kPar2HeaderSize)) {
                scan.clean = false;
                ++scan.damagedPackets;
                pos = findMagic(pos + 1);
                continue;
            }
            CPar2RecoveryBlock block;
            block.exponent = LoadLe32(exponent);
            block.packetOffset = pos;
            block.packetLength = header.length;
            block.packetHash = header.packetHash;
            held.TakeRecovery(header, block);
            scan.packets.Add(header.packetHash);
            pos += header.length;
            continue;
        }
        const std::uint64_t bodyLength = header.length - kPar2HeaderSize;
        bool intact = bodyLength <= kPar2MaxReadPacket;
        if (intact) {
            body.resize(std::size_t(bodyLength));
            intact = read(body.data(), body.size(), pos + kPar2HeaderSize);
        }
        if (intact) {
            Md5Context context;
            CMd5::InitContext(context);
            CMd5::ProcessBytes(bytes + kPar2HashedFrom, kPar2HeaderSize - kPar2HashedFrom, context);
            if (!body.empty()) CMd5::ProcessBytes(body.data(), body.size(), context);
            std::uint8_t digest[16];
            CMd5::FinishContext(context, digest);
            intact = CMd5(digest) == header.packetHash;
        }
        if (intact) {
            if (!held.Take(header, body)) {
                scan.clean = false;
                ++scan.damagedPackets;
            }
            scan.packets.Add(header.packetHash);
            pos += header.length;
            continue;
        }
        // A damaged packet: its length may be damaged too, so the search starts again
        // right behind its magic.
        scan.clean = false;
        ++scan.damagedPackets;
        scan.packets.Add(header.packetHash);
        pos = findMagic(pos + 1);
    }
}

}  // namespace

std::string Par2NameToUtf8(std::span<const std::uint8_t> bytes) {
    return Utf8OrLatin1({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

void ScanPar2Bytes(std::span<const std::uint8_t> file, CPar2FileScan& scan) {
    scan = CPar2FileScan{};
    Scan(
        file.size(),
        [&](std::uint8_t* out, std::size_t length, std::uint64_t offset) {
            // Tested in this order, the subtraction cannot wrap.
            if (offset > file.size() || length > file.size() - offset) return false;
            if (length > 0) std::memcpy(out, file.data() + offset, length);
            return true;
        },
        scan);
}

EPar2Read ScanPar2File(const std::string& path, CPar2FileScan& scan) {
    scan = CPar2FileScan{};
    std::uint64_t size = 0;
    const int fd = OpenRegularFile(path, &size);
    if (fd < 0) {
        const int error = LastErrorCode();
        return error == EINVAL || error == EISDIR ? EPar2Read::notPar2 : EPar2Read::openFailed;
    }
    std::uint8_t magic[sizeof kPar2Magic];
    EPar2Read result = EPar2Read::ok;
    if (size < kPar2HeaderSize || !ReadFullyAt(fd, magic, sizeof magic, 0) ||
        !StartsWithPar2Magic(magic)) {
        result = EPar2Read::notPar2;
    } else {
        CReadAhead file(fd, size);
        Scan(
            size,
            [&](std::uint8_t* out, std::size_t length, std::uint64_t offset) {
                return file.Read(out, length, offset);
            },
            scan);
    }
    ::close(fd);
    return result;
}

void MergePar2Set(CPar2SetPackets& into, CPar2SetPackets&& from) {
    if (!into.main && from.main) into.main = std::move(from.main);
    into.files.merge(from.files);
    into.slices.merge(from.slices);
}

}  // namespace fh
