#pragma once
// A 16-byte MD5 digest (RFC 1321) and the streaming computation behind it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace fh {

struct Md5Context {
    std::uint32_t a, b, c, d;
    std::uint32_t total[2];  // bytes processed: low word, high word
    std::uint32_t bufferLength;
    std::uint8_t buffer[128];
};

class CMd5 {
public:
    // Zeroed, so that an unassigned digest compares and serializes deterministically.
    CMd5() = default;
    explicit CMd5(const std::uint8_t bytes[16]) { Set(bytes); }

    void Set(const std::uint8_t bytes[16]);
    const std::array<std::uint8_t, 16>& Digest() const { return digest; }

    bool operator==(const CMd5& other) const;
    bool operator!=(const CMd5& other) const { return !(*this == other); }

    // Bytes 8..11 XOR bytes 0..3, each read as a little-endian word.
    std::uint32_t HashKey() const;

    // The on-disk form: four little-endian words holding the digest bytes in order,
    // which is exactly the 16 digest bytes.
    void Serialize(std::uint8_t out[16]) const;
    static CMd5 Deserialize(const std::uint8_t in[16]) { return CMd5(in); }

    // The digest of one buffer, in one call.
    static CMd5 Of(const void* bytes, std::size_t length);

    static void InitContext(Md5Context& context);
    static void ProcessBytes(const void* bytes, std::size_t length, Md5Context& context);
    // length must be a multiple of 64.
    static void ProcessBlock(const void* bytes, std::size_t length, Md5Context& context);
    static void FinishContext(Md5Context& context, std::uint8_t result[16]);
    static void ReadContext(const Md5Context& context, std::uint8_t result[16]);

private:
    std::array<std::uint8_t, 16> digest{};
};

struct CMd5Hash {
    std::size_t operator()(const CMd5& md5) const { return md5.HashKey(); }
};

}  // namespace fh
