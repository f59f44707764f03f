#include "checksums/Galois16.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "platform/ByteOrder.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define FH_GF16_X86 1
#endif

namespace fh {

namespace {

// Bit 16 is included, so one XOR both clears the overflow of a doubling and reduces it: 0x8000
// doubled is 0x10000, which becomes 0x100B.
constexpr std::uint32_t kPolynomial = 0x1100B;
constexpr std::uint32_t kOrder = 65535;  // of the multiplicative group

struct CGf16Tables {
    // exp doubled, so that a sum of two logarithms needs no reduction.
    std::vector<std::uint16_t> exp = std::vector<std::uint16_t>(2 * kOrder + 2);
    // log[0] stays 0, which is also the logarithm of 1. Zero has no logarithm, so code that looks
    // one up must treat a zero operand separately first.
    std::vector<std::uint16_t> log = std::vector<std::uint16_t>(65536);
    // The admissible logarithms of the input constants, in order.
    std::vector<std::uint16_t> constantLogs;

    // Doubling from 1 runs through every nonzero value once before it returns to 1, so this one
    // loop fills exp and its inverse log together.
    CGf16Tables() {
        std::uint32_t x = 1;
        for (std::uint32_t i = 0; i < kOrder; ++i) {
            exp[i] = std::uint16_t(x);
            log[x] = std::uint16_t(i);
            x <<= 1;
            if (x & 0x10000) x ^= kPolynomial;
        }
        // The largest sum of two logarithms is 65534 + 65534 = 131068, inside the 131072 entries.
        for (std::uint32_t i = kOrder; i < exp.size(); ++i) exp[i] = exp[i - kOrder];
        // The order of this list is the order of the input slices: 1, 2, 4, 7, 8, 11, 13, 14 and
        // so on. Changing it would give slices other constants and make existing parity useless.
        for (std::uint32_t n = 1; n < kOrder; ++n)
            if (n % 3 && n % 5 && n % 17 && n % 257) constantLogs.push_back(std::uint16_t(n));
    }
};

const CGf16Tables& Tables() {
    // Built by the first caller, with other threads waiting until it is complete; later calls only
    // fetch the reference.
    static const CGf16Tables tables;
    return tables;
}

constexpr std::size_t kBlock = 64;  // bytes of one split block: 32 low, then 32 high
constexpr std::size_t kHalf = 32;

// The sixteen products c * 2^b, each the one before doubled: the images of the bits of a
// word, from which every kernel's tables and matrices are made.
void BitImages(std::uint16_t c, std::uint16_t bit[16]) {
    std::uint32_t x = c;
    for (int b = 0; b < 16; ++b) {
        bit[b] = std::uint16_t(x);
        x <<= 1;
        if (x & 0x10000) x ^= kPolynomial;
    }
}

// The nibble tables: c times each value of one nibble at each of the word's four nibble
// positions, as the low and the high byte of the product, at bytes[position * 32 +
// (0 low / 16 high) + nibble].
void NibbleTablesOf(std::uint16_t c, std::uint8_t bytes[128]) {
    std::uint16_t bit[16];
    BitImages(c, bit);
    for (int position = 0; position < 4; ++position) {
        std::uint16_t product[16];
        product[0] = 0;
        for (unsigned nibble = 1; nibble < 16; ++nibble) {
            const unsigned low = nibble & (0u - nibble);  // its lowest set bit
            product[nibble] =
                std::uint16_t(product[nibble ^ low] ^ bit[4 * position + std::countr_zero(low)]);
        }
        for (unsigned nibble = 0; nibble < 16; ++nibble) {
            bytes[position * 32 + nibble] = std::uint8_t(product[nibble]);
            bytes[position * 32 + 16 + nibble] = std::uint8_t(product[nibble] >> 8);
        }
    }
}

// The product is linear in c: the tables of c are those of its low byte XOR those of its
// high byte, from two sets of 256 (64 KiB), so that a factor costs a few instructions: a
// large repair makes millions.
struct CNibbleTableSets {
    std::uint8_t low[256][128], high[256][128];
    CNibbleTableSets() {
        for (unsigned x = 0; x < 256; ++x) {
            NibbleTablesOf(std::uint16_t(x), low[x]);
            NibbleTablesOf(std::uint16_t(x << 8), high[x]);
        }
    }
};

void PrepareNibbles(std::uint16_t c, CGf16Factor& factor) {
    static const CNibbleTableSets sets;
    const std::uint8_t* a = sets.low[c & 0xFF];
    const std::uint8_t* b = sets.high[c >> 8];
    for (std::size_t i = 0; i < sizeof factor.bytes; ++i) factor.bytes[i] = a[i] ^ b[i];
    factor.constant = c;
}

// The plain words after the last whole block. A repair's buffers are whole blocks: its
// millions of calls then cost nothing here.
void PlainTails(std::uint8_t* dst, const std::uint8_t* const* src, const CGf16Factor* factors,
                std::size_t count, std::size_t at, std::size_t length) {
    if (at >= length) return;
    for (std::size_t s = 0; s < count; ++s)
        Gf16MulAddPlain(dst + at, src[s] + at, length - at, factors[s].constant);
}

void MulAddManyScalar(std::uint8_t* dst, const std::uint8_t* const* src, const CGf16Factor* factors,
                      std::size_t count, std::size_t length) {
    const std::size_t whole = length / kBlock * kBlock;
    for (std::size_t s = 0; s < count; ++s) {
        if (factors[s].constant == 0) continue;
        // Two 256-entry tables from the nibble tables: c * low byte and c * (high byte << 8).
        const std::uint8_t* t = factors[s].bytes;
        std::array<std::uint16_t, 256> low, high;
        for (unsigned x = 0; x < 256; ++x) {
            low[x] = std::uint16_t(t[x & 15] ^ t[32 + (x >> 4)] ^
                                   (t[16 + (x & 15)] ^ t[48 + (x >> 4)]) << 8);
            high[x] = std::uint16_t(t[64 + (x & 15)] ^ t[96 + (x >> 4)] ^
                                    (t[80 + (x & 15)] ^ t[112 + (x >> 4)]) << 8);
        }
        const std::uint8_t* in = src[s];
        for (std::size_t b = 0; b < whole; b += kBlock) {
            for (std::size_t k = 0; k < kHalf; ++k) {
                const std::uint16_t product = low[in[b + k]] ^ high[in[b + kHalf + k]];
                dst[b + k] ^= std::uint8_t(product);
                dst[b + kHalf + k] ^= std::uint8_t(product >> 8);
            }
        }
    }
    PlainTails(dst, src, factors, count, whole, length);
}

// The GFNI matrices of c: how the low and the high byte of a word each add to the low and
// the high byte of the product.
struct CWordMatrices {
    std::uint64_t lowToLow, highToLow, lowToHigh, highToHigh;
};

CWordMatrices WordMatricesOf(std::uint16_t c) {
    std::uint16_t bit[16];
    BitImages(c, bit);
    std::uint8_t images[4][8];
    for (int k = 0; k < 8; ++k) {
        images[0][k] = std::uint8_t(bit[k]);
        images[1][k] = std::uint8_t(bit[k + 8]);
        images[2][k] = std::uint8_t(bit[k] >> 8);
        images[3][k] = std::uint8_t(bit[k + 8] >> 8);
    }
    return {GfBitMatrix(images[0]), GfBitMatrix(images[1]), GfBitMatrix(images[2]),
            GfBitMatrix(images[3])};
}

// The product is linear in c as well: the matrices of c are those of its low byte XOR
// those of its high byte, from two tables of 256 (16 KiB), so that a factor is made in
// a few instructions: a repair makes one for every input and lost slice.
struct CWordMatrixTables {
    CWordMatrices low[256], high[256];
    CWordMatrixTables() {
        for (unsigned x = 0; x < 256; ++x) {
            low[x] = WordMatricesOf(std::uint16_t(x));
            high[x] = WordMatricesOf(std::uint16_t(x << 8));
        }
    }
};

CWordMatrices WordMatrices(std::uint16_t c) {
    static const CWordMatrixTables tables;
    const CWordMatrices& a = tables.low[c & 0xFF];
    const CWordMatrices& b = tables.high[c >> 8];
    return {a.lowToLow ^ b.lowToLow, a.highToLow ^ b.highToLow, a.lowToHigh ^ b.lowToHigh,
            a.highToHigh ^ b.highToHigh};
}

// The GFNI kernels' factor: the four matrices, low to low, high to low, low to high, high
// to high; the kernels repeat each over a register.
void PrepareGfni(std::uint16_t c, CGf16Factor& factor) {
    const CWordMatrices m = WordMatrices(c);
    std::memcpy(factor.bytes, &m, sizeof m);
    factor.constant = c;
}

// A kernel's mulAddMany from its code for a fixed number of sources, which the compiler
// then keeps in registers.
template <template <std::size_t> class TKernel>
void DispatchMany(std::uint8_t* dst, const std::uint8_t* const* src, const CGf16Factor* factors,
                  std::size_t count, std::size_t length) {
    switch (count) {
        case 0:
            return;
        case 1:
            return TKernel<1>::Run(dst, src, factors, length);
        case 2:
            return TKernel<2>::Run(dst, src, factors, length);
        case 3:
            return TKernel<3>::Run(dst, src, factors, length);
        case 4:
            return TKernel<4>::Run(dst, src, factors, length);
        case 5:
            return TKernel<5>::Run(dst, src, factors, length);
        case 6:
            return TKernel<6>::Run(dst, src, factors, length);
        case 7:
            return TKernel<7>::Run(dst, src, factors, length);
        default:
            return TKernel<8>::Run(dst, src, factors, length);
    }
}

template <void (*Prepare)(std::uint16_t, CGf16Factor&),
          void (*Many)(std::uint8_t*, const std::uint8_t* const*, const CGf16Factor*, std::size_t,
                       std::size_t)>
void MulAddOne(std::uint8_t* dst, const std::uint8_t* src, std::size_t length, std::uint16_t c) {
    if (c == 0) return;
    CGf16Factor factor;
    Prepare(c, factor);
    Many(dst, &src, &factor, 1, length);
}

#ifdef FH_GF16_X86

// The bytes of dst a kernel keeps in the level-1 cache while it adds every source to them.
constexpr std::size_t kPiece = 4096;

// One byte of the products of 16 words: the sum of the four nibbles' lookups.
__attribute__((target("ssse3"), always_inline)) inline __m128i Ssse3Sum(__m128i t0, __m128i t1,
                                                                        __m128i t2, __m128i t3,
                                                                        __m128i n0, __m128i n1,
                                                                        __m128i n2, __m128i n3) {
    return _mm_xor_si128(_mm_xor_si128(_mm_shuffle_epi8(t0, n0), _mm_shuffle_epi8(t1, n1)),
                         _mm_xor_si128(_mm_shuffle_epi8(t2, n2), _mm_shuffle_epi8(t3, n3)));
}

// The shuffle kernels go source by source over a piece of dst, so that a source's eight
// tables stay in registers for the whole piece: loaded again for every block, they cost
// more than the shuffles.
template <std::size_t N>
struct CSsse3Many {
    __attribute__((target("ssse3"))) static void Run(std::uint8_t* dst,
                                                     const std::uint8_t* const* src,
                                                     const CGf16Factor* factors,
                                                     std::size_t length) {
        const __m128i mask = _mm_set1_epi8(0x0F);
        const std::size_t whole = length / kBlock * kBlock;
        for (std::size_t piece = 0; piece < whole; piece += kPiece) {
            const std::size_t end = std::min(whole, piece + kPiece);
            for (std::size_t s = 0; s < N; ++s) {
                const auto* t = reinterpret_cast<const __m128i*>(factors[s].bytes);
                const __m128i t0 = _mm_load_si128(t), t1 = _mm_load_si128(t + 1),
                              t2 = _mm_load_si128(t + 2), t3 = _mm_load_si128(t + 3),
                              t4 = _mm_load_si128(t + 4), t5 = _mm_load_si128(t + 5),
                              t6 = _mm_load_si128(t + 6), t7 = _mm_load_si128(t + 7);
                const std::uint8_t* in = src[s];
                for (std::size_t b = piece; b < end; b += kBlock) {
                    for (std::size_t k = 0; k < kHalf; k += 16) {
                        __m128i* dLo = reinterpret_cast<__m128i*>(dst + b + k);
                        __m128i* dHi = reinterpret_cast<__m128i*>(dst + b + kHalf + k);
                        const __m128i lo =
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + b + k));
                        const __m128i hi =
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + b + kHalf + k));
                        const __m128i n0 = _mm_and_si128(lo, mask);
                        const __m128i n1 = _mm_and_si128(_mm_srli_epi64(lo, 4), mask);
                        const __m128i n2 = _mm_and_si128(hi, mask);
                        const __m128i n3 = _mm_and_si128(_mm_srli_epi64(hi, 4), mask);
                        _mm_storeu_si128(dLo,
                                         _mm_xor_si128(_mm_loadu_si128(dLo),
                                                       Ssse3Sum(t0, t2, t4, t6, n0, n1, n2, n3)));
                        _mm_storeu_si128(dHi,
                                         _mm_xor_si128(_mm_loadu_si128(dHi),
                                                       Ssse3Sum(t1, t3, t5, t7, n0, n1, n2, n3)));
                    }
                }
            }
        }
        PlainTails(dst, src, factors, N, whole, length);
    }
};

// vpshufb looks up within each 128-bit lane: both lanes get the table.
__attribute__((target("avx2"), always_inline)) inline __m256i Avx2Table(const __m128i* tables,
                                                                        int i) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(tables + i));
}

// The same for 32 words.
__attribute__((target("avx2"), always_inline)) inline __m256i Avx2Sum(__m256i t0, __m256i t1,
                                                                      __m256i t2, __m256i t3,
                                                                      __m256i n0, __m256i n1,
                                                                      __m256i n2, __m256i n3) {
    return _mm256_xor_si256(
        _mm256_xor_si256(_mm256_shuffle_epi8(t0, n0), _mm256_shuffle_epi8(t1, n1)),
        _mm256_xor_si256(_mm256_shuffle_epi8(t2, n2), _mm256_shuffle_epi8(t3, n3)));
}

template <std::size_t N>
struct CAvx2Many {
    __attribute__((target("avx2"))) static void Run(std::uint8_t* dst,
                                                    const std::uint8_t* const* src,
                                                    const CGf16Factor* factors,
                                                    std::size_t length) {
        const __m256i mask = _mm256_set1_epi8(0x0F);
        const std::size_t whole = length / kBlock * kBlock;
        for (std::size_t piece = 0; piece < whole; piece += kPiece) {
            const std::size_t end = std::min(whole, piece + kPiece);
            for (std::size_t s = 0; s < N; ++s) {
                const auto* t = reinterpret_cast<const __m128i*>(factors[s].bytes);
                const __m256i t0 = Avx2Table(t, 0), t1 = Avx2Table(t, 1), t2 = Avx2Table(t, 2),
                              t3 = Avx2Table(t, 3), t4 = Avx2Table(t, 4), t5 = Avx2Table(t, 5),
                              t6 = Avx2Table(t, 6), t7 = Avx2Table(t, 7);
                const std::uint8_t* in = src[s];
                for (std::size_t b = piece; b < end; b += kBlock) {
                    __m256i* dLo = reinterpret_cast<__m256i*>(dst + b);
                    __m256i* dHi = reinterpret_cast<__m256i*>(dst + b + kHalf);
                    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + b));
                    const __m256i hi =
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + b + kHalf));
                    const __m256i n0 = _mm256_and_si256(lo, mask);
                    const __m256i n1 = _mm256_and_si256(_mm256_srli_epi64(lo, 4), mask);
                    const __m256i n2 = _mm256_and_si256(hi, mask);
                    const __m256i n3 = _mm256_and_si256(_mm256_srli_epi64(hi, 4), mask);
                    _mm256_storeu_si256(dLo,
                                        _mm256_xor_si256(_mm256_loadu_si256(dLo),
                                                         Avx2Sum(t0, t2, t4, t6, n0, n1, n2, n3)));
                    _mm256_storeu_si256(dHi,
                                        _mm256_xor_si256(_mm256_loadu_si256(dHi),
                                                         Avx2Sum(t1, t3, t5, t7, n0, n1, n2, n3)));
                }
            }
        }
        PlainTails(dst, src, factors, N, whole, length);
    }
};

template <std::size_t N>
struct CGfniAvx2Many {
    __attribute__((target("avx2,gfni"))) static void Run(std::uint8_t* dst,
                                                         const std::uint8_t* const* src,
                                                         const CGf16Factor* factors,
                                                         std::size_t length) {
        const std::size_t whole = length / kBlock * kBlock;
        for (std::size_t b = 0; b < whole; b += kBlock) {
            __m256i* dLo = reinterpret_cast<__m256i*>(dst + b);
            __m256i* dHi = reinterpret_cast<__m256i*>(dst + b + kHalf);
            __m256i outLo = _mm256_loadu_si256(dLo), outHi = _mm256_loadu_si256(dHi);
#pragma GCC unroll 8
            for (std::size_t s = 0; s < N; ++s) {
                const CWordMatrices& w = *reinterpret_cast<const CWordMatrices*>(factors[s].bytes);
                const __m256i m[4] = {_mm256_set1_epi64x(static_cast<long long>(w.lowToLow)),
                                      _mm256_set1_epi64x(static_cast<long long>(w.highToLow)),
                                      _mm256_set1_epi64x(static_cast<long long>(w.lowToHigh)),
                                      _mm256_set1_epi64x(static_cast<long long>(w.highToHigh))};
                const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src[s] + b));
                const __m256i hi =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src[s] + b + kHalf));
                outLo = _mm256_xor_si256(
                    outLo, _mm256_xor_si256(_mm256_gf2p8affine_epi64_epi8(lo, m[0], 0),
                                            _mm256_gf2p8affine_epi64_epi8(hi, m[1], 0)));
                outHi = _mm256_xor_si256(
                    outHi, _mm256_xor_si256(_mm256_gf2p8affine_epi64_epi8(lo, m[2], 0),
                                            _mm256_gf2p8affine_epi64_epi8(hi, m[3], 0)));
            }
            _mm256_storeu_si256(dLo, outLo);
            _mm256_storeu_si256(dHi, outHi);
        }
        PlainTails(dst, src, factors, N, whole, length);
    }
};

// GCC 12 warns of the undefined merge source inside the shuffle's intrinsic.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <std::size_t N>
struct CGfniAvx512Many {
    __attribute__((target("avx512f,avx512bw,gfni"))) static void Run(std::uint8_t* dst,
                                                                     const std::uint8_t* const* src,
                                                                     const CGf16Factor* factors,
                                                                     std::size_t length) {
        // A factor's two matrix pairs stay in registers (two per source, 16 at most).
        __m512i direct[N], swapped[N];
        const std::uint8_t* in[N];
#pragma GCC unroll 8
        for (std::size_t s = 0; s < N; ++s) {
            // For a register that holds a whole block (32 low bytes, then 32 high ones):
            // the block times the first pair, plus the block with its halves exchanged
            // times the second, gives the product's block.
            const CWordMatrices& w = *reinterpret_cast<const CWordMatrices*>(factors[s].bytes);
            direct[s] =
                _mm512_inserti64x4(_mm512_set1_epi64(static_cast<long long>(w.lowToLow)),
                                   _mm256_set1_epi64x(static_cast<long long>(w.highToHigh)), 1);
            swapped[s] =
                _mm512_inserti64x4(_mm512_set1_epi64(static_cast<long long>(w.highToLow)),
                                   _mm256_set1_epi64x(static_cast<long long>(w.lowToHigh)), 1);
            in[s] = src[s];
        }
        const std::size_t whole = length / kBlock * kBlock;
        for (std::size_t b = 0; b < whole; b += kBlock) {
            __m512i out = _mm512_loadu_si512(dst + b);
#pragma GCC unroll 8
            for (std::size_t s = 0; s < N; ++s) {
                // The block times the first matrix pair, plus the block with its 256-bit
                // halves exchanged (its high bytes where the low ones were) times the second.
                __m512i v = _mm512_loadu_si512(in[s] + b);
                // One load for both uses: GCC would otherwise load the block twice.
                __asm__("" : "+v"(v));
                const __m512i w = _mm512_shuffle_i64x2(v, v, 0x4E);
                out = _mm512_ternarylogic_epi64(out, _mm512_gf2p8affine_epi64_epi8(v, direct[s], 0),
                                                _mm512_gf2p8affine_epi64_epi8(w, swapped[s], 0),
                                                0x96);
            }
            _mm512_storeu_si512(dst + b, out);
        }
        PlainTails(dst, src, factors, N, whole, length);
    }
};
#pragma GCC diagnostic pop

#endif

const CGf16Kernel kScalarKernel{EGfKernel::scalar, &PrepareNibbles, &MulAddManyScalar,
                                &MulAddOne<&PrepareNibbles, &MulAddManyScalar>};
#ifdef FH_GF16_X86
const CGf16Kernel kSsse3Kernel{EGfKernel::ssse3, &PrepareNibbles, &DispatchMany<CSsse3Many>,
                               &MulAddOne<&PrepareNibbles, &DispatchMany<CSsse3Many>>};
const CGf16Kernel kAvx2Kernel{EGfKernel::avx2, &PrepareNibbles, &DispatchMany<CAvx2Many>,
                              &MulAddOne<&PrepareNibbles, &DispatchMany<CAvx2Many>>};
const CGf16Kernel kGfniAvx2Kernel{EGfKernel::gfniAvx2, &PrepareGfni, &DispatchMany<CGfniAvx2Many>,
                                  &MulAddOne<&PrepareGfni, &DispatchMany<CGfniAvx2Many>>};
const CGf16Kernel kGfniAvx512Kernel{EGfKernel::gfniAvx512, &PrepareGfni,
                                    &DispatchMany<CGfniAvx512Many>,
                                    &MulAddOne<&PrepareGfni, &DispatchMany<CGfniAvx512Many>>};
#endif

}  // namespace

std::uint16_t Gf16Mul(std::uint16_t a, std::uint16_t b) {
    if (a == 0 || b == 0) return 0;
    const CGf16Tables& t = Tables();
    // With a = 0x8000 (logarithm 15) and b = 2 (logarithm 1) this reads exp[16] = 0x100B.
    return t.exp[std::uint32_t(t.log[a]) + t.log[b]];
}

std::uint16_t Gf16Div(std::uint16_t a, std::uint16_t b) {
    if (a == 0 || b == 0) return 0;
    const CGf16Tables& t = Tables();
    // Adding kOrder keeps the index from going below zero without changing the result, as the
    // powers repeat after 65535. For 1 / 2 it reads exp[0 + 65535 - 1] = exp[65534]. The largest
    // index, 131069, is still inside exp.
    return t.exp[std::uint32_t(t.log[a]) + kOrder - t.log[b]];
}

std::uint16_t Gf16Pow(std::uint16_t a, std::uint64_t n) {
    // Tested before a, so 0^0 is 1 here, whereas GfPow in Galois.h returns 0 for a zero base
    // whatever n is.
    if (n == 0) return 1;
    if (a == 0) return 0;
    const CGf16Tables& t = Tables();
    // Reducing n first keeps the product of two values below 65535 from overflowing; a full 64-bit
    // n could wrap and give a wrong power.
    return t.exp[std::uint64_t(t.log[a]) * (n % kOrder) % kOrder];
}

std::uint16_t Gf16Exp(std::uint32_t n) {
    return Tables().exp[n % kOrder];
}

bool Par2InputConstant(std::size_t index, std::uint16_t& constant) {
    const CGf16Tables& t = Tables();
    // The constant is left untouched on failure, so the result must be checked before it is used.
    if (index >= t.constantLogs.size()) return false;
    // Index 3 selects n = 7, so its constant is 2^7 = 128.
    constant = t.exp[t.constantLogs[index]];
    return true;
}

void Gf16MulAddPlain(std::uint8_t* dst, const std::uint8_t* src, std::size_t length,
                     std::uint16_t c) {
    if (c == 0) return;
    const CGf16Tables& t = Tables();
    const std::uint32_t logC = t.log[c];
    // The bound handles an empty buffer and leaves an odd last byte unchanged.
    for (std::size_t i = 0; i + 1 < length; i += 2) {
        const std::uint16_t w = LoadLe16(src + i);
        // A zero word must be skipped: log[0] reads as 0, so it would be treated as 1 and add c to
        // dst.
        if (w != 0) StoreLe16(dst + i, LoadLe16(dst + i) ^ t.exp[t.log[w] + logC]);
    }
}

void Gf16ToSplit(const std::uint8_t* plain, std::uint8_t* split, std::size_t length) {
    const std::size_t whole = length / kBlock * kBlock;
#if defined(FH_GF16_X86) && defined(__SSE2__)
    // Per 16 words: the low bytes packed from the words masked, the high bytes from the
    // words shifted down.
    const __m128i lowMask = _mm_set1_epi16(0x00FF);
    for (std::size_t b = 0; b < whole; b += kBlock) {
        const auto* in = reinterpret_cast<const __m128i*>(plain + b);
        auto* out = reinterpret_cast<__m128i*>(split + b);
        for (int half = 0; half < 2; ++half) {
            const __m128i x0 = _mm_loadu_si128(in + 2 * half);
            const __m128i x1 = _mm_loadu_si128(in + 2 * half + 1);
            _mm_storeu_si128(out + half, _mm_packus_epi16(_mm_and_si128(x0, lowMask),
                                                          _mm_and_si128(x1, lowMask)));
            _mm_storeu_si128(out + 2 + half,
                             _mm_packus_epi16(_mm_srli_epi16(x0, 8), _mm_srli_epi16(x1, 8)));
        }
    }
#else
    for (std::size_t b = 0; b < whole; b += kBlock)
        for (std::size_t k = 0; k < kHalf; ++k) {
            split[b + k] = plain[b + 2 * k];
            split[b + kHalf + k] = plain[b + 2 * k + 1];
        }
#endif
    // An empty buffer may have no address at all, which memcpy must not be given.
    if (length > whole) std::memcpy(split + whole, plain + whole, length - whole);
}

void Gf16FromSplit(const std::uint8_t* split, std::uint8_t* plain, std::size_t length) {
    const std::size_t whole = length / kBlock * kBlock;
#if defined(FH_GF16_X86) && defined(__SSE2__)
    for (std::size_t b = 0; b < whole; b += kBlock) {
        const auto* in = reinterpret_cast<const __m128i*>(split + b);
        auto* out = reinterpret_cast<__m128i*>(plain + b);
        for (int half = 0; half < 2; ++half) {
            const __m128i low = _mm_loadu_si128(in + half);
            const __m128i high = _mm_loadu_si128(in + 2 + half);
            _mm_storeu_si128(out + 2 * half, _mm_unpacklo_epi8(low, high));
            _mm_storeu_si128(out + 2 * half + 1, _mm_unpackhi_epi8(low, high));
        }
    }
#else
    for (std::size_t b = 0; b < whole; b += kBlock)
        for (std::size_t k = 0; k < kHalf; ++k) {
            plain[b + 2 * k] = split[b + k];
            plain[b + 2 * k + 1] = split[b + kHalf + k];
        }
#endif
    if (length > whole) std::memcpy(plain + whole, split + whole, length - whole);
}

const CGf16Kernel* Gf16KernelOf(EGfKernel kernel) {
    if (!GfKernelSupported(kernel)) return nullptr;
    switch (kernel) {
        case EGfKernel::scalar:
            return &kScalarKernel;
#ifdef FH_GF16_X86
        case EGfKernel::ssse3:
            return &kSsse3Kernel;
        case EGfKernel::avx2:
            return &kAvx2Kernel;
        case EGfKernel::gfniAvx2:
            return &kGfniAvx2Kernel;
        case EGfKernel::gfniAvx512:
            return &kGfniAvx512Kernel;
#endif
        default:
            return nullptr;
    }
}

Gf16MulAddFn Gf16Kernel(EGfKernel kernel) {
    const CGf16Kernel* ops = Gf16KernelOf(kernel);
    return ops ? ops->mulAdd : nullptr;
}

EGfKernel Gf16BestKernel() {
    for (EGfKernel kernel :
         {EGfKernel::gfniAvx512, EGfKernel::gfniAvx2, EGfKernel::avx2, EGfKernel::ssse3})
        if (Gf16KernelOf(kernel)) return kernel;
    return EGfKernel::scalar;
}

const CGf16Kernel& Gf16Best() {
    static const CGf16Kernel& best = *Gf16KernelOf(Gf16BestKernel());
    return best;
}

void Gf16MulAdd(std::uint8_t* dst, const std::uint8_t* src, std::size_t length, std::uint16_t c) {
    Gf16Best().mulAdd(dst, src, length, c);
}

}  // namespace fh
