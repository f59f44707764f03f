// The PAR2 reconstruction on its own: slices in a file, recovery slices made with the plain
// reference arithmetic, some slices lost and rebuilt.
#include "checksums/Par2Restore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "RecordingLog.h"
#include "TempDir.h"
#include "checksums/Galois16.h"

namespace fh {
namespace {

struct CCase {
    std::size_t slices;
    std::size_t sliceSize;
    std::size_t lost;  // every third slice from the first, until this many
};

// Enough lost slices that the system's rows span several split blocks and the inputs
// several batches, and slice sizes with and without a plain tail.
TEST(Par2Reconstruct, RebuildsWhatWasLost) {
    for (const CCase c : {CCase{5, 64, 1}, CCase{40, 100, 7}, CCase{300, 1028, 70}}) {
        SCOPED_TRACE(c.slices);
        std::mt19937 random(unsigned(c.slices));
        std::vector<std::string> data(c.slices);
        for (std::string& slice : data) {
            slice.resize(c.sliceSize);
            for (char& b : slice) b = char(random());
        }
        // Recovery slices with exponents 0, 3, 6, ...
        std::vector<std::string> parity(c.lost, std::string(c.sliceSize, '\0'));
        for (std::size_t j = 0; j < c.lost; ++j)
            for (std::size_t i = 0; i < c.slices; ++i) {
                std::uint16_t constant = 0;
                ASSERT_TRUE(Par2InputConstant(i, constant));
                Gf16MulAddPlain(reinterpret_cast<std::uint8_t*>(parity[j].data()),
                                reinterpret_cast<const std::uint8_t*>(data[i].data()), c.sliceSize,
                                Gf16Pow(constant, 3 * j));
            }
        test::CTempDir dir;
        std::string all;
        for (const std::string& slice : data) all += slice;
        for (const std::string& slice : parity) all += slice;
        dir.Write("slices", all);
        const int fd = ::open(dir.PathOf("slices").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);

        std::vector<CPar2KnownSlice> known;
        std::vector<std::uint16_t> lost;
        std::vector<std::size_t> lostIndex;
        for (std::size_t i = 0; i < c.slices; ++i) {
            std::uint16_t constant = 0;
            Par2InputConstant(i, constant);
            if (i % 3 == 0 && lost.size() < c.lost) {
                lost.push_back(constant);
                lostIndex.push_back(i);
            } else {
                known.push_back({{fd, i * c.sliceSize, c.sliceSize}, constant});
            }
        }
        std::vector<CPar2RecoverySlice> recovery;
        for (std::size_t j = 0; j < c.lost; ++j)
            recovery.push_back(
                {{fd, (c.slices + j) * c.sliceSize, c.sliceSize}, std::uint32_t(3 * j)});
        std::vector<std::string> rebuilt(c.lost);
        test::CRecordingLog log;
        ASSERT_TRUE(Par2Reconstruct(
            c.sliceSize, known, recovery, lost,
            [&](std::size_t k, const std::uint8_t* bytes) {
                rebuilt[k].assign(reinterpret_cast<const char*>(bytes), c.sliceSize);
                return true;
            },
            log));
        for (std::size_t k = 0; k < c.lost; ++k)
            EXPECT_EQ(rebuilt[k], data[lostIndex[k]]) << "slice " << lostIndex[k];
        EXPECT_TRUE(log.texts.empty()) << log.Joined();
        ASSERT_FALSE(log.progress.empty());
        EXPECT_EQ(log.progress.back().first, log.progress.back().second);

        // The same recovery slice twice gives a singular system: refused, nothing delivered.
        if (c.lost > 1) {
            recovery[1] = recovery[0];
            bool delivered = false;
            EXPECT_FALSE(Par2Reconstruct(
                c.sliceSize, known, recovery, lost,
                [&](std::size_t, const std::uint8_t*) { return delivered = true; }, log));
            EXPECT_FALSE(delivered);
        }
        ::close(fd);
    }
}

}  // namespace
}  // namespace fh
