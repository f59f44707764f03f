#include "model/Par2Volume.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/ByteOrder.h"
#include "platform/Files.h"
#include "platform/LastError.h"
#include "platform/Text.h"

namespace fh {

namespace {

// The body of a checked packet, by type. A body whose fields do not fit its length is
// counted as damaged: its MD5 held, so the program that wrote it is at fault.
bool TakePacket(const CPar2Header& header, std::span<const std::uint8_t> body,
                CPar2SetPackets& set) {
    const std::uint8_t* p = body.data();
    const std::size_t n = body.size();
    switch (header.kind) {
        case EPar2Type::main: {
            if (n < 12 || (n - 12) % 16 != 0) return false;
            // The set's ID is the MD5 of its main packet's body.
            if (CMd5::Of(p, n) != header.setId) return false;
            CPar2Main main;
            main.sliceSize = LoadLe64(p);
            const std::uint32_t count = LoadLe32(p + 8);
            const std::size_t ids = (n - 12) / 16;
            if (main.sliceSize == 0 || main.sliceSize % 4 != 0 || count > ids) return false;
            main.recoveryFiles.reserve(count);
            main.nonRecoveryFiles.reserve(ids - count);
            for (std::size_t i = 0; i < ids; ++i)
                (i < count ? main.recoveryFiles : main.nonRecoveryFiles)
                    .push_back(CMd5(p + 12 + 16 * i));
            if (!set.main) set.main = std::move(main);
            return true;
        }
        case EPar2Type::fileDescription: {
            if (n < 56) return false;
            CPar2FileDescription file;
            file.fileId = CMd5(p);
            file.md5 = CMd5(p + 16);
            file.md5First16k = CMd5(p + 32);
            file.size = LoadLe64(p + 48);
            std::size_t nameLength = n - 56;
            while (nameLength > 0 && p[56 + nameLength - 1] == 0) --nameLength;
            file.storedName.assign(reinterpret_cast<const char*>(p + 56), nameLength);
            file.name = Par2NameToUtf8({p + 56, nameLength});
            set.files.try_emplace(file.fileId, std::move(file));
            return true;
        }
        case EPar2Type::sliceChecksums: {
            if (n < 16 || (n - 16) % 20 != 0) return false;
            const CMd5 fileId(p);
            auto [it, added] = set.slices.try_emplace(fileId);
            if (!added) return true;
            std::vector<CPar2SliceChecksum>& slices = it->second;
            slices.resize((n - 16) / 20);
            for (std::size_t i = 0; i < slices.size(); ++i) {
                slices[i].md5 = CMd5(p + 16 + 20 * i);
                slices[i].crc = LoadLe32(p + 32 + 20 * i);
            }
            return true;
        }
        default:
            return true;  // creator and unknown types carry nothing we use
    }
}

// Scans size bytes that read(out, length, offset) delivers; read is false when the bytes
// cannot be had.
template <class Read>
void Scan(std::uint64_t size, Read read, CPar2FileScan& scan) {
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
            scan.recovery[header.setId].push_back(block);
            scan.packetHashes.push_back(header.packetHash);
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
            CPar2SetPackets parsed;
            if (TakePacket(header, body, parsed)) {
                MergePar2Set(scan.sets[header.setId], parsed);
            } else {
                scan.clean = false;
                ++scan.damagedPackets;
            }
            scan.packetHashes.push_back(header.packetHash);
            pos += header.length;
            continue;
        }
        // A damaged packet: its length may be damaged too, so the search starts again
        // right behind its magic.
        scan.clean = false;
        ++scan.damagedPackets;
        scan.packetHashes.push_back(header.packetHash);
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
        Scan(
            size,
            [&](std::uint8_t* out, std::size_t length, std::uint64_t offset) {
                return ReadFullyAt(fd, out, length, offset);
            },
            scan);
    }
    ::close(fd);
    return result;
}

void MergePar2Set(CPar2SetPackets& into, const CPar2SetPackets& from) {
    if (!into.main && from.main) into.main = from.main;
    for (const auto& [id, file] : from.files) into.files.try_emplace(id, file);
    for (const auto& [id, slices] : from.slices) into.slices.try_emplace(id, slices);
}

}  // namespace fh
