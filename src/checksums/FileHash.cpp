// Placeholder until the file hashing lands.
#include "checksums/FileHash.h"

namespace fh {

EHashResult HashFile(const std::string&, std::uint32_t&, CMd5&) {
    return EHashResult::openFailed;
}

}  // namespace fh
