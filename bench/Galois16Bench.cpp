// The GF(2^16) multiply-accumulate kernels of PAR2: the plain reference by logarithms and
// the split kernels (scalar byte tables, SSSE3, AVX2), over one 512 KiB slice and over the
// 16 KiB a repair thread folds at a time.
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
BENCHMARK_CAPTURE(BM_Gf16MulAdd, avx2_16k, EGfKernel::avx2, 16384);

}  // namespace
