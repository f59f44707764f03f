#include "tools/core/FolderJudgement.h"

#include <algorithm>

#include "model/ArchiveVerdict.h"
#include "model/CBatchDocument.h"
#include "model/SfvDb.h"
#include "platform/LastError.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

namespace fh {

const char* FolderVerdictWord(EFolderVerdict verdict) {
    switch (verdict) {
        case EFolderVerdict::good:
            return kVerdictGood;
        case EFolderVerdict::pending:
            return kVerdictPending;
        case EFolderVerdict::repairable:
            return kVerdictRepairable;
        case EFolderVerdict::incomplete:
            return kVerdictIncomplete;
        case EFolderVerdict::broken:
            return kVerdictBroken;
        case EFolderVerdict::unreadable:
            return "unreadable";
        case EFolderVerdict::stopped:
            return "stopped";
    }
    return "";
}

EFolderVerdict FolderVerdictOf(const CFolderSummary& summary) {
    if (summary.AllGood()) return EFolderVerdict::good;
    // A PAR set whose file list is incomplete protects what nobody knows.
    ETroubleDegree worst =
        summary.incompleteSets.empty() ? ETroubleDegree::none : ETroubleDegree::broken;
    for (const CTroubledGroup& group : summary.groups) worst = std::max(worst, DegreeOf(group));
    switch (worst) {
        case ETroubleDegree::none:
        case ETroubleDegree::notChecked:
            return EFolderVerdict::pending;
        case ETroubleDegree::repairable:
            return EFolderVerdict::repairable;
        case ETroubleDegree::incomplete:
            return EFolderVerdict::incomplete;
        case ETroubleDegree::broken:
            break;
    }
    return EFolderVerdict::broken;
}

bool IsFolderProblem(EFolderVerdict verdict) {
    return verdict != EFolderVerdict::good && verdict != EFolderVerdict::stopped;
}

void CStopSignal::RequestStop() {
    std::lock_guard guard(lock);
    stopped.store(true, std::memory_order_relaxed);
    for (CVDisk* document : documents) document->RequestStop();
}

CStopSignal::CListener::CListener(CStopSignal& stop, CVDisk& judged)
    : signal(stop), document(judged) {
    std::lock_guard guard(signal.lock);
    signal.documents.push_back(&document);
    if (signal.StopRequested()) document.RequestStop();
}

CStopSignal::CListener::~CListener() {
    std::lock_guard guard(signal.lock);
    std::erase(signal.documents, &document);
}

namespace {

// The batch document of one judgement: the checks' progress goes to the observer.
class CJudgedDocument : public CBatchDocument {
public:
    explicit CJudgedDocument(CJudgeObserver* told) : observer(told) {}

    std::uint64_t BytesChecked() const { return bytesChecked; }

private:
    void ChecksProgress(const CCheckProgress& progress, bool first) override {
        if (first) {
            reported = 0;
            if (observer) observer->ChecksQueued(progress.files, progress.totalBytes);
            return;
        }
        // A file cut short by a stop takes its bytes back; the count only grows.
        if (progress.bytes <= reported) return;
        const std::uint64_t more = progress.bytes - reported;
        reported = progress.bytes;
        bytesChecked += more;
        if (observer) observer->BytesChecked(more);
    }
    void ChecksWaiting(const std::string& lockPath) override {
        if (observer) observer->WaitingForDevice(lockPath);
    }

    CJudgeObserver* observer;
    std::uint64_t reported = 0;  // of the current run
    std::uint64_t bytesChecked = 0;
};

// The resolver's log and warnings, to the observer; questions are answered "Cancel".
class CJudgeLog final : public CLog, public CPrompt {
public:
    explicit CJudgeLog(CJudgeObserver* told) : observer(told) {}

    void PostLogText(const std::string& text) override {
        if (observer) observer->RepairLog(text);
    }
    bool Ask(const CQuestion&) override { return false; }
    void Warn(const std::string& text) override {
        if (observer) observer->RepairLog(text.ends_with('\n') ? text : text + "\n");
    }

private:
    CJudgeObserver* observer;
};

bool AnyRebuildable(const CFolderSummary& summary) {
    return std::any_of(summary.groups.begin(), summary.groups.end(), [](const auto& group) {
        return std::any_of(group.files.begin(), group.files.end(),
                           [](const CTroubledFile& file) { return file.rebuildable; });
    });
}

// The full refresh, without the temporary files a killed run left behind, which would
// show as files of the folder; false when a stop cut it short.
bool RefreshWithoutTemporaries(CBatchDocument& document, bool repairLockHeld) {
    if (!document.Refresh()) return false;
    if (RemoveAbandonedTemporaries(document, repairLockHeld).empty()) return true;
    return document.Refresh();
}

}  // namespace

CFolderJudgement JudgeFolder(const std::string& folder, const CJudgeOptions& options,
                             CStopSignal& stop, CJudgeObserver* observer) {
    CFolderJudgement judgement;
    judgement.folder = folder;
    judgement.verdict = EFolderVerdict::stopped;
    if (stop.StopRequested()) return judgement;

    CJudgeLog log(observer);
    CFolderDocument<CJudgedDocument> document(observer);
    document.SetPrompt(options.prompt ? options.prompt : &log);
    document.SetDesktop(options.desktop);
    document.SetSfvDbEnabled(options.useCache);
    const CStopSignal::CListener listener(stop, document);
    if (!document.Open(folder, judgement.error)) {
        judgement.verdict = EFolderVerdict::unreadable;
        judgement.summaryText = judgement.error + "\n";
        judgement.summaryLine = judgement.error;
        return judgement;
    }

    const bool check = options.check || options.repair;
    // One repair of a folder at a time, held over the check too (as the repair command
    // holds it): another repair's rebuilt files would make the check's verdicts stale.
    CParResolver resolver(document, log, document.Prompt());
    bool repairLocked = false;
    if (options.repair) {
        const ERepairLock lock = TakeRepairLock(
            resolver.FolderLock(), document.GetFolder(),
            [&] {
                if (observer) observer->WaitingForRepair();
            },
            WaitUntilStopped(document));
        if (lock == ERepairLock::gaveUp) return judgement;
        if (lock == ERepairLock::failed)
            judgement.error =
                "cannot lock folder " + folder + ": " + SystemErrorText(LastErrorCode());
        repairLocked = lock == ERepairLock::held || lock == ERepairLock::unlocked;
    }

    if (!RefreshWithoutTemporaries(document, repairLocked)) return judgement;
    // The files not checked yet are checked; those whose results stand are not read (nor
    // opened) again, so that a tree checked before costs what the scan without checks
    // costs, and no worker starts for a folder with nothing to read.
    if (check && document.MeasureCrcQueue(*document.BuildCrcQueue()).files != 0) {
        if (!document.RunCrcChecks()) {
            judgement.error = "cannot start the CRC worker";
            judgement.verdict = EFolderVerdict::unreadable;
            judgement.summaryText = judgement.error + "\n";
            judgement.summaryLine = judgement.error;
            return judgement;
        }
        // The refresh after the checks makes the PAR sets' plans, looking into the files
        // the checks found damaged.
        if (document.StopRequested() || !document.Refresh()) return judgement;
    }
    judgement.summary = SummarizeFolder(document);

    if (repairLocked && AnyRebuildable(judgement.summary)) {
        resolver.ResolvePar();
        judgement.repairsGood = resolver.AllSetsGood();
        // The restore verified each rebuilt file and keeps that as its check result; the
        // refresh brings the files to the records and the results to the layers.
        if (!document.Refresh()) return judgement;
        judgement.repairs = resolver.Outcomes();
        for (const CParSetOutcome& outcome : judgement.repairs)
            for (const std::string& name : outcome.rebuiltFiles)
                if (!document.IsRebuiltFileGood(name)) {
                    judgement.repairsGood = false;
                    log.PostLogText("rebuilt " + EscapeName(name) + " does not check good\n");
                }
        judgement.summary = SummarizeFolder(document);
    }
    if (document.StopRequested()) return judgement;

    judgement.verdict = FolderVerdictOf(judgement.summary);
    judgement.summaryText = SummaryText(judgement.summary, folder, options.verboseSummary);
    judgement.summaryLine = SummaryLine(judgement.summary);
    for (const auto& [key, info] : document.RarInfos()) judgement.archives.push_back(info.baseName);
    for (const auto& [key, record] : document.Files()) {
        ++judgement.files;
        judgement.bytes += record.size;
        // The cache is written by every check: its time is not the folder's age.
        if (key != kSfvDbName) judgement.newest = std::max(judgement.newest, record.modified);
    }
    judgement.bytesChecked = document.BytesChecked();
    return judgement;
}

}  // namespace fh
