/*
 * Multiplies and accumulates 16-bit words over GF(2^16), with logarithm tables for single products
 * and vectorisable kernels for whole buffers. The tables are built on first use and only read
 * afterwards, so threads can share them. Buffers pass through Gf16ToSplit, then any number of
 * Gf16MulAdd calls, then Gf16FromSplit; the kernels that Gf16Kernel returns all expect that split
 * layout, while Gf16MulAddPlain works on ordinary words and also finishes the bytes after the last
 * whole block. Both sides must therefore agree on the same total length, since it decides where
 * the split part ends.
 */
#include "checksums/Galois16.h"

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

// c times each value of one nibble at each of the word's four nibble positions, as the
// low and the high byte of the product: table[position][0 low / 1 high][nibble].
struct CNibbleTables {
    // Each row is 16 bytes, so with the whole array aligned every row also meets the 16-byte
    // alignment that the kernels' aligned loads need.
    alignas(32) std::uint8_t t[4][2][16];
};

// Built from the sixteen products c * 2^b, each the one before doubled, and their sums,
// so that a kernel call on a short buffer does not spend its time on its tables.
CNibbleTables MakeNibbleTables(std::uint16_t c) {
    std::uint16_t bit[16];
    std::uint32_t x = c;
    for (int b = 0; b < 16; ++b) {
        // bit[b] is c * 2^b, the contribution of bit b of a data word to its product.
        bit[b] = std::uint16_t(x);
        x <<= 1;
        if (x & 0x10000) x ^= kPolynomial;
    }
    CNibbleTables tables;
    for (int position = 0; position < 4; ++position) {
        std::uint16_t product[16];
        product[0] = 0;
        for (unsigned nibble = 1; nibble < 16; ++nibble) {
            // Removing the lowest bit leaves a smaller nibble whose product is already known. For
            // nibble 6, low is 2, so product[6] = product[4] ^ bit[4 * position + 1].
            const unsigned low = nibble & (0u - nibble);  // its lowest set bit
            product[nibble] =
                std::uint16_t(product[nibble ^ low] ^ bit[4 * position + std::countr_zero(low)]);
        }
        for (unsigned nibble = 0; nibble < 16; ++nibble) {
            tables.t[position][0][nibble] = std::uint8_t(product[nibble]);
            tables.t[position][1][nibble] = std::uint8_t(product[nibble] >> 8);
        }
    }
    return tables;
}

// The plain words after the last whole block.
void PlainTail(std::uint8_t* dst, const std::uint8_t* src, std::size_t length, std::uint16_t c) {
    // These bytes were never split, so the split kernels cannot take them; they go through the
    // logarithms as little-endian words.
    Gf16MulAddPlain(dst, src, length, c);
}

void Gf16MulAddSplitScalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t length,
                           std::uint16_t c) {
    if (c == 0) return;
    // Two 256-entry tables: c * low byte and c * (high byte << 8).
    std::array<std::uint16_t, 256> low, high;
    // Multiplication distributes over XOR, so c * w is c times its low byte XOR c times its high
    // part. The 512 products are computed anew on each call, which pays off on long buffers.
    for (unsigned x = 0; x < 256; ++x) {
        low[x] = Gf16Mul(std::uint16_t(x), c);
        high[x] = Gf16Mul(std::uint16_t(x << 8), c);
    }
    // Rounds down to whole blocks: a length of 200 gives 192 split bytes and a plain tail of 8.
    // Gf16ToSplit and Gf16FromSplit round the same way, and the three must stay in step.
    const std::size_t whole = length / kBlock * kBlock;
    for (std::size_t b = 0; b < whole; b += kBlock) {
        for (std::size_t k = 0; k < kHalf; ++k) {
            // The two bytes of word k lie 32 apart, low byte first, and the product is stored back
            // in the same two places.
            const std::uint16_t product = low[src[b + k]] ^ high[src[b + kHalf + k]];
            dst[b + k] ^= std::uint8_t(product);
            dst[b + kHalf + k] ^= std::uint8_t(product >> 8);
        }
    }
    PlainTail(dst + whole, src + whole, length - whole, c);
}

#ifdef FH_GF16_X86

__attribute__((target("ssse3"))) void Gf16MulAddSsse3(std::uint8_t* dst, const std::uint8_t* src,
                                                      std::size_t length, std::uint16_t c) {
    if (c == 0) return;
    const CNibbleTables nt = MakeNibbleTables(c);
    __m128i t[4][2];
    for (int p = 0; p < 4; ++p)
        for (int h = 0; h < 2; ++h)
            t[p][h] = _mm_load_si128(reinterpret_cast<const __m128i*>(nt.t[p][h]));
    const __m128i mask = _mm_set1_epi8(0x0F);
    const std::size_t whole = length / kBlock * kBlock;
    for (std::size_t b = 0; b < whole; b += kBlock) {
        // A half block is 32 bytes and a vector holds 16, so each block takes two rounds, each
        // handling 16 words.
        for (std::size_t k = 0; k < kHalf; k += 16) {
            const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + b + k));
            const __m128i hi =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + b + kHalf + k));
            // n0 to n3 are the word's nibbles from lowest to highest: for 0x1234 they are 4, 3, 2
            // and 1, each indexing the tables of its own position.
            const __m128i n0 = _mm_and_si128(lo, mask);
            // The shift works on 64-bit lanes and brings in bits of the next byte, which the mask
            // removes.
            const __m128i n1 = _mm_and_si128(_mm_srli_epi64(lo, 4), mask);
            const __m128i n2 = _mm_and_si128(hi, mask);
            const __m128i n3 = _mm_and_si128(_mm_srli_epi64(hi, 4), mask);
            // Each nibble contributes to both bytes of the product, so the same four indexes are
            // looked up twice: here in the low-byte tables, below in the high-byte ones.
            __m128i outLo = _mm_xor_si128(
                _mm_xor_si128(_mm_shuffle_epi8(t[0][0], n0), _mm_shuffle_epi8(t[1][0], n1)),
                _mm_xor_si128(_mm_shuffle_epi8(t[2][0], n2), _mm_shuffle_epi8(t[3][0], n3)));
            __m128i outHi = _mm_xor_si128(
                _mm_xor_si128(_mm_shuffle_epi8(t[0][1], n0), _mm_shuffle_epi8(t[1][1], n1)),
                _mm_xor_si128(_mm_shuffle_epi8(t[2][1], n2), _mm_shuffle_epi8(t[3][1], n3)));
            __m128i* dLo = reinterpret_cast<__m128i*>(dst + b + k);
            __m128i* dHi = reinterpret_cast<__m128i*>(dst + b + kHalf + k);
            _mm_storeu_si128(dLo, _mm_xor_si128(_mm_loadu_si128(dLo), outLo));
            _mm_storeu_si128(dHi, _mm_xor_si128(_mm_loadu_si128(dHi), outHi));
        }
    }
    PlainTail(dst + whole, src + whole, length - whole, c);
}

__attribute__((target("avx2"))) void Gf16MulAddAvx2(std::uint8_t* dst, const std::uint8_t* src,
                                                    std::size_t length, std::uint16_t c) {
    if (c == 0) return;
    const CNibbleTables nt = MakeNibbleTables(c);
    // vpshufb looks up within each 128-bit lane, so both lanes carry the same table.
    __m256i t[4][2];
    for (int p = 0; p < 4; ++p)
        for (int h = 0; h < 2; ++h)
            t[p][h] = _mm256_broadcastsi128_si256(
                _mm_load_si128(reinterpret_cast<const __m128i*>(nt.t[p][h])));
    const __m256i mask = _mm256_set1_epi8(0x0F);
    const std::size_t whole = length / kBlock * kBlock;
    for (std::size_t b = 0; b < whole; b += kBlock) {
        // One 32-byte vector covers a whole half block, so there is no inner loop as in the SSSE3
        // kernel.
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + b));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + b + kHalf));
        const __m256i n0 = _mm256_and_si256(lo, mask);
        const __m256i n1 = _mm256_and_si256(_mm256_srli_epi64(lo, 4), mask);
        const __m256i n2 = _mm256_and_si256(hi, mask);
        const __m256i n3 = _mm256_and_si256(_mm256_srli_epi64(hi, 4), mask);
        const __m256i outLo = _mm256_xor_si256(
            _mm256_xor_si256(_mm256_shuffle_epi8(t[0][0], n0), _mm256_shuffle_epi8(t[1][0], n1)),
            _mm256_xor_si256(_mm256_shuffle_epi8(t[2][0], n2), _mm256_shuffle_epi8(t[3][0], n3)));
        const __m256i outHi = _mm256_xor_si256(
            _mm256_xor_si256(_mm256_shuffle_epi8(t[0][1], n0), _mm256_shuffle_epi8(t[1][1], n1)),
            _mm256_xor_si256(_mm256_shuffle_epi8(t[2][1], n2), _mm256_shuffle_epi8(t[3][1], n3)));
        __m256i* dLo = reinterpret_cast<__m256i*>(dst + b);
        __m256i* dHi = reinterpret_cast<__m256i*>(dst + b + kHalf);
        _mm256_storeu_si256(dLo, _mm256_xor_si256(_mm256_loadu_si256(dLo), outLo));
        _mm256_storeu_si256(dHi, _mm256_xor_si256(_mm256_loadu_si256(dHi), outHi));
    }
    PlainTail(dst + whole, src + whole, length - whole, c);
}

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
    for (std::size_t b = 0; b < whole; b += kBlock)
        for (std::size_t k = 0; k < kHalf; ++k) {
            // Word 3 of a block, bytes 6 and 7, goes to bytes 3 and 35. The buffers must be
            // separate, since working in place would overwrite bytes not yet read.
            split[b + k] = plain[b + 2 * k];
            split[b + kHalf + k] = plain[b + 2 * k + 1];
        }
    // An empty buffer may have no address at all, which memcpy must not be given.
    if (length > whole) std::memcpy(split + whole, plain + whole, length - whole);
}

void Gf16FromSplit(const std::uint8_t* split, std::uint8_t* plain, std::size_t length) {
    const std::size_t whole = length / kBlock * kBlock;
    for (std::size_t b = 0; b < whole; b += kBlock)
        for (std::size_t k = 0; k < kHalf; ++k) {
            // The exact inverse of Gf16ToSplit for the same length: bytes 3 and 35 return to 6 and
            // 7.
            plain[b + 2 * k] = split[b + k];
            plain[b + 2 * k + 1] = split[b + kHalf + k];
        }
    if (length > whole) std::memcpy(plain + whole, split + whole, length - whole);
}

Gf16MulAddFn Gf16Kernel(EGfKernel kernel) {
    switch (kernel) {
        case EGfKernel::scalar:
            // Even the scalar choice is the split version, not Gf16MulAddPlain, so callers prepare
            // their buffers alike whichever kernel is picked.
            return &Gf16MulAddSplitScalar;
#ifdef FH_GF16_X86
        case EGfKernel::ssse3:
            return __builtin_cpu_supports("ssse3") ? &Gf16MulAddSsse3 : nullptr;
        case EGfKernel::avx2:
            return __builtin_cpu_supports("avx2") ? &Gf16MulAddAvx2 : nullptr;
#else
        default:
            return nullptr;
#endif
    }
    return nullptr;
}

EGfKernel Gf16BestKernel() {
    // Tries the widest vectors first and ends at scalar, which needs no processor support, so the
    // kernel chosen is never null.
    if (Gf16Kernel(EGfKernel::avx2)) return EGfKernel::avx2;
    if (Gf16Kernel(EGfKernel::ssse3)) return EGfKernel::ssse3;
    return EGfKernel::scalar;
}

void Gf16MulAdd(std::uint8_t* dst, const std::uint8_t* src, std::size_t length, std::uint16_t c) {
    // Chosen once, under the language's guard for local statics, so the processor is not queried
    // again on each call.
    static const Gf16MulAddFn best = Gf16Kernel(Gf16BestKernel());
    best(dst, src, length, c);
}

}  // namespace fh
