#pragma once
// The folder list without its widget: which rows exist (keys into the folder model and
// display names), what each row says at paint time, the filters, the selection, and the
// file commands Copy, Requests and Delete. The desktop list and the command line show
// the rows of this class, so both say the same thing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "model/CFolderModel.h"
#include "platform/Prompt.h"
#include "platform/ToolSettings.h"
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

// Search flags of the list's type-ahead, with the values of the platform's list control.
inline constexpr unsigned kFindString = 0x0002;
inline constexpr unsigned kFindPartial = 0x0008;
inline constexpr unsigned kFindWrap = 0x0020;

// The copy dialog's choices, as stored in "radio_copy_select".
inline constexpr int kCopyExisting = 0;
inline constexpr int kCopyVirtual = 1;
inline constexpr int kCopyBoth = 2;

// The rows of one synchronisation: built from the model and then handed to the view
// whole, so that a front end may build them on another thread while the old rows are
// shown.
struct CRowStore {
    using CRowMap = std::unordered_map<std::string, std::string>;

    // Key -> display name, one entry per row.
    CRowMap rowMap;
    // Row i shows the entry rowOrder[i]; the map's nodes never move, not even when the
    // store is moved.
    std::vector<const CRowMap::value_type*> rowOrder;
    // Key -> row, so that a check result finds its row at once however long the list.
    std::unordered_map<std::string_view, std::size_t> rowIndex;
    std::int64_t syncTime = 0;
    // A filter was on: the summary rows are painted blue among the file rows.
    bool filesShown = false;
};

// What the first half of Delete hands to the second.
struct CDeleteOutcome {
    bool done = false;  // false: refused or cancelled, nothing deleted, rows unchanged
    CRowStore rows;     // the rows after the deletions' refresh
    std::vector<std::string> keysBefore;
};

// The confirmation of Delete for the files to go: each name escaped (EscapeName), in the
// order given, one a line in the text and one an item.
CQuestion DeleteQuestion(const std::vector<std::string>& names);

class CFolderView {
public:
    // Neither is owned; both must outlive the view.
    CFolderView(CFolderModel& model, CToolSettings& settings);

    void SetObserver(CRowObserver* newObserver) {
        observer = newObserver ? newObserver : &silentObserver;
    }

    // The rows.
    std::size_t RowCount() const { return rows.rowOrder.size(); }
    const std::string& KeyOf(std::size_t row) const { return rows.rowOrder[row]->first; }
    const std::string& NameOf(std::size_t row) const { return rows.rowOrder[row]->second; }
    // The row of a key, exactly as given; -1 when there is none.
    long RowOfKey(std::string_view key) const;
    // Key, name and texts of one row, as the list paints it.
    CRow RowAt(std::size_t row);
    std::vector<CRow> Rows();

    // Fills texts for a row key from the model; false, texts untouched, when no kind of
    // row applies.
    bool BuildRowTexts(const std::string& key, CRowTexts& texts);
    // The size of a file on disk against the volumes of the archive its key names
    // (CFolderModel::PartSizeOf).
    EPartSize PartSizeOf(const std::string& key, const CVDiskCont& file) const {
        return model.PartSizeOf(key, file);
    }
    // Days between the last synchronisation and a time, truncated toward zero.
    std::int64_t AgeOf(std::int64_t time) const { return (rows.syncTime - time) / 86400; }

    // The type-ahead: the first row from start on, wrapping, whose key begins with text
    // (byte for byte); -1 when none does or the flags ask for no string search.
    long FindRowByPrefix(long start, const std::string& text, unsigned flags) const;

    // Rebuilds the rows from the model with the current filters; no row stays selected.
    bool SynchronizeDisplay();
    // The two halves of SynchronizeDisplay: the rows for the current filters, read from
    // the model (with its progress texts), and taking them over. AdoptRows is the only
    // path that replaces the rows; it tells the observer before and after.
    CRowStore BuildRows();
    void AdoptRows(CRowStore&& store);
    // The model's refresh, then SynchronizeDisplay.
    bool RefreshAndSynchronize(bool quick);
    bool ShowExisting() const { return showExisting; }
    bool ShowMissing() const { return showMissing; }
    // Sets both filters without synchronising: the rows follow at the next synchronisation.
    void SetFilters(bool existing, bool missing) {
        showExisting = existing;
        showMissing = missing;
    }
    // Sets a filter and synchronises (the model is not refreshed).
    void SetShowExisting(bool show);
    void SetShowMissing(bool show);
    bool FilesShown() const { return rows.filesShown; }
    std::int64_t SyncTime() const { return rows.syncTime; }
    // For tests and front ends that must show one fixed "now".
    void SetClock(std::int64_t (*now)()) { clock = now; }

    // The selection: the list control's state of each row.
    bool IsSelected(std::size_t row) const { return row < selected.size() && selected[row]; }
    void SelectRow(std::size_t row, bool select);
    void SelectAll();
    void ClearSelection();
    std::size_t SelectedCount() const;
    long FocusedRow() const { return focusedRow; }
    void SetFocusedRow(long row) { focusedRow = row; }
    // A summary row ("rar info"): a double-click on it selects its archive's rows.
    bool IsArchiveRow(std::size_t row);
    // Adds to the selection every row of the archive: its summary row and every row whose
    // key splits into the archive's key as base; the focus does not move.
    void SelectArchiveRows(const std::string& key);

    // The status bar panes: "Selected: %d / %d", the folder's size on disk, and the free
    // space of the file system that holds the folder.
    std::string SelectedPaneText() const;
    std::string FolderPaneText();
    std::string FreePaneText();
    // A column's width in pixels: "lv_headwidth_%d" when the settings hold it, else the
    // default. Read, never written: a width the user drags lasts as long as the window.
    static int ColumnWidth(const CToolSettings& settings, int column);

    // The real and virtual file names that the selected rows stand for.
    bool ConvertSelection(CNameSet& names);
    // The file commands; true when they did their work.
    bool CopySelection();
    bool RequestSelection();
    bool DeleteSelection() { return FinishDelete(DeleteSelectedFiles()); }
    // Delete in two halves, for a front end that deletes on an operation thread: the
    // conversion, the question, the deletions, the refresh and the new rows (reads the
    // selection, which must not change meanwhile); then, on the thread that shows the
    // rows, taking the rows over and selecting the row where the first vanished row stood.
    CDeleteOutcome DeleteSelectedFiles();
    bool FinishDelete(CDeleteOutcome&& outcome);
    // The Requests text of a set of missing names: archive parts grouped by archive.
    static std::string BuildRequestText(const CNameSet& names);

    // A checked file, by the name the worker gives: repaints its row and its archive's.
    void OnCrcFileDone(const std::string& name);
    // A check made an archive's judgement appear or go (its first volume became present,
    // or its last stopped being): the rows no longer show every archive that has a
    // summary, and a synchronisation, once the checks are done, brings them up to date.
    bool RowsOutOfDate() const { return rowsOutOfDate; }
    // Repaints the row of the key (exact); false when there is none.
    bool RedrawRowOfKey(const std::string& key);

private:
    void FillArchiveRow(const std::string& key, const CVRarInfoCont& rar, CRowTexts& texts);
    bool FillDiskOnlyRow(const std::string& key, const CVDiskCont& file, CRowTexts& texts);
    // The copy dialog's logic: false for Cancel.
    bool AskCopyChoice(int& choice);

    // Debug builds: the rows belong to the thread that adopted them first.
    void AssertRowThread();

    CFolderModel& model;
    CToolSettings& settings;
    std::thread::id rowThread;
    CRowObserver silentObserver;
    CRowObserver* observer = &silentObserver;

    CRowStore rows;
    bool rowsOutOfDate = false;
    std::vector<char> selected;
    long focusedRow = -1;
    bool showExisting = false;
    bool showMissing = false;
    std::int64_t (*clock)() = nullptr;
};

}  // namespace fh
