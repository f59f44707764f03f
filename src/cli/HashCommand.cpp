/*
 * Prints a line per file with its CRC in upper-case hex, its MD5 in lower-case hex and its path,
 * in the order given, and looks for a stop signal both before each file and while reading it.
 */
#include <cstdio>

#include "checksums/FileHash.h"
#include "cli/Commands.h"
#include "cli/Interrupt.h"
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
    // Ctrl+C stops between blocks; the files done are printed.
    const auto goOn = [](std::uint64_t, std::uint64_t) { return CInterruptWatch::Signal() == 0; };
    for (const std::string& path : options.positional) {
        if (CInterruptWatch::Signal() != 0) break;
        std::uint32_t crc = 0;
        CMd5 md5;
        const EHashResult result = HashFile(path, crc, md5, goOn);
        // The sums cover only part of the file, so no line is printed for it.
        if (result == EHashResult::stopped) break;
        if (result != EHashResult::ok) {
            std::fprintf(stderr, "fernhollow-cli: cannot read %s: %s\n", path.c_str(),
                         SystemErrorText(LastErrorCode()).c_str());
            // One unreadable file does not end the run: the rest are still hashed, and the status
            // stays 1 even if they succeed.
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
