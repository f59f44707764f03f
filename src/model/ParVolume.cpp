#include "model/ParVolume.h"

#include <unistd.h>

#include <algorithm>

#include "model/ListFileLimit.h"
#include "platform/ByteOrder.h"
#include "platform/Files.h"
#include "platform/LastError.h"
#include "platform/Text.h"

namespace fh {

namespace {

// The largest entry a list may hold: the fixed fields and the longest name, plus the odd
// byte that an odd entry size leaves over.
constexpr std::size_t kParLargestEntry = kParEntryFixedSize + 2 * kParMaxNameLength + 1;
// How much of a list a file read takes at a time.
constexpr std::size_t kParListPiece = 64 * 1024;

}  // namespace

std::string ParNameToUtf8(const std::uint8_t* data, std::size_t units) {
    // parchive on Linux widens each byte of a UTF-8 name as a signed char, so its
    // non-ASCII bytes arrive as code units FF80..FFFF. When every unit is ASCII or of that
    // form and their low bytes spell UTF-8, those bytes are the name on disk.
    std::string bytes;
    bytes.reserve(units);
    bool widenedBytes = true;
    for (std::size_t i = 0; i < units && widenedBytes; ++i) {
        const std::uint8_t low = data[2 * i];
        const std::uint8_t high = data[2 * i + 1];
        widenedBytes = (high == 0 && low < 0x80) || (high == 0xFF && low >= 0x80);
        bytes.push_back(static_cast<char>(low));
    }
    if (widenedBytes) {
        const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        // All ASCII, or UTF-8 whose bytes were widened one by one.
        if (ascii || IsValidUtf8(bytes)) return bytes;
    }
    return Utf16LeToUtf8(data, units);
}

bool ParseParHeader(std::span<const std::uint8_t> bytes, CParHeader& header) {
    if (bytes.size() < kParHeaderSize) return false;
    const std::uint8_t* p = bytes.data();
    if (p[0] != 'P' || p[1] != 'A' || p[2] != 'R' || p[3] != 0 || p[8] != 0) return false;
    // A number that does not fit the field that keeps it would pass for another one (a
    // volume 2^32 + 1 for volume 1): the volume is damaged.
    const std::uint64_t volume = LoadLe64(p + 48);
    const std::uint64_t listOffset = LoadLe64(p + 64);
    const std::uint64_t listLength = LoadLe64(p + 72);
    const std::uint64_t dataOffset = LoadLe64(p + 80);
    const std::uint64_t dataLength = LoadLe64(p + 88);
    constexpr std::uint64_t k32 = 0xFFFFFFFFu;
    constexpr std::uint64_t kFileOffsets = 0x7FFFFFFFFFFFFFFFu;
    if (volume > k32 || listOffset > k32 || listLength > k32 || dataOffset > kFileOffsets ||
        dataLength > kFileOffsets)
        return false;
    header.controlHash = CMd5(p + 16);
    header.setHash = CMd5(p + 32);
    header.volume = static_cast<std::uint32_t>(volume);
    header.fileCount = LoadLe64(p + 56);
    header.listOffset = static_cast<std::uint32_t>(listOffset);
    header.listLength = static_cast<std::uint32_t>(listLength);
    header.dataOffset = dataOffset;
    header.dataLength = dataLength;
    return true;
}

std::uint64_t ParListBytesInFile(const CParHeader& header, std::uint64_t fileSize) {
    if (header.listOffset > fileSize) return 0;
    // No more than the counted entries can use, each at its largest.
    const std::uint64_t usable =
        header.fileCount > ~0ull / kParLargestEntry ? ~0ull : header.fileCount * kParLargestEntry;
    // A list past the bound names more files than a folder holds: it is read no further,
    // and then ends before its count.
    return std::min<std::uint64_t>(
        {header.listLength, fileSize - header.listOffset, usable, kMaxListFileBytes});
}

namespace {

// The entry at p, where left bytes of the list remain; p holds at least
// min(left, kParLargestEntry) bytes. complete when the entry was read.
EParListEnd ParseParEntry(const std::uint8_t* p, std::uint64_t left, CParEntry& entry,
                          std::uint32_t& entrySize) {
    if (left == 0) return EParListEnd::listShort;
    if (left < 8) return EParListEnd::entryPastList;
    // The distance to the next entry is the low 32 bits of the size field.
    entrySize = static_cast<std::uint32_t>(LoadLe64(p));
    if (entrySize < kParEntryFixedSize) return EParListEnd::entryTooSmall;
    if (entrySize > left) return EParListEnd::entryPastList;
    const std::size_t units = (entrySize - kParEntryFixedSize) / 2;
    if (units > kParMaxNameLength) return EParListEnd::nameTooLong;
    entry.inParity = (p[8] & 1) != 0;
    entry.size = static_cast<std::int64_t>(LoadLe64(p + 16));
    entry.md5 = CMd5(p + 24);
    entry.md5First16k = CMd5(p + 40);
    entry.name = ParNameToUtf8(p + kParEntryFixedSize, units);
    return EParListEnd::complete;
}

// Room for the entries that count and the list's bytes allow, within reason: a hostile
// count in a big file must not reserve memory for entries that are never read.
void ReserveEntries(std::vector<CParEntry>& entries, std::uint64_t count, std::uint64_t bytes) {
    entries.reserve(static_cast<std::size_t>(
        std::min<std::uint64_t>({count, bytes / kParEntryFixedSize, 1024})));
}

}  // namespace

EParListEnd ParseParFileList(std::span<const std::uint8_t> list, std::uint64_t count,
                             std::vector<CParEntry>& entries) {
    ReserveEntries(entries, count, list.size());
    std::size_t offset = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        CParEntry entry;
        std::uint32_t entrySize = 0;
        const EParListEnd end =
            ParseParEntry(list.data() + offset, list.size() - offset, entry, entrySize);
        if (end != EParListEnd::complete) return end;
        entries.push_back(std::move(entry));
        offset += entrySize;
    }
    return EParListEnd::complete;
}

bool ParseParVolume(std::span<const std::uint8_t> file, bool withList, CParVolume& volume) {
    volume = CParVolume{};
    if (!ParseParHeader(file, volume.header)) return false;
    if (!withList) return true;
    const CParHeader& header = volume.header;
    if (header.listOffset > file.size()) {
        volume.listEnd = header.fileCount ? EParListEnd::listOutsideFile : EParListEnd::complete;
        return true;
    }
    const std::uint64_t length = ParListBytesInFile(header, file.size());
    volume.listEnd =
        ParseParFileList(file.subspan(header.listOffset, length), header.fileCount, volume.entries);
    return true;
}

CParVolumeFile::~CParVolumeFile() {
    if (fd >= 0) ::close(fd);
}

EParRead CParVolumeFile::Open(const std::string& path) {
    if (fd >= 0) ::close(fd);
    header = CParHeader{};
    version = CFileVersion{};
    CFileStatus status;
    fd = OpenRegularFile(path, status);
    if (fd < 0) {
        // A FIFO or a device under a volume's name is no volume.
        const int error = LastErrorCode();
        return error == EINVAL || error == EISDIR ? EParRead::notPar : EParRead::openFailed;
    }
    fileSize = status.size;
    version = status.version;

    std::uint8_t bytes[kParHeaderSize];
    if (fileSize < kParHeaderSize || !ReadFullyAt(fd, bytes, kParHeaderSize, 0))
        return EParRead::notPar;
    if (!ParseParHeader(bytes, header)) return EParRead::notPar;
    return EParRead::ok;
}

EParListEnd CParVolumeFile::ReadFileList(std::vector<CParEntry>& entries) {
    entries.clear();
    if (fd < 0) return EParListEnd::listOutsideFile;
    if (header.listOffset > fileSize)
        return header.fileCount ? EParListEnd::listOutsideFile : EParListEnd::complete;
    // Bounded by the file's size, whatever the header claims, and read a piece at a time:
    // a hostile length in a big file costs no more memory than the entries really there.
    const std::uint64_t listBytes = ParListBytesInFile(header, fileSize);
    ReserveEntries(entries, header.fileCount, listBytes);
    std::vector<std::uint8_t> piece(
        static_cast<std::size_t>(std::min<std::uint64_t>(listBytes, kParListPiece)));
    std::uint64_t pieceStart = 0;  // list offset of piece[0]
    std::size_t pieceLength = 0;
    std::uint64_t offset = 0;
    for (std::uint64_t i = 0; i < header.fileCount; ++i) {
        const std::uint64_t left = listBytes - offset;
        const std::uint64_t needed = std::min<std::uint64_t>(left, kParLargestEntry);
        if (needed > pieceStart + pieceLength - offset) {
            pieceStart = offset;
            pieceLength = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size()));
            // A file that shrank under us reads as one whose list ends early.
            if (!ReadFullyAt(fd, piece.data(), pieceLength, header.listOffset + offset))
                return EParListEnd::listShort;
        }
        CParEntry entry;
        std::uint32_t entrySize = 0;
        const EParListEnd end =
            ParseParEntry(piece.data() + (offset - pieceStart), left, entry, entrySize);
        if (end != EParListEnd::complete) return end;
        entries.push_back(std::move(entry));
        offset += entrySize;
    }
    return EParListEnd::complete;
}

EParRead ReadParVolume(const std::string& path, bool withList, CParVolume& volume) {
    volume = CParVolume{};
    CParVolumeFile file;
    const EParRead result = file.Open(path);
    if (result != EParRead::ok) return result;
    volume.header = file.Header();
    if (withList) volume.listEnd = file.ReadFileList(volume.entries);
    return EParRead::ok;
}

}  // namespace fh
