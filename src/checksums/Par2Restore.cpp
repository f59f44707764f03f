#include "checksums/Par2Restore.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "checksums/Galois16.h"
#include "platform/Files.h"

namespace fh {

namespace {

// Inputs folded per pass over the outputs: the outputs' bytes then travel through the
// cache once per batch rather than once per input.
constexpr std::size_t kBatch = 32;
// The most bytes the three batch buffers may take; fewer inputs a batch for big slices.
constexpr std::uint64_t kBatchBudget = 384ull << 20;
// The share of a slice one worker folds at a time; a multiple of the split block.
constexpr std::size_t kChunk = 16384;
constexpr std::size_t kOutputsPerPiece = 8;

bool ReadSource(const CPar2Source& source, std::uint8_t* out, std::uint64_t sliceSize) {
    const std::size_t length = std::size_t(std::min(source.length, sliceSize));
    if (!ReadFullyAt(source.file, out, length, source.offset)) return false;
    std::memset(out + length, 0, std::size_t(sliceSize) - length);
    return true;
}

// A fixed crew of threads that runs one job at a time on all of them.
class CCrew {
public:
    explicit CCrew(std::size_t wanted) {
        try {
            for (std::size_t t = 1; t < wanted; ++t) threads.emplace_back([this] { Serve(); });
        } catch (const std::system_error&) {
            // Fewer threads give the same results.
        }
    }
    ~CCrew() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        wake.notify_all();
        for (std::thread& thread : threads) thread.join();
    }
    CCrew(const CCrew&) = delete;
    CCrew& operator=(const CCrew&) = delete;

    // Runs job() on every thread of the crew and this one; returns when all are done.
    void Run(const std::function<void()>& job) {
        {
            std::lock_guard lock(mutex);
            current = &job;
            busy = threads.size();
            ++generation;
        }
        wake.notify_all();
        job();
        std::unique_lock lock(mutex);
        finished.wait(lock, [&] { return busy == 0; });
        current = nullptr;
    }

private:
    void Serve() {
        std::size_t seen = 0;
        for (;;) {
            const std::function<void()>* job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stop || generation != seen; });
                if (stop) return;
                seen = generation;
                job = current;
            }
            (*job)();
            {
                std::lock_guard lock(mutex);
                --busy;
            }
            finished.notify_all();
        }
    }

    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable wake, finished;
    const std::function<void()>* current = nullptr;
    std::size_t busy = 0;
    std::size_t generation = 0;
    bool stop = false;
};

// Rows of 16-bit words in the split layout, each padded to whole split blocks, so that a
// row operation is one run of the multiply-accumulate kernel.
class CSplitRows {
public:
    CSplitRows(std::size_t rows, std::size_t words)
        : stride((words + 31) / 32 * 64), bytes(rows * stride, 0) {}
    std::uint8_t* Row(std::size_t r) { return bytes.data() + r * stride; }
    std::size_t Stride() const { return stride; }
    static std::uint16_t Get(const std::uint8_t* row, std::size_t j) {
        const std::size_t block = j / 32 * 64, k = j % 32;
        return std::uint16_t(row[block + k] | row[block + 32 + k] << 8);
    }
    static void Set(std::uint8_t* row, std::size_t j, std::uint16_t value) {
        const std::size_t block = j / 32 * 64, k = j % 32;
        row[block + k] = std::uint8_t(value);
        row[block + 32 + k] = std::uint8_t(value >> 8);
    }

private:
    std::size_t stride;
    std::vector<std::uint8_t> bytes;
};

std::size_t Cores() {
    return std::max(1u, std::thread::hardware_concurrency());
}

// The inverse of the m x m matrix whose row j holds lost[k]^e_j, by Gauss-Jordan on the
// rows [matrix | unit] with the kernels, the rows below and above the pivot on every core.
// False when the matrix is singular.
bool InvertSystem(const std::vector<std::uint16_t>& lost,
                  const std::vector<CPar2RecoverySlice>& recovery, CCrew& crew,
                  std::vector<std::uint16_t>& inverse) {
    const std::size_t m = lost.size();
    CSplitRows rows(m, 2 * m);
    for (std::size_t j = 0; j < m; ++j) {
        for (std::size_t k = 0; k < m; ++k)
            CSplitRows::Set(rows.Row(j), k, Gf16Pow(lost[k], recovery[j].exponent));
        CSplitRows::Set(rows.Row(j), m + j, 1);
    }
    const std::size_t stride = rows.Stride();
    std::vector<std::size_t> order(m);
    for (std::size_t r = 0; r < m; ++r) order[r] = r;
    std::vector<std::uint8_t> scratch(stride);
    for (std::size_t c = 0; c < m; ++c) {
        std::size_t p = c;
        while (p < m && CSplitRows::Get(rows.Row(order[p]), c) == 0) ++p;
        if (p == m) return false;
        std::swap(order[c], order[p]);
        std::uint8_t* pivot = rows.Row(order[c]);
        if (const std::uint16_t value = CSplitRows::Get(pivot, c); value != 1) {
            std::fill(scratch.begin(), scratch.end(), 0);
            Gf16MulAdd(scratch.data(), pivot, stride, Gf16Div(1, value));
            std::memcpy(pivot, scratch.data(), stride);
        }
        const std::size_t skip = c / 32 * 64;
        std::atomic<std::size_t> next{0};
        crew.Run([&] {
            for (std::size_t r; (r = next.fetch_add(1)) < m;) {
                if (r == c) continue;
                std::uint8_t* row = rows.Row(order[r]);
                // The pivot row is zero left of column c: its blocks there add nothing.
                if (const std::uint16_t g = CSplitRows::Get(row, c); g != 0)
                    Gf16MulAdd(row + skip, pivot + skip, stride - skip, g);
            }
        });
    }
    inverse.resize(m * m);
    for (std::size_t k = 0; k < m; ++k)
        for (std::size_t j = 0; j < m; ++j)
            inverse[k * m + j] = CSplitRows::Get(rows.Row(order[k]), m + j);
    return true;
}

}  // namespace

bool Par2Reconstruct(std::uint64_t sliceSize, const std::vector<CPar2KnownSlice>& known,
                     const std::vector<CPar2RecoverySlice>& recovery,
                     const std::vector<std::uint16_t>& lost, const CPar2Deliver& deliver, CLog& log,
                     const std::function<bool()>& stopRequested) {
    const std::size_t m = lost.size();
    if (recovery.size() != m || sliceSize == 0 || sliceSize % 2 != 0 ||
        sliceSize > kPar2MaxSliceSize)
        return false;
    if (m == 0) {
        log.PostProgress(0, 0);
        return true;
    }
    // Slices are held padded with zeros to whole split blocks: the kernels then never fall
    // back to plain words, and the padding's products are zeros that nobody delivers.
    const std::size_t slice = (std::size_t(sliceSize) + 63) / 64 * 64;

    // Recovery slice j equals the sum over the lost slices k of lost[k]^e_j times slice k,
    // plus the known slices' share: so lost = inverse * (recovery + known share).
    CCrew crew(Cores());
    std::vector<std::uint16_t> inverse;
    if (!InvertSystem(lost, recovery, crew, inverse)) return false;

    // The coefficient of every input for every lost slice: inputs are the known slices,
    // then the recovery slices. coef[i * m + k]. For the known slices that is the product
    // of the inverse with powers[j][i] = c_i^e_j, row by row with the kernels.
    const std::size_t n = known.size() + m;
    std::vector<std::uint16_t> coef(n * m);
    if (!known.empty()) {
        CSplitRows powers(m, known.size()), products(m, known.size());
        std::atomic<std::size_t> next{0};
        crew.Run([&] {
            for (std::size_t j; (j = next.fetch_add(1)) < m;)
                for (std::size_t i = 0; i < known.size(); ++i)
                    CSplitRows::Set(powers.Row(j), i,
                                    Gf16Pow(known[i].constant, recovery[j].exponent));
        });
        // In tiles of a few rows by a few KiB of columns: a tile of every row of powers
        // then serves several rows of products from the cache.
        constexpr std::size_t kRowsPerTile = 8, kTileBytes = 4096;
        const std::size_t tiles = (powers.Stride() + kTileBytes - 1) / kTileBytes;
        const std::size_t rowBlocks = (m + kRowsPerTile - 1) / kRowsPerTile;
        next = 0;
        crew.Run([&] {
            for (std::size_t p; (p = next.fetch_add(1)) < tiles * rowBlocks;) {
                const std::size_t at = p % tiles * kTileBytes;
                const std::size_t length = std::min(kTileBytes, powers.Stride() - at);
                const std::size_t firstRow = p / tiles * kRowsPerTile;
                const std::size_t lastRow = std::min(m, firstRow + kRowsPerTile);
                for (std::size_t j = 0; j < m; ++j)
                    for (std::size_t k = firstRow; k < lastRow; ++k)
                        Gf16MulAdd(products.Row(k) + at, powers.Row(j) + at, length,
                                   inverse[k * m + j]);
            }
        });
        next = 0;
        crew.Run([&] {
            for (std::size_t k; (k = next.fetch_add(1)) < m;)
                for (std::size_t i = 0; i < known.size(); ++i)
                    coef[i * m + k] = CSplitRows::Get(products.Row(k), i);
        });
    }
    for (std::size_t j = 0; j < m; ++j)
        for (std::size_t k = 0; k < m; ++k) coef[(known.size() + j) * m + k] = inverse[k * m + j];
    auto source = [&](std::size_t i) -> const CPar2Source& {
        return i < known.size() ? known[i].source : recovery[i - known.size()].source;
    };

    const std::size_t group = std::max<std::size_t>(1, std::size_t(kPar2OutputBudget / sliceSize));
    const std::size_t batchSize = std::size_t(
        std::clamp<std::uint64_t>(kBatchBudget / (3 * std::uint64_t(slice)), 1, kBatch));
    const std::size_t batches = (n + batchSize - 1) / batchSize;
    const std::size_t groups = (m + group - 1) / group;
    std::size_t steps = 0;
    const std::uint64_t toFold = std::uint64_t(n) * sliceSize * groups;
    constexpr auto kProgressInterval = std::chrono::milliseconds(250);
    auto lastProgress = std::chrono::steady_clock::now();
    log.PostProgress(0, toFold);

    // Two batches of plain input slices (one read while the other is folded), one of
    // split ones, and the outputs of a group.
    std::unique_ptr<std::uint8_t[]> plain[2], split;
    std::unique_ptr<std::uint8_t[]> outputs;
    const std::size_t groupSize = std::min(group, m);
    plain[0].reset(new (std::nothrow) std::uint8_t[batchSize * slice]);
    plain[1].reset(new (std::nothrow) std::uint8_t[batchSize * slice]);
    split.reset(new (std::nothrow) std::uint8_t[batchSize * slice]);
    outputs.reset(new (std::nothrow) std::uint8_t[groupSize * slice]);
    if (!plain[0] || !plain[1] || !split || !outputs) {
        log.PostLogText("OUT OF MEMORY");
        return false;
    }
    std::unique_ptr<std::uint8_t[]> joined(new (std::nothrow) std::uint8_t[slice]);
    if (!joined) {
        log.PostLogText("OUT OF MEMORY");
        return false;
    }

    for (std::size_t first = 0; first < m; first += group) {
        const std::size_t count = std::min(group, m - first);
        std::memset(outputs.get(), 0, count * slice);
        // Reads batch b into plain[b % 2]; false on a short or failed read.
        auto readBatch = [&](std::size_t b) {
            for (std::size_t i = b * batchSize, s = 0; i < std::min(n, (b + 1) * batchSize);
                 ++i, ++s)
                if (!ReadSource(source(i), plain[b % 2].get() + s * slice, slice)) return false;
            return true;
        };
        bool readOk = readBatch(0);
        for (std::size_t b = 0; b < batches && readOk; ++b) {
            // Nothing has been delivered yet: the caller discards what it holds.
            if (stopRequested && stopRequested()) {
                log.PostLogText("STOPPED");
                return false;
            }
            if (const auto now = std::chrono::steady_clock::now();
                now - lastProgress >= kProgressInterval) {
                lastProgress = now;
                log.PostProgress(std::uint64_t(steps) * batchSize * sliceSize, toFold);
            }
            bool nextOk = true;
            std::thread reader;
            if (b + 1 < batches) {
                try {
                    reader = std::thread([&, b] { nextOk = readBatch(b + 1); });
                } catch (const std::system_error&) {
                    nextOk = false;  // read below, after the fold
                }
            }
            const std::size_t firstInput = b * batchSize;
            const std::size_t inBatch = std::min(n, firstInput + batchSize) - firstInput;
            const std::uint8_t* batch = plain[b % 2].get();
            // Work in pieces of a chunk of the slice by a few outputs, so that small slices
            // and few outputs alike keep every core busy.
            const std::size_t chunks = (slice + kChunk - 1) / kChunk;
            std::atomic<std::size_t> nextPiece{0};
            crew.Run([&] {
                for (std::size_t p; (p = nextPiece.fetch_add(1)) < chunks * inBatch;) {
                    const std::size_t at = p % chunks * kChunk, s = p / chunks;
                    Gf16ToSplit(batch + s * slice + at, split.get() + s * slice + at,
                                std::min(kChunk, slice - at));
                }
            });
            const std::size_t outputGroups = (count + kOutputsPerPiece - 1) / kOutputsPerPiece;
            nextPiece = 0;
            crew.Run([&] {
                for (std::size_t p; (p = nextPiece.fetch_add(1)) < chunks * outputGroups;) {
                    const std::size_t at = p % chunks * kChunk;
                    const std::size_t length = std::min(kChunk, slice - at);
                    const std::size_t firstOutput = p / chunks * kOutputsPerPiece;
                    const std::size_t lastOutput = std::min(count, firstOutput + kOutputsPerPiece);
                    for (std::size_t k = firstOutput; k < lastOutput; ++k) {
                        std::uint8_t* out = outputs.get() + k * slice + at;
                        for (std::size_t s = 0; s < inBatch; ++s)
                            Gf16MulAdd(out, split.get() + s * slice + at, length,
                                       coef[(firstInput + s) * m + first + k]);
                    }
                }
            });
            if (reader.joinable())
                reader.join();
            else if (b + 1 < batches && !nextOk)
                nextOk = readBatch(b + 1);
            readOk = nextOk;
            ++steps;
        }
        if (!readOk) {
            log.PostLogText("READ ERROR");
            return false;
        }
        for (std::size_t k = 0; k < count; ++k) {
            Gf16FromSplit(outputs.get() + k * slice, joined.get(), slice);
            if (!deliver(first + k, joined.get())) {
                log.PostLogText("WRITE ERROR");
                return false;
            }
        }
    }
    log.PostProgress(toFold, toFold);
    return true;
}

}  // namespace fh
