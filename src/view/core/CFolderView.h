#pragma once
// The folder list without its widget, the one its front ends drive: it holds the list's
// parts, each of its own file (the rows and their rebuild, CFolderRows; the selection and
// focus, CRowSelection; what each row says, CRowTextBuilder; the file commands Copy,
// Requests and Delete, CFileCommands), keeps them in step (new rows clear the selection,
// a check result repaints its rows), and tells the widget what changed. The desktop list
// and the command line show the rows of this class, so both say the same thing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "model/CFolderModel.h"
#include "platform/ToolSettings.h"
#include "view/core/FileCommands.h"
#include "view/core/FolderRows.h"
#include "view/core/RowSelection.h"
#include "view/core/RowTextBuilder.h"
#include "view/core/RowTexts.h"

namespace fh {

// What the widget that shows the rows hears from the row store. Every call comes from
// the thread that adopts the rows (AdoptRows: the one that shows them).
class CRowObserver {
public:
    virtual ~CRowObserver() = default;
    // The row list is about to be replaced or shortened: the old rows are still there and
    // readable, and stay so until RowCountChanged (a table model calls beginResetModel).
    virtual void RowsAboutToChange() {}
    // The rows were rebuilt: count rows now, all to be repainted, scroll position kept as
    // far as the new count allows (endResetModel). Always follows RowsAboutToChange.
    virtual void RowCountChanged(std::size_t count) { (void)count; }
    // One row's texts may have changed: repaint it.
    virtual void RowChanged(std::size_t row) { (void)row; }
    // The view changed the selection or the focus itself (rebuild, Delete).
    virtual void SelectionChanged() {}
    virtual void ScrollToRow(std::size_t row) { (void)row; }
    // Pane 0 of the status bar.
    virtual void StatusText(const std::string& text) { (void)text; }
};

class CFolderView {
public:
    // Neither is owned; both must outlive the view.
    CFolderView(CFolderModel& model, CToolSettings& settings);

    void SetObserver(CRowObserver* newObserver) {
        observer = newObserver ? newObserver : &silentObserver;
    }

    // The rows (CFolderRows).
    std::size_t RowCount() const { return rows.RowCount(); }
    const std::string& KeyOf(std::size_t row) const { return rows.KeyOf(row); }
    const std::string& NameOf(std::size_t row) const { return rows.NameOf(row); }
    long RowOfKey(std::string_view key) const { return rows.RowOfKey(key); }
    long FindRowByPrefix(long start, const std::string& text, unsigned flags) const {
        return rows.FindRowByPrefix(start, text, flags);
    }
    // A summary row ("rar info"): a double-click on it selects its archive's rows.
    bool IsArchiveRow(std::size_t row) const { return rows.IsArchiveRow(row); }
    std::int64_t AgeOf(std::int64_t time) const { return rows.AgeOf(time); }
    bool FilesShown() const { return rows.FilesShown(); }
    std::int64_t SyncTime() const { return rows.SyncTime(); }
    void SetClock(std::int64_t (*now)()) { rows.SetClock(now); }

    // What the rows say (CRowTextBuilder).
    CRow RowAt(std::size_t row) { return texts.RowAt(row); }
    std::vector<CRow> Rows() { return texts.Rows(); }
    bool BuildRowTexts(const std::string& key, CRowTexts& rowTexts) {
        return texts.BuildRowTexts(key, rowTexts);
    }
    EPartSize PartSizeOf(const std::string& key, const CVDiskCont& file) const {
        return texts.PartSizeOf(key, file);
    }

    // Rebuilds the rows from the model with the current filters; no row stays selected.
    bool SynchronizeDisplay();
    // The two halves of SynchronizeDisplay: the rows for the current filters, read from
    // the model (with its progress texts), and taking them over. AdoptRows is the only
    // path that replaces the rows; it tells the observer before and after.
    CRowStore BuildRows() const { return rows.Build(); }
    void AdoptRows(CRowStore&& store);
    // The model's refresh, then SynchronizeDisplay.
    bool RefreshAndSynchronize(bool quick);
    bool ShowExisting() const { return rows.ShowExisting(); }
    bool ShowMissing() const { return rows.ShowMissing(); }
    // Sets both filters without synchronising: the rows follow at the next synchronisation.
    void SetFilters(bool existing, bool missing) { rows.SetFilters(existing, missing); }
    // Sets a filter and synchronises (the model is not refreshed).
    void SetShowExisting(bool show);
    void SetShowMissing(bool show);

    // The selection: the list control's state of each row (CRowSelection).
    bool IsSelected(std::size_t row) const { return selection.IsSelected(row); }
    void SelectRow(std::size_t row, bool select) { selection.SelectRow(row, select); }
    void SelectAll() { selection.SelectAll(); }
    void ClearSelection();
    std::size_t SelectedCount() const { return selection.SelectedCount(); }
    long FocusedRow() const { return selection.FocusedRow(); }
    void SetFocusedRow(long row) { selection.SetFocusedRow(row); }
    // Adds to the selection every row of the archive: its summary row and every row whose
    // key splits into the archive's key as base; the focus does not move.
    void SelectArchiveRows(const std::string& key);

    // The status bar panes: "Selected: %d / %d", the folder's size on disk, and the free
    // space of the file system that holds the folder.
    std::string SelectedPaneText() const { return selection.PaneText(); }
    std::string FolderPaneText();
    std::string FreePaneText();
    // A column's width in pixels: "lv_headwidth_%d" when the settings hold it, else the
    // default. Read, never written: a width the user drags lasts as long as the window.
    static int ColumnWidth(const CToolSettings& settings, int column);

    // The file commands (CFileCommands); true when they did their work.
    bool ConvertSelection(CNameSet& names) { return commands.ConvertSelection(names); }
    CNameSet MissingSelectedNames() { return commands.MissingSelectedNames(); }
    bool CopySelection() { return commands.CopySelection(); }
    bool RequestSelection() { return commands.RequestSelection(); }
    bool DeleteSelection() { return FinishDelete(DeleteSelectedFiles()); }
    // Delete in two halves, for a front end that deletes on an operation thread: the
    // conversion, the question, the deletions, the refresh and the new rows (reads the
    // selection, which must not change meanwhile); then, on the thread that shows the
    // rows, taking the rows over and selecting the row where the first vanished row stood.
    CDeleteOutcome DeleteSelectedFiles() { return commands.DeleteSelectedFiles(); }
    bool FinishDelete(CDeleteOutcome&& outcome);
    static std::string BuildRequestText(const CNameSet& names) {
        return CFileCommands::BuildRequestText(names);
    }

    // A checked file, by the name the worker gives: repaints its row and its archive's.
    void OnCrcFileDone(const std::string& name);
    // A check made an archive's judgement appear or go (its first volume became present,
    // or its last stopped being): the rows no longer show every archive that has a
    // summary, and a synchronisation, once the checks are done, brings them up to date.
    bool RowsOutOfDate() const { return rows.OutOfDate(); }
    // Repaints the row of the key (exact); false when there is none.
    bool RedrawRowOfKey(const std::string& key);

private:
    // Debug builds: the rows belong to the thread that adopted them first.
    void AssertRowThread();

    CFolderModel& model;
    std::thread::id rowThread;
    CRowObserver silentObserver;
    CRowObserver* observer = &silentObserver;

    CFolderRows rows;
    CRowSelection selection;
    CRowTextBuilder texts;
    CFileCommands commands;
};

}  // namespace fh
