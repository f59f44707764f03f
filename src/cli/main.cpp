// fernhollow-cli: the folder model from the command line.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "cli/Commands.h"
#include "cli/Interrupt.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    // A reader that goes away (`repair | head -1`) must not kill a repair half way: writes
    // fail instead, the work ends at its own pace, and the status says the output was lost.
    std::signal(SIGPIPE, SIG_IGN);
    const fh::cli::CInterruptWatch interrupts;
    int status = fh::cli::RunCommandLine(argc, argv);
    // Stopped by a signal: what was finished has been printed; the status says why it
    // is not all.
    if (const int signal = fh::cli::CInterruptWatch::Signal();
        signal != 0 && !fh::cli::CInterruptWatch::StopAccepted())
        status = 128 + signal;
    return Finish(status);
}
