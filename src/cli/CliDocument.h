#pragma once
// The CLI's folder document: the batch document (model/CBatchDocument.h) over the
// terminal, with the refresh and the checks on the progress line.

#include <chrono>
#include <string>

#include "cli/Terminal.h"
#include "model/CBatchDocument.h"

namespace fh::cli {

// Made as CFolderDocument<CCliDocument>. Its checks (RunCrcChecks, RunRecheck) show files
// done of files queued, bytes (moving inside a large file), throughput and time left on
// standard error when that is a terminal.
class CCliDocument : public CBatchDocument {
public:
    bool BeginProgress() override { return true; }
    bool EndProgress() override;
    bool SetProgress(const std::string& text, int position) override;

    CProgressLine& ProgressLine() { return progress; }
    // A wait for another check of the disk is told on a terminal; verbose, the words name
    // the lock file it waits on.
    void SetVerbose(bool on) { verbose = on; }

private:
    void ChecksProgress(const CCheckProgress& checks, bool first) override;
    void ChecksWaiting(const std::string& lockPath) override;
    void ChecksEnded() override { progress.Clear(); }

    CProgressLine progress;
    bool verbose = false;
    std::chrono::steady_clock::time_point checksStart;
};

}  // namespace fh::cli
