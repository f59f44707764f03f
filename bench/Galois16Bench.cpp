// The GF(2^16) multiply-accumulate kernels of PAR2, one path each: the plain reference by
// logarithms and the split kernels (scalar byte tables; SSSE3 and AVX2 nibble tables; GFNI
// bit matrices with AVX2 and with AVX-512), one source over a 512 KiB slice, and a piece of
// a repair's fold: 64 sources into 8 outputs, 4 KiB each, eight sources a call (bytes
// counted: each source's, once per output).
// A path this processor lacks reports an error instead of a figure.
#include <benchmark/benchmark.h>

#include <memory>
#include <new>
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

// One piece of a repair's fold: 64 sources' chunks of 4 KiB added to 8 outputs' chunks,
// eight sources a call, the chunks side by side in one buffer aligned as the repair's are.
void BM_Gf16MulAddMany(benchmark::State& state, EGfKernel kind) {
    const CGf16Kernel* kernel = Gf16KernelOf(kind);
    if (!kernel) {
        state.SkipWithError("kernel not supported on this processor");
        return;
    }
    constexpr std::size_t kLength = 4096, kSources = 64, kOutputs = 8;
    const auto buffer = std::unique_ptr<std::uint8_t[], void (*)(std::uint8_t*)>(
        static_cast<std::uint8_t*>(
            ::operator new[]((kSources + kOutputs) * kLength, std::align_val_t(64))),
        [](std::uint8_t* p) { ::operator delete[](p, std::align_val_t(64)); });
    std::vector<const std::uint8_t*> sources;
    std::vector<CGf16Factor> factors(kSources * kOutputs);
    std::uint32_t x = 1;
    for (std::size_t i = 0; i < (kSources + kOutputs) * kLength; ++i)
        buffer[i] = static_cast<std::uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
    for (std::size_t s = 0; s < kSources; ++s) sources.push_back(buffer.get() + s * kLength);
    for (auto& factor : factors)
        kernel->prepare(std::uint16_t((x = x * 1664525u + 1013904223u) >> 16 | 1), factor);
    std::uint8_t* outputs = buffer.get() + kSources * kLength;
    for (auto _ : state) {
        for (std::size_t k = 0; k < kOutputs; ++k)
            for (std::size_t s = 0; s < kSources; s += kGf16MaxSources)
                kernel->mulAddMany(outputs + k * kLength, sources.data() + s,
                                   &factors[k * kSources + s], kGf16MaxSources, kLength);
        benchmark::DoNotOptimize(outputs);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) *
                            std::int64_t(kLength * kSources * kOutputs));
}
BENCHMARK_CAPTURE(BM_Gf16MulAddMany, split_scalar, EGfKernel::scalar);
BENCHMARK_CAPTURE(BM_Gf16MulAddMany, ssse3, EGfKernel::ssse3);
BENCHMARK_CAPTURE(BM_Gf16MulAddMany, avx2, EGfKernel::avx2);
BENCHMARK_CAPTURE(BM_Gf16MulAddMany, gfni_avx2, EGfKernel::gfniAvx2);
BENCHMARK_CAPTURE(BM_Gf16MulAddMany, gfni_avx512, EGfKernel::gfniAvx512);

}  // namespace
