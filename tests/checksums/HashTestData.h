#pragma once
// Inputs and digest text shared by the checksum tests.

#include <cstdint>
#include <cstdio>
#include <string>

#include "checksums/CMd5.h"

namespace fh::test {

// The digest as md5sum prints it.
inline std::string Hex(const CMd5& md5) {
    std::string text;
    char pair[3];
    for (std::uint8_t byte : md5.Digest()) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

// size bytes of repeatable noise (xorshift), different for every seed.
inline std::string Noise(std::size_t size, std::uint32_t seed) {
    std::string data(size, '\0');
    std::uint32_t x = seed * 2654435761u + 99;
    for (auto& byte : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = char(x >> 11);
    }
    return data;
}

}  // namespace fh::test
