/*
 * Checks the MD5 class against published digests, the md5sum tool and its own results for the same
 * data fed differently. A context goes through InitContext, any number of ProcessBytes or
 * ProcessBlock calls, then FinishContext, which writes the 16 bytes a CMd5 is made from. The last
 * tests cover the raw chaining words and the value operations of a finished digest.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "HashTestData.h"
#include "TempDir.h"
#include "checksums/CMd5.h"

namespace fh {
namespace {

using test::Hex;

// Feeds data in pieces of `piece` bytes (0: all at once).
CMd5 DigestInPieces(const std::string& data, std::size_t piece) {
    Md5Context context;
    CMd5::InitContext(context);
    if (piece == 0) piece = std::max<std::size_t>(data.size(), 1);
    // The last piece may be shorter: 200 bytes in pieces of 64 are fed as 64, 64, 64 and 8. Empty
    // data skips the loop, so FinishContext digests no bytes at all.
    for (std::size_t at = 0; at < data.size(); at += piece)
        CMd5::ProcessBytes(data.data() + at, std::min(piece, data.size() - at), context);
    std::uint8_t result[16];
    CMd5::FinishContext(context, result);
    return CMd5(result);
}

std::string Pattern(std::size_t size) {
    std::string data(size, '\0');
    // i * 131 alone would repeat every 256 bytes; the slowly growing i / 7 breaks that, so swapped
    // or repeated blocks change the digest.
    for (std::size_t i = 0; i < size; ++i) data[i] = char((i * 131 + i / 7) & 0xFF);
    return data;
}

// The test suite of RFC 1321, appendix A.5.
TEST(Md5, Rfc1321TestSuite) {
    const struct {
        const char* input;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
         "0",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Hex(DigestInPieces(c.input, 0)), c.digest) << '"' << c.input << '"';
        // Byte by byte, every message has to be gathered in the context's buffer before it can be
        // digested.
        EXPECT_EQ(Hex(DigestInPieces(c.input, 1)), c.digest) << '"' << c.input << '"';
    }
}

// Lengths around both padding forms (55/56, 63/64, 119/120) and around the 128-byte
// buffer, each fed whole and in pieces that leave the buffer partly filled, exactly full
// and overfull; the whole-input digest is checked against md5sum.
TEST(Md5, PiecesAndPaddingMatchMd5sum) {
    const std::size_t lengths[] = {0,   1,   55,  56,  57,  63,  64,  65,   119,
                                   120, 127, 128, 129, 191, 192, 200, 1000, 4097};
    const std::size_t pieces[] = {1, 3, 63, 64, 65, 127, 128, 200};
    test::CTempDir dir;
    for (std::size_t length : lengths) {
        const std::string data = Pattern(length);
        const CMd5 whole = DigestInPieces(data, 0);
        dir.Write("input", data);
        // md5sum prints the digest as 32 hex digits followed by the file name, so only the start
        // of its output is kept.
        const std::string reference =
            test::Capture("md5sum " + test::ShellQuote(dir.PathOf("input"))).substr(0, 32);
        EXPECT_EQ(Hex(whole), reference) << "length " << length;
        for (std::size_t piece : pieces)
            EXPECT_EQ(DigestInPieces(data, piece), whole)
                << "length " << length << " in pieces of " << piece;
    }
}

// MD5 ends with the message length in bits, here (320 + 17) * 8 = 2696. Were the five blocks given
// to ProcessBlock not counted, the digest would differ from that of the whole input.
TEST(Md5, ProcessBlockCountsIntoTheLength) {
    const std::string data = Pattern(64 * 5 + 17);
    Md5Context context;
    CMd5::InitContext(context);
    CMd5::ProcessBlock(data.data(), 64 * 5, context);
    CMd5::ProcessBytes(data.data() + 64 * 5, 17, context);
    std::uint8_t result[16];
    CMd5::FinishContext(context, result);
    EXPECT_EQ(CMd5(result), DigestInPieces(data, 0));
}

TEST(Md5, ReadContextWritesTheChainingWordsLittleEndian) {
    Md5Context context;
    CMd5::InitContext(context);
    std::uint8_t result[16];
    // Read straight after InitContext, the words still hold MD5's initial values; the first,
    // 0x67452301, must come out as 01 23 45 67 on any host.
    CMd5::ReadContext(context, result);
    const std::uint8_t expected[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                       0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
    EXPECT_TRUE(std::equal(result, result + 16, expected));
}

TEST(Md5, EqualityHashKeyAndSerializedForm) {
    std::uint8_t bytes[16];
    for (int i = 0; i < 16; ++i) bytes[i] = std::uint8_t(i);
    const CMd5 md5(bytes);

    // Bytes 8..11 as a little-endian word XOR bytes 0..3 as one.
    EXPECT_EQ(md5.HashKey(), 0x0b0a0908u ^ 0x03020100u);
    // Bytes 0..3 equal bytes 8..11, so their XOR is 0. The differing 9s and 7s show that the other
    // two words don't enter the key.
    std::uint8_t same[16] = {1, 2, 3, 4, 9, 9, 9, 9, 1, 2, 3, 4, 7, 7, 7, 7};
    EXPECT_EQ(CMd5(same).HashKey(), 0u);

    std::uint8_t serialized[16];
    md5.Serialize(serialized);
    EXPECT_TRUE(std::equal(serialized, serialized + 16, bytes));
    EXPECT_EQ(CMd5::Deserialize(serialized), md5);

    // One flipped bit at either end of each 8-byte half must make the digests unequal, so a
    // comparison that leaves out a half or an end is caught.
    for (int changed : {0, 7, 8, 15}) {
        std::uint8_t other[16];
        std::copy(bytes, bytes + 16, other);
        other[changed] ^= 0x80;
        EXPECT_NE(CMd5(other), md5) << "byte " << changed;
    }
    CMd5 assigned;
    assigned.Set(bytes);
    EXPECT_EQ(assigned, md5);
}

}  // namespace
}  // namespace fh
