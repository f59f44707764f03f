#pragma once
// What the first headers of a RAR archive say about the volume it is: RAR 1.5 to 4.x
// (marker block, then blocks with a 16-bit header CRC: main, file, end of archive) and
// RAR 5.0 (signature, then headers with a CRC32 and variable-length integers: main, file,
// end of archive). The bytes come from files of unknown origin, so each header's length
// is held against the bytes there and its CRC checked before any of its fields is used; a
// header that fails ends the walk, keeping what came before it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fh {

enum class ERarFormat : std::uint8_t { none, rar4, rar5 };

// The end-of-archive block of a RAR 4 volume ends the file: this many last bytes hold it
// with room to spare (7 bytes of header, a data CRC, the volume number, 7 reserved).
inline constexpr std::size_t kRar4TailSize = 32;

// A file as a header carries it; a file split across volumes has a header in each.
struct CRarCarriedFile {
    std::string name;  // as stored, its path included; UTF-8 (an 8-bit RAR 4 name as Latin-1)
    std::uint64_t unpackedSize = 0;
    std::uint32_t time = 0;    // RAR 4: MS-DOS date and time; RAR 5: Unix time, 0 when none
    bool splitBefore = false;  // its data began in the volume before
    bool splitAfter = false;   // its data goes on in the volume after
    bool directory = false;

    bool operator==(const CRarCarriedFile&) const = default;
};

struct CRarVolumeInfo {
    ERarFormat format = ERarFormat::none;
    bool mainRead = false;  // the main header was there whole and its CRC held
    bool volume = false;    // a volume of a multi-volume archive
    bool firstVolume = false;
    // Volumes named name.partN.rar rather than name.rar, name.r00, ...: RAR 4's flag for it;
    // every RAR 5 volume.
    bool newNumbering = false;
    // The headers after the main header are encrypted: no file can be read.
    bool encryptedHeaders = false;
    // Zero-based: the first volume is 0. RAR 5 records it in the main header of every
    // volume after the first; RAR 4 in the end-of-archive block (ParseRar4EndOfArchive).
    std::optional<std::uint32_t> volumeNumber;
    std::vector<CRarCarriedFile> files;  // the file headers read, in archive order

    bool operator==(const CRarVolumeInfo&) const = default;
};

// Which format the bytes start with (none for anything else).
ERarFormat RarFormatOf(std::span<const std::uint8_t> head);

// Reads the headers that lie whole within head, the file's first bytes. False when head
// does not start with a RAR marker; info then says none.
bool ParseRarHead(std::span<const std::uint8_t> head, CRarVolumeInfo& info);

// The volume number of a RAR 4 end-of-archive block that ends exactly where tail (the
// file's last bytes, kRar4TailSize of them or the whole file) ends. False when no such
// block with a valid CRC is there, or it records no number.
bool ParseRar4EndOfArchive(std::span<const std::uint8_t> tail, std::uint32_t& volumeNumber);

}  // namespace fh
