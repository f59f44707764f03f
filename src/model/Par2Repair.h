#pragma once
// The search for the intact slices of a PAR2 set in a file of the folder, wherever they lie
// in it: a damaged copy of a protected file, a renamed one, the pieces of one split in two.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "model/Par2Volume.h"

namespace fh {

// One slice looked for.
struct CPar2WantedSlice {
    CPar2SliceChecksum sums;   // of the slice padded with zeros to the slice size
    std::uint64_t length = 0;  // its bytes of data: the slice size, or less for a last slice
    // Where it belongs in the file searched, when that is its own file: an offset where it
    // is looked for before any other slice of the same checksums.
    std::optional<std::uint64_t> home;
    // A short last slice: the wanted slice before it in its file, behind which it is
    // looked for when that one is found.
    std::optional<std::size_t> follows;
};

// How the search of one file is shared out over threads; zeros choose by the file's size
// and the usable cores. Tests force small pieces to check that the result stays the same.
struct CPar2SearchSplit {
    std::size_t threads = 0;         // 1: one pass over the file on the calling thread
    std::uint64_t pieceWindows = 0;  // windows a thread slides over at a time
    std::size_t cap = 0;  // windows a piece notes before one pass takes the rest of the file
};

// Where each wanted slice lies intact in the open file fd of fileSize bytes, found by its
// CRC-32 and MD5 at any byte offset; none for a slice the file does not hold. A slice of
// the slice size is looked for by a rolling CRC, and a shorter last slice where a last
// slice can be: at its home and at the end of the file.
//
// The work stays linear in fileSize whatever the bytes: a window whose bytes were hashed
// already is not hashed again, a slice found is looked for no more, and once the hashing
// of windows that matched nothing has cost twice the file, only windows on the slice grid
// are hashed. Nothing is allocated by sliceSize: it comes from a packet. stopRequested is
// asked between windows; true ends the search with false, the slices found so far given.
// hashed, when given, receives the bytes hashed by MD5, the search's cost beside its pass.
// A large file is slid over by several threads at once, with the same result as one pass;
// stopRequested is then asked from those threads too.
bool SearchPar2Slices(int fd, std::uint64_t fileSize, std::uint64_t sliceSize,
                      const std::vector<CPar2WantedSlice>& wanted,
                      std::vector<std::optional<std::uint64_t>>& found,
                      const std::function<bool()>& stopRequested = {},
                      std::uint64_t* hashed = nullptr, const CPar2SearchSplit& split = {});

// The slices of a file of targetSize bytes as the search wants them, each at home at its
// own offset; empty when the checksums do not cover targetSize (the sizes come from
// packets) or the slice size is 0.
std::vector<CPar2WantedSlice> Par2FileSlices(std::uint64_t sliceSize, std::uint64_t targetSize,
                                             const std::vector<CPar2SliceChecksum>& slices);

// Where each slice of a file of targetSize bytes lies intact in the open file fd of fileSize
// bytes (SearchPar2Slices over Par2FileSlices); empty when the checksums do not cover
// targetSize.
std::vector<std::optional<std::uint64_t>> FindPar2Slices(
    int fd, std::uint64_t fileSize, std::uint64_t sliceSize, std::uint64_t targetSize,
    const std::vector<CPar2SliceChecksum>& slices);

// The CRC-32 of length bytes followed by zeros up to sliceSize, from the CRC of the bytes:
// a short last slice's checksum, computed without holding the zeros.
std::uint32_t Par2PaddedCrc(std::uint32_t crcOfBytes, std::uint64_t length,
                            std::uint64_t sliceSize);

}  // namespace fh
