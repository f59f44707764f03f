/*
 * Builds the folder list's rows from the model and answers lookups on the rows last taken over.
 * Build() gathers keys and display names in a hash map, sorts pointers to its entries and indexes
 * them by key, without touching the rows in use; Adopt() then moves the result in. Later sources
 * overwrite earlier ones under the same key, so the order of steps in Build() decides which name a
 * row shows.
 */
#include "view/core/FolderRows.h"

#include <algorithm>
#include <ctime>

#include "model/NameRules.h"
#include "platform/Text.h"

namespace fh {

namespace {

constexpr const char* kSyncText = "Synchronizing display...";

std::int64_t SystemNow() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

}  // namespace

bool HasSummaryRow(const CVRarInfoCont& info) {
    // A volume not yet checked counts as pending, not as absent: a folder whose checks
    // have not run shows its archives, not an empty list.
    return info.presentCount != 0 || info.pendingCount != 0;
}

long CFolderRows::RowOfKey(std::string_view key) const {
    auto it = rows.rowIndex.find(key);
    return it == rows.rowIndex.end() ? -1 : static_cast<long>(it->second);
}

// The bound is tested first because KeyOf() indexes unchecked. The model is asked at each call, so
// the answer follows its present state, not the one Build() read.
bool CFolderRows::IsArchiveRow(std::size_t row) const {
    CVRarInfoCont rar;
    return row < RowCount() && model.LookupRarInfo(KeyOf(row), rar);
}

long CFolderRows::FindRowByPrefix(long start, const std::string& text, unsigned flags) const {
    if (!(flags & kFindString)) return -1;
    const long count = static_cast<long>(RowCount());
    // Rows are tried from start to the end, then from 0 up to start: with 5 rows and start 3 the
    // order is 3, 4, 0, 1, 2. A start outside the list counts as 0, and an empty list falls
    // through both loops to -1.
    if (start < 0 || start >= count) start = 0;
    const auto matches = [&](long row) {
        return std::string_view(KeyOf(static_cast<std::size_t>(row))).substr(0, text.size()) ==
               text;
    };
    for (long row = start; row < count; ++row)
        if (matches(row)) return row;
    for (long row = 0; row < start; ++row)
        if (matches(row)) return row;
    return -1;
}

CRowStore CFolderRows::Build() const {
    CRowStore store;
    auto& rowMap = store.rowMap;
    auto& rowOrder = store.rowOrder;
    store.syncTime = clock ? clock() : SystemNow();
    model.SetProgress(kSyncText, 20);

    if (showExisting) {
        store.filesShown = true;
        for (const auto& [key, record] : model.Files())
            rowMap.insert_or_assign(key, record.TrueName());
    }
    if (showMissing) {
        store.filesShown = true;
        CVDiskCont file;
        model.SetProgress(kSyncText, 40);
        for (const auto& [key, record] : model.SfvEntries())
            if (!model.LookupFile(key, file)) rowMap.insert_or_assign(key, record.name);

        model.SetProgress(kSyncText, 50);
        const auto addMissing = [&](const std::string& name) {
            std::string key = MakeLower(name);
            if (!model.LookupFile(key, file)) rowMap.insert_or_assign(std::move(key), name);
        };
        for (const auto& [setHash, item] : model.ParSets()) {
            for (const auto& [md5, child] : item.children) addMissing(child.name);
            for (const auto& [control, parent] : item.parents) addMissing(parent.name);
        }

        model.SetProgress(kSyncText, 60);
        for (const auto& [key, record] : model.Gaps())
            rowMap.insert_or_assign(key, record.fileName);
    }

    model.SetProgress(kSyncText, 80);
    // Last, so that an archive's base name replaces whatever a file or gap put under the same key.
    for (const auto& [key, info] : model.RarInfos())
        if (HasSummaryRow(info)) rowMap.insert_or_assign(key, info.baseName);

    rowOrder.reserve(rowMap.size());
    for (const auto& entry : rowMap) rowOrder.push_back(&entry);
    // By the folded key; keys equal but for case in byte order, so that the order never
    // depends on the hash map's.
    std::sort(rowOrder.begin(), rowOrder.end(), [](const auto* a, const auto* b) {
        const int folded = CompareNoCase(a->first, b->first);
        return folded != 0 ? folded < 0 : a->first < b->first;
    });
    // The index keys are views into the strings held by rowMap's nodes, so no entry of rowMap may
    // be erased while the store is in use.
    store.rowIndex.reserve(rowOrder.size());
    for (std::size_t row = 0; row < rowOrder.size(); ++row)
        store.rowIndex.emplace(rowOrder[row]->first, row);
    return store;
}

// The old rows end here, and with them the references KeyOf() and NameOf() gave out.
// CRowSelection::Reset() has to follow, as it sizes its flags by the new RowCount().
void CFolderRows::Adopt(CRowStore&& store) {
    rows = std::move(store);
    outOfDate = false;
}

}  // namespace fh
