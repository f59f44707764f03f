#pragma once
// The judgement of one folder without any window, for every front end that judges many
// (the command line's scan, the library window, the bus): open the folder's model, run the
// full refresh, optionally the checks to their end and the repairs the PAR sets' plans can
// do, summarise it in the words `check` ends with, and let the model go, so that a tree of
// folders costs the memory of the folders being judged only.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "model/CParResolver.h"
#include "model/FolderSummary.h"

namespace fh {

class CVDisk;
class CPrompt;
class CDesktop;

// A folder in one word, the worst that holds: it cannot be listed; a file bad, unreadable
// or of the wrong size that no PAR set here can rebuild (or a PAR set whose file list is
// incomplete); files missing that no PAR set rebuilds, none bad; only problems the PAR
// sets can rebuild; files a list vouches for that are not checked yet (and nothing worse);
// nothing wrong. Its archives' verdicts are made of the same degrees (DegreeOf), so a
// folder is as bad as its worst archive. Stopped: the judgement was cut short and says
// nothing.
enum class EFolderVerdict { good, pending, repairable, incomplete, broken, unreadable, stopped };

// "good", "not checked", "repairable", "incomplete", "broken", "unreadable", "stopped".
const char* FolderVerdictWord(EFolderVerdict verdict);
// The verdict of a summary (of a folder that could be listed and was judged to its end).
EFolderVerdict FolderVerdictOf(const CFolderSummary& summary);
// Whether the verdict is a problem of the folder, as `check` exits 1 for it.
bool IsFolderProblem(EFolderVerdict verdict);

// A stop for a whole run of judgements, from any thread (Ctrl+C, SIGTERM, a cancel
// button): it reaches every document being judged at its next safe point (between refresh
// layers, between blocks of a file, between stripes of a restore), and no further
// judgement starts. It stays set.
class CStopSignal {
public:
    void RequestStop();
    bool StopRequested() const { return stopped.load(std::memory_order_relaxed); }

    // For as long as it lives, a stop reaches the document (at once when one was asked for
    // already).
    class CListener {
    public:
        CListener(CStopSignal& stop, CVDisk& judged);
        ~CListener();
        CListener(const CListener&) = delete;
        CListener& operator=(const CListener&) = delete;

    private:
        CStopSignal& signal;
        CVDisk& document;
    };

private:
    std::atomic<bool> stopped{false};
    std::mutex lock;
    std::vector<CVDisk*> documents;  // under lock
};

struct CJudgeOptions {
    // Runs the checks of the "&Refresh" queue to their end: files not checked yet are read.
    // Without it the folder is judged from its ".sfvdb" as `list` shows it.
    bool check = false;
    // Then rebuilds what the PAR sets' plans can rebuild, under the folder's repair lock
    // (waiting for another repair of the folder; the stop ends the wait). Implies check.
    bool repair = false;
    // False: ".sfvdb" is neither read nor written.
    bool useCache = true;
    // The summary text also names every archive found good.
    bool verboseSummary = false;
    // Questions and warning boxes of the folder's model; not owned, null for the silent
    // prompt and the standard-error desktop.
    CPrompt* prompt = nullptr;
    CDesktop* desktop = nullptr;
};

// What a judgement tells while it runs, from the thread that runs JudgeFolder (and the
// CRC worker's threads, where said). No call may block for long.
class CJudgeObserver {
public:
    virtual ~CJudgeObserver() = default;
    // The checks are about to read this many files and bytes.
    virtual void ChecksQueued(std::size_t files, std::uint64_t bytes) { (void)files, (void)bytes; }
    // More bytes of the folder's files were read by its checks (from the worker's threads).
    virtual void BytesChecked(std::uint64_t bytes) { (void)bytes; }
    // Another check reads the same disk: this folder's checks wait for it (worker's thread).
    virtual void WaitingForDevice(const std::string& lockPath) { (void)lockPath; }
    // Another repair of the folder runs: this one waits for it.
    virtual void WaitingForRepair() {}
    // A line of the PAR Resolver's log (names escaped as the log escapes them).
    virtual void RepairLog(const std::string& text) { (void)text; }
};

struct CFolderJudgement {
    std::string folder;  // as given to JudgeFolder
    EFolderVerdict verdict = EFolderVerdict::unreadable;
    CFolderSummary summary;
    // What `check` ends with for the folder (SummaryText), naming the folder as given.
    std::string summaryText;
    // The same in one line (SummaryLine), for a line per folder.
    std::string summaryLine;
    std::string error;                  // unreadable: why, one line
    std::vector<std::string> archives;  // the archives' base names as displayed, key order
    std::size_t files = 0;              // files on disk
    std::uint64_t bytes = 0;            // their size
    std::int64_t newest = 0;  // the last write of the newest but ".sfvdb", seconds since 1970
    std::uint64_t bytesChecked = 0;  // read by this judgement's checks
    // With repair: each PAR set's outcome, and whether every rebuilt file checked good.
    std::vector<CParSetOutcome> repairs;
    bool repairsGood = true;
};

// Judges the folder (a path, with or without its final '/'). Safe to call on several
// threads at once for different folders; each call has its own model, gone on return.
// A stop leaves the verdict "stopped"; what was checked before it is kept in ".sfvdb".
CFolderJudgement JudgeFolder(const std::string& folder, const CJudgeOptions& options,
                             CStopSignal& stop, CJudgeObserver* observer = nullptr);

}  // namespace fh
