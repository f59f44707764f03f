#pragma once
// What a file is by its first bytes, whatever it is called: a PAR2 file (packet magic), a
// PAR1 volume (its header test), a RAR archive or volume (RarHeaders.h), a 7z archive or
// the first part of a split one (the start header points past the end of the file), a zip
// archive or the first part of a split zip (the spanning marker of zip -s).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "model/RarHeaders.h"

namespace fh {

// How many first bytes of a file are read to know it: also what the MD5 of a file's
// first 16 KiB, which PAR sets list beside the whole file's, covers.
inline constexpr std::size_t kContentHeadSize = 16384;

enum class EFileContent : std::uint8_t {
    unknown,
    par2,
    par1,
    rar,
    sevenZip,           // a whole 7z archive
    sevenZipFirstPart,  // its start header points past the end: the first part of a split
    zip,                // a zip archive, or the first part of one split into equal pieces
    zipFirstPart,       // the first part of a split zip (zip -s): name.z01
};

// What the first bytes say; the RAR headers they hold go to rar (for a RAR file only).
// fileSize is the whole file's, which tells a whole 7z archive from the first part of one.
EFileContent SniffContent(std::span<const std::uint8_t> head, std::uint64_t fileSize,
                          CRarVolumeInfo& rar);

// A short text for a person: "RAR archive", "7z archive, first part of a split".
std::string DescribeContent(EFileContent content);

}  // namespace fh
