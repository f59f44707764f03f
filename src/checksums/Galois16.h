#pragma once
// Arithmetic in GF(2^16) with the field polynomial x^16 + x^12 + x^3 + x + 1 (0x1100B), the
// field of PAR version 2 parity, and the multiply-accumulate kernels that rebuild slices.
// Data are 16-bit little-endian words.
//
// The fast kernels work on a split layout: every 64 bytes (32 words) hold first the 32 low
// bytes, then the 32 high bytes, so that a byte shuffle looks up 16-entry tables with no
// reordering in the inner loop. A buffer is split once (Gf16ToSplit) before it is folded
// into any number of outputs, and the outputs are joined once at the end (Gf16FromSplit).
// A length that is not a multiple of 64 keeps its last length % 64 bytes as plain words.

#include <cstddef>
#include <cstdint>

#include "checksums/Galois.h"

namespace fh {

std::uint16_t Gf16Mul(std::uint16_t a, std::uint16_t b);
// b == 0 gives 0.
std::uint16_t Gf16Div(std::uint16_t a, std::uint16_t b);
// a^n for any n.
std::uint16_t Gf16Pow(std::uint16_t a, std::uint64_t n);
// 2^n.
std::uint16_t Gf16Exp(std::uint32_t n);

// How many input slices a recovery set can have: the n >= 1 that share no factor with
// 65535 (3, 5, 17, 257).
inline constexpr std::size_t kPar2MaxInputSlices = 32768;

// The constant of input slice `index` (counted from 0 over the whole recovery set): 2^n
// for the index-th such n. Slices from kPar2MaxInputSlices on have none (false).
bool Par2InputConstant(std::size_t index, std::uint16_t& constant);

// The reference: dst[w] ^= c * src[w] for every word, plain layout, by logarithms.
void Gf16MulAddPlain(std::uint8_t* dst, const std::uint8_t* src, std::size_t length,
                     std::uint16_t c);

// length must be even.
void Gf16ToSplit(const std::uint8_t* plain, std::uint8_t* split, std::size_t length);
void Gf16FromSplit(const std::uint8_t* split, std::uint8_t* plain, std::size_t length);

// dst[w] ^= c * src[w] with both buffers in the split layout; any alignment, no overlap.
using Gf16MulAddFn = void (*)(std::uint8_t* dst, const std::uint8_t* src, std::size_t length,
                              std::uint16_t c);

// A constant in the form one kernel multiplies by (nibble tables, or GFNI bit matrices),
// made once and then used on any number of buffers.
struct CGf16Factor {
    alignas(64) std::uint8_t bytes[128];
    std::uint16_t constant;
};

// The most sources one call of a kernel's mulAddMany folds.
inline constexpr std::size_t kGf16MaxSources = 8;

// One kernel: the split kernels scalar (byte tables, for processors without the
// instructions), SSSE3 and AVX2 (nibble tables by byte shuffles), GFNI with AVX2 and with
// AVX-512 (the product as four 8 x 8 bit matrices over the bytes of a word).
struct CGf16Kernel {
    EGfKernel kind;
    void (*prepare)(std::uint16_t c, CGf16Factor& factor);
    // dst ^= the sum over s < count of factors[s] * src[s], all in the split layout, count
    // at most kGf16MaxSources; the factors made by this kernel's prepare. Each source is
    // read once and dst comes from memory once, whatever the count (the shuffle kernels add
    // the sources to it one after the other, a piece that stays in the level-1 cache at a time).
    void (*mulAddMany)(std::uint8_t* dst, const std::uint8_t* const* src,
                       const CGf16Factor* factors, std::size_t count, std::size_t length);
    // The same for one source and a constant.
    Gf16MulAddFn mulAdd;
};

// nullptr when this processor cannot run the kernel asked for.
const CGf16Kernel* Gf16KernelOf(EGfKernel kernel);
Gf16MulAddFn Gf16Kernel(EGfKernel kernel);
EGfKernel Gf16BestKernel();
// The fastest kernel this processor runs, chosen on first use.
const CGf16Kernel& Gf16Best();
void Gf16MulAdd(std::uint8_t* dst, const std::uint8_t* src, std::size_t length, std::uint16_t c);

}  // namespace fh
