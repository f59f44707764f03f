#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "HashTestData.h"
#include "TempDir.h"
#include "checksums/CMd5.h"
#include "checksums/Crc32.h"
#include "checksums/FileHash.h"

namespace fh {
namespace {

std::vector<std::uint8_t> Noise(std::size_t size, std::uint32_t seed) {
    const std::string data = test::Noise(size, seed);
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

std::uint32_t ParseHex(const std::string& text) {
    return std::uint32_t(std::strtoul(text.c_str(), nullptr, 16));
}

TEST(Crc32, CheckValue) {
    // The check value of CRC-32/ISO-HDLC: the CRC of the nine digits.
    const char digits[] = "123456789";
    EXPECT_EQ(Crc32Update(0, digits, 9), 0xCBF43926u);
    EXPECT_EQ(Crc32UpdatePortable(0, digits, 9), 0xCBF43926u);
    EXPECT_EQ(Crc32Update(0, digits, 0), 0u);
}

// The peers that write SFV files must agree with us on the files they check.
TEST(Crc32, MatchesRhashAndCksfv) {
    const bool haveRhash = test::HaveTool("rhash"), haveCksfv = test::HaveTool("cksfv");
    if (!haveRhash && !haveCksfv) GTEST_SKIP() << "neither rhash nor cksfv installed";
    test::CTempDir dir;
    for (std::size_t size : {0, 1, 3, 15, 16, 63, 64, 127, 128, 129, 1000, 65536 + 5}) {
        const auto data = Noise(size, std::uint32_t(size));
        dir.Write("f", std::string(data.begin(), data.end()));
        const std::uint32_t ours = Crc32Update(0, data.data(), data.size());
        const std::string path = test::ShellQuote(dir.PathOf("f"));
        if (haveRhash) {
            EXPECT_EQ(ours, ParseHex(test::Capture("rhash --printf '%C' " + path)))
                << "size " << size;
        }
        if (haveCksfv) {
            // cksfv -b writes comment lines, then "f CRC".
            const std::string sfv = test::Capture("cksfv -b " + path);
            const auto at = sfv.rfind("\nf ");
            ASSERT_NE(at, std::string::npos) << sfv;
            EXPECT_EQ(ours, ParseHex(sfv.substr(at + 3))) << "size " << size;
        }
    }
}

// Every length through the folding's edges (below two rounds, whole 64-byte rounds,
// 16-byte tails, byte tails), at every alignment, from a running CRC.
TEST(Crc32, ClmulEqualsPortable) {
    if (!Crc32HaveClmul()) GTEST_SKIP() << "no PCLMULQDQ on this processor";
    const auto data = Noise(5000 + 16, 7);
    for (std::size_t align = 0; align < 16; ++align)
        for (std::size_t length = 0; length <= 700; ++length) {
            const std::uint32_t start = std::uint32_t(length * 0x9E3779B9u);
            ASSERT_EQ(Crc32UpdateClmul(start, data.data() + align, length),
                      Crc32UpdatePortable(start, data.data() + align, length))
                << "length " << length << " alignment " << align;
        }
    for (std::size_t length : {4096, 4096 + 63, 5000}) {
        EXPECT_EQ(Crc32UpdateClmul(0, data.data() + 3, length),
                  Crc32UpdatePortable(0, data.data() + 3, length));
    }
}

TEST(Crc32, RunningValueChains) {
    const auto data = Noise(3000, 3);
    const std::uint32_t whole = Crc32Update(0, data.data(), data.size());
    for (std::size_t split : {0, 1, 64, 1000, 2999, 3000})
        EXPECT_EQ(Crc32Update(Crc32Update(0, data.data(), split), data.data() + split,
                              data.size() - split),
                  whole)
            << "split at " << split;
}

// The kernel that folds the CRC inside the MD5 loop gives what the two give separately,
// whatever the MD5 buffer holds when it starts (a PAR volume leaves 32 bytes there).
TEST(Crc32, CombinedKernelEqualsSeparateOnes) {
    const auto data = Noise(40000, 11);
    for (std::size_t lead : {0, 1, 32, 63, 64, 100})
        for (std::size_t length : {0, 1, 255, 256, 257, 1000, 4096 + 31, 30000}) {
            Md5Context separate, combined;
            CMd5::InitContext(separate);
            CMd5::InitContext(combined);
            CMd5::ProcessBytes(data.data(), lead, separate);
            CMd5::ProcessBytes(data.data(), lead, combined);
            const std::uint8_t* piece = data.data() + lead;
            std::uint32_t crc = 0x12345678;
            UpdateCrc32AndMd5(piece, length, crc, combined);
            // A second piece continues from whatever the first left waiting.
            UpdateCrc32AndMd5(piece + length, 777, crc, combined);
            CMd5::ProcessBytes(piece, length + 777, separate);
            EXPECT_EQ(crc, Crc32Update(0x12345678, piece, length + 777))
                << "lead " << lead << " length " << length;
            std::uint8_t a[16], b[16];
            CMd5::FinishContext(separate, a);
            CMd5::FinishContext(combined, b);
            EXPECT_EQ(CMd5(a), CMd5(b)) << "lead " << lead << " length " << length;
        }
}

}  // namespace
}  // namespace fh
