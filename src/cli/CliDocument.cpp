#include "cli/CliDocument.h"

#include <algorithm>
#include <chrono>

#include "model/NameRules.h"
#include "platform/Text.h"

namespace fh::cli {

bool CCliDocument::EndProgress() {
    progress.Clear();
    return true;
}

bool CCliDocument::SetProgress(const std::string& text, int position) {
    progress.Show(Format("%3d%% %s", position, text.c_str()));
    return true;
}

namespace {

std::string FormatDuration(double seconds) {
    const long total = static_cast<long>(seconds + 0.5);
    if (total >= 3600) return Format("%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    return Format("%ld:%02ld", total / 60, total % 60);
}

// In the table's units ("KB", "MB", ...), so that the line and the rows say alike.
std::string Bytes(std::uint64_t bytes) {
    return FormatSize(static_cast<std::int64_t>(bytes));
}

}  // namespace

void CCliDocument::ChecksProgress(const CCheckProgress& checks, bool first) {
    if (first) checksStart = std::chrono::steady_clock::now();
    if (!progress.Enabled()) return;
    const std::uint64_t bytes = checks.bytes;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - checksStart).count();
    // The first moments say little about the rate: a small file, then a long wait.
    const double rate = elapsed >= 1.0 ? static_cast<double>(bytes) / elapsed : 0.0;
    std::string line = Format("Checking %zu of %zu files, %s of %s", checks.done,
                              std::max(checks.done, checks.files), Bytes(bytes).c_str(),
                              Bytes(std::max(bytes, checks.totalBytes)).c_str());
    if (rate > 0.0) {
        line += ", " + Bytes(static_cast<std::uint64_t>(rate)) + "/s";
        if (checks.totalBytes > bytes)
            line += ", " + FormatDuration(static_cast<double>(checks.totalBytes - bytes) / rate) +
                    " left";
    }
    if (StopRequested()) line += ", stopping";
    progress.Show(line, first);
}

void CCliDocument::ChecksWaiting(const std::string& lockPath) {
    // Another check of the same disk runs first: a wait with no word would look like a
    // hang.
    if (!progress.Enabled()) return;
    progress.Clear();
    std::string text = "fernhollow-cli: waiting for another check of this disk";
    if (verbose) text += " (lock " + EscapeName(lockPath) + ")";
    WriteText(stderr, text + "\n");
}

}  // namespace fh::cli
