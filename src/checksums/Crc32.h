#pragma once
// CRC-32 with the reflected polynomial 0xEDB88320: the CRC of ISO-HDLC, zlib and SFV files.
//
// Every function takes and returns a finished CRC (register complemented on the way in and
// out), so a running value starts at 0 and Crc32Update(Crc32Update(0, x), y) is the CRC of
// x followed by y.

#include <cstddef>
#include <cstdint>

namespace fh {

// The fastest version this processor runs; identical results to the others.
std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t length);

// Table-driven, eight bytes a step; runs anywhere.
std::uint32_t Crc32UpdatePortable(std::uint32_t crc, const void* data, std::size_t length);

// Carry-less multiplication folding. Call only when Crc32HaveClmul() is true.
std::uint32_t Crc32UpdateClmul(std::uint32_t crc, const void* data, std::size_t length);
bool Crc32HaveClmul();

}  // namespace fh
