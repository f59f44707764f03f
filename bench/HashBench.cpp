// Throughput of the checksum kernels over one buffer that stays in the cache hierarchy.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "BenchData.h"
#include "checksums/CMd5.h"
#include "checksums/Crc32.h"
#include "checksums/FileHash.h"

namespace {

using fh::bench::Noise;

// Times MD5 alone, CRC-32 alone and both together, each over a Noise buffer whose size is the
// benchmark argument. The buffer is filled before the loop, and each iteration starts from a fresh
// hash state, so one iteration is one complete checksum. Equal sizes across the benchmarks let the
// combined pass be compared with the separate ones.
void Md5(benchmark::State& state) {
    const auto data = Noise(std::size_t(state.range(0)));
    for (auto _ : state) {
        fh::Md5Context context;
        fh::CMd5::InitContext(context);
        fh::CMd5::ProcessBytes(data.data(), data.size(), context);
        std::uint8_t digest[16];
        fh::CMd5::FinishContext(context, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}

// The kernel is a template argument, so each one becomes a benchmark function of its own. The
// processor check comes before the first call to the PCLMULQDQ kernel.
template <std::uint32_t (*Update)(std::uint32_t, const void*, std::size_t)>
void Crc(benchmark::State& state) {
    if (Update == fh::Crc32UpdateClmul && !fh::Crc32HaveClmul()) {
        state.SkipWithError("no PCLMULQDQ on this processor");
        return;
    }
    const auto data = Noise(std::size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Update(0, data.data(), data.size()));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}

void CrcAndMd5(benchmark::State& state) {
    const auto data = Noise(std::size_t(state.range(0)));
    for (auto _ : state) {
        fh::Md5Context context;
        fh::CMd5::InitContext(context);
        std::uint32_t crc = 0;
        // One call advances both checksums over the same bytes; crc and context carry the results
        // out.
        fh::UpdateCrc32AndMd5(data.data(), data.size(), crc, context);
        std::uint8_t digest[16];
        fh::CMd5::FinishContext(context, digest);
        benchmark::DoNotOptimize(digest);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}

// 64 KiB stays in L2; 10 MiB is one read block of the file hashing.
BENCHMARK(Md5)->Arg(64 << 10)->Arg(10 << 20);
// Name replaces the template expression that would otherwise appear in the report.
BENCHMARK(Crc<fh::Crc32UpdatePortable>)->Name("CrcPortable")->Arg(64 << 10)->Arg(10 << 20);
BENCHMARK(Crc<fh::Crc32UpdateClmul>)->Name("CrcClmul")->Arg(64 << 10)->Arg(10 << 20);
BENCHMARK(CrcAndMd5)->Arg(64 << 10)->Arg(10 << 20);

}  // namespace
