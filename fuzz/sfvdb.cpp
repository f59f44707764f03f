// Hostile ".sfvdb" bytes: the parser must refuse or accept without reading out of bounds,
// and what it accepts must survive a write and a second read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "model/SfvDb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fh::CSfvDbRecords records;
    if (!fh::ParseSfvDb(std::span(data, size), records)) return 0;
    const std::string written = fh::SerializeSfvDb(records);
    fh::CSfvDbRecords again;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(written.data());
    if (!fh::ParseSfvDb(std::span(bytes, written.size()), again) || again != records) std::abort();
    return 0;
}
