// fernhollow-cli: the folder model from the command line.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Interrupt.h"

namespace {

void PrintUsage(std::FILE* out) {
    std::fputs("usage: fernhollow-cli COMMAND [OPTIONS] ...\n\n", out);
    for (const fh::cli::CCommand& entry : fh::cli::Commands())
        std::fprintf(out, "  %-10s %s\n", entry.name, entry.synopsis);
    std::fputs(
        "  --help | --version\n\nFormats: table (default), tsv, json.\n"
        "--no-cache: every file is read afresh; .sfvdb is neither read nor written.\n",
        out);
}

// Everything the commands print goes through the buffer of standard output: a full disk or
// a closed descriptor shows only when it is flushed, and must not end in status 0.
int Finish(int status) {
    const bool flushed = std::fflush(stdout) == 0;
    const int cause = errno;
    if (flushed && !std::ferror(stdout)) return status;
    // An earlier failed write left only the error flag; its errno is long gone.
    if (flushed)
        std::fputs("fernhollow-cli: cannot write standard output\n", stderr);
    else
        std::fprintf(stderr, "fernhollow-cli: cannot write standard output: %s\n",
                     std::strerror(cause));
    return status == 0 ? 1 : status;
}

int Run(std::vector<std::string> args) {
    // A usage error is one line on standard error; --help has the whole text.
    if (args.empty()) {
        std::fputs("fernhollow-cli: no command given (try --help)\n", stderr);
        return 2;
    }
    const std::string command = args.front();
    args.erase(args.begin());
    if (command == "--help" || command == "-h") {
        PrintUsage(stdout);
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

}  // namespace

int main(int argc, char** argv) {
    // A reader that goes away (`repair | head -1`) must not kill a repair half way: writes
    // fail instead, the work ends at its own pace, and the status says the output was lost.
    std::signal(SIGPIPE, SIG_IGN);
    const fh::cli::CInterruptWatch interrupts;
    int status = Run(std::vector<std::string>(argv + 1, argv + argc));
    // Stopped by a signal: what was finished has been printed; the status says why it
    // is not all.
    if (const int signal = fh::cli::CInterruptWatch::Signal(); signal != 0) status = 128 + signal;
    return Finish(status);
}
