#pragma once
// Arithmetic in GF(2^8) with the field polynomial x^8 + x^4 + x^3 + x^2 + 1 (0x11D), the
// field of PAR version 1 parity, and the multiply-accumulate kernel that rebuilds files.

#include <array>
#include <cstddef>
#include <cstdint>

namespace fh {

struct CGfTables {
    // exp[i] = 2^i; doubled to 512 entries so that a sum of two logarithms needs no reduction.
    std::array<std::uint8_t, 512> exp{};
    // log[exp[i]] = i for i < 255; log[0] is never used and stays 0.
    std::array<std::uint8_t, 256> log{};
};

constexpr CGfTables MakeGfTables() {
    CGfTables t;
    unsigned x = 1;
    for (int i = 0; i < 255; ++i) {
        t.exp[i] = static_cast<std::uint8_t>(x);
        x <<= 1;
        if (x & 0x100) x ^= 0x11D;
    }
    for (int i = 0; i <= 256; ++i) t.exp[255 + i] = t.exp[i];
    for (int i = 0; i < 255; ++i) t.log[t.exp[i]] = static_cast<std::uint8_t>(i);
    return t;
}

// Built by the compiler: the same values a reconstruction would build at its start, shared
// by every thread without any initialisation at run time.
inline constexpr CGfTables kGfTables = MakeGfTables();

constexpr std::uint8_t GfMul(std::uint8_t a, std::uint8_t b) {
    if (a == 0 || b == 0) return 0;
    return kGfTables.exp[kGfTables.log[a] + kGfTables.log[b]];
}

// b == 0 gives 0, as a is never divided by zero on purpose.
constexpr std::uint8_t GfDiv(std::uint8_t a, std::uint8_t b) {
    if (a == 0 || b == 0) return 0;
    return kGfTables.exp[kGfTables.log[a] - kGfTables.log[b] + 255];
}

// a^n; n is reduced first, so a volume number's full 32 bits cannot overflow the product.
constexpr std::uint8_t GfPow(std::uint8_t a, std::uint64_t n) {
    if (a == 0) return 0;
    return kGfTables.exp[(kGfTables.log[a] * (n % 255)) % 255];
}

using CGfRow = std::array<std::uint8_t, 256>;

// row[x] = GfMul(x, m) for every byte value x.
CGfRow GfRow(std::uint8_t m);

// dst[i] ^= GfMul(src[i], c) for i < length. The buffers may have any alignment; they must
// not overlap unless they are the same buffer.
using GfMulAddFn = void (*)(std::uint8_t* dst, const std::uint8_t* src, std::size_t length,
                            std::uint8_t c);

// The fastest kernel this processor runs, chosen on first use.
void GfMulAdd(std::uint8_t* dst, const std::uint8_t* src, std::size_t length, std::uint8_t c);

// The ways a kernel can be run, slowest first: byte tables, nibble tables looked up by
// byte shuffles (SSSE3, AVX2), and bit-matrix multiplication by GFNI's affine instruction
// (with AVX2, or with AVX-512 where present).
enum class EGfKernel { scalar, ssse3, avx2, gfniAvx2, gfniAvx512 };
inline constexpr EGfKernel kAllGfKernels[] = {EGfKernel::scalar, EGfKernel::ssse3, EGfKernel::avx2,
                                              EGfKernel::gfniAvx2, EGfKernel::gfniAvx512};
// Whether this processor (and its operating system) can run the kernel.
bool GfKernelSupported(EGfKernel kernel);

// Multiplication by a constant is linear over GF(2): the 8 x 8 bit matrix, in the form
// GFNI's affine instruction takes, of the map x -> image(x) given the images of the eight
// single bits (images[k] = image(1 << k)).
std::uint64_t GfBitMatrix(const std::uint8_t images[8]);

// The reference: one 256-byte row lookup per byte.
void GfMulAddScalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t length, std::uint8_t c);
// A given kernel, for tests and benchmarks; nullptr when this processor cannot run it.
GfMulAddFn GfKernel(EGfKernel kernel);
EGfKernel GfBestKernel();
const char* GfKernelName(EGfKernel kernel);

}  // namespace fh
