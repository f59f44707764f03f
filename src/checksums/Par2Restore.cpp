#include "checksums/Par2Restore.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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
#include "platform/LastError.h"

namespace fh {

namespace {

// Inputs folded per pass over the outputs: the outputs' bytes then travel through the
// cache once per batch rather than once per input.
constexpr std::size_t kBatch = 16;
// The share of a slice one worker folds at a time; a multiple of the split block.
constexpr std::size_t kChunk = 16384;

bool ReadSource(const CPar2Source& source, std::uint8_t* out, std::uint64_t sliceSize) {
    const std::size_t length = std::size_t(std::min(source.length, sliceSize));
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n =
            ::pread(source.file, out + done, length - done, off_t(source.offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return FailWithErrno();
        }
        if (n == 0) return false;
        done += std::size_t(n);
    }
    std::memset(out + length, 0, std::size_t(sliceSize) - length);
    return true;
}

// Inverts the m x m matrix in place (rows exchanged as needed); false when it is singular.
bool Invert(std::vector<std::uint16_t>& a, std::size_t m) {
    std::vector<std::uint16_t> inv(m * m, 0);
    for (std::size_t i = 0; i < m; ++i) inv[i * m + i] = 1;
    for (std::size_t c = 0; c < m; ++c) {
        std::size_t pivot = c;
        while (pivot < m && a[pivot * m + c] == 0) ++pivot;
        if (pivot == m) return false;
        if (pivot != c)
            for (std::size_t j = 0; j < m; ++j) {
                std::swap(a[c * m + j], a[pivot * m + j]);
                std::swap(inv[c * m + j], inv[pivot * m + j]);
            }
        const std::uint16_t p = a[c * m + c];
        for (std::size_t j = 0; j < m; ++j) {
            a[c * m + j] = Gf16Div(a[c * m + j], p);
            inv[c * m + j] = Gf16Div(inv[c * m + j], p);
        }
        for (std::size_t r = 0; r < m; ++r) {
            const std::uint16_t g = a[r * m + c];
            if (r == c || g == 0) continue;
            for (std::size_t j = 0; j < m; ++j) {
                a[r * m + j] ^= Gf16Mul(a[c * m + j], g);
                inv[r * m + j] ^= Gf16Mul(inv[c * m + j], g);
            }
        }
    }
    a.swap(inv);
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

std::size_t Cores() {
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

bool Par2Reconstruct(std::uint64_t sliceSize, const std::vector<CPar2KnownSlice>& known,
                     const std::vector<CPar2RecoverySlice>& recovery,
                     const std::vector<std::uint16_t>& lost, const CPar2Deliver& deliver, CLog& log,
                     const std::function<bool()>& stopRequested) {
    const std::size_t m = lost.size();
    if (recovery.size() != m || sliceSize == 0 || sliceSize % 2 != 0) return false;
    if (m == 0) {
        log.PostLogText("0%");
        log.PostLogText("100%\n");
        log.PostProgress(0, 0);
        return true;
    }
    const std::size_t slice = std::size_t(sliceSize);

    // Recovery slice j equals the sum over the lost slices k of lost[k]^e_j times slice k,
    // plus the known slices' share: so lost = inverse * (recovery + known share).
    std::vector<std::uint16_t> inverse(m * m);
    for (std::size_t j = 0; j < m; ++j)
        for (std::size_t k = 0; k < m; ++k)
            inverse[j * m + k] = Gf16Pow(lost[k], recovery[j].exponent);
    if (!Invert(inverse, m)) return false;

    // The coefficient of every input for every lost slice: inputs are the known slices,
    // then the recovery slices. coef[i * m + k].
    const std::size_t n = known.size() + m;
    std::vector<std::uint16_t> coef(n * m);
    CCrew crew(Cores());
    {
        std::atomic<std::size_t> next{0};
        crew.Run([&] {
            std::vector<std::uint16_t> powers(m);
            for (std::size_t i; (i = next.fetch_add(1)) < known.size();) {
                for (std::size_t j = 0; j < m; ++j)
                    powers[j] = Gf16Pow(known[i].constant, recovery[j].exponent);
                for (std::size_t k = 0; k < m; ++k) {
                    std::uint16_t sum = 0;
                    for (std::size_t j = 0; j < m; ++j)
                        sum ^= Gf16Mul(inverse[k * m + j], powers[j]);
                    coef[i * m + k] = sum;
                }
            }
        });
    }
    for (std::size_t j = 0; j < m; ++j)
        for (std::size_t k = 0; k < m; ++k) coef[(known.size() + j) * m + k] = inverse[k * m + j];
    auto source = [&](std::size_t i) -> const CPar2Source& {
        return i < known.size() ? known[i].source : recovery[i - known.size()].source;
    };

    const std::size_t group = std::max<std::size_t>(1, std::size_t(kPar2OutputBudget / sliceSize));
    const std::size_t batches = (n + kBatch - 1) / kBatch;
    const std::size_t groups = (m + group - 1) / group;
    const std::size_t totalSteps = batches * groups;
    std::size_t steps = 0;
    int ticks = 0;
    const std::uint64_t toFold = std::uint64_t(n) * sliceSize * groups;
    constexpr auto kProgressInterval = std::chrono::milliseconds(250);
    auto lastProgress = std::chrono::steady_clock::now();
    log.PostProgress(0, toFold);
    log.PostLogText("0%");

    // Two batches of plain input slices (one read while the other is folded), one of
    // split ones, and the outputs of a group.
    std::unique_ptr<std::uint8_t[]> plain[2], split;
    std::unique_ptr<std::uint8_t[]> outputs;
    const std::size_t groupSize = std::min(group, m);
    plain[0].reset(new (std::nothrow) std::uint8_t[kBatch * slice]);
    plain[1].reset(new (std::nothrow) std::uint8_t[kBatch * slice]);
    split.reset(new (std::nothrow) std::uint8_t[kBatch * slice]);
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
            for (std::size_t i = b * kBatch, s = 0; i < std::min(n, (b + 1) * kBatch); ++i, ++s)
                if (!ReadSource(source(i), plain[b % 2].get() + s * slice, sliceSize)) return false;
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
                log.PostProgress(std::uint64_t(steps) * kBatch * sliceSize, toFold);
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
            const std::size_t firstInput = b * kBatch;
            const std::size_t inBatch = std::min(n, firstInput + kBatch) - firstInput;
            const std::uint8_t* batch = plain[b % 2].get();
            std::atomic<std::size_t> nextChunk{0};
            const std::size_t chunks = (slice + kChunk - 1) / kChunk;
            crew.Run([&] {
                for (std::size_t c; (c = nextChunk.fetch_add(1)) < chunks;) {
                    const std::size_t at = c * kChunk;
                    const std::size_t length = std::min(kChunk, slice - at);
                    for (std::size_t s = 0; s < inBatch; ++s)
                        Gf16ToSplit(batch + s * slice + at, split.get() + s * slice + at, length);
                    for (std::size_t k = 0; k < count; ++k) {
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
            const int target = int(50 * steps / totalSteps);
            while (ticks < target && ticks < 49) {
                ++ticks;
                log.PostLogText(ticks % 5 == 0 ? std::to_string(ticks / 5 * 10) + "%" : ".");
            }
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
    log.PostLogText("100%\n");
    log.PostProgress(toFold, toFold);
    return true;
}

}  // namespace fh
