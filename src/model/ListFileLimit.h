#pragma once
// The most bytes a list of a folder's files (an SFV file, descript.ion, the file list of a
// PAR1 volume) may take. A list names files of one folder: a name is at most 255 bytes
// there, so a list line is at most about 270, and this holds a quarter of a million such
// lines, or a million of the usual length. A larger list names more files than any folder
// holds: it is damaged or hostile, and reading it would only cost time and memory.

#include <cstdint>

namespace fh {

inline constexpr std::uint64_t kMaxListFileBytes = 64u << 20;

}  // namespace fh
