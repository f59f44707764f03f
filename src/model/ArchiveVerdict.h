#pragma once
// An archive's verdict in one word, and its changes: what `watch`, the bus's
// VerdictChanged and the folder window tell when an archive becomes good, broken or
// repairable. Made from the folder summary (FolderSummary.h), so that it says what
// `check`'s summary says, in the same words.

#include <map>
#include <string>
#include <vector>

#include "model/FolderSummary.h"

namespace fh {

// The words of an archive's verdict, and of a folder's where they say the same
// (FolderVerdictWord).
inline constexpr const char* kVerdictGood = "good";
// Nothing is wrong that the checks have found, but volumes still wait for their check (the
// word `scan` gives such a folder).
inline constexpr const char* kVerdictPending = "not checked";
// Volumes are missing (none bad), and no PAR set here rebuilds them: more may come.
inline constexpr const char* kVerdictIncomplete = "incomplete";
// Every missing or damaged volume can be rebuilt from the PAR sets.
inline constexpr const char* kVerdictRepairable = "repairable";
// A volume is bad, unreadable or of the wrong size, and no PAR set rebuilds it.
inline constexpr const char* kVerdictBroken = "broken";
// The archive has no volume and no list entry left.
inline constexpr const char* kVerdictGone = "gone";

struct CArchiveVerdict {
    std::string archive;  // its base name, as its row shows it
    std::string status;   // one of the words above
    std::string detail;   // as check's summary counts: "2 missing, 1 not checked"; empty when good

    bool operator==(const CArchiveVerdict&) const = default;
};

// The word check's summary gives a trouble: "missing", "bad", "unreadable", "not checked",
// "wrong size".
const char* TroubleWord(EFileTrouble trouble);
// How many files of each trouble a group has, as check's summary says it after the
// archive's name: "1 missing, 2 not checked" (in the troubles' order).
std::string TroubleCounts(const CTroubledGroup& group);

// The verdict of every archive of the summary, in its order: those with a problem, then
// the good ones.
std::vector<CArchiveVerdict> ArchiveVerdicts(const CFolderSummary& summary);

// The verdicts told so far, and what changed since: each Update gives the archives whose
// verdict differs from the last one told (the first, every archive), and "gone" for each
// that has none any more.
class CVerdictTracker {
public:
    std::vector<CArchiveVerdict> Update(const CFolderSummary& summary);
    // Forgets what was told: the next Update tells every archive again.
    void Reset() { told.clear(); }
    const std::map<std::string, CArchiveVerdict>& Told() const { return told; }

private:
    std::map<std::string, CArchiveVerdict> told;
};

}  // namespace fh
