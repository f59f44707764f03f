#include <cstdio>

#include "checksums/FileHash.h"
#include "cli/Commands.h"
#include "cli/Options.h"
#include "platform/LastError.h"

namespace fh::cli {

int RunHash(const std::vector<std::string>& args) {
    // As every command: "--" ends the options, and a name that starts with "-" comes
    // after it.
    COptions options;
    std::string error;
    if (!ParseOptions(args, COptionSpec{}, options, error)) return UsageError("hash: " + error);
    if (options.positional.empty()) return UsageError("hash needs at least one FILE");
    int status = kExitOk;
    for (const std::string& path : options.positional) {
        std::uint32_t crc = 0;
        CMd5 md5;
        if (HashFile(path, crc, md5) != EHashResult::ok) {
            std::fprintf(stderr, "fernhollow-cli: cannot read %s: %s\n", path.c_str(),
                         SystemErrorText(LastErrorCode()).c_str());
            status = kExitProblem;
            continue;
        }
        std::printf("%08X  ", crc);
        for (std::uint8_t byte : md5.Digest()) std::printf("%02x", byte);
        std::printf("  %s\n", path.c_str());
    }
    return status;
}

}  // namespace fh::cli
