/*
 * Supplies the function that judges a library's folders, either a whole tree or a given list of
 * them. Both ways end in the same observer, which turns each judgement into a library row and
 * passes it to the caller's events.
 */
#include "app/LibraryJudge.h"

#include "tools/core/TreeScan.h"

namespace fh {

namespace {

// Flattens a judgement into a row. The checked flag tells how the judgement was asked for, and
// sets the state whatever the verdict is.
CLibraryFolder LibraryFolderOf(const CFolderJudgement& judgement, bool checked) {
    CLibraryFolder folder;
    folder.folder = judgement.folder;
    folder.verdict = FolderVerdictWord(judgement.verdict);
    // The severity is the verdict's number in EFolderVerdict, so reordering that enum changes the
    // severities.
    folder.severity = static_cast<int>(judgement.verdict);
    folder.problem = IsFolderProblem(judgement.verdict);
    folder.pending = judgement.verdict == EFolderVerdict::pending;
    folder.state = checked ? ELibraryState::checked : ELibraryState::judged;
    folder.archives = judgement.archives.size();
    // An unreadable folder shows its error in place of a summary.
    folder.summary =
        judgement.verdict == EFolderVerdict::unreadable ? judgement.error : judgement.summaryText;
    folder.newest = judgement.newest;
    folder.size = static_cast<std::int64_t>(judgement.bytes);
    return folder;
}

// Hands the scan's news on; the scan calls it one call at a time.
class CLibraryObserver : public CScanObserver {
public:
    CLibraryObserver(const CLibraryScanEvents& told, bool checking)
        : events(told), check(checking) {}
    void FolderFound(const CFoundFolder& folder, std::size_t) override {
        if (events.found) events.found(folder.path);
    }
    void FolderJudged(const CFolderJudgement& judgement) override {
        // A judgement cut short says nothing: the row keeps what it showed.
        if (judgement.verdict == EFolderVerdict::stopped) return;
        // Called without a test, so judged must be set; found and bytesChecked may be left empty.
        events.judged(LibraryFolderOf(judgement, check));
    }
    void BytesChecked(std::uint64_t bytes) override {
        if (events.bytesChecked) events.bytesChecked(bytes);
    }

private:
    // A reference, so the events must outlive the observer.
    const CLibraryScanEvents& events;
    bool check;
};

// A single folder's judgement tells its bytes as the scan does.
class CBytesOnly : public CJudgeObserver {
public:
    explicit CBytesOnly(CScanObserver& tree) : scan(tree) {}
    void BytesChecked(std::uint64_t bytes) override { scan.BytesChecked(bytes); }

private:
    CScanObserver& scan;
};

}  // namespace

// With an empty list of folders the tree under root is scanned; otherwise root is not used and
// found is never called.
CLibraryJudge DefaultLibraryJudge() {
    return [](const std::string& root, const std::vector<std::string>& only, bool check,
              CStopSignal& stop, const CLibraryScanEvents& events) {
        CScanOptions options;
        options.judge.check = check;
        CLibraryObserver observer(events, check);
        if (only.empty()) {
            ScanTree(root, options, observer, stop);
            return;
        }
        for (const std::string& folder : only) {
            // Tested before each folder, and also handed to JudgeFolder. With three folders and a
            // stop during the second, the first is already reported, a stopped verdict for the
            // second is dropped by the observer, and the third is not begun.
            if (stop.StopRequested()) break;
            CBytesOnly bytes(observer);
            observer.FolderJudged(JudgeFolder(folder, options.judge, stop, &bytes));
        }
    };
}

}  // namespace fh
