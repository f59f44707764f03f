#pragma once
// The pieces of a PAR2 repair that work on one file: finding the intact slices of a
// damaged copy, wherever they lie in it.

#include <cstdint>
#include <optional>
#include <vector>

#include "model/Par2Volume.h"

namespace fh {

// Where each slice of a file of targetSize bytes lies intact in the open file fd of
// fileSize bytes, by the slices' CRC-32 and MD5 (the last slice padded with zeros, as the
// checksums are). A slice is looked for at every byte offset, so slices found behind bytes
// inserted or cut out of the file count too; none when the file does not hold it. Empty
// when the checksums do not cover targetSize (the sizes come from packets).
std::vector<std::optional<std::uint64_t>> FindPar2Slices(
    int fd, std::uint64_t fileSize, std::uint64_t sliceSize, std::uint64_t targetSize,
    const std::vector<CPar2SliceChecksum>& slices);

}  // namespace fh
