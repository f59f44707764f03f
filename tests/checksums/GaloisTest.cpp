/*
 * Checks 8-bit Galois field arithmetic from the tables upwards: powers and logarithms, then
 * multiplication, division, powers and rows, then the kernels that multiply a buffer by a constant
 * and add it to another. The field is small enough to try every pair of values. Kernels are
 * compared with GfMulAddScalar or with GfMul byte by byte, and those this processor cannot run are
 * skipped.
 */
#include "checksums/Galois.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace fh {
namespace {

// Carry-less multiplication reduced by 0x11D, bit by bit: independent of the tables.
std::uint8_t SlowMul(std::uint8_t a, std::uint8_t b) {
    // Wider than a byte so that bit 8 survives the shift. For a = 0x80 and b = 2, x becomes 0x100,
    // reduces to 0x1D, and bit 1 of b adds it to the product.
    unsigned product = 0, x = a;
    for (unsigned bit = 0; bit < 8; ++bit) {
        if (b & (1u << bit)) product ^= x;
        x <<= 1;
        if (x & 0x100) x ^= 0x11D;
    }
    return static_cast<std::uint8_t>(product);
}

TEST(GaloisTest, TablesHoldThePowersOfTwo) {
    const CGfTables& t = kGfTables;
    EXPECT_EQ(t.exp[0], 1);
    EXPECT_EQ(t.exp[7], 0x80);
    EXPECT_EQ(t.exp[8], 0x1D);  // x^8 reduced by x^8 + x^4 + x^3 + x^2 + 1
    EXPECT_EQ(t.exp[9], 0x3A);
    // The inverse of 2: doubling 0x8E gives 0x11C, which reduces to 1, so the cycle closes at
    // exponent 255.
    EXPECT_EQ(t.exp[254], 0x8E);
    EXPECT_EQ(t.exp[255], 1);
    // The table repeats after 255 entries, so the sum of two logarithms, at most 254 + 254 = 508,
    // can be looked up without reducing it.
    for (int i = 0; i <= 256; ++i) EXPECT_EQ(t.exp[255 + i], t.exp[i]) << i;
    std::vector<bool> seen(256, false);
    for (int i = 0; i < 255; ++i) {
        ASSERT_FALSE(seen[t.exp[i]]) << "2 generates the field, so no power repeats: " << i;
        seen[t.exp[i]] = true;
        EXPECT_EQ(t.log[t.exp[i]], i);
    }
    // Zero is no power of 2 and so has no logarithm; the 255 distinct powers are exactly the
    // nonzero bytes.
    EXPECT_FALSE(seen[0]);
}

TEST(GaloisTest, MulAndDivOverAllPairs) {
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned b = 0; b < 256; ++b) {
            const auto x = static_cast<std::uint8_t>(a), y = static_cast<std::uint8_t>(b);
            const std::uint8_t p = GfMul(x, y);
            ASSERT_EQ(p, SlowMul(x, y)) << a << " * " << b;
            ASSERT_EQ(p, GfMul(y, x));
            if (b != 0) {
                ASSERT_EQ(GfDiv(p, y), x) << a << " * " << b << " / " << b;
            }
            // Dividing by zero is defined to give 0 here. Otherwise the quotient must equal
            // multiplication by the inverse of y.
            ASSERT_EQ(GfDiv(x, y), b == 0 || a == 0 ? 0 : GfMul(x, GfDiv(1, y)));
        }
    }
}

TEST(GaloisTest, PowMatchesRepeatedMul) {
    for (unsigned a = 0; a < 256; ++a) {
        const auto x = static_cast<std::uint8_t>(a);
        std::uint8_t power = 1;
        // 600 exponents go twice round the cycle of 255, so the wrap is crossed at 255 and at 510.
        for (std::uint64_t n = 0; n < 600; ++n) {
            // Zero is expected apart because power starts at 1: GfPow gives 0 even for 0^0.
            ASSERT_EQ(GfPow(x, n), a == 0 ? 0 : power) << a << "^" << n;
            power = GfMul(power, x);
        }
        // A volume number's full range: exponents are taken modulo 255.
        EXPECT_EQ(GfPow(x, 0xFFFFFFFFull), GfPow(x, 0xFFFFFFFFull % 255));
    }
}

TEST(GaloisTest, RowIsMulByConstant) {
    for (unsigned m = 0; m < 256; ++m) {
        // The row belongs to one factor and is indexed by the other.
        const CGfRow row = GfRow(static_cast<std::uint8_t>(m));
        for (unsigned x = 0; x < 256; ++x)
            ASSERT_EQ(row[x], GfMul(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(m)));
    }
}

class GaloisKernelTest : public ::testing::TestWithParam<EGfKernel> {};

// Every constant, lengths around the vector widths and their unrolled blocks, and every
// misalignment of source and destination against each other.
TEST_P(GaloisKernelTest, MatchesTheRowLookup) {
    const GfMulAddFn kernel = GfKernel(GetParam());
    if (!kernel) GTEST_SKIP() << GfKernelName(GetParam()) << " not supported here";
    const std::size_t lengths[] = {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 1000};
    // The longest run ends at 1000 + 5, so bytes remain beyond it. Whole buffers are compared
    // below, which also catches a kernel that writes before or after its range.
    std::vector<std::uint8_t> src(1100), base(1100);
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < src.size(); ++i) {
        // A fixed generator that relies on unsigned wraparound. The bytes come from its higher
        // bits, because the lowest bits repeat after short periods.
        x = x * 1103515245u + 12345u;
        src[i] = static_cast<std::uint8_t>(x >> 16);
        base[i] = static_cast<std::uint8_t>(x >> 8);
    }
    for (unsigned c = 0; c < 256; ++c) {
        for (std::size_t length : lengths) {
            for (std::size_t srcOffset : {0, 1, 3}) {
                for (std::size_t dstOffset : {0, 2, 5}) {
                    // Both copies start from base, so the results differ only if the two functions
                    // do.
                    std::vector<std::uint8_t> expected = base, actual = base;
                    GfMulAddScalar(expected.data() + dstOffset, src.data() + srcOffset, length,
                                   static_cast<std::uint8_t>(c));
                    kernel(actual.data() + dstOffset, src.data() + srcOffset, length,
                           static_cast<std::uint8_t>(c));
                    ASSERT_EQ(actual, expected) << "c=" << c << " length=" << length << " offsets "
                                                << srcOffset << "/" << dstOffset;
                }
            }
        }
    }
}

TEST_P(GaloisKernelTest, AccumulatesInPlace) {
    const GfMulAddFn kernel = GfKernel(GetParam());
    if (!kernel) GTEST_SKIP() << GfKernelName(GetParam()) << " not supported here";
    // dst == src: x ^= c*x is (c^1)*x, which is 0 for c == 1.
    std::vector<std::uint8_t> data(300);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    std::vector<std::uint8_t> expected(data.size());
    // Adding the product to its own source multiplies by 0x53 ^ 1 = 0x52. A kernel passes only if
    // it reads each source byte before overwriting it.
    for (std::size_t i = 0; i < data.size(); ++i) expected[i] = GfMul(data[i], 0x53 ^ 1);
    kernel(data.data(), data.data(), data.size(), 0x53);
    EXPECT_EQ(data, expected);
}

INSTANTIATE_TEST_SUITE_P(AllKernels, GaloisKernelTest, ::testing::ValuesIn(kAllGfKernels),
                         [](const auto& test) { return std::string(GfKernelName(test.param)); });

TEST(GaloisTest, DispatchedKernelMatchesReference) {
    // The nonzero fill shows that the product is added and does not replace the destination. The
    // odd length leaves a tail after any even vector width.
    std::vector<std::uint8_t> src(70001), expected(70001, 0x5A), actual(70001, 0x5A);
    // Mixing in the higher byte of the index keeps the pattern from simply repeating every 256
    // bytes.
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
    GfMulAddScalar(expected.data(), src.data(), src.size(), 0xC7);
    // Here the library picks the kernel itself, so the failure message names the one it reports as
    // best.
    GfMulAdd(actual.data(), src.data(), src.size(), 0xC7);
    EXPECT_EQ(actual, expected) << "best kernel: " << GfKernelName(GfBestKernel());
}

}  // namespace
}  // namespace fh
