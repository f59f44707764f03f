/*
 * Computes CRC-32 in two ways with the same result: eight table lookups per eight bytes, or
 * carry-less multiplication over 64-byte chunks. Crc32Update picks one on its first call and keeps
 * to it. The folding path hands short inputs and its last few bytes to the table path, which works
 * because both take and return finished CRCs.
 */
#include "checksums/Crc32.h"

#include <array>
#include <cstring>

#include "checksums/Crc32Fold.h"
#include "platform/ByteOrder.h"

namespace fh {

namespace {

using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

// tables[0] is the byte table (tables[0][1] = 0x77073096); tables[k] advances a byte
// through k further zero bytes, so eight bytes take one step.
constexpr Tables MakeTables() {
    Tables tables{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t r = i;
        // One step per bit, lowest first: 0x80 shifts down to 1 in seven steps, and the eighth
        // turns it into 0xEDB88320.
        for (int bit = 0; bit < 8; ++bit) r = (r >> 1) ^ (r & 1 ? 0xEDB88320u : 0);
        tables[0][i] = r;
    }
    for (int k = 1; k < 8; ++k)
        for (std::uint32_t i = 0; i < 256; ++i) {
            const std::uint32_t prev = tables[k - 1][i];
            tables[k][i] = (prev >> 8) ^ tables[0][prev & 0xFF];
        }
    return tables;
}

constexpr Tables kTables = MakeTables();
static_assert(kTables[0][1] == 0x77073096 && kTables[0][2] == 0xEE0E612C);

// Works on the register (not complemented).
std::uint32_t RegisterUpdate(std::uint32_t r, const std::uint8_t* p, std::size_t length) {
    const auto& t = kTables;
    for (; length >= 8; length -= 8, p += 8) {
        // The register overlaps only the first four bytes. The first byte has seven more after it
        // in this step, hence t[7]; the eighth has none, hence t[0].
        const std::uint32_t lo = r ^ LoadLe32(p);
        const std::uint32_t hi = LoadLe32(p + 4);
        r = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
            t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    for (; length != 0; --length, ++p) r = (r >> 8) ^ t[0][(r ^ *p) & 0xFF];
    return r;
}

using UpdateFunction = std::uint32_t (*)(std::uint32_t, const void*, std::size_t);

UpdateFunction ChooseUpdate() {
    return Crc32HaveClmul() ? Crc32UpdateClmul : Crc32UpdatePortable;
}

}  // namespace

// The two complements cancel when length is 0, so an empty piece returns crc unchanged.
std::uint32_t Crc32UpdatePortable(std::uint32_t crc, const void* data, std::size_t length) {
    return ~RegisterUpdate(~crc, static_cast<const std::uint8_t*>(data), length);
}

#ifdef FH_CRC32_HAVE_FOLD

bool Crc32HaveClmul() {
    // cpu_init first: a static constructor may hash before the run-time's own has run.
    static const bool have = (__builtin_cpu_init(),
                              __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1"));
    return have;
}

FH_CLMUL_TARGET std::uint32_t Crc32UpdateClmul(std::uint32_t crc, const void* data,
                                               std::size_t length) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    // Below two rounds the set-up and reduction cost more than the table.
    if (length < 128) return Crc32UpdatePortable(crc, p, length);
    crc32::Crc32FoldState state;
    crc32::FoldBegin(state, crc, p);
    // FoldBegin has taken chunk 0, so the loop starts at 1. For 250 bytes, three chunks cover 192,
    // FoldEnd folds 48 of the remaining 58 as three 16-byte pieces, and the table finishes the
    // last 10.
    const std::size_t chunks = length / 64;
    for (std::size_t i = 1; i < chunks; ++i) crc32::Fold64(state, p + 64 * i);
    p += 64 * chunks;
    length -= 64 * chunks;
    crc = crc32::FoldEnd(state, p, length / 16);
    p += length & ~std::size_t(15);
    return Crc32UpdatePortable(crc, p, length & 15);
}

#else

bool Crc32HaveClmul() {
    return false;
}

std::uint32_t Crc32UpdateClmul(std::uint32_t crc, const void* data, std::size_t length) {
    return Crc32UpdatePortable(crc, data, length);
}

#endif

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t length) {
    // Chosen on first use rather than at program start, so static constructors in other sources
    // can already hash; the language makes this initialization thread-safe.
    static const UpdateFunction update = ChooseUpdate();
    return update(crc, data, length);
}

}  // namespace fh
