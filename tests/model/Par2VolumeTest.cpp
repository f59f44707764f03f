// The PAR version 2 packet reader: sets made by par2, and files damaged on purpose.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Par2TestSupport.h"
#include "ParTestSupport.h"
#include "checksums/Galois16.h"
#include "checksums/Par2Packet.h"
#include "model/Par2Volume.h"

namespace fh {
namespace {

using test::CTempDir;

// Builds PAR 2 byte strings, some written by par2 and some packet by packet, and runs them through
// two readers that must agree. ScanPar2File or ScanPar2Bytes gives the sets, the recovery block
// positions and an expected digest; CheckInPieces feeds the same bytes to a CPar2PacketCheck and
// gives the digest a sequential read arrives at. The two digests are equal for intact input and
// differ for damaged input. The fixture tests need the par2 tool and are skipped without it, while
// the Par2Packets tests build their own packets and run anywhere.
std::vector<std::uint8_t> Bytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Feeds the bytes in order, piece bytes at a time with a shorter last piece, and returns the
// finished digest. The result must not depend on piece, so callers pass sizes that cut through
// packet fields. A piece of 0 would never advance the loop.
CMd5 CheckInPieces(const std::string& bytes, std::size_t piece) {
    CPar2PacketCheck check;
    for (std::size_t i = 0; i < bytes.size(); i += piece)
        check.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()) + i,
                   std::min(piece, bytes.size() - i));
    return check.Finish();
}

// gtest makes a new fixture object for each test, so each one gets its own directory and its own
// par2 run and may not count on what another test left.
class Par2VolumeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the bodies can take the set
        // for granted. The same holds when the ASSERT below fails.
        if (!test::HaveTool("par2")) GTEST_SKIP() << "par2 is not installed";
        dir.WritePattern("one.bin", 300000, 1);
        dir.WritePattern("two.bin", 123457, 2);
        // With slices of 16384 bytes, one.bin takes 19 (300000 / 16384 = 18.3) and two.bin takes 8
        // (7.5), 27 in all. Ten percent of that gives the three recovery blocks, exponents 0 to 2,
        // which the tests expect in vol0+1 and vol1+2.
        ASSERT_TRUE(test::MakePar2Set(dir, "set.par2", "-s16384 -r10 -n3", {"one.bin", "two.bin"}));
    }

    CPar2FileScan Scan(const std::string& name) {
        CPar2FileScan scan;
        // EXPECT rather than ASSERT, since gtest's fatal assertions work only in functions
        // returning void. After a failure the caller still gets whatever the scan holds.
        EXPECT_EQ(ScanPar2File(dir.PathOf(name), scan), EPar2Read::ok) << name;
        return scan;
    }

    CTempDir dir;
};

// What par2 wrote comes back whole: the main packet, every file's description and slice
// checksums, the recovery blocks, and the digest the worker's read of the file gives.
TEST_F(Par2VolumeTest, ReadsWhatPar2Wrote) {
    for (const std::string name : {"set.par2", "set.vol0+1.par2", "set.vol1+2.par2"}) {
        SCOPED_TRACE(name);
        const CPar2FileScan scan = Scan(name);
        EXPECT_TRUE(scan.clean);
        EXPECT_EQ(scan.damagedPackets, 0u);
        ASSERT_EQ(scan.sets.size(), 1u);
        const CPar2SetPackets& set = scan.sets.begin()->second;
        ASSERT_TRUE(set.main);
        EXPECT_EQ(set.main->sliceSize, 16384u);
        EXPECT_EQ(set.main->recoveryFiles.size(), 2u);
        EXPECT_EQ(set.main->nonRecoveryFiles.size(), 0u);
        ASSERT_EQ(set.files.size(), 2u);
        for (const auto& [id, file] : set.files) {
            EXPECT_EQ(file.md5, test::Md5Of(dir, file.name)) << file.name;
            EXPECT_EQ(file.size, dir.Read(file.name).size());
            EXPECT_EQ(file.md5First16k, test::Md5OfBytes(dir.Read(file.name).substr(0, 16384)));
        }
        for (const CMd5& id : set.main->recoveryFiles) {
            ASSERT_TRUE(set.slices.count(id));
            const std::uint64_t size = set.files.at(id).size;
            // Rounds up, as a partial last slice has checksums too: (300000 + 16383) / 16384 = 19
            // and (123457 + 16383) / 16384 = 8.
            EXPECT_EQ(set.slices.at(id).size(), (size + 16383) / 16384);
            // The first slice of either file is full, so its MD5 is that of the plain bytes. A
            // short last slice would have to be padded with zeros first.
            EXPECT_EQ(set.slices.at(id)[0].md5,
                      test::Md5OfBytes(dir.Read(set.files.at(id).name).substr(0, 16384)));
        }
        const std::string bytes = dir.Read(name);
        EXPECT_EQ(CheckInPieces(bytes, 4096), scan.ExpectedDigest());
        // Pieces of 7 bytes are shorter than the 8-byte magic, so even that field is always split
        // between calls to Feed.
        EXPECT_EQ(CheckInPieces(bytes, 7), scan.ExpectedDigest());
    }
    EXPECT_EQ(Scan("set.par2").recovery.size(), 0u);
    const CPar2FileScan two = Scan("set.vol1+2.par2");
    ASSERT_EQ(two.recovery.size(), 1u);
    const auto& blocks = two.recovery.begin()->second;
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].exponent, 1u);
    EXPECT_EQ(blocks[1].exponent, 2u);
    EXPECT_EQ(blocks[0].dataLength(), 16384u);
}

// Damage of each kind: the packets around it are still read, the file is not clean, and
// the worker's digest no longer matches what the layer expects of an intact file.
TEST_F(Par2VolumeTest, DamageIsSkippedAndSeen) {
    const std::string whole = dir.Read("set.vol1+2.par2");
    const CPar2FileScan good = Scan("set.vol1+2.par2");
    const std::uint64_t firstRecovery = good.recovery.begin()->second[0].packetOffset;
    struct CCase {
        const char* what;
        std::string bytes;
    };
    std::string flippedData = whole;
    // The packet header is 64 bytes and the exponent 4 more, so offset 100 is byte 32 of the
    // recovery data.
    flippedData[firstRecovery + 100] ^= 1;
    std::string flippedLength = whole;
    // The length is little-endian in bytes 8 to 15. It was 64 + 4 + 16384 = 16452, or 0x4044;
    // flipping 0x40 in the second byte leaves 0x44 = 68, a packet with an exponent and no data.
    flippedLength[firstRecovery + 9] ^= 0x40;  // the length of the first recovery packet
    std::string lastDescription = whole;
    // The match starts 56 bytes into the packet, after the first half of the type. Adding 30
    // reaches body byte 22, which lies in the file's MD5, behind the 16-byte file ID.
    const std::size_t desc = whole.rfind("FileDesc");
    lastDescription[desc + 30] ^= 1;
    const std::vector<CCase> cases = {
        {"recovery data flipped", flippedData},
        {"length flipped", flippedLength},
        {"description flipped", lastDescription},
        {"garbage inserted",
         whole.substr(0, firstRecovery) + "garbage!" + whole.substr(firstRecovery)},
        {"truncated in a packet", whole.substr(0, whole.size() - 1000)},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        CPar2FileScan scan;
        ScanPar2Bytes(Bytes(c.bytes), scan);
        ASSERT_EQ(scan.sets.size(), 1u);
        EXPECT_TRUE(scan.sets.begin()->second.main);
        // par2 repeats the descriptions in every file: one damaged copy costs nothing.
        EXPECT_EQ(scan.sets.begin()->second.files.size(), 2u);
        // Recovery data is left to the worker's read: the scan does not read it.
        EXPECT_EQ(scan.clean, c.what == std::string("recovery data flipped"));
        // The volume has two recovery blocks, so losing one to the damage still leaves something
        // here.
        EXPECT_FALSE(scan.recovery.empty());
        const CMd5 worker = CheckInPieces(c.bytes, 1 << 20);
        EXPECT_NE(worker, good.ExpectedDigest());
        // For flipped recovery data this is the check that counts: the scan reports the file as
        // clean, and only the digest of a full read shows the damage.
        EXPECT_NE(worker, scan.ExpectedDigest());
    }
}

// The field, the input constants and the slice order as par2 uses them: each recovery
// block par2 wrote is the sum over the input slices of constant^exponent times the slice.
TEST_F(Par2VolumeTest, RecoveryBlocksAreTheSumsOfTheSlices) {
    const CPar2FileScan scan = Scan("set.vol1+2.par2");
    const CPar2SetPackets& set = scan.sets.begin()->second;
    const std::string volume = dir.Read("set.vol1+2.par2");
    // Slices of all files in one list, in the main packet's file order. The position in this list,
    // 0 to 26, picks each slice's constant, so another order would give other sums. Short last
    // slices are padded with zeros to full length.
    std::vector<std::string> slices;
    for (const CMd5& id : set.main->recoveryFiles) {
        const std::string data = dir.Read(set.files.at(id).name);
        for (std::size_t at = 0; at < data.size(); at += 16384) {
            std::string slice = data.substr(at, 16384);
            slice.resize(16384, '\0');
            slices.push_back(slice);
        }
    }
    for (const CPar2RecoveryBlock& block : scan.recovery.begin()->second) {
        std::string sum(16384, '\0');
        for (std::size_t i = 0; i < slices.size(); ++i) {
            std::uint16_t constant = 0;
            ASSERT_TRUE(Par2InputConstant(i, constant));
            // Adds the product to sum in place. Addition in this field is XOR, so the zeros sum
            // starts with change nothing.
            Gf16MulAddPlain(reinterpret_cast<std::uint8_t*>(sum.data()),
                            reinterpret_cast<const std::uint8_t*>(slices[i].data()), sum.size(),
                            Gf16Pow(constant, block.exponent));
        }
        // The scan keeps only where a block's data lies, so the data is taken from the volume's
        // own bytes.
        EXPECT_EQ(sum, volume.substr(block.dataOffset(), block.dataLength()))
            << "exponent " << block.exponent;
    }
}

TEST(Par2Packets, HostileFieldsAreRefused) {
    const CMd5 id;
    const std::string mainBody = test::Par2MainBody(1024, 1, {test::Md5OfBytes("file")});
    // A set's ID is the MD5 of its main packet's body. The changed bodies below get their own
    // matching ID and a valid packet MD5, so only the field under test can be the reason for
    // refusal.
    const CMd5 setId = test::Md5OfBytes(mainBody);
    const std::string good = test::BuildPar2Packet(setId, test::kPar2MainType, mainBody);
    struct CCase {
        const char* what;
        std::string bytes;
        bool mainRead;
        bool clean;
    };
    std::string countHuge = test::Par2MainBody(1024, 0xFFFFFFFF, {test::Md5OfBytes("file")});
    std::string sliceZero = test::Par2MainBody(0, 1, {test::Md5OfBytes("file")});
    std::string lengthHuge = good;
    // Byte 15 is the top byte of the little-endian length, so this claims 127 * 2^56 bytes on top
    // of the real 92.
    lengthHuge[8 + 7] = 0x7F;
    std::string lengthOdd = good;
    // 92 becomes 94, still within the input but no multiple of 4.
    lengthOdd[8] += 2;
    const std::string unknown =
        test::BuildPar2Packet(setId, std::string("OTHER 1.0\0Thing\0", 16), std::string(40, 'x'));
    // Where a bad packet stands before good, mainRead true shows that the scan goes on to the next
    // packet. The short description has 20 bytes of the 56 that come before a name; its packet MD5
    // is valid, yet the file must not count as clean.
    const std::vector<CCase> cases = {
        {"good", good, true, true},
        {"unknown type ignored", unknown + good, true, true},
        {"count above the IDs",
         test::BuildPar2Packet(test::Md5OfBytes(countHuge), test::kPar2MainType, countHuge), false,
         false},
        {"slice size 0",
         test::BuildPar2Packet(test::Md5OfBytes(sliceZero), test::kPar2MainType, sliceZero), false,
         false},
        {"set ID is not the body's MD5", test::BuildPar2Packet(id, test::kPar2MainType, mainBody),
         false, false},
        {"length past the end", lengthHuge + good, true, false},
        {"length not a multiple of 4", lengthOdd + good, true, false},
        {"header cut short", good.substr(0, 40), false, false},
        {"description too short",
         test::BuildPar2Packet(setId, test::kPar2FileDescType, std::string(20, 'n')) + good, true,
         false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        CPar2FileScan scan;
        ScanPar2Bytes(Bytes(c.bytes), scan);
        // A set can exist without a main packet, so both the map and the optional are looked at.
        const bool mainRead = !scan.sets.empty() && scan.sets.begin()->second.main.has_value();
        EXPECT_EQ(mainRead, c.mainRead);
        EXPECT_EQ(scan.clean, c.clean);
        EXPECT_EQ(CheckInPieces(c.bytes, 13) == scan.ExpectedDigest(), c.clean);
    }
}

// A file of one set's packets and a flood of copies a hostile source adds: main packet,
// description, checksums, creator, an unknown type, and recovery packets at one exponent
// (modulo 65535) with other data each.
struct CFlood {
    std::string bytes;
    std::size_t packets = 0;
    // Offset of the first recovery packet, the copy the scan is expected to keep.
    std::size_t firstRecovery = 0;
};

CFlood FloodedSet(std::size_t copies) {
    const CMd5 fileId = test::Md5OfBytes("flood.rar");
    const std::string mainBody = test::Par2MainBody(64, 1, {fileId});
    const CMd5 setId = test::Md5OfBytes(mainBody);
    const std::string main = test::BuildPar2Packet(setId, test::kPar2MainType, mainBody);
    const std::string desc =
        test::BuildPar2Packet(setId, test::kPar2FileDescType,
                              test::Par2FileDescBody(fileId, CMd5(), CMd5(), 500, "flood.rar"));
    // The file's 500 bytes make 8 slices of 64, and each has 20 bytes of checksums (MD5 and
    // CRC-32), hence 160.
    const std::string ifsc = test::BuildPar2Packet(
        setId, test::kPar2SliceType, test::DigestBytes(fileId) + std::string(160, 's'));
    const std::string creator =
        test::BuildPar2Packet(setId, std::string("PAR 2.0\0Creator\0", 16), "");
    const std::string unknown =
        test::BuildPar2Packet(setId, std::string("OTHER 1.0\0Thing\0", 16), "");
    // The data is n in 8 bytes and 56 fixed ones, together the slice size of 64. A different n
    // thus makes a different packet with a valid MD5.
    auto recovery = [&](std::uint32_t exponent, std::size_t n) {
        std::string body;
        test::PutLe(body, exponent, 4);
        test::PutLe(body, n, 8);
        return test::BuildPar2Packet(setId, test::kPar2RecoveryType, body + std::string(56, 'r'));
    };
    CFlood flood;
    flood.firstRecovery = main.size() + desc.size() + ifsc.size();
    flood.bytes = main + desc + ifsc + recovery(3, 0);
    for (std::size_t n = 1; n <= copies; ++n)
        flood.bytes += main + desc + ifsc + creator + unknown + recovery(n % 2 ? 3 : 65538, n);
    // Four packets come first and six with each copy, as creator and unknown appear only in the
    // copies. For 6000 copies that is 36004.
    flood.packets = 4 + 6 * copies;
    return flood;
}

// Copies cost no memory: what the file gives is held once, every packet still counts in
// the digest the worker's read gives, and the file read through the scan's buffer (whose
// reads the packets straddle) gives what the bytes in memory give.
TEST(Par2Packets, RepeatedPacketsAreHeldOnce) {
    const CFlood flood = FloodedSet(6000);
    test::CTempDir dir;
    dir.Write("flood.par2", flood.bytes);
    CPar2FileScan scan;
    ASSERT_EQ(ScanPar2File(dir.PathOf("flood.par2"), scan), EPar2Read::ok);
    EXPECT_TRUE(scan.clean);
    EXPECT_EQ(scan.packets.Count(), flood.packets);
    // The main packet, the description, the checksums and one recovery block. Exponents 3 and
    // 65538 = 65535 + 3 count as the same one, so the first block, at offset 92 + 132 + 240 = 464,
    // stands for all.
    EXPECT_EQ(scan.heldPackets, 4u);
    // Repeats and packets of unused types do not count as passed over; that is for new packets
    // beyond the bounds.
    EXPECT_EQ(scan.passedOver, 0u);
    EXPECT_LT(scan.heldBytes, 64u << 10);
    ASSERT_EQ(scan.sets.size(), 1u);
    const CPar2SetPackets& set = scan.sets.begin()->second;
    EXPECT_TRUE(set.main);
    EXPECT_EQ(set.files.size(), 1u);
    EXPECT_EQ(set.slices.size(), 1u);
    ASSERT_EQ(scan.recovery.size(), 1u);
    ASSERT_EQ(scan.recovery.begin()->second.size(), 1u);
    EXPECT_EQ(scan.recovery.begin()->second[0].packetOffset, flood.firstRecovery);
    EXPECT_EQ(CheckInPieces(flood.bytes, 1 << 20), scan.ExpectedDigest());

    CPar2FileScan inMemory;
    ScanPar2Bytes(Bytes(flood.bytes), inMemory);
    EXPECT_EQ(inMemory.ExpectedDigest(), scan.ExpectedDigest());
    EXPECT_EQ(inMemory.heldPackets, scan.heldPackets);
}

// New packets without end: the scan holds kPar2MaxSetsInFile sets and kPar2MaxHeldBytes
// of what they give, and passes over the rest, counted; the packets stay intact.
TEST(Par2Packets, NewPacketsStopAtTheBounds) {
    struct CCase {
        const char* what;
        std::function<std::string(std::size_t)> packet;
        std::size_t count;
    };
    const std::string oneSet = test::Par2MainBody(64, 0, {});
    const CMd5 setId = test::Md5OfBytes(oneSet);
    const std::string longName(4000, 'n');
    const std::vector<CCase> cases = {
        {"sets",
         [](std::size_t n) {
             // A different slice size gives a different body, so each packet opens a set of its
             // own. It starts at n + 1 because a slice size of 0 is refused.
             const std::string body = test::Par2MainBody(64 * (n + 1), 0, {});
             return test::BuildPar2Packet(test::Md5OfBytes(body), test::kPar2MainType, body);
         },
         kPar2MaxSetsInFile + 10},
        {"files",
         [&](std::size_t n) {
             // The number makes each name, and the file ID taken from it, unique, so no
             // description is dropped as a repeat. All belong to one set, which never gets a main
             // packet.
             const std::string name = longName + std::to_string(n);
             return test::BuildPar2Packet(
                 setId, test::kPar2FileDescType,
                 test::Par2FileDescBody(test::Md5OfBytes(name), CMd5(), CMd5(), 1, name));
         },
         kPar2MaxHeldBytes / 8000 + 100},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes;
        for (std::size_t n = 0; n < c.count; ++n) bytes += c.packet(n);
        CPar2FileScan scan;
        ScanPar2Bytes(Bytes(bytes), scan);
        // Reaching a bound is not damage: the flag stays true and the digest still covers every
        // packet.
        EXPECT_TRUE(scan.clean);
        EXPECT_EQ(scan.packets.Count(), c.count);
        EXPECT_GT(scan.passedOver, 0u);
        // No packet here repeats another, so each is either held or passed over.
        EXPECT_EQ(scan.heldPackets + scan.passedOver, c.count);
        EXPECT_LE(scan.heldBytes, kPar2MaxHeldBytes);
        EXPECT_LE(scan.sets.size(), kPar2MaxSetsInFile);
        EXPECT_EQ(CheckInPieces(bytes, 1 << 16), scan.ExpectedDigest());
    }
}

TEST(Par2Packets, NamesAreUtf8OrLatin1) {
    const std::string utf8 = "caf\xC3\xA9.rar";
    EXPECT_EQ(Par2NameToUtf8(Bytes(utf8)), utf8);
    // In UTF-8 the byte E9 must be followed by two continuation bytes, and a dot is not one. The
    // name is therefore read as Latin-1, where E9 is the letter that UTF-8 writes as C3 A9.
    EXPECT_EQ(Par2NameToUtf8(Bytes("caf\xE9.rar")), utf8);
}

}  // namespace
}  // namespace fh
