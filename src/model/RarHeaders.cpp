/*
 * Recognizes a RAR file by its first bytes and walks its headers into a CRarVolumeInfo: whether it
 * is a volume, which one it is, and which files it carries. ParseRarHead picks the format and
 * hands over to ParseRar4 or ParseRar5, which move an offset past each header and the data behind
 * it. Both stop at the first header that does not fit or whose checksum fails, and leave in info
 * what was read up to then. ParseRar4EndOfArchive stands apart from that walk: it works on the
 * file's last bytes, where RAR 4 keeps the number of a volume.
 */
#include "model/RarHeaders.h"

#include <algorithm>

#include "checksums/Crc32.h"
#include "platform/ByteOrder.h"
#include "platform/Text.h"

namespace fh {

namespace {

constexpr std::uint8_t kMarker4[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr std::uint8_t kSignature5[8] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};

// RAR 4 block types and flags.
constexpr std::uint8_t kMainHead = 0x73;
constexpr std::uint8_t kFileHead = 0x74;
constexpr std::uint8_t kEndHead = 0x7B;
constexpr std::size_t kBlockBase = 7;  // HEAD_CRC, HEAD_TYPE, HEAD_FLAGS, HEAD_SIZE
constexpr std::uint16_t kLongBlock = 0x8000;
constexpr std::uint16_t kMainVolume = 0x0001;
constexpr std::uint16_t kMainNewNumbering = 0x0010;
constexpr std::uint16_t kMainPassword = 0x0080;
constexpr std::uint16_t kMainFirstVolume = 0x0100;
constexpr std::uint16_t kFileSplitBefore = 0x0001;
constexpr std::uint16_t kFileSplitAfter = 0x0002;
constexpr std::uint16_t kFileDirectoryMask = 0x00E0;
constexpr std::uint16_t kFileLarge = 0x0100;
constexpr std::uint16_t kFileUnicode = 0x0200;
constexpr std::uint16_t kEndDataCrc = 0x0002;
constexpr std::uint16_t kEndVolumeNumber = 0x0008;
constexpr std::size_t kFileFixed = 32;  // the file header's fields before its name

// RAR 5 header types and flags.
constexpr std::uint64_t kMain5 = 1;
constexpr std::uint64_t kFile5 = 2;
constexpr std::uint64_t kEncryption5 = 4;
constexpr std::uint64_t kEnd5 = 5;
constexpr std::uint64_t kHasExtra = 0x0001;
constexpr std::uint64_t kHasData = 0x0002;
constexpr std::uint64_t kSplitBefore5 = 0x0008;
constexpr std::uint64_t kSplitAfter5 = 0x0010;
constexpr std::uint64_t kArchiveVolume = 0x0001;
constexpr std::uint64_t kArchiveVolumeNumber = 0x0002;
constexpr std::uint64_t kFileDirectory5 = 0x0001;
constexpr std::uint64_t kFileTime5 = 0x0002;
constexpr std::uint64_t kFileCrc5 = 0x0004;
// No header may be larger than this, whatever its size field says.
constexpr std::uint64_t kMaxHeader5 = 2u << 20;

// The size test has to come first, since std::equal reads as many bytes as prefix holds. Input
// shorter than prefix is no match.
bool StartsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

std::string EightBitName(std::span<const std::uint8_t> bytes) {
    return Utf8OrLatin1({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

// ---- RAR 1.5 to 4.x ----------------------------------------------------------------

// A block's header at p: its type and flags when its size fits and its CRC holds.
struct CBlock4 {
    std::uint8_t type = 0;
    std::uint16_t flags = 0;
    std::size_t headSize = 0;
};

// Needs p to be at most bytes.size(): the subtraction is unsigned and would wrap otherwise. On
// false, block may already hold values of the header that failed, so callers must not use it.
bool ReadBlock4(std::span<const std::uint8_t> bytes, std::size_t p, CBlock4& block) {
    if (bytes.size() - p < kBlockBase) return false;
    const std::uint8_t* h = bytes.data() + p;
    block.type = h[2];
    block.flags = LoadLe16(h + 3);
    block.headSize = LoadLe16(h + 5);
    // A size below 7 could make headSize - 2 wrap and would keep a walk from moving on properly; a
    // size past the end would make the CRC read outside bytes.
    if (block.headSize < kBlockBase || block.headSize > bytes.size() - p) return false;
    // The low 16 bits of the CRC-32 of the header from HEAD_TYPE on.
    const std::uint32_t crc = Crc32Update(0, h + 2, block.headSize - 2);
    return std::uint16_t(crc) == LoadLe16(h);
}

// Every early return leaves ok false and file half filled, and ParseRar4 then drops it. packed is
// the length of the data behind the header, which the caller needs to find the next block.
void ReadFileHeader4(const std::uint8_t* h, const CBlock4& block, CRarCarriedFile& file,
                     std::uint64_t& packed, bool& ok) {
    ok = false;
    if (block.headSize < kFileFixed) return;
    packed = LoadLe32(h + 7);
    file.unpackedSize = LoadLe32(h + 11);
    file.time = LoadLe32(h + 20);
    const std::size_t nameSize = LoadLe16(h + 26);
    std::size_t nameAt = kFileFixed;
    // Large files put the high halves of both sizes before the name, which then starts at 40
    // instead of 32. A low half of 0 and a high half of 1 give 4 GiB.
    if (block.flags & kFileLarge) {
        if (block.headSize < kFileFixed + 8) return;
        packed |= std::uint64_t(LoadLe32(h + 32)) << 32;
        file.unpackedSize |= std::uint64_t(LoadLe32(h + 36)) << 32;
        nameAt += 8;
    }
    // The tests above make headSize at least nameAt, so the subtraction cannot wrap.
    if (nameSize > block.headSize - nameAt) return;
    std::span<const std::uint8_t> name(h + nameAt, nameSize);
    // A Unicode name is the 8-bit name, a zero byte and its encoded form; with no zero
    // byte the whole field is UTF-8.
    if (block.flags & kFileUnicode) {
        const auto zero = std::find(name.begin(), name.end(), std::uint8_t(0));
        name = name.first(std::size_t(zero - name.begin()));
    }
    file.name = EightBitName(name);
    file.splitBefore = (block.flags & kFileSplitBefore) != 0;
    file.splitAfter = (block.flags & kFileSplitAfter) != 0;
    // All three bits of the mask must be set; a header with just one or two of them is a file.
    file.directory = (block.flags & kFileDirectoryMask) == kFileDirectoryMask;
    ok = true;
}

void ParseRar4(std::span<const std::uint8_t> head, CRarVolumeInfo& info) {
    std::size_t p = sizeof kMarker4;
    CBlock4 block;
    // The main header must be the first block after the marker. If it is not, info keeps its
    // format and nothing else.
    if (!ReadBlock4(head, p, block) || block.type != kMainHead || block.headSize < 13) return;
    info.mainRead = true;
    info.volume = (block.flags & kMainVolume) != 0;
    info.newNumbering = (block.flags & kMainNewNumbering) != 0;
    info.firstVolume = info.volume && (block.flags & kMainFirstVolume) != 0;
    // The flag settles the number of the first volume. For a later one volumeNumber stays empty
    // here, and it takes ParseRar4EndOfArchive to find it.
    if (info.firstVolume) info.volumeNumber = 0;
    if (block.flags & kMainPassword) {
        info.encryptedHeaders = true;
        return;
    }
    p += block.headSize;
    while (ReadBlock4(head, p, block) && block.type != kEndHead) {
        const std::uint8_t* h = head.data() + p;
        std::uint64_t dataSize = 0;
        if (block.type == kFileHead) {
            CRarCarriedFile file;
            bool ok = false;
            ReadFileHeader4(h, block, file, dataSize, ok);
            if (!ok) return;
            info.files.push_back(std::move(file));
        } else if (block.flags & kLongBlock) {
            // Other blocks that have data give its length in the four bytes after the base fields,
            // so the header must be at least 11 bytes long.
            if (block.headSize < kBlockBase + 4) return;
            dataSize = LoadLe32(h + 7);
        }
        // The file is already in the list at this point, so one whose data runs past head is still
        // reported and just ends the walk. Comparing dataSize with what is left, rather than
        // adding it to p first, avoids overflow and keeps p within head for the next ReadBlock4.
        const std::uint64_t rest = head.size() - p;
        if (block.headSize > rest || dataSize > rest - block.headSize) return;
        p += block.headSize + std::size_t(dataSize);
    }
}

// ---- RAR 5.0 -----------------------------------------------------------------------

// Variable-length integers: seven bits a byte, low bits first, the high bit set on every
// byte but the last; at most ten bytes.
class CVintReader {
public:
    CVintReader(const std::uint8_t* begin, const std::uint8_t* stop) : p(begin), end(stop) {}
    // The bytes 0x96 0x01 give 0x16 plus 1 << 7, which is 22 + 128 = 150. False when the bytes run
    // out or the tenth still has its high bit set; value then holds a partial result.
    bool Read(std::uint64_t& value) {
        value = 0;
        for (int shift = 0; shift < 70; shift += 7) {
            if (p == end) return false;
            const std::uint8_t byte = *p++;
            // Nine bytes fill 63 bits, so the tenth may add just its lowest bit.
            if (shift == 63 && (byte & 0x7E)) return false;  // more than 64 bits
            value |= std::uint64_t(byte & 0x7F) << shift;
            if (!(byte & 0x80)) return true;
        }
        return false;
    }
    bool ReadLe32(std::uint32_t& value) {
        if (end - p < 4) return false;
        value = LoadLe32(p);
        p += 4;
        return true;
    }
    bool Skip(std::uint64_t count) {
        if (count > std::uint64_t(end - p)) return false;
        p += count;
        return true;
    }
    const std::uint8_t* Position() const { return p; }
    std::size_t Left() const { return std::size_t(end - p); }

private:
    const std::uint8_t* p;
    const std::uint8_t* end;
};

// The fields have no fixed offsets, so they must be read in exactly this order, the optional ones
// as fileFlags says. Without a time field, file.time keeps its 0.
bool ReadFileHeader5(CVintReader& fields, std::uint64_t headerFlags, CRarCarriedFile& file) {
    std::uint64_t fileFlags = 0, attributes = 0, compression = 0, hostOs = 0, nameLength = 0;
    if (!fields.Read(fileFlags) || !fields.Read(file.unpackedSize) || !fields.Read(attributes))
        return false;
    if (fileFlags & kFileTime5) {
        if (!fields.ReadLe32(file.time)) return false;
    }
    std::uint32_t crc = 0;
    // The CRC is read to get past it; its value is not kept.
    if ((fileFlags & kFileCrc5) && !fields.ReadLe32(crc)) return false;
    // fields ends where the extra area starts, so a name that would reach into that area is
    // refused too.
    if (!fields.Read(compression) || !fields.Read(hostOs) || !fields.Read(nameLength) ||
        nameLength > fields.Left())
        return false;
    const std::uint8_t* name = fields.Position();
    file.name = EightBitName({name, std::size_t(nameLength)});
    file.splitBefore = (headerFlags & kSplitBefore5) != 0;
    file.splitAfter = (headerFlags & kSplitAfter5) != 0;
    file.directory = (fileFlags & kFileDirectory5) != 0;
    return true;
}

void ParseRar5(std::span<const std::uint8_t> head, CRarVolumeInfo& info) {
    info.newNumbering = true;
    std::size_t p = sizeof kSignature5;
    // Four bytes of CRC and at least one of the size field. The subtraction relies on p never
    // passing head.size(), which the check at the end of the loop ensures.
    while (head.size() - p >= 5) {
        const std::uint8_t* h = head.data() + p;
        const std::uint8_t* end = head.data() + head.size();
        CVintReader sizeField(h + 4, end);
        std::uint64_t headerSize = 0;
        if (!sizeField.Read(headerSize) || headerSize == 0 || headerSize > kMaxHeader5 ||
            headerSize > sizeField.Left())
            return;
        const std::uint8_t* fieldsBegin = sizeField.Position();
        const std::uint8_t* fieldsEnd = fieldsBegin + headerSize;
        // The CRC32 of the header from its size field on.
        if (Crc32Update(0, h + 4, std::size_t(fieldsEnd - (h + 4))) != LoadLe32(h)) return;
        CVintReader fields(fieldsBegin, fieldsEnd);
        std::uint64_t type = 0, flags = 0, extraSize = 0, dataSize = 0;
        if (!fields.Read(type) || !fields.Read(flags)) return;
        if ((flags & kHasExtra) && !fields.Read(extraSize)) return;
        if ((flags & kHasData) && !fields.Read(dataSize)) return;
        // Without this test the end of own could lie before its start.
        if (extraSize > fields.Left()) return;
        // The extra area ends the header; the fields come before it.
        CVintReader own(fields.Position(), fieldsEnd - extraSize);

        // Tested before the main header, because the encryption header comes ahead of it. mainRead
        // then stays false, unlike in RAR 4, where the main header itself carries the password
        // flag.
        if (type == kEncryption5) {
            info.encryptedHeaders = true;
            return;
        }
        if (!info.mainRead) {
            if (type != kMain5) return;
            std::uint64_t archiveFlags = 0, number = 0;
            if (!own.Read(archiveFlags)) return;
            // Both failures return before mainRead is set, so a bad number leaves nothing of this
            // header in info.
            if ((archiveFlags & kArchiveVolumeNumber) && (!own.Read(number) || number > UINT32_MAX))
                return;
            info.mainRead = true;
            info.volume = (archiveFlags & kArchiveVolume) != 0;
            if (info.volume) {
                // Only the first volume records no number.
                info.volumeNumber = std::uint32_t(number);
                info.firstVolume = (archiveFlags & kArchiveVolumeNumber) == 0;
            }
        } else if (type == kEnd5) {
            return;
        } else if (type == kFile5) {
            CRarCarriedFile file;
            if (!ReadFileHeader5(own, flags, file)) return;
            info.files.push_back(std::move(file));
        }
        // Counted from the end of this header, extra area included. A file whose data goes on past
        // head has been listed by now.
        const std::uint64_t rest = head.size() - std::size_t(fieldsEnd - head.data());
        if (dataSize > rest) return;
        p = std::size_t(fieldsEnd - head.data()) + std::size_t(dataSize);
    }
}

}  // namespace

ERarFormat RarFormatOf(std::span<const std::uint8_t> head) {
    // The two markers differ in their seventh byte, so at most one can match and the order of the
    // tests does not matter.
    if (StartsWith(head, kSignature5)) return ERarFormat::rar5;
    if (StartsWith(head, kMarker4)) return ERarFormat::rar4;
    return ERarFormat::none;
}

// True says no more than that the marker matched. Callers must look at mainRead before they rely
// on the volume fields.
bool ParseRarHead(std::span<const std::uint8_t> head, CRarVolumeInfo& info) {
    // Clears what an earlier call left, as the parsers append to files and set some fields only
    // when a flag is there.
    info = CRarVolumeInfo{};
    info.format = RarFormatOf(head);
    if (info.format == ERarFormat::rar4)
        ParseRar4(head, info);
    else if (info.format == ERarFormat::rar5)
        ParseRar5(head, info);
    return info.format != ERarFormat::none;
}

bool ParseRar4EndOfArchive(std::span<const std::uint8_t> tail, std::uint32_t& volumeNumber) {
    if (tail.size() < kBlockBase) return false;
    // The block's own size says where it starts: try each start from which it would end
    // the bytes, nearest the end first.
    for (std::size_t length = kBlockBase; length <= tail.size(); ++length) {
        const std::size_t p = tail.size() - length;
        CBlock4 block;
        // The two cheap tests pass over most starts before a CRC is computed. A 20-byte block at
        // the end of a 32-byte tail is found at length 20, with p = 12.
        if (tail[p + 2] != kEndHead || LoadLe16(tail.data() + p + 5) != length ||
            !ReadBlock4(tail, p, block))
            continue;
        // A valid end block without a number settles the matter, so no earlier start is tried.
        if (!(block.flags & kEndVolumeNumber)) return false;
        // The number follows the data CRC when there is one: at offset 11 with it, at 7 without.
        const std::size_t at = kBlockBase + ((block.flags & kEndDataCrc) ? 4 : 0);
        if (block.headSize < at + 2) return false;
        volumeNumber = LoadLe16(tail.data() + p + at);
        return true;
    }
    return false;
}

}  // namespace fh
