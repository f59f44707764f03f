/*
 * Adds c times a source buffer into a destination, dst[i] ^= c * src[i], with one interchangeable
 * kernel per instruction set. Each vector kernel returns at once for c == 0, prepares its tables
 * or matrix once per call, runs over whole vectors and then finishes the leftover bytes.
 * GfKernelSupported guards every way to a vector kernel: GfKernel hands out a pointer only after
 * asking it, and GfBestKernel tries the kernels through it, fastest first. GfMulAdd makes that
 * choice on its first call and keeps the pointer, the only state held between calls.
 */
#include "checksums/Galois.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define FH_GF_X86 1
#endif

namespace fh {

CGfRow GfRow(std::uint8_t m) {
    CGfRow row{};
    // Starts at 1 because row[0] is already 0 from the initialisation, and 0 * m is 0.
    for (unsigned x = 1; x < 256; ++x) row[x] = GfMul(static_cast<std::uint8_t>(x), m);
    return row;
}

void GfMulAddScalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t length,
                    std::uint8_t c) {
    if (c == 0) return;
    const CGfRow row = GfRow(c);
    for (std::size_t i = 0; i < length; ++i) dst[i] ^= row[src[i]];
}

// With images[k] = 1 << k, the identity map, q is 0x8040201008040201; the transposition leaves it
// as it is and the byte swap gives 0x0102040810204080, the instruction's identity matrix.
std::uint64_t GfBitMatrix(const std::uint8_t images[8]) {
    // Byte k of q is the image of bit k: a column of the matrix. Transposed, byte i holds
    // row i (which input bits give output bit i); the instruction takes row i from byte
    // 7 - i.
    std::uint64_t q = 0;
    for (int k = 0; k < 8; ++k) q |= std::uint64_t(images[k]) << (8 * k);
    // Three rounds of swaps transpose the matrix in place, moving bit 8k + i to 8i + k. This one
    // exchanges single bits inside 2 x 2 blocks, such as bit 1 with bit 8; the next exchange 2 x 2
    // blocks (bit 2 with bit 16) and 4 x 4 blocks (bit 4 with bit 32).
    std::uint64_t t = (q ^ (q >> 7)) & 0x00AA00AA00AA00AAull;
    q ^= t ^ (t << 7);
    t = (q ^ (q >> 14)) & 0x0000CCCC0000CCCCull;
    q ^= t ^ (t << 14);
    t = (q ^ (q >> 28)) & 0x00000000F0F0F0F0ull;
    q ^= t ^ (t << 28);
    return __builtin_bswap64(q);
}

bool GfKernelSupported(EGfKernel kernel) {
    switch (kernel) {
        case EGfKernel::scalar:
            return true;
#ifdef FH_GF_X86
        case EGfKernel::ssse3:
            return __builtin_cpu_supports("ssse3");
        case EGfKernel::avx2:
            return __builtin_cpu_supports("avx2");
        case EGfKernel::gfniAvx2:
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("gfni");
        case EGfKernel::gfniAvx512:
            // The byte-wise masked loads and stores of the kernel's tail need AVX512BW on top of
            // AVX512F.
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("gfni");
#endif
        // In a build for another architecture the vector kernels end here, so only scalar is
        // reported.
        default:
            return false;
    }
}

#ifdef FH_GF_X86
namespace {

// Multiplication by c is linear over XOR, so c*x = c*(x & 0x0F) ^ c*(x & 0xF0): two
// 16-entry tables, one per nibble, which a byte shuffle looks up 16 or 32 bytes at a time.
struct CNibbleTables {
    // The aligned 16-byte loads in the kernels fault on an unaligned address, so the alignment
    // must stay.
    alignas(16) std::uint8_t low[16];
    alignas(16) std::uint8_t high[16];
};

// For c = 2, low[3] is 0x06 and high[8] is 0x1D, so the byte 0x83 gives 0x06 ^ 0x1D = 0x1B.
CNibbleTables MakeNibbleTables(std::uint8_t c) {
    CNibbleTables t;
    for (unsigned x = 0; x < 16; ++x) {
        t.low[x] = GfMul(static_cast<std::uint8_t>(x), c);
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
    // The shift works on 64-bit units and drags bits of the neighbouring byte into each upper
    // nibble. The mask removes them; an index with its top bit set would make the shuffle return
    // 0.
    const __m128i hi = _mm_shuffle_epi8(high, _mm_and_si128(_mm_srli_epi64(v, 4), mask));
    return _mm_xor_si128(lo, hi);
}

__attribute__((target("ssse3"))) inline void MulAdd16(std::uint8_t* dst, const std::uint8_t* src,
                                                      __m128i low, __m128i high) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    __m128i* d = reinterpret_cast<__m128i*>(dst);
    // Both buffers are loaded before the store, so dst and src may be the same buffer.
    _mm_storeu_si128(d, _mm_xor_si128(_mm_loadu_si128(d), Product128(v, low, high)));
}

__attribute__((target("ssse3"))) void GfMulAddSsse3(std::uint8_t* dst, const std::uint8_t* src,
                                                    std::size_t length, std::uint8_t c) {
    if (c == 0) return;
    const CNibbleTables t = MakeNibbleTables(c);
    const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(t.low));
    const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(t.high));
    std::size_t i = 0;
    // For 100 bytes this loop does 64, the next does two steps up to 96, and the tail does 4.
    // Comparing i + 64 with length avoids length - 64, which would wrap for short buffers.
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

// The columns are c * 2^k in this field. GFNI's own multiply instruction is fixed to another
// polynomial, 0x11B, so the kernels use the affine one with this matrix.
std::uint64_t MatrixOf(std::uint8_t c) {
    std::uint8_t images[8];
    for (int k = 0; k < 8; ++k) images[k] = GfMul(c, std::uint8_t(1u << k));
    return GfBitMatrix(images);
}

__attribute__((target("avx2,gfni"))) void GfMulAddGfniAvx2(std::uint8_t* dst,
                                                           const std::uint8_t* src,
                                                           std::size_t length, std::uint8_t c) {
    if (c == 0) return;
    // The instruction applies the matrix in each 64-bit lane to that lane's eight bytes, so every
    // lane gets a copy. Its last argument, a constant XORed into the result, stays 0.
    const __m256i m = _mm256_set1_epi64x(static_cast<long long>(MatrixOf(c)));
    std::size_t i = 0;
    for (; i + 32 <= length; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        __m256i* d = reinterpret_cast<__m256i*>(dst + i);
        _mm256_storeu_si256(
            d, _mm256_xor_si256(_mm256_loadu_si256(d), _mm256_gf2p8affine_epi64_epi8(v, m, 0)));
    }
    GfMulAddScalar(dst + i, src + i, length - i, c);
}

__attribute__((target("avx512f,avx512bw,gfni"))) void GfMulAddGfniAvx512(std::uint8_t* dst,
                                                                         const std::uint8_t* src,
                                                                         std::size_t length,
                                                                         std::uint8_t c) {
    if (c == 0) return;
    const __m512i m = _mm512_set1_epi64(static_cast<long long>(MatrixOf(c)));
    std::size_t i = 0;
    for (; i + 64 <= length; i += 64) {
        const __m512i v = _mm512_loadu_si512(src + i);
        _mm512_storeu_si512(dst + i, _mm512_xor_si512(_mm512_loadu_si512(dst + i),
                                                      _mm512_gf2p8affine_epi64_epi8(v, m, 0)));
    }
    // The last bytes under a mask: no read or write past the buffers.
    if (i < length) {
        // Between 1 and 63 bytes remain, so the shift stays below 64; 5 bytes give the mask 0x1F.
        const __mmask64 mask = (std::uint64_t(1) << (length - i)) - 1;
        const __m512i v = _mm512_maskz_loadu_epi8(mask, src + i);
        const __m512i d = _mm512_maskz_loadu_epi8(mask, dst + i);
        _mm512_mask_storeu_epi8(dst + i, mask,
                                _mm512_xor_si512(d, _mm512_gf2p8affine_epi64_epi8(v, m, 0)));
    }
}

}  // namespace
#endif

// Callers must check for nullptr before calling the result.
GfMulAddFn GfKernel(EGfKernel kernel) {
    if (!GfKernelSupported(kernel)) return nullptr;
    switch (kernel) {
        case EGfKernel::scalar:
            return &GfMulAddScalar;
#ifdef FH_GF_X86
        case EGfKernel::ssse3:
            return &GfMulAddSsse3;
        case EGfKernel::avx2:
            return &GfMulAddAvx2;
        case EGfKernel::gfniAvx2:
            return &GfMulAddGfniAvx2;
        case EGfKernel::gfniAvx512:
            return &GfMulAddGfniAvx512;
#endif
        default:
            return nullptr;
    }
}

EGfKernel GfBestKernel() {
    // The order is the preference: the first supported kernel wins, and scalar needs no test as it
    // runs everywhere.
    for (EGfKernel kernel :
         {EGfKernel::gfniAvx512, EGfKernel::gfniAvx2, EGfKernel::avx2, EGfKernel::ssse3})
        if (GfKernelSupported(kernel)) return kernel;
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
        case EGfKernel::gfniAvx2:
            return "gfni_avx2";
        case EGfKernel::gfniAvx512:
            return "gfni_avx512";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

void GfMulAdd(std::uint8_t* dst, const std::uint8_t* src, std::size_t length, std::uint8_t c) {
    // The language runs this initialisation once even when threads race to it. The pointer cannot
    // be null, since GfBestKernel returns only supported kernels.
    static const GfMulAddFn best = GfKernel(GfBestKernel());
    best(dst, src, length, c);
}

}  // namespace fh
