/*
 * Turns a folder summary into one verdict per archive and, for a caller that looks repeatedly,
 * picks out what changed since the last look. ArchiveVerdicts derives status and detail from the
 * troubled groups, then adds the good archives. CVerdictTracker compares that list with the
 * verdicts it told before, so its answers depend on the earlier calls.
 */
#include "model/ArchiveVerdict.h"

#include <map>
#include <set>

#include "platform/Text.h"

namespace fh {

const char* TroubleWord(EFileTrouble trouble) {
    switch (trouble) {
        case EFileTrouble::missing:
            return "missing";
        case EFileTrouble::bad:
            return "bad";
        case EFileTrouble::unreadable:
            return "unreadable";
        case EFileTrouble::pending:
            return "not checked";
        case EFileTrouble::wrongSize:
            return "wrong size";
    }
    return "";
}

// The map merges equal troubles and sorts them by enum value, not by first appearance: two missing
// files and a bad one give "2 missing" and "1 bad", joined by a comma.
std::string TroubleCounts(const CTroubledGroup& group) {
    std::map<EFileTrouble, std::size_t> counts;
    for (const CTroubledFile& file : group.files) ++counts[file.trouble];
    std::string text;
    for (const auto& [trouble, count] : counts)
        text += (text.empty() ? "" : ", ") + Format("%zu %s", count, TroubleWord(trouble));
    return text;
}

namespace {

const char* StatusOf(const CTroubledGroup& group) {
    switch (DegreeOf(group)) {
        case ETroubleDegree::none:
        // A troubled group without a degree counts as pending, never as good.
        case ETroubleDegree::notChecked:
            return kVerdictPending;
        case ETroubleDegree::repairable:
            return kVerdictRepairable;
        case ETroubleDegree::incomplete:
            return kVerdictIncomplete;
        case ETroubleDegree::broken:
            break;
    }
    return kVerdictBroken;
}

}  // namespace

std::vector<CArchiveVerdict> ArchiveVerdicts(const CFolderSummary& summary) {
    std::vector<CArchiveVerdict> verdicts;
    for (const CTroubledGroup& group : summary.groups) {
        if (group.base.empty()) continue;  // the files of no archive
        // Without files there is nothing to count, and the detail would be empty.
        verdicts.push_back({group.base, StatusOf(group),
                            group.files.empty() ? "no volume of it named" : TroubleCounts(group)});
    }
    for (const std::string& base : summary.goodArchives)
        verdicts.push_back({base, kVerdictGood, {}});
    return verdicts;
}

// The first call returns every verdict, as nothing has been told yet; an unchanged folder then
// returns an empty list.
std::vector<CArchiveVerdict> CVerdictTracker::Update(const CFolderSummary& summary) {
    std::vector<CArchiveVerdict> changes;
    std::set<std::string> present;
    for (CArchiveVerdict& verdict : ArchiveVerdicts(summary)) {
        present.insert(verdict.archive);
        auto it = told.find(verdict.archive);
        if (it != told.end() && it->second == verdict) continue;
        // Copied before the move below empties it.
        changes.push_back(verdict);
        told[verdict.archive] = std::move(verdict);
    }
    for (auto it = told.begin(); it != told.end();) {
        if (present.count(it->first)) {
            ++it;
            continue;
        }
        // The name is copied out before erase destroys its entry. An archive that comes back later
        // is then reported as new.
        changes.push_back({it->first, kVerdictGone, {}});
        it = told.erase(it);
    }
    return changes;
}

}  // namespace fh
