#pragma once
// Ctrl+C and SIGTERM for the command line: the first stops the current step of the
// folder being worked on at a safe point (the command then prints what was finished
// and ends with 128 + the signal's number); a second ends the program at once, after
// removing every temporary file it has open.

#include "model/CVDisk.h"
#include "tools/core/FolderJudgement.h"

namespace fh::cli {

class CInterruptWatch {
public:
    // Installs the handlers and starts the thread that acts on them; one per process.
    CInterruptWatch();
    ~CInterruptWatch();
    CInterruptWatch(const CInterruptWatch&) = delete;
    CInterruptWatch& operator=(const CInterruptWatch&) = delete;

    // The signal that asked for a stop, 0 when none did yet.
    static int Signal();
    // The command ends on a stop as it is meant to (watch runs until Ctrl+C): its status
    // stands, not 128 + the signal.
    static void AcceptStop();
    static bool StopAccepted();
};

// The document that the next stop is for, for as long as it exists (CFolderSession).
class CStopTarget {
public:
    explicit CStopTarget(CVDisk& document);
    // A run over many folders: the stop reaches every one being worked on.
    explicit CStopTarget(CStopSignal& signal);
    ~CStopTarget();
    CStopTarget(const CStopTarget&) = delete;
    CStopTarget& operator=(const CStopTarget&) = delete;
};

}  // namespace fh::cli
