#pragma once
// The file commands of the folder list: Copy and Requests put names of the selected rows
// on the clipboard, Delete deletes their files. Each first turns the selected rows into
// the real and virtual file names they stand for, through every layer of the model.

#include <string>
#include <vector>

#include "model/CFolderModel.h"
#include "platform/Prompt.h"
#include "platform/ToolSettings.h"
#include "view/core/FolderRows.h"
#include "view/core/RowSelection.h"

namespace fh {

// The copy dialog's choices, as stored in "radio_copy_select".
inline constexpr int kCopyExisting = 0;
inline constexpr int kCopyVirtual = 1;
inline constexpr int kCopyBoth = 2;

// What the first half of Delete hands to the second.
struct CDeleteOutcome {
    bool done = false;  // false: refused or cancelled, nothing deleted, rows unchanged
    CRowStore rows;     // the rows after the deletions' refresh
    std::vector<std::string> keysBefore;
};

// The confirmation of Delete for the files to go: each name escaped (EscapeName), in the
// order given, one a line in the text and one an item.
CQuestion DeleteQuestion(const std::vector<std::string>& names);

class CFileCommands {
public:
    // None is owned; all must outlive the commands.
    CFileCommands(CFolderModel& folderModel, CToolSettings& toolSettings,
                  const CFolderRows& folderRows, const CRowSelection& rowSelection)
        : model(folderModel), settings(toolSettings), rows(folderRows), selection(rowSelection) {}

    // The real and virtual file names that the selected rows stand for.
    bool ConvertSelection(CNameSet& names);
    // The names of those that are not on disk: what Requests asks for.
    CNameSet MissingSelectedNames();
    // True when they did their work.
    bool CopySelection();
    bool RequestSelection();
    // The first half of Delete, for a front end that deletes on an operation thread: the
    // conversion, the question, the deletions, the refresh and the new rows (reads the
    // selection, which must not change meanwhile). The rows are taken over by the view.
    CDeleteOutcome DeleteSelectedFiles();
    // The Requests text of a set of missing names: archive parts grouped by archive.
    static std::string BuildRequestText(const CNameSet& names);

private:
    // The copy dialog's logic: false for Cancel.
    bool AskCopyChoice(int& choice);

    CFolderModel& model;
    CToolSettings& settings;
    const CFolderRows& rows;
    const CRowSelection& selection;
};

}  // namespace fh
