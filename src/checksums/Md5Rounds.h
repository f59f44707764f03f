#pragma once
// The MD5 compression function (RFC 1321), inline so that a caller can run other work
// (the CRC-32 folding of the same bytes) inside the block loop.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "checksums/CMd5.h"
#include "platform/ByteOrder.h"

namespace fh::md5 {

// Clang moves the constant to the end of the sum, after the term that waits for b, which
// lengthens every step by one addition; an empty asm pins the sum where it is written.
#ifdef __clang__
#define FH_MD5_PIN(x) __asm__("" : "+r"(x))
#else
#define FH_MD5_PIN(x) (void)0
#endif

// The round functions are written so that the term that depends on the newest word b
// comes last: the rest is computed while b is still in flight.
#define FH_MD5_STEP_F(a, b, c, d, w, k, s) \
    a += (w) + (k);                        \
    FH_MD5_PIN(a);                         \
    a += (d) ^ ((b) & ((c) ^ (d)));        \
    a = std::rotl(a, s) + (b)
// G = (b & d) | (c & ~d); the two halves have no bit in common, so they can be added.
#define FH_MD5_STEP_G(a, b, c, d, w, k, s) \
    a += (w) + (k);                        \
    FH_MD5_PIN(a);                         \
    a += (c) & ~(d);                       \
    a += (b) & (d);                        \
    a = std::rotl(a, s) + (b)
#define FH_MD5_STEP_H(a, b, c, d, w, k, s) \
    a += (w) + (k);                        \
    FH_MD5_PIN(a);                         \
    a += (b) ^ ((c) ^ (d));                \
    a = std::rotl(a, s) + (b)
#define FH_MD5_STEP_I(a, b, c, d, w, k, s) \
    a += (w) + (k);                        \
    FH_MD5_PIN(a);                         \
    a += (c) ^ ((b) | ~(d));               \
    a = std::rotl(a, s) + (b)

// Runs the compression over `blocks` 64-byte blocks at p, calling each(blockPointer)
// once per block. The chaining words stay in registers for the whole loop.
template <class EachBlock>
inline void Compress(Md5Context& context, const std::uint8_t* p, std::size_t blocks,
                     EachBlock&& each) {
    std::uint32_t a = context.a, b = context.b, c = context.c, d = context.d;
    for (; blocks != 0; --blocks, p += 64) {
        each(p);
        const std::uint32_t a0 = a, b0 = b, c0 = c, d0 = d;
        auto w = [p](int i) { return LoadLe32(p + 4 * i); };

        FH_MD5_STEP_F(a, b, c, d, w(0), 0xd76aa478, 7);
        FH_MD5_STEP_F(d, a, b, c, w(1), 0xe8c7b756, 12);
        FH_MD5_STEP_F(c, d, a, b, w(2), 0x242070db, 17);
        FH_MD5_STEP_F(b, c, d, a, w(3), 0xc1bdceee, 22);
        FH_MD5_STEP_F(a, b, c, d, w(4), 0xf57c0faf, 7);
        FH_MD5_STEP_F(d, a, b, c, w(5), 0x4787c62a, 12);
        FH_MD5_STEP_F(c, d, a, b, w(6), 0xa8304613, 17);
        FH_MD5_STEP_F(b, c, d, a, w(7), 0xfd469501, 22);
        FH_MD5_STEP_F(a, b, c, d, w(8), 0x698098d8, 7);
        FH_MD5_STEP_F(d, a, b, c, w(9), 0x8b44f7af, 12);
        FH_MD5_STEP_F(c, d, a, b, w(10), 0xffff5bb1, 17);
        FH_MD5_STEP_F(b, c, d, a, w(11), 0x895cd7be, 22);
        FH_MD5_STEP_F(a, b, c, d, w(12), 0x6b901122, 7);
        FH_MD5_STEP_F(d, a, b, c, w(13), 0xfd987193, 12);
        FH_MD5_STEP_F(c, d, a, b, w(14), 0xa679438e, 17);
        FH_MD5_STEP_F(b, c, d, a, w(15), 0x49b40821, 22);

        FH_MD5_STEP_G(a, b, c, d, w(1), 0xf61e2562, 5);
        FH_MD5_STEP_G(d, a, b, c, w(6), 0xc040b340, 9);
        FH_MD5_STEP_G(c, d, a, b, w(11), 0x265e5a51, 14);
        FH_MD5_STEP_G(b, c, d, a, w(0), 0xe9b6c7aa, 20);
        FH_MD5_STEP_G(a, b, c, d, w(5), 0xd62f105d, 5);
        FH_MD5_STEP_G(d, a, b, c, w(10), 0x02441453, 9);
        FH_MD5_STEP_G(c, d, a, b, w(15), 0xd8a1e681, 14);
        FH_MD5_STEP_G(b, c, d, a, w(4), 0xe7d3fbc8, 20);
        FH_MD5_STEP_G(a, b, c, d, w(9), 0x21e1cde6, 5);
        FH_MD5_STEP_G(d, a, b, c, w(14), 0xc33707d6, 9);
        FH_MD5_STEP_G(c, d, a, b, w(3), 0xf4d50d87, 14);
        FH_MD5_STEP_G(b, c, d, a, w(8), 0x455a14ed, 20);
        FH_MD5_STEP_G(a, b, c, d, w(13), 0xa9e3e905, 5);
        FH_MD5_STEP_G(d, a, b, c, w(2), 0xfcefa3f8, 9);
        FH_MD5_STEP_G(c, d, a, b, w(7), 0x676f02d9, 14);
        FH_MD5_STEP_G(b, c, d, a, w(12), 0x8d2a4c8a, 20);

        FH_MD5_STEP_H(a, b, c, d, w(5), 0xfffa3942, 4);
        FH_MD5_STEP_H(d, a, b, c, w(8), 0x8771f681, 11);
        FH_MD5_STEP_H(c, d, a, b, w(11), 0x6d9d6122, 16);
        FH_MD5_STEP_H(b, c, d, a, w(14), 0xfde5380c, 23);
        FH_MD5_STEP_H(a, b, c, d, w(1), 0xa4beea44, 4);
        FH_MD5_STEP_H(d, a, b, c, w(4), 0x4bdecfa9, 11);
        FH_MD5_STEP_H(c, d, a, b, w(7), 0xf6bb4b60, 16);
        FH_MD5_STEP_H(b, c, d, a, w(10), 0xbebfbc70, 23);
        FH_MD5_STEP_H(a, b, c, d, w(13), 0x289b7ec6, 4);
        FH_MD5_STEP_H(d, a, b, c, w(0), 0xeaa127fa, 11);
        FH_MD5_STEP_H(c, d, a, b, w(3), 0xd4ef3085, 16);
        FH_MD5_STEP_H(b, c, d, a, w(6), 0x04881d05, 23);
        FH_MD5_STEP_H(a, b, c, d, w(9), 0xd9d4d039, 4);
        FH_MD5_STEP_H(d, a, b, c, w(12), 0xe6db99e5, 11);
        FH_MD5_STEP_H(c, d, a, b, w(15), 0x1fa27cf8, 16);
        FH_MD5_STEP_H(b, c, d, a, w(2), 0xc4ac5665, 23);

        FH_MD5_STEP_I(a, b, c, d, w(0), 0xf4292244, 6);
        FH_MD5_STEP_I(d, a, b, c, w(7), 0x432aff97, 10);
        FH_MD5_STEP_I(c, d, a, b, w(14), 0xab9423a7, 15);
        FH_MD5_STEP_I(b, c, d, a, w(5), 0xfc93a039, 21);
        FH_MD5_STEP_I(a, b, c, d, w(12), 0x655b59c3, 6);
        FH_MD5_STEP_I(d, a, b, c, w(3), 0x8f0ccc92, 10);
        FH_MD5_STEP_I(c, d, a, b, w(10), 0xffeff47d, 15);
        FH_MD5_STEP_I(b, c, d, a, w(1), 0x85845dd1, 21);
        FH_MD5_STEP_I(a, b, c, d, w(8), 0x6fa87e4f, 6);
        FH_MD5_STEP_I(d, a, b, c, w(15), 0xfe2ce6e0, 10);
        FH_MD5_STEP_I(c, d, a, b, w(6), 0xa3014314, 15);
        FH_MD5_STEP_I(b, c, d, a, w(13), 0x4e0811a1, 21);
        FH_MD5_STEP_I(a, b, c, d, w(4), 0xf7537e82, 6);
        FH_MD5_STEP_I(d, a, b, c, w(11), 0xbd3af235, 10);
        FH_MD5_STEP_I(c, d, a, b, w(2), 0x2ad7d2bb, 15);
        FH_MD5_STEP_I(b, c, d, a, w(9), 0xeb86d391, 21);

        a += a0;
        b += b0;
        c += c0;
        d += d0;
    }
    context.a = a;
    context.b = b;
    context.c = c;
    context.d = d;
}

#undef FH_MD5_STEP_F
#undef FH_MD5_STEP_G
#undef FH_MD5_STEP_H
#undef FH_MD5_STEP_I
#undef FH_MD5_PIN

inline void AddToTotal(Md5Context& context, std::size_t length) {
    const std::uint64_t total =
        ((std::uint64_t(context.total[1]) << 32) | context.total[0]) + std::uint64_t(length);
    context.total[0] = std::uint32_t(total);
    context.total[1] = std::uint32_t(total >> 32);
}

}  // namespace fh::md5
