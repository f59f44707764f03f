/*
 * Resolves files with a duplicate form of name against the ORIGINAL that the name points to.
 * ProcessDuplicatePairs derives that name, looks up its record and lets Decide choose an action
 * with its log texts; Act then carries the action out. Decide may read the DUPLICATE to calculate
 * its CRC but changes no file, so renaming and deleting stay in Act. ProcessDuplicates puts the
 * warning before the pass.
 */
#include "tools/core/Duplicates.h"

#include <boost/regex.hpp>
#include <vector>

#include "model/NameRules.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace fh {

namespace {

constexpr const char* kSizeBased =
    "ORIGINAL exists but does not have an SFV parent. Check is based on file sizes.\r\n";
constexpr const char* kCrcBased =
    "ORIGINAL exists and has an SFV parent. Check is based on CRC.\r\n";
constexpr const char* kOriginalCrcBad = "ORIGINAL does not have valid CRC.\r\n";
constexpr const char* kTrouble =
    "Trouble dealing with file. Maybe it is open in another app. Try again later.\r\n\r\n";

enum class EAction { none, deleteDuplicate, renameDuplicate, replaceOriginal };

// One row of the decision table: its texts, and what is done before the last of them.
struct CDecision {
    // Must hold at least one text, because the pass posts back() without a check. The last text
    // reports the outcome; those before it give the grounds.
    std::vector<std::string> texts;
    EAction action = EAction::none;
};

// The first form fills groups 1 and 2, the second fills 3 and 4. The number is 00 and two more
// digits, so Movie-0003.r05 matches and Movie-0123.r05 does not. Each parenthesis is optional by
// itself, and case is ignored. The pattern is compiled once, on first use.
const boost::regex& DuplicatePattern() {
    static const boost::regex pattern{R"(^(.*)-\(?00\d{2}\)?\.(.*)$|^Copy( \(\d+\))? of (.*)$)",
                                      boost::regex::perl | boost::regex::icase};
    return pattern;
}

// Tests run from the strongest evidence to the weakest: a missing ORIGINAL, then the CRC from an
// SFV list, then sizes. Each branch returns, so a listed ORIGINAL is never judged by size.
CDecision Decide(CFolderModel& model, const CVDiskCont& duplicate, const std::string& original,
                 const CVDiskCont* originalRecord) {
    if (!originalRecord)
        return {{"Renamed DUPLICATE to ORIGINAL because ORIGINAL doesn't exist.\r\n"},
                EAction::renameDuplicate};

    CVSfvCont sfv;
    if (model.LookupSfv(original, sfv)) {
        // Until the ORIGINAL is checked, its recorded crc proves nothing either way, so this test
        // must precede the comparison below.
        if (originalRecord->checkState != kChecked)
            return {{kCrcBased,
                     "Ignored DUPLICATE because ORIGINAL has not been CRC'ed. Run CRCs and try "
                     "again later.\r\n"}};
        if (originalRecord->crc == sfv.crc)
            return {{kCrcBased, "Deleted DUPLICATE because ORIGINAL has valid CRC.\r\n"},
                    EAction::deleteDuplicate};
        // The DUPLICATE is read only now, when the ORIGINAL is known to be bad; a good ORIGINAL
        // settles the matter without that cost.
        std::uint32_t crc = 0;
        CMd5 md5;
        if (!model.CRCFile(JoinPath(model.GetFolder(), duplicate.name), crc, md5))
            return {{kCrcBased, kOriginalCrcBad,
                     "Was not able to CRC DUPLICATE. Will ignore it for now. Try again "
                     "later.\r\n"}};
        const std::string calculated = Format("Calculated CRC of DUPLICATE. Value: %x.\r\n", crc);
        if (crc == sfv.crc)
            return {{kCrcBased, kOriginalCrcBad, calculated,
                     "Replaced ORIGINAL with DUPLICATE because replacement matches CRC of "
                     "original file.\r\n"},
                    EAction::replaceOriginal};
        return {{kCrcBased, kOriginalCrcBad, calculated,
                 "Deleted DUPLICATE because it doesn't match CRC of ORIGINAL.\r\n"},
                EAction::deleteDuplicate};
    }

    std::string base, ext;
    if (SplitArchiveName(duplicate.name, base, ext)) {
        // The record of the DUPLICATE's own base (movie-0003): its largest size is the
        // largest among the duplicates of that base.
        CVHighestCont highest;
        // The lookup takes the base in lower case. Without a record there is no size to compare
        // with, and the result is a single text with no action.
        if (!model.LookupHighest(MakeLower(base), highest)) return {{kSizeBased}};
        if (originalRecord->size == highest.maxPartSize)
            return {{kSizeBased, "Deleted DUPLICATE because ORIGINAL has correct size.\r\n"},
                    EAction::deleteDuplicate};
        // Neither size is the expected one, so the larger file wins. With a largest size of 1500,
        // an ORIGINAL of 900 gives way to a DUPLICATE of 1200; at equal sizes the ORIGINAL stays.
        if (duplicate.size > originalRecord->size)
            return {{kSizeBased,
                     "Replaced DUPLICATE with REAL because replacement has more correct size "
                     "(Neither original or replacement file has correct size.)\r\n"},
                    EAction::replaceOriginal};
        return {{kSizeBased,
                 "Deleted DUPLICATE because it is smaller or same size as ORIGINAL (Neither "
                 "ORIGINAL nor DUPLICATE has correct size.)\r\n"},
                EAction::deleteDuplicate};
    }
    if (duplicate.size > originalRecord->size)
        return {{kSizeBased, "Replaced ORIGINAL with DUPLICATE because DUPLICATE is larger.\r\n"},
                EAction::replaceOriginal};
    return {{kSizeBased, "Deleted DUPLICATE because it is smaller or same size as ORIGINAL.\r\n"},
            EAction::deleteDuplicate};
}

// Carries out one decision; false when a file operation failed. The ORIGINAL is named as
// its record spells it; a name with no record is used as derived.
bool Act(EAction action, const std::string& folder, const CVDiskCont& duplicate,
         const std::string& original, const CVDiskCont* originalRecord,
         CDuplicatesCounters& counters) {
    const std::string duplicatePath = JoinPath(folder, duplicate.name);
    switch (action) {
        case EAction::none:
            return true;
        case EAction::deleteDuplicate:
            // Counters go up only after the file operation succeeded, so the summary counts what
            // was really done.
            if (!DeleteFile(duplicatePath)) return false;
            ++counters.deleted;
            return true;
        case EAction::renameDuplicate:
            // Never over a file that appeared since the scan.
            if (!RenameNoReplace(duplicatePath, JoinPath(folder, original))) return false;
            ++counters.renamed;
            return true;
        case EAction::replaceOriginal:
            // Deleting the ORIGINAL and renaming the DUPLICATE in one step: whatever fails,
            // the folder keeps one of the two files under the ORIGINAL's name.
            if (!RenameReplace(duplicatePath, JoinPath(folder, originalRecord->name))) return false;
            // A replacement counts in both totals: one replaced file appears as one deleted and
            // one renamed.
            ++counters.deleted;
            ++counters.renamed;
            return true;
    }
    return false;
}

}  // namespace

CQuestion DuplicatesQuestion() {
    return {"CDuplicatesConfirmDlg", "About to delete and/or rename files",
            "This function may delete and/or rename files. No further prompts or warnings will "
            "be displayed. Please read about this function before using it.\n\nWould you like "
            "to run the function?",
            "chk_hide_duplicates_confirmation"};
}

bool OriginalNameOf(const std::string& duplicate, std::string& original) {
    boost::smatch match;
    if (!boost::regex_match(duplicate, match, DuplicatePattern())) return false;
    // Movie-(0003).r05 is joined again from Movie and r05, while Copy (2) of Movie.r05 gives group
    // 4 as it stands. One layer is removed: Copy of Movie-0003.r05 matches the first form and
    // gives Copy of Movie.r05.
    original = match[1].matched ? match.str(1) + "." + match.str(2) : match.str(4);
    return true;
}

CDuplicatesCounters ProcessDuplicatePairs(CFolderModel& model, CLog& log) {
    CDuplicatesCounters counters;
    const std::string folder = model.GetFolder();
    // The walk copes with the files it renames and deletes: each step finds the next key.
    for (const auto& [key, duplicate] : model.Files()) {
        // Tested before a file is touched, so a stop never leaves a pair half logged.
        if (model.StopRequested()) break;
        std::string original;
        if (!OriginalNameOf(duplicate.name, original)) continue;

        // Names are shown escaped: no name can bend the log's lines.
        log.PostLogText(Format("Examining DUPLICATE: %s\r\nORIGINAL: %s\r\n",
                               EscapeName(duplicate.name).c_str(), EscapeName(original).c_str()));
        CVDiskCont originalRecord;
        const bool onDisk = model.LookupFile(original, originalRecord);
        // The records do not follow the pass. If Movie-0001.r05 and Movie-0002.r05 both lack their
        // ORIGINAL, both are to be renamed; the first takes the name, and the second fails in
        // RenameNoReplace and gets the trouble text.
        const CDecision decision =
            Decide(model, duplicate, original, onDisk ? &originalRecord : nullptr);
        // All texts but the last go out before the action, so the log shows the grounds even when
        // the action then fails.
        for (std::size_t i = 0; i + 1 < decision.texts.size(); ++i)
            log.PostLogText(decision.texts[i]);
        if (!Act(decision.action, folder, duplicate, original, onDisk ? &originalRecord : nullptr,
                 counters)) {
            log.PostLogText(kTrouble);
            // The outcome text is skipped, as it would claim something that did not happen, and
            // the pass goes on with the next file.
            continue;
        }
        log.PostLogText(decision.texts.back());
        log.PostLogText("\r\n");
    }
    log.PostLogText(
        Format("Deleted %d file(s)\r\nRenamed %d files(s)", counters.deleted, counters.renamed));
    return counters;
}

bool ProcessDuplicates(CFolderModel& model, const std::function<CLog&()>& openLog) {
    if (!model.Prompt().Ask(DuplicatesQuestion())) return false;
    // openLog is called only after the warning was accepted, so a refusal opens no log.
    ProcessDuplicatePairs(model, openLog());
    return true;
}

}  // namespace fh
