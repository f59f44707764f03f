#pragma once
// The header and file list of a PAR version 1 volume (Parity Volume Set 1.0), read from
// memory or from a file. Volumes come from the internet, so every field is checked
// against the bytes that are really there before it is used: a bad entry ends the list
// (and says why), nothing is read outside the buffer, and a file's list
// is read a piece at a time, so no field makes the reader hold more than the entries
// really there.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "checksums/CMd5.h"
#include "platform/Files.h"

namespace fh {

inline constexpr std::size_t kParHeaderSize = 96;
// An entry's fixed fields before its name: size, status, file size and two MD5s.
inline constexpr std::size_t kParEntryFixedSize = 56;
// Longest name an entry may carry, in UTF-16 code units.
inline constexpr std::size_t kParMaxNameLength = 260;

struct CParHeader {
    CMd5 controlHash;  // MD5 of the volume from byte 32 to its end
    CMd5 setHash;
    std::uint32_t volume = 0;  // 0 is the main PAR file
    std::uint64_t fileCount = 0;
    std::uint32_t listOffset = 0;
    std::uint32_t listLength = 0;
    // Whole: parity data may pass 4 GiB.
    std::uint64_t dataOffset = 0;
    std::uint64_t dataLength = 0;
};

struct CParEntry {
    std::string name;  // UTF-8, converted from the entry's UTF-16LE
    CMd5 md5;          // of the whole file
    CMd5 md5First16k;  // of its first 16 KiB (all of it when shorter)
    std::int64_t size = 0;
    bool inParity = false;  // status bit 0: the file's data is part of the parity data
};

// Why the reading of a file list stopped.
enum class EParListEnd {
    complete,         // every entry the header counts was read
    listOutsideFile,  // the list starts past the end of the file
    listShort,        // the list (or the part of it the file holds) ended before the count
    entryTooSmall,    // an entry's size is below the fixed fields
    entryPastList,    // an entry runs past the end of the list
    nameTooLong,      // an entry's name is longer than kParMaxNameLength
};

// An entry's UTF-16LE name as UTF-8. Names that parchive wrote by widening the bytes of
// a UTF-8 name one by one (FF80..FFFF for the bytes 80..FF) come back as those bytes.
std::string ParNameToUtf8(const std::uint8_t* data, std::size_t units);

// The 96-byte header test: bytes 0..3 "PAR\0" and byte 8 (the version's low byte) zero.
// False when fewer bytes are given, the test fails, or a number does not fit its field:
// the volume number, list offset and list length in 32 bits, the data's offset and
// length in a file offset.
bool ParseParHeader(std::span<const std::uint8_t> bytes, CParHeader& header);

// How many bytes of the file list to read from a file of fileSize bytes: the header's
// length, cut at the end of the file, at what the counted entries can fill and at
// kMaxListFileBytes; 0 when the list starts past the end.
std::uint64_t ParListBytesInFile(const CParHeader& header, std::uint64_t fileSize);

// Walks up to count entries of list. Stops at the first bad entry; entries holds the
// good ones before it, in list order.
EParListEnd ParseParFileList(std::span<const std::uint8_t> list, std::uint64_t count,
                             std::vector<CParEntry>& entries);

struct CParVolume {
    CParHeader header;
    std::vector<CParEntry> entries;
    EParListEnd listEnd = EParListEnd::complete;
};

// A whole volume held in memory. The file list is read only when withList is set.
bool ParseParVolume(std::span<const std::uint8_t> file, bool withList, CParVolume& volume);

enum class EParRead {
    ok,
    openFailed,  // the file could not be opened or read
    notPar,      // shorter than a header, or the header test failed
};

// One volume file, open for reading: Open tests the header; ReadFileList then reads only
// the part of the file that holds the list.
class CParVolumeFile {
public:
    CParVolumeFile() = default;
    ~CParVolumeFile();
    CParVolumeFile(const CParVolumeFile&) = delete;
    CParVolumeFile& operator=(const CParVolumeFile&) = delete;

    EParRead Open(const std::string& path);
    const CParHeader& Header() const { return header; }
    // The open file's version (Files.h), known once Open got as far as opening it.
    const CFileVersion& Version() const { return version; }
    EParListEnd ReadFileList(std::vector<CParEntry>& entries);

private:
    int fd = -1;
    std::uint64_t fileSize = 0;
    CFileVersion version;
    CParHeader header;
};

// Open and, when withList is set, ReadFileList in one call.
EParRead ReadParVolume(const std::string& path, bool withList, CParVolume& volume);

}  // namespace fh
