/*
 * Classifies a file as a PAR, RAR, 7z or zip kind from its leading bytes and its size, and puts
 * that kind into words. SniffContent tries the formats in turn and the first match decides. For 7z
 * the size also tells a whole archive from the first piece of a split one.
 */
#include "model/FileContent.h"

#include <algorithm>

#include "checksums/Crc32.h"
#include "checksums/Par2Packet.h"
#include "model/ParVolume.h"
#include "platform/ByteOrder.h"

namespace fh {

namespace {

constexpr std::uint8_t k7zSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
constexpr std::size_t k7zStartHeaderSize = 32;
constexpr std::uint8_t kZipLocalHeader[4] = {'P', 'K', 3, 4};
constexpr std::uint8_t kZipSpanMarker[4] = {'P', 'K', 7, 8};
constexpr std::uint8_t kZipEmpty[4] = {'P', 'K', 5, 6};

bool StartsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

EFileContent SevenZipKind(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
    // The length test comes first because the reads below reach byte 31. Byte 6 is the format's
    // major version.
    if (head.size() < k7zStartHeaderSize || head[6] != 0) return EFileContent::unknown;
    // The start header's CRC covers where the archive's own header lies.
    if (Crc32Update(0, head.data() + 12, 20) != LoadLe32(head.data() + 8))
        return EFileContent::unknown;
    const std::uint64_t offset = LoadLe64(head.data() + 12);
    const std::uint64_t size = LoadLe64(head.data() + 20);
    const std::uint64_t room = fileSize - k7zStartHeaderSize;  // fileSize holds the head
    // Testing offset first keeps room - offset from wrapping, and a sum of the two could overflow.
    // With fileSize 1000, room is 968: offset 900 and size 68 fit, size 69 means a first part.
    const bool whole = offset <= room && size <= room - offset;
    return whole ? EFileContent::sevenZip : EFileContent::sevenZipFirstPart;
}

}  // namespace

EFileContent SniffContent(std::span<const std::uint8_t> head, std::uint64_t fileSize,
                          CRarVolumeInfo& rar) {
    // Cleared up front, since a PAR match returns before ParseRarHead runs.
    rar = CRarVolumeInfo{};
    // Keeps SevenZipKind's subtraction of 32 from wrapping when the given size is too small.
    if (fileSize < head.size()) fileSize = head.size();
    if (StartsWithPar2Magic(head)) return EFileContent::par2;
    CParHeader par;
    if (ParseParHeader(head, par)) return EFileContent::par1;
    if (ParseRarHead(head, rar)) return EFileContent::rar;
    if (StartsWith(head, k7zSignature)) return SevenZipKind(head, fileSize);
    // The first match proves 4 bytes exist, which subspan(4) requires.
    if (StartsWith(head, kZipSpanMarker) && StartsWith(head.subspan(4), kZipLocalHeader))
        return EFileContent::zipFirstPart;
    // A zip without entries has no local header and starts with its end record.
    if (StartsWith(head, kZipLocalHeader) || StartsWith(head, kZipEmpty)) return EFileContent::zip;
    return EFileContent::unknown;
}

std::string DescribeContent(EFileContent content) {
    switch (content) {
        case EFileContent::unknown:
            return {};
        case EFileContent::par2:
            return "PAR2 file";
        case EFileContent::par1:
            return "PAR volume";
        case EFileContent::rar:
            return "RAR archive";
        case EFileContent::sevenZip:
            return "7z archive";
        case EFileContent::sevenZipFirstPart:
            return "7z archive, first part of a split";
        case EFileContent::zip:
            return "zip archive";
        case EFileContent::zipFirstPart:
            return "zip archive, first part of a split";
    }
    return {};
}

}  // namespace fh
