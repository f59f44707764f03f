#pragma once
// CRC-32 by carry-less multiplication: four 128-bit lanes each absorb 16 bytes of every
// 64, and are folded into one remainder at the end. Inline so that the MD5 block loop can
// fold the very bytes it is compressing.
//
// Fold constants are x^n mod P for the distances involved, bit-reflected and shifted left
// by one, as the reflected domain needs; they are computed here rather than pasted.

#if defined(__x86_64__) || defined(__i386__)
#define FH_CRC32_HAVE_FOLD 1

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace fh::crc32 {

#define FH_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

// x^n mod P(x), P = 0x104C11DB7 (normal bit order), reflected to 32 bits, shifted by one.
constexpr std::uint64_t FoldConstant(unsigned n) {
    std::uint64_t r = 1;
    for (unsigned i = 0; i < n; ++i) {
        r <<= 1;
        if (r & 0x100000000ull) r ^= 0x104C11DB7ull;
    }
    std::uint64_t reflected = 0;
    for (int bit = 0; bit < 32; ++bit)
        if (r & (1ull << bit)) reflected |= 1ull << (31 - bit);
    return reflected << 1;
}

// Fold across 512 bits (four lanes), across 128 bits, and from 64 to 32 bits.
inline constexpr std::uint64_t kFold512Lo = FoldConstant(512 + 32);
inline constexpr std::uint64_t kFold512Hi = FoldConstant(512 - 32);
inline constexpr std::uint64_t kFold128Lo = FoldConstant(128 + 32);
inline constexpr std::uint64_t kFold128Hi = FoldConstant(128 - 32);
inline constexpr std::uint64_t kFold64 = FoldConstant(64);
static_assert(kFold512Lo == 0x154442bd4 && kFold128Hi == 0x0ccaa009e && kFold64 == 0x163cd6124);
// Barrett reduction: P reflected (33 bits) and floor(x^64 / P) reflected (33 bits).
inline constexpr std::uint64_t kPolyReflected = 0x1DB710641;
inline constexpr std::uint64_t kMuReflected = 0x1F7011641;

struct Crc32FoldState {
    __m128i lane[4];
};

FH_CLMUL_TARGET inline __m128i Load128(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// One lane carried 128 * k bits further, plus the data that lands on it.
FH_CLMUL_TARGET inline __m128i FoldLane(__m128i lane, __m128i constants, __m128i data) {
    const __m128i lo = _mm_clmulepi64_si128(lane, constants, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(lane, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), data);
}

// Starts from the first 64 bytes; crc is the finished CRC of what came before.
FH_CLMUL_TARGET inline void FoldBegin(Crc32FoldState& s, std::uint32_t crc, const std::uint8_t* p) {
    s.lane[0] = _mm_xor_si128(Load128(p), _mm_cvtsi32_si128(int(~crc)));
    s.lane[1] = Load128(p + 16);
    s.lane[2] = Load128(p + 32);
    s.lane[3] = Load128(p + 48);
}

FH_CLMUL_TARGET inline void Fold64(Crc32FoldState& s, const std::uint8_t* p) {
    const __m128i k = _mm_set_epi64x(std::int64_t(kFold512Hi), std::int64_t(kFold512Lo));
    s.lane[0] = FoldLane(s.lane[0], k, Load128(p));
    s.lane[1] = FoldLane(s.lane[1], k, Load128(p + 16));
    s.lane[2] = FoldLane(s.lane[2], k, Load128(p + 32));
    s.lane[3] = FoldLane(s.lane[3], k, Load128(p + 48));
}

// Folds the lanes into one, then `tail16` further 16-byte pieces at p, and reduces to the
// finished CRC of everything folded.
FH_CLMUL_TARGET inline std::uint32_t FoldEnd(const Crc32FoldState& s, const std::uint8_t* p,
                                             std::size_t tail16) {
    const __m128i k = _mm_set_epi64x(std::int64_t(kFold128Hi), std::int64_t(kFold128Lo));
    __m128i x = FoldLane(s.lane[0], k, s.lane[1]);
    x = FoldLane(x, k, s.lane[2]);
    x = FoldLane(x, k, s.lane[3]);
    for (; tail16 != 0; --tail16, p += 16) x = FoldLane(x, k, Load128(p));

    // 128 -> 64 bits: the low half times x^96, the high half moved down.
    x = _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x10), _mm_srli_si128(x, 8));
    // 64 -> 32 bits.
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    const __m128i k64 = _mm_set_epi64x(0, std::int64_t(kFold64));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, mask32), k64, 0x00),
                      _mm_srli_si128(x, 4));
    // Barrett reduction to the 32-bit remainder.
    const __m128i poly = _mm_set_epi64x(std::int64_t(kMuReflected), std::int64_t(kPolyReflected));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, mask32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly, 0x00);
    x = _mm_xor_si128(x, t);
    return ~std::uint32_t(_mm_extract_epi32(x, 1));
}

}  // namespace fh::crc32

#endif
