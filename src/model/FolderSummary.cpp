/*
 * Judges a folder's files against what its PAR sets, SFV lists and archives know of them, and
 * words the outcome for people. SummarizeFolder reads the model and yields groups of troubled
 * files, one per archive in trouble and a last one for files of no known archive. SummaryText and
 * SummaryLine word that summary in many lines or in one, both through WordsOf, so that they agree
 * on titles and on what can be rebuilt. DegreeOf ranks a single group. The wording and the ranking
 * read the summary alone and do not go back to the model.
 */
#include "model/FolderSummary.h"

#include <algorithm>

#include <map>
#include <set>

#include "model/ArchiveVerdict.h"
#include "model/CFolderModel.h"
#include "model/NameRules.h"
#include "platform/Text.h"

namespace fh {

namespace {

// Every name the folder's lists and archives know, by key, spelled as the model knows the
// file when it is there (its true name, else as on disk) and as the list gives it otherwise.
std::map<std::string, std::string> KnownNames(CFolderModel& model) {
    // The order of the loops is the order of preference: a file on disk sets its name first, and
    // emplace leaves a key alone that is there already. Gaps are keyed by their lower-case file
    // name, not by their key in the model, so that a gap and a list entry for the same file fall
    // together.
    std::map<std::string, std::string> names;
    for (const auto& [key, record] : model.Files()) names[key] = record.TrueName();
    for (const auto& [key, record] : model.SfvEntries()) names.emplace(key, record.name);
    for (const auto& [key, child] : model.ParChildren()) names.emplace(key, child.name);
    for (const auto& [key, gap] : model.Gaps()) names.emplace(MakeLower(key), gap.fileName);
    return names;
}

}  // namespace

CFolderSummary SummarizeFolder(CFolderModel& model) {
    // A file is rebuildable when its set's recovery data rebuilds every lost file of the
    // set's parity: a repair solves for all of them at once.
    std::set<std::string> rebuildable;
    CFolderSummary summary;
    for (const CParSetPlan& plan : model.ParPlans()) {
        if (plan.listIncomplete) summary.incompleteSets.push_back(plan.setName);
        // A set that cannot rebuild its parity marks none of its targets. Another set's plan may
        // still mark the same file, since all plans fill one set of names.
        if (!plan.CanRebuildParity()) continue;
        for (const CParFilePlan* file : plan.Targets())
            rebuildable.insert(MakeLower(file->modelName));
    }

    // Keyed by the archive's key, not its displayed name, so that the pass over RarInfos below can
    // tell which archives have a group already.
    std::map<std::string, CTroubledGroup> archives;
    CTroubledGroup others;
    for (const auto& [key, name] : KnownNames(model)) {
        CVDiskCont record;
        const bool onDisk = model.LookupFile(key, record);
        EParRole role = EParRole::child;
        EParVerdict par = EParVerdict::virtualFile;
        const bool isPar = model.GetParVerdict(key, role, par);
        ESfvVerdict sfv = ESfvVerdict::virtualChild;
        const bool isSfv = model.GetSfvVerdict(key, sfv);
        std::string base;
        CVolumeSuffix suffix;
        const bool isPart = model.ArchiveOfVolume(name, base, suffix);

        // Starts as missing, which is what stays for a file that is not on disk; the branches for
        // a file that is there overwrite it or leave the loop.
        CTroubledFile file{name, EFileTrouble::missing, {}};
        if (!onDisk) {
            // A recovery volume that is not there is no problem of the folder.
            if (isPar && role == EParRole::parent) continue;
        } else if (const EFileProblem problem =
                       model.FileProblem(key, record, isPar, par, isSfv, sfv);
                   problem != EFileProblem::none) {
            // Problems other than unreadable and pending all become bad; the detail then keeps
            // apart a bad MD5, a bad CRC and damage.
            file.trouble = problem == EFileProblem::unreadable ? EFileTrouble::unreadable
                           : problem == EFileProblem::pending  ? EFileTrouble::pending
                                                               : EFileTrouble::bad;
            file.detail = problem == EFileProblem::md5Bad    ? "md5 bad"
                          : problem == EFileProblem::crcBad  ? "crc bad"
                          : problem == EFileProblem::damaged ? "damaged"
                                                             : "";
        } else if (isPart && !isPar && !isSfv && model.PartSizeOf(key, record) == EPartSize::bad) {
            // Reached only for a volume that neither a PAR set nor an SFV list covers and that
            // showed no other problem: its size is then what gives it away.
            file.trouble = EFileTrouble::wrongSize;
        } else {
            // A file on disk that no list and no archive knows is passed over uncounted, so
            // goodFiles can be lower than the number of files in the folder.
            if (isPar || isSfv || isPart) ++summary.goodFiles;
            continue;
        }
        file.rebuildable = rebuildable.count(key) != 0;
        CVRarInfoCont rar;
        // A name that looks like a volume but whose archive has no record goes to the other files,
        // since there is no displayed base name to title a group with.
        if (isPart && model.LookupRarInfo(base, rar)) {
            CTroubledGroup& group = archives[base];
            group.base = rar.baseName;
            group.files.push_back(std::move(file));
        } else {
            others.files.push_back(std::move(file));
        }
    }
    // An archive whose judgement is a problem though no volume of it is named.
    for (const auto& [key, rar] : model.RarInfos()) {
        // A group made above for a troubled volume settles the archive: it is neither judged again
        // nor listed as good.
        if (archives.count(key)) continue;
        if (CFolderModel::IsArchiveProblem(rar))
            archives[key].base = rar.baseName;
        else
            summary.goodArchives.push_back(rar.baseName);
    }
    // Moving the groups out in map order gives the key order; the other files must be added after
    // them to stay last.
    for (auto& [key, group] : archives) summary.groups.push_back(std::move(group));
    if (!others.files.empty()) summary.groups.push_back(std::move(others));
    return summary;
}

namespace {

std::string JoinNames(const std::vector<const CTroubledFile*>& files, bool details) {
    std::string text;
    for (const CTroubledFile* file : files) {
        if (!text.empty()) text += ", ";
        text += EscapeName(file->name);
        if (details && !file->detail.empty()) text += " (" + file->detail + ")";
    }
    return text;
}

}  // namespace

// Text made only of the listed characters is returned as it is; anything else goes into single
// quotes. Empty text counts as not plain and becomes a pair of quotes, so that it still stands as
// one argument.
std::string ShellWord(const std::string& text) {
    const bool plain = !text.empty() && text.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789_-./+:,@%") == std::string::npos;
    if (plain) return text;
    std::string quoted = "'";
    // A single quote cannot be written inside single quotes, so it closes them, adds an escaped
    // quote and opens them again: it's becomes 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

namespace {

// What the texts say of one group: its title, its files by trouble, and whether the PAR
// sets rebuild them, in the words of the multi-line text and of the one line alike.
struct CGroupWords {
    std::string title;
    // The pointers lead into the group handed to WordsOf, which must outlive these words. The
    // map's order is that of EFileTrouble, so missing files are told first.
    std::map<EFileTrouble, std::vector<const CTroubledFile*>> byTrouble;
    std::string rebuild;  // "the PAR set can rebuild it", ...; empty: no volume named
    bool rebuildable = false;
};

// Chooses the sentence by how the files divide. With a and b rebuildable and c not, it says that
// the PAR sets can rebuild a, b, not c; with two files that are both rebuildable, that the PAR set
// can rebuild both.
CGroupWords WordsOf(const CTroubledGroup& group) {
    CGroupWords words;
    words.title = group.base.empty() ? "other files" : EscapeName(group.base);
    // The empty rebuild text left here is the sign by which both callers know a group without
    // files.
    if (group.files.empty()) return words;
    std::vector<const CTroubledFile*> rebuilt, notRebuilt;
    for (const CTroubledFile& file : group.files) {
        words.byTrouble[file.trouble].push_back(&file);
        (file.rebuildable ? rebuilt : notRebuilt).push_back(&file);
    }
    words.rebuildable = !rebuilt.empty();
    if (notRebuilt.empty())
        words.rebuild = group.files.size() == 1 ? "the PAR set can rebuild it"
                        : group.files.size() == 2
                            ? "the PAR set can rebuild both"
                            : Format("the PAR sets can rebuild all %zu", group.files.size());
    else if (!rebuilt.empty())
        words.rebuild = "the PAR sets can rebuild " + JoinNames(rebuilt, false) + ", not " +
                        JoinNames(notRebuilt, false);
    else
        words.rebuild =
            "no PAR set here can rebuild " + std::string(group.files.size() == 1 ? "it" : "them");
    return words;
}

const char* kNoVolumeNamed = ": incomplete, no volume of it named";
const char* kListIncomplete = ": no volume holds the whole file list";

}  // namespace

std::string SummaryText(const CFolderSummary& summary, const std::string& folder, bool verbose) {
    std::string text;
    if (verbose)
        for (const std::string& base : summary.goodArchives) text += EscapeName(base) + ": good\n";
    // Good archives asked for by verbose are already in the text, so they are named whether or not
    // the folder has trouble.
    if (summary.AllGood()) return text + Format("all %zu files good\n", summary.goodFiles);
    bool anyRebuildable = false;
    for (const CTroubledGroup& group : summary.groups) {
        const CGroupWords words = WordsOf(group);
        if (words.rebuild.empty()) {
            text += words.title + kNoVolumeNamed + "\n";
            continue;
        }
        text += words.title + ": " + TroubleCounts(group) + "\n";
        for (const auto& [trouble, files] : words.byTrouble)
            text += Format("  %-13s", (std::string(TroubleWord(trouble)) + ":").c_str()) +
                    JoinNames(files, true) + "\n";
        text += "  " + words.rebuild + "\n";
        anyRebuildable = anyRebuildable || words.rebuildable;
    }
    for (const std::string& set : summary.incompleteSets)
        text += "PAR set " + EscapeName(set) + kListIncomplete + "\n";
    // One command serves the whole folder, so it is suggested once, as soon as one file of one
    // group can be rebuilt.
    if (anyRebuildable)
        text += "to rebuild them, run `fernhollow-cli repair " +
                EscapeControls(ShellWord(folder), false) + "`\n";
    return text;
}

std::string SummaryLine(const CFolderSummary& summary) {
    if (summary.AllGood()) return Format("all %zu files good", summary.goodFiles);
    std::string line;
    // Puts the separator before each part but the first, so the line neither begins nor ends with
    // one.
    const auto add = [&](const std::string& part) { line += (line.empty() ? "" : "; ") + part; };
    for (const CTroubledGroup& group : summary.groups) {
        const CGroupWords words = WordsOf(group);
        if (words.rebuild.empty()) {
            add(words.title + kNoVolumeNamed);
            continue;
        }
        std::string part = words.title + ":";
        for (const auto& [trouble, files] : words.byTrouble) {
            std::string names;
            for (const CTroubledFile* file : files)
                names += (names.empty() ? "" : ", ") + EscapeName(file->name) +
                         (file->detail.empty() ? "" : ": " + file->detail);
            // The comma closing each trouble's part sets it off from the next one and, after the
            // last, from the words on rebuilding. A detail follows its name after a colon because
            // the names are already in parentheses here.
            part += Format(" %zu %s (", files.size(), TroubleWord(trouble)) + names + "),";
        }
        add(part + " " + words.rebuild);
    }
    for (const std::string& set : summary.incompleteSets)
        add("PAR set " + EscapeName(set) + kListIncomplete);
    return line;
}

ETroubleDegree DegreeOf(const CTroubledGroup& group) {
    if (group.files.empty()) return ETroubleDegree::incomplete;
    ETroubleDegree worst = ETroubleDegree::none;
    for (const CTroubledFile& file : group.files) {
        ETroubleDegree degree = ETroubleDegree::broken;
        // Asked before the trouble itself, so a file that is pending or missing but covered by a
        // plan counts as repairable.
        if (file.rebuildable)
            degree = ETroubleDegree::repairable;
        else if (file.trouble == EFileTrouble::pending)
            degree = ETroubleDegree::notChecked;
        else if (file.trouble == EFileTrouble::missing)
            degree = ETroubleDegree::incomplete;
        // Relies on the enumerators of ETroubleDegree standing from best to worst. A pending file
        // beside a rebuildable one makes the group repairable, and one bad file without a plan
        // makes it broken.
        worst = std::max(worst, degree);
    }
    return worst;
}

}  // namespace fh
