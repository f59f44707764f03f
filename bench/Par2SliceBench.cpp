// The search for a damaged file's intact slices across a zero-filled hole, as a download
// preallocated with zeros leaves one, when the set has zero slices of its own: once they
// are found, the rest of the hole should cost the rolling CRC and no MD5.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchData.h"
#include "checksums/CMd5.h"
#include "checksums/Crc32.h"
#include "model/Par2Repair.h"

namespace {

using namespace fh;

constexpr std::size_t kSlices = 64;

// args: the slice size; the file is kSlices slices of noise but for two of zeros, and the
// copy searched is zeros from its first byte to its last.
void ZeroHole(benchmark::State& state) {
    const std::size_t slice = std::size_t(state.range(0));
    std::vector<std::uint8_t> image = bench::Noise(kSlices * slice);
    for (std::size_t s : {1u, 5u}) std::fill_n(image.begin() + s * slice, slice, 0);
    std::vector<CPar2SliceChecksum> sums(kSlices);
    for (std::size_t s = 0; s < kSlices; ++s) {
        sums[s].crc = Crc32Update(0, image.data() + s * slice, slice);
        sums[s].md5 = CMd5::Of(image.data() + s * slice, slice);
    }

    const int fd = bench::AnonymousFile();
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    const std::vector<std::uint8_t> zeros(image.size(), 0);
    if (::write(fd, zeros.data(), zeros.size()) != ssize_t(zeros.size())) {
        ::close(fd);
        state.SkipWithError("the temporary file could not be written");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(FindPar2Slices(fd, image.size(), slice, image.size(), sums));
    }
    ::close(fd);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(image.size()));
}
BENCHMARK(ZeroHole)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);

}  // namespace
