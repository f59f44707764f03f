/*
 * Carries out Copy, Requests and Delete on the selected rows. Each command first turns the
 * selection into a set of file names through ConvertSelection, then asks the model with LookupFile
 * which of them exist. Copy can keep either kind or both, Requests keeps the missing names and
 * Delete the existing ones. Delete also refreshes the model and builds new rows, but leaves the
 * shown rows alone: it returns the new ones in its outcome for the view to adopt.
 */
#include "view/core/FileCommands.h"

#include <algorithm>

#include "model/NameRules.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "view/core/PartList.h"

namespace fh {

namespace {

constexpr const char* kConvertText = "Converting selection to real and virtual files...";

constexpr const char* kOnlyExistingText =
    "You have selected only existing files. There are no files to request. Please select "
    "virtual (non existing) files to request.";
constexpr const char* kOnlyVirtualText =
    "You have selected only virtual files. The file(s) you have selected are not actual "
    "files and they can not be deleted. These files display information about or from "
    "actual files and they will be automatically deleted when the actual files are deleted.";

// A strict "less", as sorting requires: names that differ only in case count as equal.
bool LessNoCase(const std::string& a, const std::string& b) {
    return CompareNoCase(a, b) < 0;
}

// Names sorted without regard to case; names equal but for case keep the set's order.
std::vector<std::string> SortedNoCase(const CNameSet& names) {
    std::vector<std::string> sorted(names.begin(), names.end());
    std::stable_sort(sorted.begin(), sorted.end(), LessNoCase);
    return sorted;
}

}  // namespace

// Offers the same selected names to one model layer after another, each adding to names. The set
// is not cleared first, so callers pass an empty one. The result is true when at least one layer
// reported a conversion.
bool CFileCommands::ConvertSelection(CNameSet& names) {
    const std::vector<std::string> shown = selection.SelectedNames();

    model.BeginProgress();
    bool any = false;
    model.SetProgress(kConvertText, 0);
    // With |= the call runs whatever any already holds; a short-circuiting || would skip the
    // remaining layers after the first success.
    any |= model.ConvertDiskSelection(shown, names);
    model.SetProgress(kConvertText, 20);
    any |= model.ConvertParSelection(shown, names);
    model.SetProgress(kConvertText, 20);
    any |= model.ConvertSfvSelection(shown, names);
    // The highest-part layer stands for no names of its own.
    model.SetProgress(kConvertText, 40);
    model.SetProgress(kConvertText, 60);
    any |= model.ConvertGapSelection(shown, names);
    model.SetProgress(kConvertText, 80);
    any |= model.ConvertRarInfoSelection(shown, names);
    model.EndProgress();
    return any;
}

// ---- Copy ----------------------------------------------------------------------------

bool CFileCommands::AskCopyChoice(int& choice) {
    // Only the presence of this setting counts, not its value. The stored choice is then returned
    // without a range check, or as -1 when there is none; CopySelection filters for two known
    // choices and copies both kinds for any other value.
    if (settings.Has("chk_hide_copy_select")) {
        const auto stored = settings.Read("radio_copy_select");
        choice = stored ? static_cast<int>(*stored) : -1;
        return true;
    }
    // The last choice preselected; one that names no option leaves the first.
    const std::uint32_t stored = settings.Read("radio_copy_select").value_or(kCopyExisting);
    // The comparison is made on the unsigned value, so a huge stored number cannot turn into a
    // negative choice.
    choice = stored <= kCopyBoth ? static_cast<int>(stored) : kCopyExisting;
    bool hideFromNowOn = false;
    const CQuestion question{
        "CCopyDlg", "Fernhollow - Copy to Clipboard",
        "You have made a selection that includes both virtual (non existing) and existing "
        "files. Which kind of files would you like to copy to the Clipboard?",
        "chk_hide_copy_select"};
    // The order of these texts must match the kCopy values, because the choice is passed to the
    // prompt and stored as a number.
    static const std::vector<std::string> options = {"Only Existing Files", "Only Virtual Files",
                                                     "Both Existing and Virtual Files"};
    // A cancelled question returns before either setting is written, so the earlier choice stays
    // stored.
    if (!model.Prompt().Choose(question, options, choice, hideFromNowOn)) return false;
    if (hideFromNowOn) settings.Write("chk_hide_copy_select", 1);
    settings.Write("radio_copy_select", static_cast<std::uint32_t>(choice));
    return true;
}

bool CFileCommands::CopySelection() {
    CNameSet names;
    ConvertSelection(names);

    CVDiskCont file;
    bool anyExisting = false, anyVirtual = false;
    // Stops as soon as both kinds have been seen, since nothing further is needed to decide
    // whether to ask.
    for (auto it = names.begin(); it != names.end() && !(anyExisting && anyVirtual); ++it)
        (model.LookupFile(*it, file) ? anyExisting : anyVirtual) = true;

    if (anyExisting && anyVirtual) {
        int choice = -1;
        // Cancelling leaves the clipboard as it was.
        if (!AskCopyChoice(choice)) return false;
        if (choice == kCopyExisting || choice == kCopyVirtual) {
            const bool keepExisting = choice == kCopyExisting;
            std::erase_if(names, [&](const std::string& name) {
                // Erases the names whose existence differs from what is kept. With virtual files
                // chosen keepExisting is false, so a file that is found gives true != false and
                // goes.
                return model.LookupFile(name, file) != keepExisting;
            });
        }
    }

    std::string text;
    // One name a line, with this platform's line end (the Requests text ends lines so too).
    for (const std::string& name : SortedNoCase(names)) text += name + '\n';
    CopyTextToClipboard(model.Desktop(), text);
    return true;
}

// ---- Requests ------------------------------------------------------------------------

std::string CFileCommands::BuildRequestText(const CNameSet& names) {
    // Sorting brings the volumes of one base together, so a single pass can gather them into one
    // request. The base is written when its group opens, and the part numbers wait in parts until
    // the group ends.
    std::string output, groupBase;
    std::vector<int> parts;
    bool inGroup = false;
    // The names come from lists anyone could have written: each is shown escaped, so that
    // none can split into two requests or drive a terminal.
    for (const std::string& listed : SortedNoCase(names)) {
        const std::string name = EscapeName(listed);
        std::string base;
        int part = 0;
        if (SplitRequestedVolume(name, base, part)) {
            if (!inGroup) {
                output += base + " ";
            } else if (base != groupBase) {
                // Nothing in this function empties parts between groups; it counts on
                // FormatPartList for that.
                output += FormatPartList(parts);
                output += "\n" + base + " ";
            }
            // Comes after the old group was written out, so that this number lands under the new
            // base.
            parts.push_back(part);
            groupBase = base;
            inGroup = true;
        } else {
            if (inGroup) output += FormatPartList(parts);
            output += name + "\n";
            inGroup = false;
        }
    }
    // The last group has no following name to close it, so it is written here.
    if (inGroup) output += FormatPartList(parts);
    return output;
}

CNameSet CFileCommands::MissingSelectedNames() {
    CNameSet names;
    ConvertSelection(names);
    CVDiskCont file;
    // LookupFile is true for a file that exists, so what remains is missing from the folder. Here
    // file is only a scratch target for the lookup.
    std::erase_if(names, [&](const std::string& name) { return model.LookupFile(name, file); });
    return names;
}

bool CFileCommands::RequestSelection() {
    const CNameSet names = MissingSelectedNames();
    if (names.empty()) {
        model.Desktop().ShowMessage(kOnlyExistingText, EMessageIcon::information);
        return false;
    }
    CopyTextToClipboard(model.Desktop(), BuildRequestText(names));
    return true;
}

// ---- Delete --------------------------------------------------------------------------

CQuestion DeleteQuestion(const std::vector<std::string>& names) {
    CQuestion question{"CDeleteConfirmDlg", "Fernhollow - Confirm Deletion",
                       "You are about to delete the following files...\n",
                       "chk_hide_delete_confirmation"};
    // One line a name: a name holding a line end must not pass for two files.
    for (const std::string& name : names) question.items.push_back(EscapeName(name));
    // The intro already ends in a line end, so the first name follows after a blank line.
    for (const std::string& item : question.items) question.text += "\n" + item;
    return question;
}

// Runs the whole deletion up to the new rows, without touching the shown ones. The early returns
// leave done unset, and FinishDelete then changes nothing.
CDeleteOutcome CFileCommands::DeleteSelectedFiles() {
    CDeleteOutcome outcome;
    CNameSet selected;
    ConvertSelection(selected);
    // Each existing file by its spelling on disk: the layers may name one file in two
    // spellings (an SFV list's and the disk's), which must not make two deletions of it.
    CNameSet names;
    CVDiskCont file;
    for (const std::string& name : selected)
        if (model.LookupFile(name, file)) names.insert(file.name);
    if (names.empty()) {
        model.Desktop().ShowMessage(kOnlyVirtualText, EMessageIcon::information);
        return outcome;
    }

    // The question lists the names sorted without regard to case, while the deletions below follow
    // the set's own order.
    if (!model.Prompt().Ask(DeleteQuestion(SortedNoCase(names)))) return outcome;

    // Taken before anything is deleted: FinishDelete compares these keys with the new rows to find
    // where the first one vanished.
    outcome.keysBefore.reserve(rows.RowCount());
    for (std::size_t row = 0; row < rows.RowCount(); ++row)
        outcome.keysBefore.push_back(rows.KeyOf(row));

    const std::string folder = model.GetFolder();
    const int count = static_cast<int>(names.size());
    int failures = 0, handled = 0;
    model.BeginProgress();
    for (const std::string& name : names) {
        // A stop ends the loop between two files. Files already deleted stay deleted, so the
        // refresh and the new rows below still have to follow.
        if (model.StopRequested()) break;
        if (!DeleteFile(JoinPath(folder, name))) ++failures;
        // Uses the count before this file is added: four files report 0, 25, 50 and 75.
        model.SetProgress(
            "Deleting files...",
            static_cast<int>(static_cast<float>(handled) / static_cast<float>(count) * 100.0f));
        ++handled;
    }
    model.EndProgress();
    // The total is the number of files confirmed, including those not reached after a stop; only
    // attempted deletions count as failures.
    if (failures > 0)
        model.Desktop().ShowMessage(Format("Trouble deleting %d of %d file(s)", failures, count),
                                    EMessageIcon::warning);

    // The refresh and the rows of a synchronisation; the rows are taken over by FinishDelete.
    model.RefreshModel(true);
    model.BeginProgress();
    // Must follow the refresh, or the deleted files would still be listed.
    outcome.rows = rows.Build();
    model.EndProgress();
    // Set even when some deletions failed or a stop cut them short, because the rows were rebuilt
    // and need adopting.
    outcome.done = true;
    return outcome;
}

}  // namespace fh
