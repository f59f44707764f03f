#include <gtest/gtest.h>

#include <algorithm>

#include "RarWriter.h"
#include "TempDir.h"
#include "model/FileContent.h"
#include "model/RarHeaders.h"

namespace fh {
namespace {

using test::CRarLayout;

std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Pattern(std::size_t size, unsigned seed) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = char((i * 31 + seed) ^ (i >> 9));
    return data;
}

// What a volume's head and tail say, as the folder reads them: its first 16 KiB and,
// for RAR 4, its last bytes.
CRarVolumeInfo Read(const std::string& volume) {
    CRarVolumeInfo info;
    EXPECT_TRUE(ParseRarHead(Bytes(volume.substr(0, kContentHeadSize)), info));
    std::uint32_t number = 0;
    const std::size_t tail = std::min(volume.size(), kRar4TailSize);
    if (info.format == ERarFormat::rar4 &&
        ParseRar4EndOfArchive(Bytes(volume.substr(volume.size() - tail)), number)) {
        info.volumeNumber = number;
    }
    return info;
}

struct CLayoutCase {
    const char* label;
    CRarLayout layout;
    ERarFormat format;
};

class RarHeaders : public ::testing::TestWithParam<CLayoutCase> {};

// One large file split across three volumes and a small one in the last: every volume
// tells its format, that it is a volume, which is first, the numbering and its number,
// and the headers of the files it carries with their split flags.
TEST_P(RarHeaders, EveryVolumeTellsItsPlace) {
    const CLayoutCase& c = GetParam();
    const std::string name = c.layout.rar5 ? "dir/Movie.mkv" : "dir\\Movie.mkv";
    const std::vector<test::CRarInput> files{{name, Pattern(50000, 1)}, {"readme.txt", "hi\n"}};
    const std::vector<std::string> volumes = test::BuildRar(files, c.layout);
    ASSERT_EQ(volumes.size(), 3u);
    EXPECT_EQ(volumes[0].size(), c.layout.volumeSize);
    EXPECT_EQ(volumes[1].size(), c.layout.volumeSize);
    for (std::size_t v = 0; v < volumes.size(); ++v) {
        SCOPED_TRACE(v);
        const CRarVolumeInfo info = Read(volumes[v]);
        EXPECT_EQ(info.format, c.format);
        EXPECT_TRUE(info.mainRead);
        EXPECT_TRUE(info.volume);
        EXPECT_EQ(info.firstVolume, v == 0);
        EXPECT_EQ(info.newNumbering, c.layout.rar5 || c.layout.newNumbering);
        EXPECT_EQ(info.volumeNumber, std::optional<std::uint32_t>(std::uint32_t(v)));
        ASSERT_FALSE(info.files.empty());
        const CRarCarriedFile& movie = info.files[0];
        EXPECT_EQ(movie.name, name);
        EXPECT_EQ(movie.unpackedSize, 50000u);
        EXPECT_EQ(movie.time, files[0].time);
        EXPECT_EQ(movie.splitBefore, v > 0);
        EXPECT_EQ(movie.splitAfter, v < 2);
        EXPECT_FALSE(movie.directory);
        EXPECT_EQ(info.files.size(), v == 2 ? 2u : 1u);
        if (v == 2) {
            EXPECT_EQ(info.files[1].name, "readme.txt");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, RarHeaders,
    ::testing::Values(CLayoutCase{"rar4_old", {false, false, 20000}, ERarFormat::rar4},
                      CLayoutCase{"rar4_new", {false, true, 20000}, ERarFormat::rar4},
                      CLayoutCase{"rar5", {true, true, 20000}, ERarFormat::rar5}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(RarHeadersRead, ASingleArchiveIsNoVolume) {
    for (bool rar5 : {false, true}) {
        CRarLayout layout;
        layout.rar5 = rar5;
        const auto volumes = test::BuildRar({{"a.txt", "abc"}, {"b.txt", "defg"}}, layout);
        ASSERT_EQ(volumes.size(), 1u);
        const CRarVolumeInfo info = Read(volumes[0]);
        EXPECT_TRUE(info.mainRead);
        EXPECT_FALSE(info.volume);
        EXPECT_FALSE(info.firstVolume);
        EXPECT_FALSE(info.volumeNumber);
        ASSERT_EQ(info.files.size(), 2u);
        EXPECT_EQ(info.files[1].name, "b.txt");
        EXPECT_EQ(info.files[1].unpackedSize, 4u);
    }
}

// RAR 2.x volumes carry neither the first-volume flag nor a number: none is made up.
TEST(RarHeadersRead, AnOldVolumeWithoutNumbersTellsNone) {
    CRarLayout layout;
    layout.volumeSize = 1000;
    layout.newNumbering = false;
    layout.firstVolumeFlag = false;
    layout.endVolumeNumber = false;
    const auto volumes = test::BuildRar({{"a.bin", Pattern(2500, 3)}}, layout);
    ASSERT_EQ(volumes.size(), 3u);
    for (const std::string& volume : volumes) {
        const CRarVolumeInfo info = Read(volume);
        EXPECT_TRUE(info.volume);
        EXPECT_FALSE(info.firstVolume);
        EXPECT_FALSE(info.volumeNumber);
    }
}

// A file's headers beyond the bytes read are not there; those before are, and a header
// whose CRC fails ends the walk with what came before it.
TEST(RarHeadersRead, AHeadCutShortOrDamagedKeepsWhatCameBefore) {
    for (bool rar5 : {false, true}) {
        SCOPED_TRACE(rar5);
        CRarLayout layout;
        layout.rar5 = rar5;
        const auto volume = test::BuildRar({{"a.txt", "abc"}, {"b.txt", "defg"}}, layout)[0];
        const std::size_t second = volume.find("b.txt");
        ASSERT_NE(second, std::string::npos);
        CRarVolumeInfo info;
        ASSERT_TRUE(ParseRarHead(Bytes(volume.substr(0, second)), info));
        EXPECT_EQ(info.files.size(), 1u);
        std::string damaged = volume;
        damaged[second] ^= 1;
        ASSERT_TRUE(ParseRarHead(Bytes(damaged), info));
        EXPECT_EQ(info.files.size(), 1u);
        damaged = volume;
        damaged[rar5 ? 13 : 10] ^= 1;  // inside the main header
        ASSERT_TRUE(ParseRarHead(Bytes(damaged), info));
        EXPECT_FALSE(info.mainRead);
        EXPECT_TRUE(info.files.empty());
    }
}

// Every prefix and every single damaged byte of real volumes: nothing is read outside the
// bytes, and nothing is believed that a CRC does not vouch for.
TEST(RarHeadersRead, EveryPrefixAndDamageIsSafe) {
    for (bool rar5 : {false, true}) {
        CRarLayout layout;
        layout.rar5 = rar5;
        layout.volumeSize = 300;
        const auto volumes = test::BuildRar({{"x/y.bin", Pattern(700, 5)}, {"z", "1"}}, layout);
        for (const std::string& volume : volumes) {
            CRarVolumeInfo whole;
            ASSERT_TRUE(ParseRarHead(Bytes(volume), whole));
            for (std::size_t n = 0; n <= volume.size(); ++n) {
                CRarVolumeInfo info;
                ParseRarHead(Bytes(volume.substr(0, n)), info);
                EXPECT_LE(info.files.size(), whole.files.size());
                std::uint32_t number;
                ParseRar4EndOfArchive(Bytes(volume.substr(0, n)), number);
            }
            for (std::size_t at = 0; at < volume.size(); ++at) {
                std::string damaged = volume;
                damaged[at] ^= 0x5A;
                CRarVolumeInfo info;
                ParseRarHead(Bytes(damaged), info);
                if (info.mainRead) {
                    EXPECT_EQ(info.volume, whole.volume);
                }
                for (const CRarCarriedFile& file : info.files)
                    EXPECT_TRUE(std::find(whole.files.begin(), whole.files.end(), file) !=
                                whole.files.end());
            }
        }
    }
}

TEST(RarHeadersRead, OtherBytesAreNoRar) {
    CRarVolumeInfo info;
    EXPECT_FALSE(ParseRarHead(Bytes(std::string("Rar!\x1A\x07", 6)), info));
    EXPECT_FALSE(ParseRarHead(Bytes("PK\x03\x04"), info));
    EXPECT_EQ(info.format, ERarFormat::none);
    std::uint32_t number;
    EXPECT_FALSE(ParseRar4EndOfArchive(Bytes(std::string(40, '\x7B')), number));
}

// The peers read our volumes as we do: lsar lists the same files and sizes from the
// first volume, unar unpacks the whole set to the bytes put in, and bsdtar lists a
// single archive of either format.
TEST(RarHeadersPeers, PeersReadTheVolumesWeWrite) {
    if (!test::HaveTool("lsar") || !test::HaveTool("unar") || !test::HaveTool("bsdtar"))
        GTEST_SKIP() << "lsar, unar and bsdtar are needed";
    test::CTempDir dir;
    for (bool rar5 : {false, true}) {
        SCOPED_TRACE(rar5);
        const std::string tag = rar5 ? "five" : "four";
        CRarLayout layout;
        layout.rar5 = rar5;
        layout.volumeSize = 20000;
        const std::vector<test::CRarInput> files{{"Movie.mkv", Pattern(50000, 7)},
                                                 {"readme.txt", "hello\n"}};
        const auto volumes = test::BuildRar(files, layout);
        for (std::size_t v = 0; v < volumes.size(); ++v)
            dir.Write(tag + ".part" + std::to_string(v + 1) + ".rar", volumes[v]);
        const std::string first = dir.PathOf(tag + ".part1.rar");

        const std::string listed = test::Capture("lsar -j " + test::ShellQuote(first));
        for (const CRarCarriedFile& file : Read(volumes[0]).files)
            EXPECT_NE(listed.find("\"XADFileName\": \"" + file.name + "\""), std::string::npos);
        EXPECT_NE(listed.find("\"XADFileSize\": 50000"), std::string::npos);

        const std::string out = dir.PathOf(tag + "-out");
        ASSERT_EQ(test::Run("unar -q -D -o " + test::ShellQuote(out) + " " +
                            test::ShellQuote(first) + " >/dev/null"),
                  0);
        EXPECT_EQ(dir.Read(tag + "-out/Movie.mkv"), files[0].data);
        EXPECT_EQ(dir.Read(tag + "-out/readme.txt"), files[1].data);

        CRarLayout single;
        single.rar5 = rar5;
        dir.Write(tag + "-single.rar", test::BuildRar(files, single)[0]);
        const std::string tarList =
            test::Capture("bsdtar -tf " + test::ShellQuote(dir.PathOf(tag + "-single.rar")));
        EXPECT_EQ(tarList, "Movie.mkv\nreadme.txt\n");
    }
}

}  // namespace
}  // namespace fh
