// The search for a damaged file's intact slices (FindPar2Slices), against checksums par2
// wrote.
#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <set>

#include "Par2TestSupport.h"
#include "ParTestSupport.h"
#include "model/Par2Repair.h"
#include "model/Par2Volume.h"
#include "platform/Files.h"

namespace fh {
namespace {

using test::CTempDir;

constexpr std::uint64_t kSlice = 65536;
constexpr std::uint64_t kSlices = 32;

struct CZeroHoleCase {
    const char* title;
    std::uint64_t holeFrom, holeTo;  // slices of the copy that hold only zeros
};

class Par2SliceSearch : public ::testing::TestWithParam<CZeroHoleCase> {};

// A disk image with two all-zero slices, and a copy of it whose hole (a download
// preallocated with zeros) covers many slices. Each zero slice takes one place and the
// rest of the hole matches nothing. (How fast the search crosses such a hole is measured
// by the ZeroHole benchmark.)
TEST_P(Par2SliceSearch, ZeroHoleAfterTheZeroSlicesAreFound) {
    if (!test::HaveTool("par2")) GTEST_SKIP() << "par2 is not installed";
    const CZeroHoleCase& c = GetParam();
    const std::set<std::uint64_t> zeroSlices{1, 5};
    CTempDir dir;
    dir.WritePattern("disk.img", kSlices * kSlice, 7);
    std::string image = dir.Read("disk.img");
    for (std::uint64_t s : zeroSlices) image.replace(s * kSlice, kSlice, kSlice, '\0');
    dir.Write("disk.img", image);
    ASSERT_TRUE(test::MakePar2Set(dir, "disk.par2", "-s65536 -c1 -n1", {"disk.img"}));

    CPar2FileScan scan;
    ASSERT_EQ(ScanPar2File(dir.PathOf("disk.par2"), scan), EPar2Read::ok);
    ASSERT_EQ(scan.sets.size(), 1u);
    const CPar2SetPackets& set = scan.sets.begin()->second;
    ASSERT_TRUE(set.main);
    ASSERT_EQ(set.main->recoveryFiles.size(), 1u);
    const auto sums = set.slices.find(set.main->recoveryFiles[0]);
    ASSERT_NE(sums, set.slices.end());

    std::string copy = image;
    copy.replace(c.holeFrom * kSlice, (c.holeTo - c.holeFrom) * kSlice,
                 (c.holeTo - c.holeFrom) * kSlice, '\0');
    dir.Write("disk.img.part", copy);
    std::uint64_t size = 0;
    const int fd = OpenRegularFile(dir.PathOf("disk.img.part"), &size);
    ASSERT_GE(fd, 0);
    const auto found = FindPar2Slices(fd, size, kSlice, kSlices * kSlice, sums->second);
    ::close(fd);

    // Every slice outside the hole is found where it belongs. The zero slices are alike, so
    // which offset each takes is open; each is found where the copy holds a slice of zeros.
    ASSERT_EQ(found.size(), kSlices) << c.title;
    for (std::uint64_t s = 0; s < kSlices; ++s) {
        if (zeroSlices.count(s)) {
            ASSERT_TRUE(found[s]) << c.title << ", zero slice " << s;
            EXPECT_EQ(copy.substr(std::size_t(*found[s]), kSlice), std::string(kSlice, '\0'))
                << c.title << ", zero slice " << s;
            continue;
        }
        std::optional<std::uint64_t> expected;
        if (s < c.holeFrom || s >= c.holeTo) expected = s * kSlice;
        EXPECT_EQ(found[s], expected) << c.title << ", slice " << s;
    }
}

INSTANTIATE_TEST_SUITE_P(Holes, Par2SliceSearch,
                         ::testing::Values(CZeroHoleCase{"nothing written yet", 0, kSlices},
                                           CZeroHoleCase{"a hole in the middle", 8, 24}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace fh
