// The GF(2^16) multiply-accumulate kernels of PAR2, one path each: the plain reference by
// logarithms and the split kernels (scalar byte tables; SSSE3 and AVX2 nibble tables; GFNI
// bit matrices with AVX2 and with AVX-512), one source over a 512 KiB slice, and eight
// sources at once over the 4 KiB a repair folds at a time (bytes counted: each source's).
// A path this processor lacks reports an error instead of a figure.
#include <benchmark/benchmark.h>

#include <vector>

#include "checksums/Galois16.h"

namespace {

using namespace fh;

void Run(benchmark::State& state, Gf16MulAddFn fn, std::size_t length) {
    if (!fn) {
        state.SkipWithError("kernel not supported on this processor");
        return;
    }
    std::vector<std::uint8_t> src(length), dst(length);
    std::uint32_t x = 1;
    for (auto& b : src) b = static_cast<std::uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
    std::uint16_t c = 2;
    for (auto _ : state) {
        fn(dst.data(), src.data(), src.size(), c);
        c = static_cast<std::uint16_t>(c * 5 + 3) | 1;  // varies the constant, never 0
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(length));
}

constexpr std::size_t kSlice = 512 * 1024;

void BM_Gf16MulAddPlain(benchmark::State& state) {
    Run(state, &Gf16MulAddPlain, kSlice);
}
BENCHMARK(BM_Gf16MulAddPlain);

void BM_Gf16MulAdd(benchmark::State& state, EGfKernel kernel, std::size_t length) {
    Run(state, Gf16Kernel(kernel), length);
}
BENCHMARK_CAPTURE(BM_Gf16MulAdd, split_scalar, EGfKernel::scalar, kSlice);
BENCHMARK_CAPTURE(BM_Gf16MulAdd, ssse3, EGfKernel::ssse3, kSlice);
BENCHMARK_CAPTURE(BM_Gf16MulAdd, avx2, EGfKernel::avx2, kSlice);
BENCHMARK_CAPTURE(BM_Gf16MulAdd, gfni_avx2, EGfKernel::gfniAvx2, kSlice);
BENCHMARK_CAPTURE(BM_Gf16MulAdd, gfni_avx512, EGfKernel::gfniAvx512, kSlice);

void BM_Gf16MulAddMany(benchmark::State& state, EGfKernel kind) {
    const CGf16Kernel* kernel = Gf16KernelOf(kind);
    if (!kernel) {
        state.SkipWithError("kernel not supported on this processor");
        return;
    }
    constexpr std::size_t kLength = 4096;
    std::vector<std::vector<std::uint8_t>> src(kGf16MaxSources, std::vector<std::uint8_t>(kLength));
    std::vector<const std::uint8_t*> sources;
    std::vector<CGf16Factor> factors(kGf16MaxSources);
    std::uint32_t x = 1;
    for (std::size_t s = 0; s < kGf16MaxSources; ++s) {
        for (auto& b : src[s])
            b = static_cast<std::uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
        sources.push_back(src[s].data());
        kernel->prepare(std::uint16_t(x | 1), factors[s]);
    }
    std::vector<std::uint8_t> dst(kLength);
    for (auto _ : state) {
        kernel->mulAddMany(dst.data(), sources.data(), factors.data(), kGf16MaxSources, kLength);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) *
                            std::int64_t(kLength * kGf16MaxSources));
}
BENCHMARK_CAPTURE(BM_Gf16MulAddMany, split_scalar, EGfKernel::scalar);
BENCHMARK_CAPTURE(BM_Gf16MulAddMany, ssse3, EGfKernel::ssse3);
BENCHMARK_CAPTURE(BM_Gf16MulAddMany, avx2, EGfKernel::avx2);
BENCHMARK_CAPTURE(BM_Gf16MulAddMany, gfni_avx2, EGfKernel::gfniAvx2);
BENCHMARK_CAPTURE(BM_Gf16MulAddMany, gfni_avx512, EGfKernel::gfniAvx512);

}  // namespace
