#include "checksums/Par2Restore.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "checksums/Galois16.h"
#include "platform/Cores.h"
#include "platform/Files.h"
#include "platform/WorkCrew.h"

namespace fh {

namespace {

// Inputs folded per pass over the outputs: the outputs' bytes then travel through the
// cache once per batch rather than once per input.
constexpr std::size_t kBatch = 64;
// The most bytes the three batch buffers may take; fewer inputs a batch for big slices.
constexpr std::uint64_t kBatchBudget = 384ull << 20;
// The share of a slice one piece of the fold covers, a multiple of the split block: the
// batch's sources of one chunk (256 KiB) stay in a core's level-2 cache while the outputs
// of its pieces take them in, and an output's chunk stays in the level-1 cache while every
// source of the batch is added to it.
constexpr std::size_t kChunk = 4096;
constexpr std::size_t kOutputsPerPiece = 8;

// Buffers that start on a cache line: the kernels' 32-byte loads then never straddle two.
struct CAlignedDelete {
    void operator()(std::uint8_t* bytes) const { ::operator delete[](bytes, std::align_val_t(64)); }
};
using CAlignedBytes = std::unique_ptr<std::uint8_t[], CAlignedDelete>;

CAlignedBytes AlignedBytes(std::size_t count) {
    return CAlignedBytes(
        static_cast<std::uint8_t*>(::operator new[](count, std::align_val_t(64), std::nothrow)));
}

bool ReadSource(const CPar2Source& source, std::uint8_t* out, std::uint64_t sliceSize) {
    const std::size_t length = std::size_t(std::min(source.length, sliceSize));
    if (!ReadFullyAt(source.file, out, length, source.offset)) return false;
    std::memset(out + length, 0, std::size_t(sliceSize) - length);
    return true;
}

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

// out ^= the sum over j < count of factors[j] * rows[j], count of any size, in the
// kernel's groups of sources.
void MulAddRows(const CGf16Kernel& kernel, std::uint8_t* out, const std::uint8_t* const* rows,
                const CGf16Factor* factors, std::size_t count, std::size_t length) {
    for (std::size_t j = 0; j < count; j += kGf16MaxSources)
        kernel.mulAddMany(out, rows + j, factors + j, std::min(kGf16MaxSources, count - j), length);
}

// The inverse of the m x m matrix whose row j holds lost[k]^e_j, by Gauss-Jordan on the
// rows [matrix | unit] with the kernels, the rows below and above the pivot on every core.
// False when the matrix is singular.
bool InvertSystem(const std::vector<std::uint16_t>& lost,
                  const std::vector<CPar2RecoverySlice>& recovery, CWorkCrew& crew,
                  std::vector<std::uint16_t>& inverse) {
    const std::size_t m = lost.size();
    CSplitRows rows(m, 2 * m);
    crew.ForEach(m, [&](std::size_t j) {
        for (std::size_t k = 0; k < m; ++k)
            CSplitRows::Set(rows.Row(j), k, Gf16Pow(lost[k], recovery[j].exponent));
        CSplitRows::Set(rows.Row(j), m + j, 1);
    });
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
        // The pivot row is zero left of column c: its blocks there add nothing.
        const std::size_t skip = c / 32 * 64;
        const auto eliminate = [&](std::size_t r) {
            if (r == c) return;
            std::uint8_t* row = rows.Row(order[r]);
            if (const std::uint16_t g = CSplitRows::Get(row, c); g != 0)
                Gf16MulAdd(row + skip, pivot + skip, stride - skip, g);
        };
        // A small system is quicker on one thread than handed round.
        if (m < 64) {
            for (std::size_t r = 0; r < m; ++r) eliminate(r);
        } else {
            crew.ForEach(m, eliminate);
        }
    }
    inverse.resize(m * m);
    for (std::size_t k = 0; k < m; ++k)
        for (std::size_t j = 0; j < m; ++j)
            inverse[k * m + j] = CSplitRows::Get(rows.Row(order[k]), m + j);
    return true;
}

// products row k = the sum over j of inverse[k][j] times powers row j: each lost slice's
// coefficients for the known slices. In tasks of a few rows, whose factors are made once,
// over the columns a few KiB at a time, so that a stretch of every row of powers serves
// all the task's rows from the cache.
void MultiplyKnownShare(const std::vector<std::uint16_t>& inverse, std::size_t m,
                        CSplitRows& powers, CSplitRows& products, CWorkCrew& crew) {
    const CGf16Kernel& kernel = Gf16Best();
    constexpr std::size_t kRowsPerTask = 8, kTileBytes = 4096;
    std::vector<const std::uint8_t*> rows(m);
    for (std::size_t j = 0; j < m; ++j) rows[j] = powers.Row(j);
    const std::size_t tasks = (m + kRowsPerTask - 1) / kRowsPerTask;
    crew.ForEach(tasks, [&](std::size_t task) {
        const std::size_t first = task * kRowsPerTask, last = std::min(m, first + kRowsPerTask);
        std::vector<CGf16Factor> factors((last - first) * m);
        for (std::size_t k = first; k < last; ++k)
            for (std::size_t j = 0; j < m; ++j)
                kernel.prepare(inverse[k * m + j], factors[(k - first) * m + j]);
        std::vector<const std::uint8_t*> at(m);
        for (std::size_t tile = 0; tile < powers.Stride(); tile += kTileBytes) {
            const std::size_t length = std::min(kTileBytes, powers.Stride() - tile);
            for (std::size_t j = 0; j < m; ++j) at[j] = rows[j] + tile;
            for (std::size_t k = first; k < last; ++k)
                MulAddRows(kernel, products.Row(k) + tile, at.data(), &factors[(k - first) * m], m,
                           length);
        }
    });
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
    const CGf16Kernel& kernel = Gf16Best();

    // The caller's thread works too: with it, as many threads as usable cores.
    CWorkCrew crew(UsableCores() - 1);

    // Recovery slice j equals the sum over the lost slices k of lost[k]^e_j times slice k,
    // plus the known slices' share: so lost = inverse * (recovery + known share).
    std::vector<std::uint16_t> inverse;
    if (!InvertSystem(lost, recovery, crew, inverse)) return false;

    // The coefficient of every input for every lost slice: inputs are the known slices,
    // then the recovery slices. coef[i * m + k]. For the known slices that is the product
    // of the inverse with powers[j][i] = c_i^e_j.
    const std::size_t n = known.size() + m;
    std::vector<std::uint16_t> coef(n * m);
    if (!known.empty()) {
        CSplitRows powers(m, known.size()), products(m, known.size());
        crew.ForEach(m, [&](std::size_t j) {
            for (std::size_t i = 0; i < known.size(); ++i)
                CSplitRows::Set(powers.Row(j), i, Gf16Pow(known[i].constant, recovery[j].exponent));
        });
        MultiplyKnownShare(inverse, m, powers, products, crew);
        crew.ForEach(m, [&](std::size_t k) {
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
    // split ones, and the outputs of a group. The split inputs and the outputs are kept
    // chunk by chunk (chunk c of slice s at (c * slices + s) * kChunk), so that the sources
    // of a piece of the fold lie together: slices a power of two apart would all fall in
    // the same few sets of the cache and push each other out.
    const std::size_t chunks = (slice + kChunk - 1) / kChunk;
    const std::size_t groupSize = std::min(group, m);
    const CAlignedBytes plain[2] = {AlignedBytes(batchSize * slice),
                                    AlignedBytes(batchSize * slice)};
    const CAlignedBytes split = AlignedBytes(batchSize * chunks * kChunk);
    const CAlignedBytes outputs = AlignedBytes(groupSize * chunks * kChunk);
    const CAlignedBytes joined = AlignedBytes(slice);
    if (!plain[0] || !plain[1] || !split || !outputs || !joined) {
        log.PostLogText("OUT OF MEMORY");
        return false;
    }
    // The factors of a batch's inputs for a group's outputs: factors[k * batchSize + s].
    std::vector<CGf16Factor> factors(groupSize * batchSize);

    for (std::size_t first = 0; first < m; first += group) {
        const std::size_t count = std::min(group, m - first);
        // Zeroed on every core: the first touch of a large buffer's pages is most of its
        // cost, and one thread would take a tenth of a second for 100 MiB.
        const std::size_t outputBytes = count * chunks * kChunk;
        constexpr std::size_t kZeroPiece = 1u << 20;
        crew.ForEach((outputBytes + kZeroPiece - 1) / kZeroPiece, [&](std::size_t piece) {
            const std::size_t at = piece * kZeroPiece;
            std::memset(outputs.get() + at, 0, std::min(kZeroPiece, outputBytes - at));
        });
        // Reads batch b into plain[b % 2]; false on a short or failed read. One reader, in
        // the inputs' order: a disk is read front to back.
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
            const std::size_t firstInput = b * batchSize;
            const std::size_t inBatch = std::min(n, firstInput + batchSize) - firstInput;
            const std::uint8_t* batch = plain[b % 2].get();
            crew.ForEach(chunks * inBatch, [&](std::size_t p) {
                const std::size_t c = p % chunks, s = p / chunks;
                Gf16ToSplit(batch + s * slice + c * kChunk,
                            split.get() + (c * batchSize + s) * kChunk,
                            std::min(kChunk, slice - c * kChunk));
            });
            crew.ForEach(count, [&](std::size_t k) {
                for (std::size_t s = 0; s < inBatch; ++s)
                    kernel.prepare(coef[(firstInput + s) * m + first + k],
                                   factors[k * batchSize + s]);
            });

            // Work in pieces of a chunk of the slice by a few outputs, so that small slices
            // and few outputs alike keep every core busy; the pieces of one chunk come one
            // after the other, so that a core finds the chunk's sources still in its cache.
            const std::size_t outputGroups = (count + kOutputsPerPiece - 1) / kOutputsPerPiece;
            // The next batch is read on one thread of the crew while the others fold; posted
            // only now, because every task of the crew's queue waits behind it, and the short
            // steps above would wait for the whole read.
            bool nextOk = true;
            CWorkCrew::CGroup reading(crew);
            if (b + 1 < batches) reading.Post([&, b] { nextOk = readBatch(b + 1); });
            crew.ForEach(chunks * outputGroups, [&](std::size_t p) {
                const std::size_t c = p / outputGroups;
                const std::size_t length = std::min(kChunk, slice - c * kChunk);
                const std::size_t firstOutput = p % outputGroups * kOutputsPerPiece;
                const std::size_t lastOutput = std::min(count, firstOutput + kOutputsPerPiece);
                const std::uint8_t* from[kBatch];
                for (std::size_t s = 0; s < inBatch; ++s)
                    from[s] = split.get() + (c * batchSize + s) * kChunk;
                for (std::size_t k = firstOutput; k < lastOutput; ++k)
                    MulAddRows(kernel, outputs.get() + (c * count + k) * kChunk, from,
                               &factors[k * batchSize], inBatch, length);
            });
            reading.Wait();
            readOk = nextOk;
            ++steps;
        }
        if (!readOk) {
            log.PostLogText("READ ERROR");
            return false;
        }
        for (std::size_t k = 0; k < count; ++k) {
            for (std::size_t c = 0; c < chunks; ++c)
                Gf16FromSplit(outputs.get() + (c * count + k) * kChunk, joined.get() + c * kChunk,
                              std::min(kChunk, slice - c * kChunk));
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
