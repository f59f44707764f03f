/*
 * Adds c times one byte buffer into another over GF(2^8), through interchangeable kernels that
 * give the same bytes. The portable one looks up a 256-entry row; the SSSE3 and AVX2 ones split
 * each byte into nibbles and look both up with a byte shuffle. GfMulAdd picks the widest kernel
 * the processor supports on its first call and keeps the pointer. The vector kernels are compiled
 * for their instruction set by function attributes, so GfKernel hands them out only after asking
 * the processor.
 */
#include "checksums/Galois.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define FH_GF_X86 1
#endif

namespace fh {

CGfRow GfRow(std::uint8_t m) {
    // The braces zero the row, so row[0] is already right and the loop can start at 1.
    CGfRow row{};
    for (unsigned x = 1; x < 256; ++x) row[x] = GfMul(static_cast<std::uint8_t>(x), m);
    return row;
}

void GfMulAddScalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t length,
                    std::uint8_t c) {
    // A zero product changes nothing under XOR, so dst stays as it is and no table is built.
    if (c == 0) return;
    const CGfRow row = GfRow(c);
    // Addition in the field is XOR. With c = 2, a source byte 0x80 becomes 0x100, reduced by 0x11D
    // to 0x1D, which is XORed into dst.
    for (std::size_t i = 0; i < length; ++i) dst[i] ^= row[src[i]];
}

#ifdef FH_GF_X86
namespace {

// Multiplication by c is linear over XOR, so c*x = c*(x & 0x0F) ^ c*(x & 0xF0): two
// 16-entry tables, one per nibble, which a byte shuffle looks up 16 or 32 bytes at a time.
struct CNibbleTables {
    // The aligned loads in the kernels fault on an address that is not a multiple of 16.
    alignas(16) std::uint8_t low[16];
    alignas(16) std::uint8_t high[16];
};

CNibbleTables MakeNibbleTables(std::uint8_t c) {
    CNibbleTables t;
    for (unsigned x = 0; x < 16; ++x) {
        t.low[x] = GfMul(static_cast<std::uint8_t>(x), c);
        // With c = 2, low[3] = 0x06 and high[8] = 0x80 * 2 = 0x1D, so the byte 0x83 gives 0x06 ^
        // 0x1D = 0x1B.
        t.high[x] = GfMul(static_cast<std::uint8_t>(x << 4), c);
    }
    return t;
}

void ScalarTail(std::uint8_t* dst, const std::uint8_t* src, std::size_t length,
                const CNibbleTables& t) {
    for (std::size_t i = 0; i < length; ++i) dst[i] ^= t.low[src[i] & 0x0F] ^ t.high[src[i] >> 4];
}

// Lambdas do not inherit a function's target, so the per-vector steps are functions too.
__attribute__((target("ssse3"))) inline __m128i Product128(__m128i v, __m128i low, __m128i high) {
    const __m128i mask = _mm_set1_epi8(0x0F);
    const __m128i lo = _mm_shuffle_epi8(low, _mm_and_si128(v, mask));
    // There is no shift by bytes, so the 64-bit shift drags in bits of the neighbouring byte. The
    // mask must come after it: stray bits would spoil the index, and a set top bit makes the
    // shuffle return 0.
    const __m128i hi = _mm_shuffle_epi8(high, _mm_and_si128(_mm_srli_epi64(v, 4), mask));
    return _mm_xor_si128(lo, hi);
}

__attribute__((target("ssse3"))) inline void MulAdd16(std::uint8_t* dst, const std::uint8_t* src,
                                                      __m128i low, __m128i high) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    __m128i* d = reinterpret_cast<__m128i*>(dst);
    _mm_storeu_si128(d, _mm_xor_si128(_mm_loadu_si128(d), Product128(v, low, high)));
}

__attribute__((target("ssse3"))) void GfMulAddSsse3(std::uint8_t* dst, const std::uint8_t* src,
                                                    std::size_t length, std::uint8_t c) {
    if (c == 0) return;
    const CNibbleTables t = MakeNibbleTables(c);
    const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(t.low));
    const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(t.high));
    std::size_t i = 0;
    // A length of 100 takes one round of 64, two steps of 16 and a tail of 4 bytes. Adding to i
    // avoids length - 64, which would wrap on a short buffer.
    for (; i + 64 <= length; i += 64)
        for (std::size_t k = 0; k < 64; k += 16) MulAdd16(dst + i + k, src + i + k, low, high);
    for (; i + 16 <= length; i += 16) MulAdd16(dst + i, src + i, low, high);
    ScalarTail(dst + i, src + i, length - i, t);
}

__attribute__((target("avx2"))) inline void MulAdd32(std::uint8_t* dst, const std::uint8_t* src,
                                                     __m256i low, __m256i high) {
    const __m256i mask = _mm256_set1_epi8(0x0F);
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    const __m256i lo = _mm256_shuffle_epi8(low, _mm256_and_si256(v, mask));
    const __m256i hi = _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi64(v, 4), mask));
    __m256i* d = reinterpret_cast<__m256i*>(dst);
    _mm256_storeu_si256(d, _mm256_xor_si256(_mm256_loadu_si256(d), _mm256_xor_si256(lo, hi)));
}

__attribute__((target("avx2"))) void GfMulAddAvx2(std::uint8_t* dst, const std::uint8_t* src,
                                                  std::size_t length, std::uint8_t c) {
    if (c == 0) return;
    const CNibbleTables t = MakeNibbleTables(c);
    // vpshufb looks up within each 128-bit lane, so both lanes carry the same table.
    const __m256i low =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t.low)));
    const __m256i high =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t.high)));
    std::size_t i = 0;
    for (; i + 128 <= length; i += 128)
        for (std::size_t k = 0; k < 128; k += 32) MulAdd32(dst + i + k, src + i + k, low, high);
    for (; i + 32 <= length; i += 32) MulAdd32(dst + i, src + i, low, high);
    ScalarTail(dst + i, src + i, length - i, t);
}

}  // namespace
#endif

GfMulAddFn GfKernel(EGfKernel kernel) {
    switch (kernel) {
        case EGfKernel::scalar:
            return &GfMulAddScalar;
#ifdef FH_GF_X86
        case EGfKernel::ssse3:
            // The kernel is compiled in whatever the processor, so this run-time test is what
            // prevents an illegal instruction.
            return __builtin_cpu_supports("ssse3") ? &GfMulAddSsse3 : nullptr;
        case EGfKernel::avx2:
            return __builtin_cpu_supports("avx2") ? &GfMulAddAvx2 : nullptr;
#else
        default:
            return nullptr;
#endif
    }
    return nullptr;
}

EGfKernel GfBestKernel() {
    // Widest first; scalar needs no test, so the answer always names a kernel that GfKernel can
    // return.
    if (GfKernel(EGfKernel::avx2)) return EGfKernel::avx2;
    if (GfKernel(EGfKernel::ssse3)) return EGfKernel::ssse3;
    return EGfKernel::scalar;
}

const char* GfKernelName(EGfKernel kernel) {
    switch (kernel) {
        case EGfKernel::scalar:
            return "scalar";
        case EGfKernel::ssse3:
            return "ssse3";
        case EGfKernel::avx2:
            return "avx2";
    }
    return "?";
}

void GfMulAdd(std::uint8_t* dst, const std::uint8_t* src, std::size_t length, std::uint8_t c) {
    // A local static is initialised once even when several threads arrive together.
    static const GfMulAddFn best = GfKernel(GfBestKernel());
    best(dst, src, length, c);
}

}  // namespace fh
