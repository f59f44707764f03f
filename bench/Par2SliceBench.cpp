// The search for a damaged file's intact slices: across a zero-filled hole, as a download
// preallocated with zeros leaves one, when the set has zero slices of its own (once they
// are found, the rest of the hole should cost the rolling CRC and no MD5); and through a
// file damaged in one place among the slices of a whole set, as a repair meets it, where
// every byte is a window to look up and nearly none matches.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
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

// args: the slice size, and how many slices of other files the set has. The file searched
// is 32 MiB of noise, its own slices but for one with six bytes changed in its middle.
void DamagedFile(benchmark::State& state) {
    const std::size_t slice = std::size_t(state.range(0));
    const std::size_t others = std::size_t(state.range(1));
    constexpr std::size_t kFileSize = 32u << 20;
    std::vector<std::uint8_t> image = bench::Noise(kFileSize + others * 4);
    std::vector<CPar2WantedSlice> wanted;
    for (std::size_t at = 0; at < kFileSize; at += slice) {
        CPar2WantedSlice one;
        one.length = std::min(slice, kFileSize - at);
        const std::uint32_t crc = Crc32Update(0, image.data() + at, one.length);
        one.sums.crc = Par2PaddedCrc(crc, one.length, slice);
        one.sums.md5 = CMd5::Of(image.data() + at, one.length);
        one.home = at;
        wanted.push_back(one);
    }
    // The other files' slices: CRCs and MD5s that match nothing here.
    for (std::size_t s = 0; s < others; ++s) {
        CPar2WantedSlice one;
        std::memcpy(&one.sums.crc, image.data() + kFileSize + 4 * s, 4);
        one.sums.md5 = CMd5::Of(image.data() + kFileSize + 4 * s, 4);
        one.length = slice;
        wanted.push_back(one);
    }
    image.resize(kFileSize);
    std::fill_n(image.begin() + kFileSize / 2, 6, 0x55);

    const int fd = bench::AnonymousFile();
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    if (::write(fd, image.data(), image.size()) != ssize_t(image.size())) {
        ::close(fd);
        state.SkipWithError("the temporary file could not be written");
        return;
    }
    std::vector<std::optional<std::uint64_t>> found;
    for (auto _ : state) {
        SearchPar2Slices(fd, image.size(), slice, wanted, found);
        benchmark::DoNotOptimize(found);
    }
    ::close(fd);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(image.size()));
}
BENCHMARK(DamagedFile)
    ->Args({4096, 0})
    ->Args({524288, 2000})
    ->Args({65536, 30000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
