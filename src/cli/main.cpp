// fernhollow-cli: the folder model from the command line.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/Commands.h"

namespace {

const char kUsage[] =
    "usage: fernhollow-cli COMMAND [OPTIONS] ...\n"
    "\n"
    "  list       [--existing] [--missing] [--format F] FOLDER\n"
    "  check      [--existing] [--missing] [--format F] [--no-cache] FOLDER\n"
    "  repair     [--no-cache] FOLDER\n"
    "  wanted     FOLDER NAME...\n"
    "  requests   FOLDER\n"
    "  duplicates [--yes] FOLDER\n"
    "  select     (--for-delete | --for-request) [--days N] [--parts N] [--format F] FOLDER\n"
    "  hash       FILE...\n"
    "  --help | --version\n"
    "\n"
    "Formats: table (default), tsv, json.\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string command = args.front();
    args.erase(args.begin());
    if (command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("fernhollow-cli %s\n", FERNHOLLOW_VERSION);
        return 0;
    }
    for (const fh::cli::CCommand& entry : fh::cli::Commands()) {
        if (command == entry.name) return entry.run(args);
    }
    std::fprintf(stderr, "fernhollow-cli: unknown command '%s' (try --help)\n", command.c_str());
    return 2;
}
