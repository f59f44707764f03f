/*
 * Computes MD5 digests piece by piece and holds a finished one as a 16-byte value. A context goes
 * through InitContext, then ProcessBytes for each piece, then FinishContext, which pads and writes
 * the digest. In between it carries the chaining words, the byte total and up to 64 waiting bytes.
 */
#include "checksums/CMd5.h"

#include <algorithm>
#include <cstring>

#include "checksums/Md5Rounds.h"

namespace fh {

namespace {
// Fills the per-block hook of md5::Compress, where the file hashing passes its CRC fold instead.
void NoBlockWork(const std::uint8_t*) {}
}  // namespace

void CMd5::Set(const std::uint8_t bytes[16]) {
    std::memcpy(digest.data(), bytes, 16);
}

bool CMd5::operator==(const CMd5& other) const {
    return std::memcmp(digest.data(), other.digest.data(), 8) == 0 &&
           std::memcmp(digest.data() + 8, other.digest.data() + 8, 8) == 0;
}

std::uint32_t CMd5::HashKey() const {
    return LoadLe32(digest.data() + 8) ^ LoadLe32(digest.data());
}

void CMd5::Serialize(std::uint8_t out[16]) const {
    // Four little-endian words whose bytes are the digest bytes in order.
    for (int i = 0; i < 4; ++i) StoreLe32(out + 4 * i, LoadLe32(digest.data() + 4 * i));
}

void CMd5::InitContext(Md5Context& context) {
    context.a = 0x67452301;
    context.b = 0xefcdab89;
    context.c = 0x98badcfe;
    context.d = 0x10325476;
    context.total[0] = context.total[1] = 0;
    context.bufferLength = 0;
}

void CMd5::ProcessBlock(const void* bytes, std::size_t length, Md5Context& context) {
    md5::Compress(context, static_cast<const std::uint8_t*>(bytes), length / 64, NoBlockWork);
    md5::AddToTotal(context, length);
}

void CMd5::ProcessBytes(const void* bytes, std::size_t length, Md5Context& context) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    if (context.bufferLength != 0) {
        const std::size_t take =
            std::min<std::size_t>(length, sizeof context.buffer - context.bufferLength);
        std::memcpy(context.buffer + context.bufferLength, p, take);
        context.bufferLength += std::uint32_t(take);
        p += take;
        length -= take;
        // Strictly more than 64, so one full block may stay waiting. With 60 waiting and 100 new
        // bytes, 68 fill the buffer to 128, both blocks are compressed, and the last 32 are stored
        // below.
        if (context.bufferLength > 64) {
            const std::uint32_t whole = context.bufferLength & ~63u;
            ProcessBlock(context.buffer, whole, context);
            context.bufferLength -= whole;
            std::memcpy(context.buffer, context.buffer + whole, context.bufferLength);
        }
    }
    if (length > 64) {
        const std::size_t whole = length & ~std::size_t(63);
        ProcessBlock(p, whole, context);
        p += whole;
        length -= whole;
    }
    // Only when input is left: a piece that went wholly into the buffer must keep it.
    if (length > 0) {
        // Nothing waiting is overwritten: input is left here only if the buffer was empty or has
        // just been filled to 128 and emptied.
        std::memcpy(context.buffer, p, length);
        context.bufferLength = std::uint32_t(length);
    }
}

void CMd5::FinishContext(Md5Context& context, std::uint8_t result[16]) {
    const std::uint32_t waiting = context.bufferLength;
    // ProcessBlock counted only compressed bytes, so the waiting ones must be added before the bit
    // count is taken.
    md5::AddToTotal(context, waiting);
    // Brings the length to 56 modulo 64, leaving 8 bytes for the bit count: 3 waiting give 53 and
    // one block, 56 give 64 and two. It is at least 1, which the 0x80 byte needs.
    const std::uint32_t padding = waiting >= 56 ? 120 - waiting : 56 - waiting;
    context.buffer[waiting] = 0x80;
    std::memset(context.buffer + waiting + 1, 0, padding - 1);
    const std::uint64_t bits = ((std::uint64_t(context.total[1]) << 32 | context.total[0])) << 3;
    StoreLe32(context.buffer + waiting + padding, std::uint32_t(bits));
    StoreLe32(context.buffer + waiting + padding + 4, std::uint32_t(bits >> 32));
    md5::Compress(context, context.buffer, (waiting + padding + 8) / 64, NoBlockWork);
    ReadContext(context, result);
}

void CMd5::ReadContext(const Md5Context& context, std::uint8_t result[16]) {
    StoreLe32(result, context.a);
    StoreLe32(result + 4, context.b);
    StoreLe32(result + 8, context.c);
    StoreLe32(result + 12, context.d);
}

CMd5 CMd5::Of(const void* bytes, std::size_t length) {
    Md5Context context;
    InitContext(context);
    ProcessBytes(bytes, length, context);
    std::uint8_t digest[16];
    FinishContext(context, digest);
    return CMd5(digest);
}

}  // namespace fh
