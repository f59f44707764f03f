#pragma once
// Little-endian words of the file formats (PAR, PAR2, UTF-16LE names) and of the hash
// algorithms, loaded from and stored to bytes at any alignment. Each is one move on x86.

#include <bit>
#include <cstdint>
#include <cstring>

namespace fh {

namespace byte_order {

template <typename T>
T FromLe(T word) {
    if constexpr (std::endian::native == std::endian::big) {
        if constexpr (sizeof(T) == 2) return T(__builtin_bswap16(word));
        if constexpr (sizeof(T) == 4) return T(__builtin_bswap32(word));
        if constexpr (sizeof(T) == 8) return T(__builtin_bswap64(word));
    }
    return word;
}

template <typename T>
T Load(const std::uint8_t* p) {
    T word;
    std::memcpy(&word, p, sizeof word);
    return FromLe(word);
}

template <typename T>
void Store(std::uint8_t* p, T word) {
    word = FromLe(word);  // the swap is its own inverse
    std::memcpy(p, &word, sizeof word);
}

}  // namespace byte_order

inline std::uint16_t LoadLe16(const std::uint8_t* p) {
    return byte_order::Load<std::uint16_t>(p);
}
inline std::uint32_t LoadLe32(const std::uint8_t* p) {
    return byte_order::Load<std::uint32_t>(p);
}
inline std::uint64_t LoadLe64(const std::uint8_t* p) {
    return byte_order::Load<std::uint64_t>(p);
}
inline void StoreLe16(std::uint8_t* p, std::uint16_t word) {
    byte_order::Store(p, word);
}
inline void StoreLe32(std::uint8_t* p, std::uint32_t word) {
    byte_order::Store(p, word);
}

}  // namespace fh
