/*
 * Keeps the table that ties command names to their argument text and the functions that run them,
 * and gives usage errors one form and one status.
 */
#include "cli/Commands.h"

#include <cstdio>

namespace fh::cli {

// The table is static, so the span and pointers to its entries stay valid after the call.
std::span<const CCommand> Commands() {
    static const CCommand commands[] = {
        {"list", "[--existing] [--missing] [--format F] FOLDER", RunList},
        {"check", "[--existing] [--missing] [--format F] [--no-cache] FOLDER", RunCheck},
        {"repair", "[--no-cache] [--no-wait] FOLDER", RunRepair},
        {"wanted", "FOLDER NAME...", RunWanted},
        {"requests", "FOLDER", RunRequests},
        {"duplicates", "[--yes] FOLDER", RunDuplicates},
        {"select", "(--for-delete | --for-request) [--days N] [--parts N] [--format F] FOLDER",
         RunSelect},
        {"hash", "FILE...", RunHash},
    };
    return commands;
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "fernhollow-cli: %s\n", message.c_str());
    return kExitUsage;
}

}  // namespace fh::cli
