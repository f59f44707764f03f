#include "checksums/ParRestore.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "checksums/Galois.h"
#include "platform/Cores.h"
#include "platform/Files.h"
#include "platform/LastError.h"
#include "platform/WorkCrew.h"

namespace fh {

namespace {

bool WriteFully(int fd, const std::uint8_t* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return FailWithErrno();
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// Bytes of a file of `size` bytes that fall in the stripe starting at `offset`; 0 or less
// when the file ends before it.
std::int64_t StripeBytes(std::int64_t size, std::int64_t offset) {
    return std::min<std::int64_t>(static_cast<std::int64_t>(kRestoreStripe), size - offset);
}

bool IsVolume(const RestoreSlot& slot) {
    return slot.fileNumbers != nullptr;
}

// A row-major byte matrix.
class CGfMatrix {
public:
    CGfMatrix(std::size_t rows, std::size_t columns)
        : columnCount(columns), cells(rows * columns, 0) {}
    std::uint8_t* Row(std::size_t r) { return cells.data() + r * columnCount; }
    std::uint8_t& At(std::size_t r, std::size_t c) { return cells[r * columnCount + c]; }
    std::size_t Columns() const { return columnCount; }

private:
    std::size_t columnCount;
    std::vector<std::uint8_t> cells;
};

// row[j] ^= GfMul(source[j], g) for the whole row.
void AddScaledRow(std::uint8_t* row, const std::uint8_t* source, std::size_t length,
                  std::uint8_t g) {
    for (std::size_t j = 0; j < length; ++j) row[j] ^= GfMul(source[j], g);
}

void DivideRow(std::uint8_t* row, std::size_t length, std::uint8_t p) {
    for (std::size_t j = 0; j < length; ++j) row[j] = GfDiv(row[j], p);
}

// Solves for the outputs: fills coef (outputs x inputs) so that output o is the sum over
// the inputs i of coef[o][i] times input i, and marks the outputs the inputs cannot give.
CGfMatrix SolveCoefficients(std::vector<RestoreSlot>& inputs, std::vector<RestoreSlot>& outputs,
                            std::size_t columns) {
    const std::size_t n = inputs.size();
    std::vector<std::size_t> volumeInputs;
    for (std::size_t i = 0; i < n; ++i)
        if (IsVolume(inputs[i])) volumeInputs.push_back(i);
    const std::size_t rows = volumeInputs.size();

    // a: what each volume is a sum of, over the file numbers; b: the same sum expressed by
    // the inputs. Row r stays a[r] . files == b[r] . inputs throughout.
    CGfMatrix a(rows, columns);
    CGfMatrix b(rows, n);
    for (std::size_t r = 0; r < rows; ++r) {
        const RestoreSlot& volume = inputs[volumeInputs[r]];
        // Volume 0 (the main PAR file) carries no parity: its row stays empty.
        if (volume.number != 0) {
            const std::vector<std::uint16_t>& numbers = *volume.fileNumbers;
            for (std::size_t k = 0; k < numbers.size(); ++k) {
                if (numbers[k] == 0) continue;
                a.At(r, numbers[k] - 1u) =
                    GfPow(static_cast<std::uint8_t>(k + 1), std::uint64_t(volume.number) - 1);
            }
        }
        b.At(r, volumeInputs[r]) = 1;
    }

    // Known files move to the right-hand side (subtraction is XOR).
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t f = inputs[i].number;
        if (IsVolume(inputs[i]) || f == 0 || f > columns) continue;
        for (std::size_t r = 0; r < rows; ++r) {
            b.At(r, i) ^= a.At(r, f - 1);
            a.At(r, f - 1) = 0;
        }
    }

    // Gauss-Jordan elimination in row order, without exchanging rows.
    for (std::size_t r = 0; r < rows; ++r) {
        std::uint8_t* rowA = a.Row(r);
        const std::uint8_t* pivot =
            std::find_if(rowA, rowA + columns, [](std::uint8_t x) { return x != 0; });
        if (pivot == rowA + columns) continue;
        const std::size_t c = static_cast<std::size_t>(pivot - rowA);
        const std::uint8_t p = *pivot;
        DivideRow(rowA, columns, p);
        DivideRow(b.Row(r), n, p);
        for (std::size_t k = 0; k < rows; ++k) {
            const std::uint8_t g = a.At(k, c);
            if (k == r || g == 0) continue;
            AddScaledRow(a.Row(k), rowA, columns, g);
            AddScaledRow(b.Row(k), b.Row(r), n, g);
        }
    }

    // An output is known when some row of a has become the unit vector of its column.
    CGfMatrix coef(outputs.size(), n);
    for (std::size_t o = 0; o < outputs.size(); ++o) {
        RestoreSlot& output = outputs[o];
        output.rebuilt = false;
        const std::uint32_t f = output.number;
        if (f >= 1 && f <= columns) {
            for (std::size_t r = 0; r < rows; ++r) {
                const std::uint8_t* rowA = a.Row(r);
                const std::uint8_t* first =
                    std::find_if(rowA, rowA + columns, [](std::uint8_t x) { return x != 0; });
                if (first != rowA + (f - 1) || *first != 1) continue;
                if (std::any_of(first + 1, rowA + columns, [](std::uint8_t x) { return x != 0; }))
                    continue;
                std::memcpy(coef.Row(o), b.Row(r), n);
                output.rebuilt = true;
                break;
            }
        }
        // Past the end of every input it is made from, an output would be zeros. A volume's
        // parity covers every file of the set, so a file longer than that is a list that
        // does not belong to the volumes: writing it out would only fill the disk.
        if (output.rebuilt) {
            std::int64_t covered = 0;
            for (std::size_t i = 0; i < n; ++i)
                if (coef.At(o, i) != 0) covered = std::max(covered, inputs[i].size);
            if (output.size > covered) {
                output.rebuilt = false;
                std::memset(coef.Row(o), 0, n);
            }
        }
        if (!output.rebuilt || output.size < 0) output.size = 0;
    }
    return coef;
}

}  // namespace

bool RecoverFiles(std::vector<RestoreSlot>& inputs, std::vector<RestoreSlot>& outputs, CLog& log,
                  const std::function<bool()>& stopRequested) {
    for (RestoreSlot& output : outputs) output.rebuilt = false, output.failure = 0;
    for (RestoreSlot& input : inputs) input.failure = 0;
    // The file numbers bound the matrix; a position beyond the field would alias another.
    std::size_t columns = 0;
    for (const RestoreSlot& input : inputs) {
        if (!IsVolume(input)) continue;
        if (!ParSetRepresentable(input.fileNumbers->size())) return false;
        for (std::uint16_t f : *input.fileNumbers) columns = std::max<std::size_t>(columns, f);
    }

    CGfMatrix coef = SolveCoefficients(inputs, outputs, columns);
    const std::size_t n = inputs.size();
    for (std::size_t i = 0; i < n; ++i) {
        bool needed = false;
        for (std::size_t o = 0; o < outputs.size(); ++o) needed = needed || coef.At(o, i) != 0;
        if (!needed) inputs[i].size = 0;
    }

    std::vector<std::size_t> live;  // outputs that receive data
    std::int64_t total = 0;
    for (std::size_t o = 0; o < outputs.size(); ++o) {
        if (outputs[o].size <= 0) continue;
        live.push_back(o);
        total = std::max(total, outputs[o].size);
    }

    // Where each input's data starts: inputs come positioned at it, and are read at
    // offsets from there, by several threads at once.
    std::vector<std::int64_t> starts(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (inputs[i].size <= 0) continue;
        const off_t at = ::lseek(inputs[i].file, 0, SEEK_CUR);
        if (at < 0) {
            FailWithErrno();
            inputs[i].failure = LastErrorCode();
            log.PostLogText("READ ERROR");
            return false;
        }
        starts[i] = at;
    }

    // Two work areas: one is folded while the crew hashes the other.
    const std::size_t areaBytes = live.size() * kRestoreStripe;
    std::unique_ptr<std::uint8_t[]> work(new (std::nothrow) std::uint8_t[2 * areaBytes]);
    // Nothing a failed run wrote may pass for a rebuilt file.
    auto fail = [&](const char* text, RestoreSlot* slot = nullptr, int error = 0) {
        if (slot) slot->failure = error ? error : kRestoreEndedEarly;
        log.PostLogText(text);
        for (RestoreSlot& output : outputs) output.rebuilt = false;
        return false;
    };
    if (!work) return fail("OUT OF MEMORY");
    std::vector<Md5Context> digests(live.size());
    for (Md5Context& digest : digests) CMd5::InitContext(digest);
    std::vector<std::size_t> lengths(live.size());

    // The caller's thread works too: with it, as many threads as usable cores. Declared
    // after the work area, so that its tasks stop reading the area before the area goes.
    CWorkCrew crew(UsableCores() - 1);
    CWorkCrew::CGroup hashing(crew);

    // The bytes of the inputs that the stripes fold, for the progress.
    std::uint64_t toFold = 0, folded = 0;
    for (const RestoreSlot& input : inputs)
        if (input.size > 0) toFold += std::uint64_t(std::min(input.size, total));
    constexpr auto kProgressInterval = std::chrono::milliseconds(250);
    auto lastProgress = std::chrono::steady_clock::now();
    log.PostProgress(0, toFold);

    std::size_t round = 0;
    // A stripe is shared out in pieces of the same bytes of every input: each piece is read
    // and folded by one thread into its own bytes of the outputs.
    constexpr std::size_t kPiece = 32768;
    struct CReadFailure {
        std::size_t input = 0;
        int error = 0;
        bool failed = false;
    };
    for (std::int64_t s = 0; s < total; s += static_cast<std::int64_t>(kRestoreStripe), ++round) {
        // Between stripes nothing is half-done: what was written is only in the outputs,
        // which the caller discards.
        if (stopRequested && stopRequested()) return fail("STOPPED");
        if (const auto now = std::chrono::steady_clock::now();
            now - lastProgress >= kProgressInterval) {
            lastProgress = now;
            log.PostProgress(folded, toFold);
        }
        std::uint8_t* area = &work[(round % 2) * areaBytes];
        for (std::size_t w = 0; w < live.size(); ++w)
            lengths[w] =
                std::size_t(std::max<std::int64_t>(0, StripeBytes(outputs[live[w]].size, s)));

        std::mutex failureLock;
        CReadFailure failure;
        const std::size_t pieces = kRestoreStripe / kPiece;
        crew.ForEach(pieces, [&](std::size_t piece) {
            thread_local std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow)
                                                                    std::uint8_t[kPiece]);
            const std::size_t from = piece * kPiece;
            for (std::size_t w = 0; w < live.size(); ++w)
                if (lengths[w] > from)
                    std::memset(area + w * kRestoreStripe + from, 0,
                                std::min(kPiece, lengths[w] - from));
            for (std::size_t i = 0; i < n; ++i) {
                const std::int64_t chunk = StripeBytes(inputs[i].size, s);
                if (chunk <= std::int64_t(from)) continue;
                const std::size_t bytes = std::min(kPiece, std::size_t(chunk) - from);
                SetLastErrorCode(0);
                if (!buffer || !ReadFullyAt(inputs[i].file, buffer.get(), bytes,
                                            std::uint64_t(starts[i] + s) + from)) {
                    std::lock_guard lock(failureLock);
                    // The first input that fails is the one to name, as a front-to-back
                    // read would.
                    if (!failure.failed || i < failure.input)
                        failure = {i, buffer ? LastErrorCode() : ENOMEM, true};
                    return;
                }
                for (std::size_t w = 0; w < live.size(); ++w) {
                    const std::uint8_t c = coef.At(live[w], i);
                    if (c == 0 || lengths[w] <= from) continue;
                    GfMulAdd(area + w * kRestoreStripe + from, buffer.get(),
                             std::min(bytes, lengths[w] - from), c);
                }
            }
        });
        if (failure.failed) return fail("READ ERROR", &inputs[failure.input], failure.error);
        for (std::size_t i = 0; i < n; ++i)
            folded += std::uint64_t(std::max<std::int64_t>(0, StripeBytes(inputs[i].size, s)));

        for (std::size_t w = 0; w < live.size(); ++w) {
            if (lengths[w] == 0) continue;
            const int fd = outputs[live[w]].file;
            SetLastErrorCode(0);
            if (!WriteFully(fd, area + w * kRestoreStripe, lengths[w]))
                return fail("WRITE ERROR", &outputs[live[w]], LastErrorCode());
            // Starts writing the stripe back now, so that the caller's fsync before it
            // replaces a file finds little left to wait for. Not every file system can.
            ::sync_file_range(fd, off_t(s), off_t(lengths[w]), SYNC_FILE_RANGE_WRITE);
        }
        // Each output's stripes are hashed in order: the last stripe's first. MD5 runs at
        // a small fraction of the kernel's speed, so the outputs' hashes run beside the
        // fold of the next stripe.
        hashing.Wait();
        for (std::size_t w = 0; w < live.size(); ++w)
            if (lengths[w] > 0)
                hashing.Post([&, w, stripe = area + w * kRestoreStripe, length = lengths[w]] {
                    CMd5::ProcessBytes(stripe, length, digests[w]);
                });
    }
    hashing.Wait();
    log.PostProgress(toFold, toFold);

    for (std::size_t w = 0; w < live.size(); ++w) {
        std::uint8_t digest[16];
        CMd5::FinishContext(digests[w], digest);
        outputs[live[w]].md5.Set(digest);
    }
    // Rebuilt outputs with no bytes: the digest of nothing.
    for (RestoreSlot& output : outputs) {
        if (!output.rebuilt || output.size > 0) continue;
        Md5Context empty;
        CMd5::InitContext(empty);
        std::uint8_t digest[16];
        CMd5::FinishContext(empty, digest);
        output.md5.Set(digest);
    }
    return true;
}

}  // namespace fh
