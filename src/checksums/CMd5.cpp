// Placeholder until the MD5 kernel lands.
#include "checksums/CMd5.h"

#include <cstring>

namespace fh {

void CMd5::Set(const std::uint8_t bytes[16]) {
    std::memcpy(digest.data(), bytes, 16);
}
bool CMd5::operator==(const CMd5& other) const {
    return digest == other.digest;
}
std::uint32_t CMd5::HashKey() const {
    return 0;
}
void CMd5::Serialize(std::uint8_t out[16]) const {
    std::memcpy(out, digest.data(), 16);
}
void CMd5::InitContext(Md5Context& context) {
    context = {};
}
void CMd5::ProcessBytes(const void*, std::size_t, Md5Context&) {}
void CMd5::ProcessBlock(const void*, std::size_t, Md5Context&) {}
void CMd5::FinishContext(Md5Context&, std::uint8_t result[16]) {
    std::memset(result, 0, 16);
}
void CMd5::ReadContext(const Md5Context&, std::uint8_t result[16]) {
    std::memset(result, 0, 16);
}

}  // namespace fh
