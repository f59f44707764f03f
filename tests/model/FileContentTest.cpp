/*
 * Checks how SniffContent classifies a file from its leading bytes and total size, with no name
 * passed in. One test has real archivers and parity tools produce the inputs and compares each
 * result with a table; the other feeds hand-built byte arrays that must come out as unknown.
 */
#include <gtest/gtest.h>

#include "Par2TestSupport.h"
#include "ParTestSupport.h"
#include "RarWriter.h"
#include "TempDir.h"
#include "model/FileContent.h"

namespace fh {
namespace {

using test::CRarLayout;

// Passes only the first kContentHeadSize bytes but the size of the whole file, so a result cannot
// depend on later data. A shorter file is passed whole, and the parsed RAR details are dropped.
EFileContent SniffFile(const test::CTempDir& dir, const std::string& name) {
    const std::string bytes = dir.Read(name);
    CRarVolumeInfo rar;
    const std::string head = bytes.substr(0, kContentHeadSize);
    return SniffContent({reinterpret_cast<const std::uint8_t*>(head.data()), head.size()},
                        bytes.size(), rar);
}

// Files as the peers write them, each known by its first bytes: the first part of a split
// 7z or zip from the part that starts it, the later parts (plain bytes) as nothing.
TEST(FileContent, PeerMadeFilesAreKnownByTheirFirstBytes) {
    if (!test::HaveTool("7zz") || !test::HaveTool("zip") || !test::HaveTool("par2") ||
        !test::HaveTool("parchive"))
        GTEST_SKIP() << "7zz, zip, par2 and parchive are needed";
    test::CTempDir dir;
    dir.WritePattern("data.bin", 300000, 4);
    const std::string in = "cd " + test::ShellQuote(dir.Path()) + " && ";
    // Stored without compression (-mx0), 300000 bytes cut at 102400 give three parts, so a ".002"
    // exists to test.
    ASSERT_EQ(test::Run(in + "7zz a -bd -mx0 -v100k split.7z data.bin >/dev/null"), 0);
    ASSERT_EQ(test::Run(in + "7zz a -bd -mx0 whole.7z data.bin >/dev/null"), 0);
    ASSERT_EQ(test::Run(in + "7zz a -bd -tzip -v100k pieces.zip data.bin >/dev/null"), 0);
    ASSERT_EQ(test::Run(in + "zip -q -s 100k spanned.zip data.bin"), 0);
    ASSERT_EQ(test::Run(in + "zip -q whole.zip data.bin"), 0);
    ASSERT_TRUE(test::MakePar2Set(dir, "set.par2", "-s16384 -c5 -n1", {"data.bin"}));
    ASSERT_TRUE(test::MakeParSet(dir, "set.par", 1, {"data.bin"}));
    // The 1500-byte entry exceeds the 1000-byte volume size, so it must continue in volumes[1].
    CRarLayout layout;
    layout.volumeSize = 1000;
    const auto volumes = test::BuildRar({{"a", std::string(1500, 'a')}}, layout);
    dir.Write("r1", volumes[0]);
    dir.Write("r2", volumes[1]);

    // 7zz slices a finished zip, so its first piece starts like a whole one; zip's own split
    // starts with a marker, hence zipFirstPart for "spanned.z01" only.
    const std::pair<const char*, EFileContent> cases[] = {
        {"split.7z.001", EFileContent::sevenZipFirstPart},
        {"split.7z.002", EFileContent::unknown},
        {"whole.7z", EFileContent::sevenZip},
        {"pieces.zip.001", EFileContent::zip},
        {"pieces.zip.002", EFileContent::unknown},
        {"spanned.z01", EFileContent::zipFirstPart},
        {"spanned.z02", EFileContent::unknown},
        {"whole.zip", EFileContent::zip},
        {"set.par2", EFileContent::par2},
        {"set.vol0+5.par2", EFileContent::par2},
        {"set.par", EFileContent::par1},
        {"set.p01", EFileContent::par1},
        {"r1", EFileContent::rar},
        {"r2", EFileContent::rar},
        {"data.bin", EFileContent::unknown},
    };
    for (const auto& [name, content] : cases) EXPECT_EQ(SniffFile(dir, name), content) << name;
}

TEST(FileContent, ShortAndDamagedHeadsAreNothing) {
    CRarVolumeInfo rar;
    const std::uint8_t sevenZip[] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0, 4};
    // The stated size is ample, so only the 8-byte head is too short.
    EXPECT_EQ(SniffContent(sevenZip, 1000, rar), EFileContent::unknown);
    // Full header length, but the stored CRC stays zero, while the CRC-32 of the twenty zero bytes
    // it covers is not.
    std::vector<std::uint8_t> damaged(32, 0);
    std::copy(std::begin(sevenZip), std::end(sevenZip), damaged.begin());
    EXPECT_EQ(SniffContent(damaged, 1000, rar), EFileContent::unknown);  // start header CRC
    EXPECT_EQ(SniffContent({}, 0, rar), EFileContent::unknown);
}

}  // namespace
}  // namespace fh
