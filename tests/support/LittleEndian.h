#pragma once
// Little-endian integers for tests that build a file format byte by byte.

#include <cstdint>
#include <string>

namespace fh::test {

// Appends the low bytes of value, least significant first.
inline void PutLe(std::string& out, std::uint64_t value, int bytes = 8) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

}  // namespace fh::test
