/*
 * Keeps one flag per row, matched to CFolderRows by row number, and the focused row. Reset() must
 * run after each CFolderRows::Adopt(), because the old flags say nothing about the new rows and
 * SelectedNames() uses their positions as row numbers unchecked.
 */
#include "view/core/RowSelection.h"

#include <algorithm>

#include "model/NameRules.h"
#include "platform/Text.h"

namespace fh {

void CRowSelection::Reset() {
    focusedRow = -1;
    selected.assign(rows.RowCount(), 0);
}

void CRowSelection::SelectRow(std::size_t row, bool select) {
    // A row past the flags is ignored. Only 0 and 1 are stored, as SelectedCount() counts the
    // ones.
    if (row < selected.size()) selected[row] = select ? 1 : 0;
}

void CRowSelection::SelectAll() {
    std::fill(selected.begin(), selected.end(), 1);
}

void CRowSelection::Clear() {
    std::fill(selected.begin(), selected.end(), 0);
    focusedRow = -1;
}

std::size_t CRowSelection::SelectedCount() const {
    return static_cast<std::size_t>(std::count(selected.begin(), selected.end(), 1));
}

std::vector<std::string> CRowSelection::SelectedNames() const {
    std::vector<std::string> names;
    for (std::size_t row = 0; row < selected.size(); ++row)
        if (selected[row]) names.push_back(rows.NameOf(row));
    return names;
}

void CRowSelection::SelectArchiveRows(const std::string& key) {
    model.BeginProgress();
    const std::size_t count = rows.RowCount();
    int shown = -1;
    for (std::size_t row = 0; row < count; ++row) {
        // An empty list never gets here, so count is not 0. Progress is sent only when the
        // percentage grows: 1000 rows make 100 calls.
        const int percent = static_cast<int>(row * 100 / count);
        if (percent > shown) {
            model.SetProgress("Selecting...", percent);
            shown = percent;
        }
        // A gap row keys in the archive's own case: its base as it stands must be the key.
        std::string base, ext, archive;
        CVolumeSuffix suffix;
        const std::string& rowKey = rows.KeyOf(row);
        // A matching split is not enough: ArchiveOfVolume() must accept the row's key too.
        if (rowKey == key || (SplitVolumeName(rowKey, base, ext, suffix) && base == key &&
                              model.ArchiveOfVolume(rowKey, archive, suffix)))
            SelectRow(row, true);
    }
    model.EndProgress();
}

std::string CRowSelection::PaneText() const {
    return Format("Selected: %zu / %zu", SelectedCount(), rows.RowCount());
}

}  // namespace fh
