// Par2Reconstruct alone, over inputs in one file in the page cache: args are the slice
// size in KiB, the input slices and the lost ones (as many recovery slices). The
// recovery slices hold noise: the work is the same as for real parity. Bytes counted: the
// products folded, inputs times lost slices times the slice size.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BenchData.h"
#include "checksums/Galois16.h"
#include "checksums/Par2Restore.h"

namespace {

using namespace fh;

struct CNullLog final : CLog {
    void PostLogText(const std::string&) override {}
};

void Reconstruct(benchmark::State& state) {
    const std::uint64_t slice = std::uint64_t(state.range(0)) << 10;
    const std::size_t inputs = std::size_t(state.range(1)), lost = std::size_t(state.range(2));
    const int fd = bench::AnonymousFile();
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    const std::vector<std::uint8_t> noise = bench::Noise(std::size_t(slice));
    for (std::size_t i = 0; i < inputs; ++i)
        if (::write(fd, noise.data(), noise.size()) != ssize_t(noise.size())) {
            ::close(fd);
            state.SkipWithError("the temporary file could not be written");
            return;
        }
    std::vector<CPar2KnownSlice> known;
    std::vector<CPar2RecoverySlice> recovery;
    std::vector<std::uint16_t> lostConstants;
    for (std::size_t i = 0; i < inputs; ++i) {
        std::uint16_t constant = 0;
        Par2InputConstant(i, constant);
        const CPar2Source source{fd, i * slice, slice};
        if (i < lost) {
            lostConstants.push_back(constant);
            recovery.push_back({source, std::uint32_t(i)});
        } else {
            known.push_back({source, constant});
        }
    }
    CNullLog log;
    const CPar2Deliver deliver = [](std::size_t, const std::uint8_t* data) {
        benchmark::DoNotOptimize(data);
        return true;
    };
    for (auto _ : state)
        if (!Par2Reconstruct(slice, known, recovery, lostConstants, deliver, log))
            state.SkipWithError("the reconstruction failed");
    ::close(fd);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(inputs * lost * slice));
}
BENCHMARK(Reconstruct)
    ->Args({512, 500, 50})
    ->Args({128, 2000, 200})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
