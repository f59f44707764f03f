/*
 * Checks 16-bit Galois field arithmetic in layers: the scalar functions against a bit-by-bit
 * multiplication, the PAR2 input constants against known logarithms, and the kernels against
 * Gf16MulAddPlain. Kernels work on a split layout, so their tests convert source and destination
 * with Gf16ToSplit, run the kernel and convert back with Gf16FromSplit before comparing. Random
 * data comes from fixed seeds, so a failure repeats. A kernel this processor cannot run is
 * skipped.
 */
#include "checksums/Galois16.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace fh {
namespace {

// Carry-less multiplication reduced by 0x1100B, bit by bit: independent of the tables.
std::uint16_t SlowMul(std::uint16_t a, std::uint16_t b) {
    // 32 bits wide so that the bit shifted out of the low 16 can still be seen. For a = 0x8000 and
    // b = 2, bit 0 adds nothing, x becomes 0x10000 and reduces to 0x100B, and bit 1 then adds that
    // to the product.
    std::uint32_t product = 0, x = a;
    for (unsigned bit = 0; bit < 16; ++bit) {
        if (b & (1u << bit)) product ^= x;
        x <<= 1;
        // The constant has bit 16 set itself, so one XOR both clears the overflow and folds in the
        // remainder, keeping x below 0x10000.
        if (x & 0x10000) x ^= 0x1100B;
    }
    return std::uint16_t(product);
}

TEST(Galois16Test, ArithmeticAgreesWithBitByBitMultiplication) {
    EXPECT_EQ(Gf16Exp(16), 0x100B);  // x^16 reduced
    // The nonzero elements form a cycle of 65535 powers, so this exponent is back at 2^0.
    EXPECT_EQ(Gf16Exp(65535), 1);
    std::mt19937 random(7);
    for (int i = 0; i < 200000; ++i) {
        const auto a = std::uint16_t(random()), b = std::uint16_t(random());
        const std::uint16_t p = Gf16Mul(a, b);
        ASSERT_EQ(p, SlowMul(a, b)) << a << " * " << b;
        // Zero has no inverse, so only a nonzero b can undo the product.
        if (b != 0) {
            ASSERT_EQ(Gf16Div(p, b), a);
        }
    }
    for (unsigned a : {0u, 1u, 2u, 0x8000u, 0xFFFFu, 12345u}) {
        // Starting at 1 also fixes 0^0 as 1; from n = 1 on, the expected power of 0 is 0.
        std::uint16_t power = 1;
        for (std::uint64_t n = 0; n < 70; ++n) {
            ASSERT_EQ(Gf16Pow(std::uint16_t(a), n), power) << a << "^" << n;
            power = Gf16Mul(power, std::uint16_t(a));
        }
    }
}

TEST(Galois16Test, InputConstantsSkipLogarithmsSharingAFactorWith65535) {
    std::uint16_t c = 0;
    // n = 1, 2, 4, 7, 8: 3, 5 and 6 share a factor.
    const std::uint32_t logs[] = {1, 2, 4, 7, 8, 11, 13, 14, 16, 19};
    // 65535 is 3 * 5 * 17 * 257, so 17 is passed over too: index 8 has logarithm 16 and index 9
    // has 19, since 18 is a multiple of 3.
    for (std::size_t i = 0; i < std::size(logs); ++i) {
        ASSERT_TRUE(Par2InputConstant(i, c));
        EXPECT_EQ(c, Gf16Exp(logs[i])) << i;
    }
    // Of the logarithms below 65535, 2 * 4 * 16 * 256 = 32768 share no factor with it, so index
    // 32767 is the last that has a constant.
    EXPECT_TRUE(Par2InputConstant(32767, c));
    EXPECT_FALSE(Par2InputConstant(32768, c));
}

class Galois16KernelTest : public ::testing::TestWithParam<EGfKernel> {};

// Every split kernel gives what the plain reference gives, for lengths with and without a
// plain tail and at odd offsets.
TEST_P(Galois16KernelTest, OneSourceAgreesWithThePlainReference) {
    const Gf16MulAddFn fn = Gf16Kernel(GetParam());
    if (!fn) GTEST_SKIP() << GfKernelName(GetParam()) << " not supported here";
    std::mt19937 random(11);
    // Every length is even because an element takes two bytes.
    for (std::size_t length : {0u, 2u, 62u, 64u, 66u, 128u, 192u, 1000u, 4130u}) {
        for (std::size_t offset : {0u, 1u, 3u}) {
            // The offset shifts only the plain buffers, which the conversions and the reference
            // read; the split buffers start at their own beginning.
            std::vector<std::uint8_t> src(length + offset), dst(length + offset);
            for (auto& b : src) b = std::uint8_t(random());
            for (auto& b : dst) b = std::uint8_t(random());
            for (std::uint16_t c : {0, 1, 2, 0x8000, 0xFFFF, 0x1234}) {
                // A fresh copy for each constant, so that dst stays the common starting value for
                // the reference and the kernel.
                std::vector<std::uint8_t> expected = dst;
                Gf16MulAddPlain(expected.data() + offset, src.data() + offset, length, c);
                std::vector<std::uint8_t> splitSrc(length), splitDst(length), out(length);
                Gf16ToSplit(src.data() + offset, splitSrc.data(), length);
                // The destination is converted as well, because the kernel adds to what is already
                // there.
                Gf16ToSplit(dst.data() + offset, splitDst.data(), length);
                fn(splitDst.data(), splitSrc.data(), length, c);
                Gf16FromSplit(splitDst.data(), out.data(), length);
                ASSERT_TRUE(std::equal(out.begin(), out.end(), expected.begin() + offset))
                    << "length " << length << " offset " << offset << " c " << c;
            }
        }
    }
}

// Several sources at once, each with its own prepared constant, on random data: the sum
// the plain reference gives one source at a time.
TEST_P(Galois16KernelTest, ManySourcesAgreeWithThePlainReference) {
    const CGf16Kernel* kernel = Gf16KernelOf(GetParam());
    if (!kernel) GTEST_SKIP() << GfKernelName(GetParam()) << " not supported here";
    std::mt19937 random(23);
    for (std::size_t count = 1; count <= kGf16MaxSources; ++count) {
        for (std::size_t length : {64u, 126u, 256u, 1984u, 4130u, 9000u}) {
            std::vector<std::vector<std::uint8_t>> plain(count), split(count);
            // Points into the buffers of split, whose outer vector is sized beforehand and does
            // not grow, so the pointers stay valid up to the kernel call.
            std::vector<const std::uint8_t*> sources(count);
            std::vector<CGf16Factor> factors(count);
            std::vector<std::uint8_t> dst(length);
            for (auto& b : dst) b = std::uint8_t(random());
            std::vector<std::uint8_t> expected = dst;
            for (std::size_t s = 0; s < count; ++s) {
                plain[s].resize(length);
                for (auto& b : plain[s]) b = std::uint8_t(random());
                split[s].resize(length);
                Gf16ToSplit(plain[s].data(), split[s].data(), length);
                sources[s] = split[s].data();
                // Now and then 0 or 1, which kernels may be tempted to treat apart.
                const std::uint16_t c = s == 2 ? 0 : s == 4 ? 1 : std::uint16_t(random());
                // Each factor must be prepared before mulAddMany uses it. The reference adds the
                // same product to expected at once, while dst keeps the starting value for the
                // kernel.
                kernel->prepare(c, factors[s]);
                Gf16MulAddPlain(expected.data(), plain[s].data(), length, c);
            }
            std::vector<std::uint8_t> splitDst(length), out(length);
            Gf16ToSplit(dst.data(), splitDst.data(), length);
            // Addition in the field is XOR, so one pass over all sources must equal the separate
            // passes in any order.
            kernel->mulAddMany(splitDst.data(), sources.data(), factors.data(), count, length);
            Gf16FromSplit(splitDst.data(), out.data(), length);
            ASSERT_EQ(out, expected) << count << " sources, length " << length;
        }
    }
}

// The kernel's name becomes part of the test's name, so it must be unique and hold only characters
// that GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(AllKernels, Galois16KernelTest, ::testing::ValuesIn(kAllGfKernels),
                         [](const auto& test) { return std::string(GfKernelName(test.param)); });

TEST(Galois16Test, TheBestKernelIsOneThisProcessorRuns) {
    // The choice must name a kernel that can be looked up here, and Gf16Best must hand out that
    // same kind.
    EXPECT_NE(Gf16KernelOf(Gf16BestKernel()), nullptr);
    EXPECT_EQ(Gf16Best().kind, Gf16BestKernel());
}

}  // namespace
}  // namespace fh
