#pragma once
// Input bytes the benchmarks share.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fh::bench {

// size bytes of xorshift noise, the same on every run.
inline std::vector<std::uint8_t> Noise(std::size_t size) {
    std::vector<std::uint8_t> data(size);
    std::uint32_t x = 2463534242u;
    for (auto& byte : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = std::uint8_t(x);
    }
    return data;
}

}  // namespace fh::bench
