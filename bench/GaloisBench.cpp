// The GF(2^8) multiply-accumulate kernels over one 512 KiB stripe, and RecoverFiles over
// files in the page cache.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "checksums/Galois.h"
#include "checksums/ParRestore.h"

namespace {

using namespace fh;

// Measures GF(2^8) parity work at two levels: a single multiply-accumulate kernel on buffers in
// memory, and RecoverFiles working through real descriptors. For the second, CBenchSet writes its
// files once, before the timed loop, and keeps them open; each Run then rewinds the inputs and
// empties the outputs with the clock stopped, and times only the recovery. The cached and
// from_disk variants differ just in whether Run first drops the inputs from the page cache.
void BM_GfMulAdd(benchmark::State& state, EGfKernel kernel) {
    const GfMulAddFn fn = GfKernel(kernel);
    // A null kernel means this processor can't run that path, so the benchmark is skipped with an
    // error.
    if (!fn) {
        state.SkipWithError("kernel not supported on this processor");
        return;
    }
    std::vector<std::uint8_t> src(kRestoreStripe), dst(kRestoreStripe);
    // 131 is odd, so every run of 256 bytes holds each byte value once: 7, 138, 13 and so on.
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i * 131 + 7);
    std::uint8_t c = 2;
    for (auto _ : state) {
        fn(dst.data(), src.data(), src.size(), c);
        // Starting from 2 the constants go 13, 69, 93: 69 * 5 + 3 is 348, cut to 92 by the cast,
        // and the low bit makes it 93.
        c = static_cast<std::uint8_t>(c * 5 + 3) | 1;  // varies the constant, never 0
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(src.size()));
}
BENCHMARK_CAPTURE(BM_GfMulAdd, scalar_row, EGfKernel::scalar);
BENCHMARK_CAPTURE(BM_GfMulAdd, ssse3, EGfKernel::ssse3);
BENCHMARK_CAPTURE(BM_GfMulAdd, avx2, EGfKernel::avx2);
BENCHMARK_CAPTURE(BM_GfMulAdd, gfni_avx2, EGfKernel::gfniAvx2);
BENCHMARK_CAPTURE(BM_GfMulAdd, gfni_avx512, EGfKernel::gfniAvx512);

struct CNullLog final : CLog {
    void PostLogText(const std::string&) override {}
};

// A set of `files` data files of `size` bytes of which `lost` are rebuilt from as many
// volumes. The volumes hold noise: the work is the same as for real parity.
class CBenchSet {
public:
    CBenchSet(int files, int lost, std::size_t size) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base && *base ? base : "/tmp") + "/fernhollow-bench-XXXXXX";
        if (!::mkdtemp(pattern.data())) return;
        folder = pattern;
        // One list of the numbers 1 to files, shared by all volume slots instead of copied into
        // each.
        numbers = std::make_shared<std::vector<std::uint16_t>>();
        for (int f = 1; f <= files; ++f) numbers->push_back(std::uint16_t(f));
        std::vector<std::uint8_t> bytes(size);
        std::uint32_t x = 1;
        // Captures x by reference, so the noise runs on from file to file and no two start alike.
        // A slot joins its list only once its file is completely written.
        auto add = [&](const std::string& name, RestoreSlot slot, std::vector<RestoreSlot>& list) {
            for (auto& b : bytes)
                b = static_cast<std::uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
            const int fd = ::open((folder + "/" + name).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) return;
            slot.file = fd;
            slot.size = std::int64_t(size);
            list.push_back(slot);
            fds.push_back(fd);
        };
        for (int f = 1; f <= files - lost; ++f) {
            RestoreSlot slot;
            slot.number = std::uint32_t(f);
            add("data" + std::to_string(f), slot, inputs);
        }
        for (int v = 1; v <= lost; ++v) {
            RestoreSlot slot;
            slot.number = std::uint32_t(v);
            slot.fileNumbers = numbers;
            add("vol" + std::to_string(v), slot, inputs);
        }
        for (int o = 0; o < lost; ++o) {
            RestoreSlot slot;
            // The outputs take the numbers the data files leave free: with 10 files and 3 lost,
            // data1 to data7 are inputs and the outputs are 8, 9 and 10.
            slot.number = std::uint32_t(files - lost + 1 + o);
            add("out" + std::to_string(o), slot, outputs);
        }
    }
    ~CBenchSet() {
        for (int fd : fds) ::close(fd);
        // folder is still empty when mkdtemp failed, and then there is nothing to remove.
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
    // cold: the inputs are dropped from the page cache first, so that they come from the disk.
    bool Run(benchmark::State& state, bool cold) {
        state.PauseTiming();
        // Works on copies, so every iteration starts from the slots as the constructor built them.
        std::vector<RestoreSlot> in = inputs, out = outputs;
        for (RestoreSlot& slot : in) {
            // The sync has to come first, because POSIX_FADV_DONTNEED leaves dirty pages in the
            // cache. Offset 0 with length 0 covers the whole file.
            if (cold && (::fdatasync(slot.file) != 0 ||
                         ::posix_fadvise(slot.file, 0, 0, POSIX_FADV_DONTNEED) != 0))
                return false;
            ::lseek(slot.file, 0, SEEK_SET);
        }
        // Outputs hold noise from the constructor, or the previous iteration's result, so each is
        // cut to nothing and rewound before use.
        for (RestoreSlot& slot : out)
            if (::ftruncate(slot.file, 0) != 0 || ::lseek(slot.file, 0, SEEK_SET) != 0)
                return false;
        state.ResumeTiming();
        CNullLog log;
        return RecoverFiles(in, out, log);
    }
    std::int64_t InputBytes() const {
        std::int64_t total = 0;
        // Volumes count as well as data files, so the total doesn't depend on how many are lost:
        // 10 files with 3 lost give 7 + 3 inputs of 8 MiB, 80 MiB.
        for (const RestoreSlot& slot : inputs) total += slot.size;
        return total;
    }

private:
    std::string folder;
    std::shared_ptr<std::vector<std::uint16_t>> numbers;
    std::vector<RestoreSlot> inputs, outputs;
    std::vector<int> fds;
};

// Arguments: data files, files rebuilt. 8 MiB a file; the figure is input bytes per second.
void BM_RecoverFiles(benchmark::State& state, bool cold) {
    CBenchSet set(int(state.range(0)), int(state.range(1)), 8u << 20);
    for (auto _ : state)
        if (!set.Run(state, cold)) state.SkipWithError("RecoverFiles failed");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * set.InputBytes());
}
void RecoverFilesArgs(benchmark::internal::Benchmark* b) {
    b->Args({10, 1})->Args({10, 3})->Args({40, 8});
    // Wall-clock time is used because CPU time would leave out the waits for the disk.
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK_CAPTURE(BM_RecoverFiles, cached, false)->Apply(RecoverFilesArgs);
BENCHMARK_CAPTURE(BM_RecoverFiles, from_disk, true)->Apply(RecoverFilesArgs);

}  // namespace
