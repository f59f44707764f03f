#pragma once
// Which rows of the folder list are selected and which one has the focus, as the list
// control holds them: one bit per row, cleared whenever the rows are taken over.

#include <cstddef>
#include <string>
#include <vector>

#include "model/CFolderModel.h"
#include "view/core/FolderRows.h"

namespace fh {

class CRowSelection {
public:
    // Neither is owned; both must outlive the selection.
    CRowSelection(CFolderModel& folderModel, const CFolderRows& folderRows)
        : model(folderModel), rows(folderRows) {}

    // The rows were taken over: none selected, no focus.
    void Reset();

    bool IsSelected(std::size_t row) const { return row < selected.size() && selected[row]; }
    void SelectRow(std::size_t row, bool select);
    void SelectAll();
    // Nothing selected, no focus.
    void Clear();
    std::size_t SelectedCount() const;
    long FocusedRow() const { return focusedRow; }
    void SetFocusedRow(long row) { focusedRow = row; }
    // The display names of the selected rows, in row order.
    std::vector<std::string> SelectedNames() const;
    // Adds to the selection every row of the archive: its summary row and every row whose
    // key splits into the archive's key as base; the focus does not move. With the model's
    // progress texts.
    void SelectArchiveRows(const std::string& key);
    // "Selected: %d / %d".
    std::string PaneText() const;

private:
    CFolderModel& model;
    const CFolderRows& rows;
    std::vector<char> selected;
    long focusedRow = -1;
};

}  // namespace fh
