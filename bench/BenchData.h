#pragma once
// Input bytes the benchmarks share.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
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

// A new file in $TMPDIR (or /tmp) that has no name any more: gone with its descriptor.
// -1 when none could be made.
inline int AnonymousFile() {
    const char* base = std::getenv("TMPDIR");
    std::string path = std::string(base && *base ? base : "/tmp") + "/fernhollow-bench-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd >= 0) ::unlink(path.c_str());
    return fd;
}

}  // namespace fh::bench
