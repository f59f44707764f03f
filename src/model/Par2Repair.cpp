// The search for intact PAR2 slices in a file of the folder.
#include "model/Par2Repair.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "checksums/Crc32.h"
#include "platform/Cores.h"
#include "platform/Files.h"
#include "platform/WorkCrew.h"

namespace fh {

namespace {

constexpr std::uint32_t kCrcPolynomial = 0xEDB88320u;  // reflected
constexpr std::uint32_t kCrcOne = 1u << 31;            // the polynomial 1, reflected

// a times b modulo the CRC polynomial, both in the reflected order of the register (bit 31
// holds the coefficient of x^0).
std::uint32_t MultiplyModP(std::uint32_t a, std::uint32_t b) {
    std::uint32_t product = 0;
    for (std::uint32_t bit = kCrcOne; bit != 0; bit >>= 1) {
        if (a & bit) product ^= b;
        b = b & 1 ? (b >> 1) ^ kCrcPolynomial : b >> 1;
    }
    return product;
}

// x^(8 bytes) modulo the polynomial: what bytes zeros appended do to a register.
std::uint32_t ZerosFactor(std::uint64_t bytes) {
    std::uint32_t result = kCrcOne;
    std::uint32_t square = kCrcOne >> 8;  // x^8
    for (; bytes != 0; bytes >>= 1) {
        if (bytes & 1) result = MultiplyModP(result, square);
        square = MultiplyModP(square, square);
    }
    return result;
}

// The CRC-32 register without its start value and final complement, a byte at a time:
// linear, so that a window's register slides one byte along.
struct CRollingCrc {
    std::array<std::uint32_t, 256> table{};
    std::array<std::uint32_t, 256> leaving{};  // the register of a byte followed by S zeros
    std::uint32_t zeros = 0;                   // of S zeros from the usual start value

    explicit CRollingCrc(std::uint64_t window) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i;
            for (int k = 0; k < 8; ++k) r = r & 1 ? (r >> 1) ^ kCrcPolynomial : r >> 1;
            table[i] = r;
        }
        // Shifting by the window's zeros is a multiplication: a few dozen steps, however
        // large a slice a packet claims.
        const std::uint32_t factor = ZerosFactor(window);
        for (unsigned v = 0; v < 256; ++v) leaving[v] = MultiplyModP(table[v], factor);
        zeros = MultiplyModP(0xFFFFFFFFu, factor);
    }
    std::uint32_t Step(std::uint32_t r, std::uint8_t b) const {
        return (r >> 8) ^ table[(r ^ b) & 0xFF];
    }
    // The register of the window one byte on: in enters it, out leaves it.
    std::uint32_t Slide(std::uint32_t r, std::uint8_t in, std::uint8_t out) const {
        return Step(r, in) ^ leaving[out];
    }
    // The usual CRC-32 of a window of S bytes whose register from 0 is r, and back.
    std::uint32_t Finish(std::uint32_t r) const { return ~(r ^ zeros); }
    std::uint32_t Register(std::uint32_t crc32) const { return ~crc32 ^ zeros; }
};

// Reads a file front to back through a buffer of its own, in chunks of 1 MiB from its
// start, which the search walks a run of bytes at a time.
class CChunkStream {
public:
    // From the byte at from on, which is read with the rest of its chunk.
    CChunkStream(int file, std::uint64_t size, std::uint64_t from = 0)
        : fd(file),
          fileSize(size),
          buffer(kChunk),
          base(from - from % kChunk),
          skip(std::size_t(from % kChunk)) {}
    // Makes at least one byte available from the stream's position; false when none can be
    // read.
    bool Fill() {
        if (at < held) return true;
        base += held;
        at = 0;
        held = std::size_t(std::min<std::uint64_t>(buffer.size(), fileSize - base));
        if (held == 0 || !ReadFullyAt(fd, buffer.data(), held, base)) return false;
        at = std::exchange(skip, 0);
        return at < held;
    }
    const std::uint8_t* Data() const { return buffer.data() + at; }
    std::size_t Available() const { return held - at; }
    void Skip(std::size_t bytes) { at += bytes; }

private:
    int fd;
    std::uint64_t fileSize;
    static constexpr std::size_t kChunk = 1u << 20;
    std::vector<std::uint8_t> buffer;
    std::uint64_t base;
    std::size_t skip;  // of the first chunk, to the first byte
    std::size_t held = 0, at = 0;
};

const std::uint8_t* ZeroBlock() {
    static const std::array<std::uint8_t, 65536> zeros{};
    return zeros.data();
}

// MD5 of length bytes at offset, then zeros up to total bytes; hashed counts them.
bool Md5At(int fd, std::uint64_t offset, std::uint64_t length, std::uint64_t total,
           std::vector<std::uint8_t>& chunk, CMd5& md5, std::uint64_t& hashed) {
    hashed += total;
    Md5Context context;
    CMd5::InitContext(context);
    for (std::uint64_t done = 0; done < length;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(chunk.size(), length - done));
        if (!ReadFullyAt(fd, chunk.data(), n, offset + done)) return false;
        CMd5::ProcessBytes(chunk.data(), n, context);
        done += n;
    }
    for (std::uint64_t left = total - length; left > 0;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(65536, left));
        CMd5::ProcessBytes(ZeroBlock(), n, context);
        left -= n;
    }
    std::uint8_t digest[16];
    CMd5::FinishContext(context, digest);
    md5 = CMd5(digest);
    return true;
}

// A fingerprint of a window's bytes beside its CRC, so that a window whose bytes were hashed
// already is known without hashing it again. Polynomial, modulo 2^64, with a base drawn per
// run; a fingerprint shared by different bytes only ever costs a slice (a match is hashed
// again before it counts).
struct CFingerprint {
    std::uint64_t base = 0;
    // What a byte leaving the window takes from the fingerprint after the step: b * base^S.
    std::array<std::uint64_t, 256> leaving{};

    explicit CFingerprint(std::uint64_t window) {
        std::random_device random;
        base = ((std::uint64_t(random()) << 32) ^ random()) | 1;
        std::uint64_t power = 1;  // base^S
        std::uint64_t square = base;
        for (std::uint64_t e = window; e != 0; e >>= 1) {
            if (e & 1) power *= square;
            square *= square;
        }
        for (unsigned b = 0; b < 256; ++b) leaving[b] = b * power;
    }
    std::uint64_t Slide(std::uint64_t h, std::uint8_t in, std::uint8_t out) const {
        return h * base + in - leaving[out];
    }
};

// Which register values may be a wanted slice's CRC, by the register's low bits: a bit for
// each value, about a thousand for every slice but no more than a core's second cache holds
// beside the rest, so that a window that can match nothing costs no lookup. A bit is cleared
// when the last slice behind it is found, so that a stretch of windows alike (a hole of
// zeros) stops hitting it once its slice is taken.
class CCrcFilter {
public:
    explicit CCrcFilter(const std::vector<std::uint32_t>& registers)
        : mask(std::uint32_t(std::clamp<std::uint64_t>(
                   std::bit_ceil(std::uint64_t(registers.size()) * 1024), 1u << 16, 1u << 20)) -
               1),
          words(std::size_t(mask / 64 + 1), 0) {
        for (std::uint32_t r : registers)
            if (counts[r & mask]++ == 0) words[(r & mask) >> 6] |= std::uint64_t(1) << (r & 63);
    }
    void Remove(std::uint32_t r) {
        const auto it = counts.find(r & mask);
        if (it == counts.end() || --it->second != 0) return;
        counts.erase(it);
        words[(r & mask) >> 6] &= ~(std::uint64_t(1) << (r & 63));
    }
    bool MayHold(std::uint32_t r) const { return (words[(r & mask) >> 6] >> (r & 63)) & 1; }
    // Windows of noise per window let through, about: the bits over those set.
    std::uint64_t Sparseness() const {
        return (std::uint64_t(mask) + 1) / std::max<std::size_t>(1, counts.size());
    }

private:
    std::uint32_t mask;
    std::vector<std::uint64_t> words;
    std::unordered_map<std::uint32_t, std::size_t> counts;  // slices by bit, while not found
};

struct CWindowKey {
    std::uint32_t crc;
    std::uint64_t fingerprint;
    bool operator==(const CWindowKey&) const = default;
};

struct CWindowKeyHash {
    std::size_t operator()(const CWindowKey& key) const {
        return std::size_t(key.fingerprint ^ (std::uint64_t(key.crc) * 0x9E3779B97F4A7C15ull));
    }
};

// Slides the window (register r, fingerprint h) along run bytes, in entering it and out
// leaving it, up to the first window the filter lets through or the run's end; how many
// bytes it moved. The search's hot loop, on its own so that its state stays in registers.
std::size_t SlideToCandidate(const CRollingCrc& crc, const CFingerprint& print,
                             const CCrcFilter& filter, const std::uint8_t* in,
                             const std::uint8_t* out, std::size_t run, std::uint32_t& r,
                             std::uint64_t& h) {
    std::uint32_t reg = r;
    std::uint64_t fingerprint = h;
    std::size_t k = 0;
    while (k < run) {
        reg = crc.Slide(reg, in[k], out[k]);
        fingerprint = print.Slide(fingerprint, in[k], out[k]);
        ++k;
        if (filter.MayHold(reg)) break;
    }
    r = reg;
    h = fingerprint;
    return k;
}

// The window search of one file: what is still wanted and how much hashing it has cost, and
// what is done with a window that may hold a slice. Windows are offered to it in order of
// their positions; by one pass of its own (Slide), or by pieces of the file that were slid
// over on other cores first (SearchPieces), which makes the same decisions.
class CWindowSearch {
public:
    enum class EResult { kGoOn, kStopped, kUnreadable };

    CWindowSearch(int file, std::uint64_t size, std::uint64_t window,
                  const std::vector<CPar2WantedSlice>& slices,
                  std::vector<std::optional<std::uint64_t>>& places, std::uint64_t& hashedBytes,
                  const std::function<bool()>& stopAsk)
        : fd(file),
          fileSize(size),
          sliceSize(window),
          wanted(slices),
          found(places),
          hashed(hashedBytes),
          stop(stopAsk),
          crc(window),
          print(window),
          chunk(std::size_t(std::min<std::uint64_t>(window, 1u << 20))),
          budget(2 * size + (64u << 20)) {
        for (std::size_t i = 0; i < wanted.size(); ++i)
            if (wanted[i].length > 0 && wanted[i].length <= sliceSize)
                byCrc.emplace(wanted[i].sums.crc, i);
        std::vector<std::uint32_t> registers;
        for (const auto& [sliceCrc, w] : byCrc) {
            registers.push_back(crc.Register(sliceCrc));
            allCrcs.push_back(sliceCrc);
        }
        std::sort(allCrcs.begin(), allCrcs.end());
        filter.emplace(registers);
        all.emplace(registers);
    }

    bool Done() const { return byCrc.empty(); }
    // Windows of noise a piece slides over per window it notes, about.
    std::uint64_t NoiseWindowsPerNote() const { return all->Sparseness(); }
    std::uint64_t LastWindow() const { return fileSize - sliceSize; }

    // The window from its first byte on, read as a pass from there reads it; false when it
    // cannot be read.
    bool Open(CChunkStream& entering, std::uint32_t& r, std::uint64_t& h) const {
        r = 0;
        h = 0;
        for (std::uint64_t i = 0; i < sliceSize;) {
            if (!entering.Fill()) return false;
            const std::size_t n =
                std::size_t(std::min<std::uint64_t>(entering.Available(), sliceSize - i));
            const std::uint8_t* bytes = entering.Data();
            for (std::size_t k = 0; k < n; ++k) {
                r = crc.Step(r, bytes[k]);
                h = h * print.base + bytes[k];
            }
            entering.Skip(n);
            i += n;
        }
        return true;
    }

    // The window at p (register r, fingerprint h), whether it holds a slice still wanted;
    // ahead, when given, is the MD5 of its bytes hashed beforehand, which is counted as the
    // hashing it replaces.
    EResult Consider(std::uint64_t p, std::uint32_t r, std::uint64_t h, const CMd5* ahead) {
        if (!filter->MayHold(r)) return EResult::kGoOn;
        const auto [from, to] = byCrc.equal_range(crc.Finish(r));
        if (from == to) return EResult::kGoOn;
        bool atHome = false;
        for (auto it = from; it != to; ++it) atHome = atHome || wanted[it->second].home == p;
        const CWindowKey key{crc.Finish(r), h};
        auto known = windowMd5s.find(key);
        if (known == windowMd5s.end() && !atHome && spent >= budget && p % sliceSize != 0)
            return EResult::kGoOn;
        if (stop()) return EResult::kStopped;
        const auto hash = [&](CMd5& md5) {
            if (!ahead) return Md5At(fd, p, sliceSize, sliceSize, chunk, md5, hashed);
            hashed += sliceSize;
            md5 = *ahead;
            return true;
        };
        CMd5 md5;
        const bool real = known == windowMd5s.end();
        if (real) {
            if (!hash(md5)) return EResult::kUnreadable;
            windowMd5s.emplace(key, md5);
        } else {
            md5 = known->second;
        }
        // A slice at home first, then the first of its checksums.
        auto match = to;
        for (auto it = from; it != to; ++it) {
            if (wanted[it->second].sums.md5 != md5) continue;
            if (match == to || wanted[it->second].home == p) match = it;
        }
        if (match != to && !real) {
            // A fingerprint alone never places a slice.
            CMd5 check;
            if (!hash(check)) return EResult::kUnreadable;
            if (check != md5) match = to;
        }
        if (match != to) {
            found[match->second] = p;
            filter->Remove(crc.Register(match->first));
            byCrc.erase(match);
        } else if (real) {
            spent += sliceSize;
        }
        return EResult::kGoOn;
    }

    // One pass over the windows from the one at start to the last; false when stopped.
    bool Slide(std::uint64_t start) {
        CChunkStream entering(fd, fileSize, start), leavingStream(fd, fileSize, start);
        std::uint32_t r = 0;
        std::uint64_t h = 0;
        if (!Open(entering, r, h)) return true;
        for (std::uint64_t p = start; !byCrc.empty();) {
            if (p % kStopEvery == 0 && stop()) return false;
            const EResult result = Consider(p, r, h, nullptr);
            if (result == EResult::kStopped) return false;
            if (result == EResult::kUnreadable) break;
            if (p >= LastWindow() || byCrc.empty()) break;
            if (!entering.Fill() || !leavingStream.Fill()) break;
            // Up to the last window or the next ask.
            p += SlideAlong(entering, leavingStream, *filter,
                            std::min(LastWindow() - p, kStopEvery - p % kStopEvery), r, h);
        }
        return true;
    }

    // The windows in pieces of pieceWindows, slid over by threads ahead of the order pass:
    // each piece notes the windows that any wanted CRC may hold (at most cap of them) and
    // hashes ahead those of a wanted CRC; the windows noted are then considered in order,
    // as one pass would meet them. From a piece that noted too many on, one pass goes on;
    // at a piece that could not read on, the search ends as one pass would. False when
    // stopped.
    bool SearchPieces(std::size_t threads, std::uint64_t pieceWindows, std::size_t cap) {
        const std::uint64_t windows = LastWindow() + 1;
        const std::uint64_t count = (windows + pieceWindows - 1) / pieceWindows;
        // Pieces noted and not yet considered are held in a ring, which bounds the memory.
        std::vector<CPiece> ring(2 * threads);
        std::mutex mutex;
        std::condition_variable noted;
        std::atomic<bool> abandon{false};
        CWorkCrew crew(threads);
        CWorkCrew::CGroup group(crew);
        const auto finish = [&](bool result) {
            abandon = true;
            group.Wait();
            return result;
        };
        std::uint64_t posted = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            for (; posted < count && posted < i + ring.size(); ++posted) {
                CPiece& piece = ring[std::size_t(posted % ring.size())];
                piece = CPiece{};
                piece.first = posted * pieceWindows;
                piece.end = std::min(windows, piece.first + pieceWindows);
                group.Post([&, cap] {
                    Note(piece, cap, abandon);
                    const std::lock_guard lock(mutex);
                    piece.ready = true;
                    noted.notify_all();
                });
            }
            CPiece& piece = ring[std::size_t(i % ring.size())];
            {
                std::unique_lock lock(mutex);
                noted.wait(lock, [&] { return piece.ready; });
            }
            std::size_t ahead = 0;
            for (std::size_t k = 0; k < piece.candidates.size(); ++k) {
                if (k % 4096 == 0 && stop()) return finish(false);
                const CCandidate& c = piece.candidates[k];
                const CMd5* md5 = nullptr;
                if (ahead < piece.hashedAhead.size() && piece.hashedAhead[ahead].first == k)
                    md5 = &piece.hashedAhead[ahead++].second;
                const EResult result = Consider(c.at, c.r, c.h, md5);
                if (result == EResult::kStopped) return finish(false);
                if (result == EResult::kUnreadable || byCrc.empty()) return finish(true);
            }
            if (stop()) return finish(false);
            if (piece.ending == EEnding::kUnreadable) return finish(true);
            if (piece.ending == EEnding::kCut) {
                const std::uint64_t next = piece.next;
                return finish(true) && Slide(next);
            }
            piece.candidates = {};
            piece.hashedAhead = {};
        }
        return finish(true);
    }

private:
    static constexpr std::uint64_t kStopEvery = 1u << 20;  // windows between two asks

    // Slides the window along the bytes both streams hold, at most `most` windows and up to
    // the first the filter lets through; how many windows it moved.
    std::size_t SlideAlong(CChunkStream& entering, CChunkStream& leaving, const CCrcFilter& through,
                           std::uint64_t most, std::uint32_t& r, std::uint64_t& h) const {
        const std::size_t run =
            std::size_t(std::min<std::uint64_t>({entering.Available(), leaving.Available(), most}));
        const std::size_t k =
            SlideToCandidate(crc, print, through, entering.Data(), leaving.Data(), run, r, h);
        entering.Skip(k);
        leaving.Skip(k);
        return k;
    }

    struct CCandidate {
        std::uint64_t at;
        std::uint64_t h;
        std::uint32_t r;
    };
    // How a piece's noting ended: at its end; cut short (too many windows noted, or a stop)
    // with the rest of the file left to one pass; or at a byte that could not be read.
    enum class EEnding { kWhole, kCut, kUnreadable };
    struct CPiece {
        std::uint64_t first = 0, end = 0;  // its windows
        std::vector<CCandidate> candidates;
        std::vector<std::pair<std::size_t, CMd5>> hashedAhead;  // by candidate, in order
        EEnding ending = EEnding::kWhole;
        std::uint64_t next = 0;  // the first window not noted, when cut short
        bool ready = false;      // under the ring's mutex
    };

    // Slides over a piece against every wanted CRC (the slices found meanwhile are not known
    // here). Reads and nothing else of the search's state.
    void Note(CPiece& piece, std::size_t cap, const std::atomic<bool>& abandon) const {
        CChunkStream entering(fd, fileSize, piece.first), leavingStream(fd, fileSize, piece.first);
        std::vector<std::uint8_t> buffer(std::size_t(std::min<std::uint64_t>(sliceSize, 1u << 20)));
        std::unordered_set<CWindowKey, CWindowKeyHash> keysHashed;
        // Hashing ahead costs the piece's length at most, however many windows match.
        std::uint64_t hashBudget = piece.end - piece.first + 2 * sliceSize, scratch = 0;
        std::uint32_t r = 0;
        std::uint64_t h = 0;
        if (abandon) return;
        if (!Open(entering, r, h)) {
            piece.ending = EEnding::kUnreadable;
            return;
        }
        for (std::uint64_t p = piece.first;;) {
            if (all->MayHold(r)) {
                if (piece.candidates.size() >= cap) {
                    piece.ending = EEnding::kCut;
                    piece.next = p;
                    return;
                }
                const std::uint32_t sliceCrc = crc.Finish(r);
                if (hashBudget >= sliceSize &&
                    std::binary_search(allCrcs.begin(), allCrcs.end(), sliceCrc) &&
                    keysHashed.insert(CWindowKey{sliceCrc, h}).second) {
                    hashBudget -= sliceSize;
                    CMd5 md5;
                    if (Md5At(fd, p, sliceSize, sliceSize, buffer, md5, scratch))
                        piece.hashedAhead.emplace_back(piece.candidates.size(), md5);
                }
                piece.candidates.push_back(CCandidate{p, h, r});
            }
            if (p + 1 >= piece.end) return;
            if (p % kStopEvery == 0 && (abandon || stop())) {
                piece.ending = EEnding::kCut;
                piece.next = p + 1;
                return;
            }
            if (!entering.Fill() || !leavingStream.Fill()) {
                piece.ending = EEnding::kUnreadable;
                return;
            }
            p += SlideAlong(entering, leavingStream, *all,
                            std::min(piece.end - 1 - p, kStopEvery - p % kStopEvery), r, h);
        }
    }

    int fd;
    std::uint64_t fileSize, sliceSize;
    const std::vector<CPar2WantedSlice>& wanted;
    std::vector<std::optional<std::uint64_t>>& found;
    std::uint64_t& hashed;
    const std::function<bool()>& stop;
    const CRollingCrc crc;
    const CFingerprint print;
    std::vector<std::uint8_t> chunk;
    // Slices by CRC, while not found. A short last slice is among them too: a window that
    // holds its bytes followed by zeros is it.
    std::unordered_multimap<std::uint32_t, std::size_t> byCrc;
    std::optional<CCrcFilter> filter;  // of the slices not found
    // Of every slice looked for, for the pieces, which are noted while slices are found.
    std::optional<CCrcFilter> all;
    std::vector<std::uint32_t> allCrcs;  // sorted
    std::unordered_map<CWindowKey, CMd5, CWindowKeyHash> windowMd5s;
    // Hashing windows that match nothing may cost twice the file; then only the slice grid
    // is hashed, which costs the file once more at most.
    std::uint64_t budget;
    std::uint64_t spent = 0;
};

}  // namespace

std::uint32_t Par2PaddedCrc(std::uint32_t crcOfBytes, std::uint64_t length,
                            std::uint64_t sliceSize) {
    if (length >= sliceSize) return crcOfBytes;
    return ~MultiplyModP(~crcOfBytes, ZerosFactor(sliceSize - length));
}

bool SearchPar2Slices(
    int fd, std::uint64_t fileSize, std::uint64_t sliceSize,
    const std::vector<CPar2WantedSlice>& wanted, std::vector<std::optional<std::uint64_t>>& found,
    const std::function<bool()>& stopRequested,
    std::uint64_t* hashed,  // NOLINT(readability-non-const-parameter): CReport writes it
    const CPar2SearchSplit& split) {
    found.assign(wanted.size(), std::nullopt);
    std::uint64_t hashedHere = 0;
    struct CReport {
        std::uint64_t* to;
        const std::uint64_t& bytes;
        ~CReport() {
            if (to) *to = bytes;
        }
    } report{hashed, hashedHere};
    if (sliceSize == 0 || wanted.empty()) return true;
    const std::function<bool()> stop = [&] { return stopRequested && stopRequested(); };
    std::vector<std::uint8_t> chunk(std::size_t(std::min<std::uint64_t>(sliceSize, 1u << 20)));

    if (fileSize >= sliceSize) {
        CWindowSearch search(fd, fileSize, sliceSize, wanted, found, hashedHere, stop);
        // Pieces of a few MiB, fewer MiB when many slices are looked for (so that noise
        // leaves a piece well under its cap), none shorter than a slice: each reads its first
        // window again.
        const std::uint64_t windows = fileSize - sliceSize + 1;
        const std::size_t threads = split.threads ? split.threads : UsableCores();
        const std::size_t cap = split.cap ? split.cap : std::size_t(1) << 17;
        const std::uint64_t piece =
            split.pieceWindows
                ? split.pieceWindows
                : std::max<std::uint64_t>(
                      sliceSize, std::min<std::uint64_t>(
                                     std::clamp<std::uint64_t>((windows + threads - 1) / threads,
                                                               4u << 20, 16u << 20),
                                     cap / 2 * search.NoiseWindowsPerNote()));
        const bool searched = search.Done() || (threads > 1 && windows > piece
                                                    ? search.SearchPieces(threads, piece, cap)
                                                    : search.Slide(0));
        if (!searched) return false;
    }

    // A short last slice not found so lies at its home or at the end of a file (of a piece
    // that ends it), where no whole window fits behind it.
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const CPar2WantedSlice& slice = wanted[i];
        if (found[i] || slice.length >= sliceSize || slice.length == 0 || slice.length > fileSize)
            continue;
        std::vector<std::uint64_t> places{fileSize - slice.length};
        if (slice.home && *slice.home <= fileSize - slice.length) places.push_back(*slice.home);
        if (slice.follows && *slice.follows < found.size() && found[*slice.follows] &&
            *found[*slice.follows] + sliceSize <= fileSize - slice.length)
            places.push_back(*found[*slice.follows] + sliceSize);
        std::vector<std::uint8_t> bytes(std::size_t(slice.length));
        for (std::uint64_t at : places) {
            if (found[i] || stop()) break;
            if (!ReadFullyAt(fd, bytes.data(), bytes.size(), at)) continue;
            const std::uint32_t crc =
                Par2PaddedCrc(Crc32Update(0, bytes.data(), bytes.size()), slice.length, sliceSize);
            CMd5 md5;
            if (crc == slice.sums.crc &&
                Md5At(fd, at, slice.length, sliceSize, chunk, md5, hashedHere) &&
                md5 == slice.sums.md5)
                found[i] = at;
        }
    }
    return !stop();
}

std::vector<CPar2WantedSlice> Par2FileSlices(std::uint64_t sliceSize, std::uint64_t targetSize,
                                             const std::vector<CPar2SliceChecksum>& slices) {
    if (sliceSize == 0) return {};
    // The file's size comes from a packet: nothing is allocated for it before the
    // checksums, which were read whole, show that it has that many slices.
    const std::uint64_t count = Par2SliceCount(targetSize, sliceSize);
    if (slices.size() < count) return {};
    std::vector<CPar2WantedSlice> wanted(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        wanted[i].sums = slices[i];
        wanted[i].home = i * sliceSize;
        wanted[i].length = std::min(sliceSize, targetSize - i * sliceSize);
        if (i > 0 && wanted[i].length < sliceSize) wanted[i].follows = i - 1;
    }
    return wanted;
}

std::vector<std::optional<std::uint64_t>> FindPar2Slices(
    int fd, std::uint64_t fileSize, std::uint64_t sliceSize, std::uint64_t targetSize,
    const std::vector<CPar2SliceChecksum>& slices) {
    const std::vector<CPar2WantedSlice> wanted = Par2FileSlices(sliceSize, targetSize, slices);
    std::vector<std::optional<std::uint64_t>> found;
    if (wanted.empty()) return found;
    SearchPar2Slices(fd, fileSize, sliceSize, wanted, found);
    return found;
}

}  // namespace fh
