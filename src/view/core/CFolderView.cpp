/*
 * Keeps the folder list's rows, selection and observer in step. A rebuild reads new rows from the
 * model, and AdoptRows puts them in place, clears the selection and tells the observer, in that
 * order. Filter changes and refreshes take that path through SynchronizeDisplay, while a delete
 * enters it at AdoptRows with rows built beforehand. Check results repaint single rows and at most
 * mark the row list as out of date.
 */
#include "view/core/CFolderView.h"

#include <cassert>

#include "model/NameRules.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace fh {

// The selection, texts and commands are handed rows, and commands the selection too, so the
// members must stay declared in this order in the class.
CFolderView::CFolderView(CFolderModel& folderModel, CToolSettings& settings)
    : model(folderModel),
      rows(folderModel),
      selection(folderModel, rows),
      texts(folderModel, rows),
      commands(folderModel, settings, rows, selection) {}

// ---- Synchronisation ---------------------------------------------------------------

bool CFolderView::SynchronizeDisplay() {
    model.BeginProgress();
    AdoptRows(BuildRows());
    model.EndProgress();
    return true;
}

void CFolderView::AssertRowThread() {
#ifndef NDEBUG
    // A default thread id belongs to no running thread, so the first caller becomes the owner.
    if (rowThread == std::thread::id()) rowThread = std::this_thread::get_id();
    assert(rowThread == std::this_thread::get_id());
#endif
}

void CFolderView::AdoptRows(CRowStore&& store) {
    AssertRowThread();
    // The observer must hear this before Adopt, while the old rows can still be read. The later
    // calls come once rows and selection agree again.
    observer->RowsAboutToChange();
    rows.Adopt(std::move(store));
    selection.Reset();
    observer->RowCountChanged(RowCount());
    observer->SelectionChanged();
}

bool CFolderView::RefreshAndSynchronize(bool quick) {
    model.RefreshModel(quick);
    return SynchronizeDisplay();
}

void CFolderView::SetShowExisting(bool show) {
    // The filter goes in first because the rebuild reads the current filters.
    rows.SetFilters(show, rows.ShowMissing());
    SynchronizeDisplay();
}

void CFolderView::SetShowMissing(bool show) {
    rows.SetFilters(rows.ShowExisting(), show);
    SynchronizeDisplay();
}

// ---- Selection and panes -----------------------------------------------------------

void CFolderView::ClearSelection() {
    selection.Clear();
    observer->SelectionChanged();
}

void CFolderView::SelectArchiveRows(const std::string& key) {
    selection.SelectArchiveRows(key);
    observer->SelectionChanged();
}

int CFolderView::ColumnWidth(const CToolSettings& settings, int column) {
    // No screen is 65,536 pixels wide: a wider stored width is a damaged value.
    constexpr std::uint32_t kWidest = 65535;
    const auto stored = settings.Read(Format("lv_headwidth_%d", column));
    // The range test comes before the cast: 70000 gives the default width, while a stored 0 is
    // taken as it is.
    return stored && *stored <= kWidest ? static_cast<int>(*stored) : DefaultColumnWidth(column);
}

std::string CFolderView::FolderPaneText() {
    return "Folder: " + FormatSize(static_cast<std::int64_t>(model.TotalSize()));
}

std::string CFolderView::FreePaneText() {
    // The folder's own file system: the process's current directory may be anywhere.
    std::uint64_t bytes = 0;
    if (!GetFreeSpace(model.GetFolder(), bytes)) return "Free: ";
    return "Free: " + FormatSize(static_cast<std::int64_t>(bytes));
}

// ---- Delete ------------------------------------------------------------------------

bool CFolderView::FinishDelete(CDeleteOutcome&& outcome) {
    if (!outcome.done) return false;
    AdoptRows(std::move(outcome.rows));
    const std::vector<std::string>& keysBefore = outcome.keysBefore;
    for (std::size_t row = 0; row < RowCount() && row < keysBefore.size(); ++row) {
        // The first row whose key changed is where a row vanished: a, b, c without b becomes a, c,
        // and row 1 now holds c instead of b. If only rows at the end vanished, no key differs and
        // nothing is selected.
        if (KeyOf(row) == keysBefore[row]) continue;
        SelectRow(row, true);
        SetFocusedRow(static_cast<long>(row));
        observer->SelectionChanged();
        observer->ScrollToRow(row);
        break;
    }
    return true;
}

// ---- Check results -------------------------------------------------------------------

void CFolderView::OnCrcFileDone(const std::string& name) {
    AssertRowThread();
    std::string key = MakeLower(name);
    RedrawRowOfKey(key);
    if (model.OnFileChecked(key)) {
        CVRarInfoCont rar;
        const bool wanted = model.LookupRarInfo(key, rar) && HasSummaryRow(rar);
        // The repaint also tells whether the row is shown. A mismatch with wanted only sets the
        // flag, so the rows are not rebuilt in the middle of the checks.
        if (RedrawRowOfKey(key) != wanted) rows.MarkOutOfDate();
    }
    observer->StatusText("CRC'ed: " + name);
}

bool CFolderView::RedrawRowOfKey(const std::string& key) {
    const long row = RowOfKey(key);
    if (row < 0) return false;
    observer->RowChanged(static_cast<std::size_t>(row));
    return true;
}

}  // namespace fh
