#pragma once
// Builds PAR version 1 volumes byte by byte for tests that need a header or an entry
// that no peer tool would write. The control hash is whatever the test puts there.

#include <cstdint>
#include <string>
#include <vector>

namespace fh::test {

inline void PutLe64(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

inline std::string Digest(std::uint8_t fill) {
    return std::string(16, static_cast<char>(fill));
}

struct CParEntrySpec {
    std::u16string name;
    std::uint64_t fileSize = 100;
    std::uint64_t status = 1;
    std::string md5 = Digest(0x11);
    // 0: the right size for the name.
    std::uint64_t entrySize = 0;
};

inline std::string BuildParEntry(const CParEntrySpec& spec) {
    std::string out;
    PutLe64(out, spec.entrySize ? spec.entrySize : 56 + 2 * spec.name.size());
    PutLe64(out, spec.status);
    PutLe64(out, spec.fileSize);
    out += spec.md5;
    out += spec.md5;
    for (char16_t unit : spec.name) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    }
    return out;
}

struct CParVolumeSpec {
    std::string setHash = Digest(0xA5);
    std::string controlHash = Digest(0xC0);
    std::uint64_t volume = 0;
    std::vector<std::string> entries;  // each from BuildParEntry
    // ~0: the real values.
    std::uint64_t count = ~0ull;
    std::uint64_t listOffset = ~0ull;
    std::uint64_t listLength = ~0ull;
    std::uint64_t dataOffset = 0;
    std::uint64_t dataLength = 0;
    std::string data;
};

inline std::string BuildParVolume(const CParVolumeSpec& spec) {
    std::string list;
    for (const std::string& entry : spec.entries) list += entry;
    std::string out("PAR\0\0\0\0\0", 8);
    PutLe64(out, 0x00010000);
    out += spec.controlHash;
    out += spec.setHash;
    PutLe64(out, spec.volume);
    PutLe64(out, spec.count == ~0ull ? spec.entries.size() : spec.count);
    PutLe64(out, spec.listOffset == ~0ull ? 96 : spec.listOffset);
    PutLe64(out, spec.listLength == ~0ull ? list.size() : spec.listLength);
    PutLe64(out, spec.dataOffset ? spec.dataOffset : 96 + list.size());
    PutLe64(out, spec.dataLength ? spec.dataLength : spec.data.size());
    return out + list + spec.data;
}

}  // namespace fh::test
