#pragma once
// The ".sfvdb" cache file: the records of a folder's files as an earlier check left them.
// No header or version: a count, then per file the key, the name, the time, the size
// (low 32 bits), the CRC-32, the check state and the MD5, all little-endian. Readers and
// writers work on memory so that the parser can be fuzzed without a file system.

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "model/CVDisk.h"

namespace fh {

inline constexpr char kSfvDbName[] = ".sfvdb";

using CSfvDbRecords = std::map<std::string, CVDiskCont>;

// Parses a whole cache. False, with records untouched, when the data ends inside the
// layout or holds a check state the model does not know; a damaged cache is worth
// nothing in part. Keys are taken as stored; a repeated key replaces the earlier entry.
// No count or length in the data makes it allocate more than the data could hold.
bool ParseSfvDb(std::span<const std::uint8_t> data, CSfvDbRecords& records);

// The bytes of a cache holding records, in map order; strings are written 8-bit.
std::string SerializeSfvDb(const CSfvDbRecords& records);

// The largest entry a file of a folder can need: key and name of at most 255 bytes each
// (the longest name a Linux file system allows), in the 16-bit form at its longest.
inline constexpr std::uint64_t kSfvDbLargestEntry = 2 * (6 + 2 * 255) + 8 + 4 + 4 + 1 + 16;
// Caches up to this size are read without counting the folder's files first.
inline constexpr std::uint64_t kSfvDbSmallSize = 64 * 1024;

// The most bytes a cache of a folder holding fileCount files can need; a larger one is
// damaged (or not ours) and is not read at all.
constexpr std::uint64_t SfvDbSizeLimit(std::uint64_t fileCount) {
    return 10 + (fileCount + 1) * kSfvDbLargestEntry;
}

}  // namespace fh
