#pragma once
// The rows of the folder list: which exist (keys into the folder model, with their display
// names), in what order, for which filters. The rows of one synchronisation are built from
// the model as a whole (a CRowStore, maybe on another thread) and then taken over.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/CFolderModel.h"

namespace fh {

// Search flags of the list's type-ahead, with the values of the platform's list control.
inline constexpr unsigned kFindString = 0x0002;
inline constexpr unsigned kFindPartial = 0x0008;
inline constexpr unsigned kFindWrap = 0x0020;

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

// Summary rows stand only for archives with a volume present or not yet checked.
bool HasSummaryRow(const CVRarInfoCont& info);

class CFolderRows {
public:
    // The model is not owned and must outlive the rows.
    explicit CFolderRows(CFolderModel& folderModel) : model(folderModel) {}

    std::size_t RowCount() const { return rows.rowOrder.size(); }
    const std::string& KeyOf(std::size_t row) const { return rows.rowOrder[row]->first; }
    const std::string& NameOf(std::size_t row) const { return rows.rowOrder[row]->second; }
    // The row of a key, exactly as given; -1 when there is none.
    long RowOfKey(std::string_view key) const;
    // A summary row ("rar info").
    bool IsArchiveRow(std::size_t row) const;
    // The type-ahead: the first row from start on, wrapping, whose key begins with text
    // (byte for byte); -1 when none does or the flags ask for no string search.
    long FindRowByPrefix(long start, const std::string& text, unsigned flags) const;

    // The rows for the current filters, read from the model (with its progress texts).
    CRowStore Build() const;
    // Takes rows over; the only way the rows change.
    void Adopt(CRowStore&& store);

    bool ShowExisting() const { return showExisting; }
    bool ShowMissing() const { return showMissing; }
    void SetFilters(bool existing, bool missing) {
        showExisting = existing;
        showMissing = missing;
    }
    bool FilesShown() const { return rows.filesShown; }
    std::int64_t SyncTime() const { return rows.syncTime; }
    // Days between the last synchronisation and a time, truncated toward zero.
    std::int64_t AgeOf(std::int64_t time) const { return (rows.syncTime - time) / 86400; }
    // For tests and front ends that must show one fixed "now".
    void SetClock(std::int64_t (*now)()) { clock = now; }

    // A check made an archive's judgement appear or go: the rows no longer show every
    // archive that has a summary, until the next rows are taken over.
    bool OutOfDate() const { return outOfDate; }
    void MarkOutOfDate() { outOfDate = true; }

private:
    CFolderModel& model;
    CRowStore rows;
    bool outOfDate = false;
    bool showExisting = false;
    bool showMissing = false;
    std::int64_t (*clock)() = nullptr;
};

}  // namespace fh
