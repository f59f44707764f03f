#include "view/core/CFolderView.h"

#include <algorithm>
#include <cassert>
#include <ctime>

#include "model/NameRules.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "view/core/PartList.h"

namespace fh {

namespace {

constexpr const char* kSyncText = "Synchronizing display...";
constexpr const char* kConvertText = "Converting selection to real and virtual files...";

constexpr const char* kOnlyExistingText =
    "You have selected only existing files. There are no files to request. Please select "
    "virtual (non existing) files to request.";
constexpr const char* kOnlyVirtualText =
    "You have selected only virtual files. The file(s) you have selected are not actual "
    "files and they can not be deleted. These files display information about or from "
    "actual files and they will be automatically deleted when the actual files are deleted.";

std::int64_t SystemNow() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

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

CFolderView::CFolderView(CFolderModel& folderModel, CToolSettings& toolSettings)
    : model(folderModel), settings(toolSettings) {}

long CFolderView::RowOfKey(std::string_view key) const {
    auto it = rows.rowIndex.find(key);
    return it == rows.rowIndex.end() ? -1 : static_cast<long>(it->second);
}

CRow CFolderView::RowAt(std::size_t row) {
    CRow result;
    result.key = KeyOf(row);
    result.name = NameOf(row);
    result.known = BuildRowTexts(result.key, result.texts);
    return result;
}

std::vector<CRow> CFolderView::Rows() {
    std::vector<CRow> rows;
    rows.reserve(RowCount());
    for (std::size_t row = 0; row < RowCount(); ++row) rows.push_back(RowAt(row));
    return rows;
}

// ---- Row texts ---------------------------------------------------------------------

namespace {

struct CStateText {
    const char* status;
    EColour colour;
};

// Rows of a file with a verdict: what its check state and digest comparison say.
CStateText StateOf(std::uint8_t checkState, bool digestsEqual, const char* okText,
                   const char* badText) {
    switch (checkState) {
        case kCheckOpenError:
            return {"open error", EColour::darkRed};
        case kChecked:
            return digestsEqual ? CStateText{okText, EColour::black}
                                : CStateText{badText, EColour::darkRed};
        default:
            return {"pending", EColour::orange};
    }
}

}  // namespace

bool CFolderView::BuildRowTexts(const std::string& key, CRowTexts& texts) {
    CVRarInfoCont rar;
    if (model.LookupRarInfo(key, rar)) {
        FillArchiveRow(key, rar, texts);
        return true;
    }

    CVDiskCont file;
    const bool onDisk = model.LookupFile(key, file);
    // The SFV and PAR maps are keyed by lower-case names and looked up with the key as it
    // is: a gap key in the archive's own case is not one of their names.
    const bool lowerKey = key == MakeLower(key);
    CVSfvCont sfv;
    const bool listedInSfv = lowerKey && model.LookupSfv(key, sfv);
    CVParChildItem child;
    const bool parChild = lowerKey && model.LookupParChild(key, child);
    CVParParentItem parent;
    const bool parVolume = lowerKey && model.LookupParParent(key, parent);
    CVGapCont gap;
    const bool isGap = model.LookupGap(key, gap);
    const auto& descriptions = model.Descriptions();
    const auto description = descriptions.find(key);
    const std::string descr =
        description == descriptions.end() ? std::string() : description->second;

    CRowTexts row;
    const auto childListName = [&] {
        CVParParentItem listing;
        return model.LookupParChildParent(key, listing) ? listing.name : std::string();
    };
    const auto fileColumns = [&] {
        row.days = Format("%lld", static_cast<long long>(AgeOf(file.modified)));
        row.size = FormatSize(static_cast<std::int64_t>(file.size));
        // A file known by its true name says what it is called on disk; one known only
        // by its first bytes, what it is.
        if (!file.trueName.empty())
            row.info2 = "disk name: " + file.name;
        else if (descr.empty())
            row.info2 = DescribeContent(file.content);
        else
            row.info2 = descr;
    };
    const auto setState = [&](bool equal, const char* okText, const char* badText) {
        const CStateText state = StateOf(file.checkState, equal, okText, badText);
        row.status = state.status;
        row.colour = state.colour;
    };

    if (!onDisk) {
        row.colour = EColour::grey;
        if (parChild) {
            row.type = "par only";
            row.info1 = childListName();
        } else if (parVolume) {
            row.type = "par only";
            row.info1 = parent.name;
        } else if (listedInSfv && !isGap) {
            row.type = "sfv only";
            row.info1 = sfv.sfvName;
        } else if (!listedInSfv && isGap) {
            row.type = "gap";
        } else {
            return false;
        }
    } else if (parChild) {
        row.type = "disk + par c";
        fileColumns();
        setState(file.md5 == child.md5, "md5 ok", "md5 bad");
        row.info1 = childListName();
    } else if (parVolume) {
        row.type = "disk + par p";
        fileColumns();
        setState(file.md5 == parent.controlHash, "md5 ok", "md5 bad");
        row.info1 = parent.name;
    } else if (listedInSfv) {
        row.type = "disk + sfv";
        fileColumns();
        setState(file.crc == sfv.crc, "crc ok", "crc bad");
        row.info1 = sfv.sfvName;
    } else if (!isGap) {
        row.type = "disk only";
        fileColumns();
        if (!FillDiskOnlyRow(key, file, row)) return false;
    } else {
        return false;
    }
    texts = std::move(row);
    return true;
}

EPartSize CFolderView::PartSizeOf(const std::string& key, const CVDiskCont& file) const {
    std::string base;
    CVolumeSuffix suffix;
    if (!model.ArchiveOfVolume(key, base, suffix)) return EPartSize::notPart;
    CVHighestCont high;
    if (!model.LookupHighest(base, high)) return EPartSize::noArchive;
    if (file.size == high.maxPartSize) return EPartSize::ok;
    // A split zip's .zip is its last volume.
    const bool lastZip = suffix.scheme == kSchemeZipSplit && suffix.part == 0;
    if (lastZip || static_cast<std::int64_t>(suffix.part) == high.highestPart)
        return EPartSize::last;
    return EPartSize::bad;
}

bool CFolderView::FillDiskOnlyRow(const std::string& key, const CVDiskCont& file, CRowTexts& row) {
    row.colour = EColour::green;
    switch (PartSizeOf(key, file)) {
        case EPartSize::notPart:
            break;
        case EPartSize::noArchive:
            return false;
        case EPartSize::ok:
            row.status = "size ok";
            break;
        case EPartSize::last:
            row.status = "last part";
            break;
        case EPartSize::bad:
            row.status = "size bad";
            row.colour = EColour::darkRed;
            break;
    }
    return true;
}

void CFolderView::FillArchiveRow(const std::string& key, const CVRarInfoCont& rar, CRowTexts& row) {
    row = CRowTexts();
    row.type = "rar info";
    row.days = Format("%lld - %lld", static_cast<long long>(AgeOf(rar.oldestTime)),
                      static_cast<long long>(AgeOf(rar.newestTime)));
    row.size = FormatSize(static_cast<std::int64_t>(rar.countedSize)) + " / " +
               FormatSize(static_cast<std::int64_t>(rar.estimatedSize));

    char mark = ' ';
    if (!rar.fromList) {
        if (rar.countKind == kCountEstimated) mark = '?';
        if (rar.countKind == kCountAtLeast) mark = '+';
    }
    row.info1 = rar.hasPar ? Format("%u / %u%c (%u / %u)", rar.presentCount, rar.expectedCount,
                                    mark, rar.parCredit, rar.parVolumeCount)
                           : Format("%u / %u%c", rar.presentCount, rar.expectedCount, mark);

    // Statuses from kRarSizeBad up carry the number of volumes concerned.
    static const CStateText statuses[] = {
        {nullptr, EColour::grey},       {"complete?", EColour::black}, {"complete", EColour::black},
        {"size bad", EColour::darkRed}, {"crc bad", EColour::darkRed}, {"pending", EColour::orange},
        {"open error", EColour::red},
    };
    if (rar.status < std::size(statuses)) {
        const CStateText& state = statuses[rar.status];
        row.colour = state.colour;
        if (rar.status == kRarNothingWrong)
            row.status = rar.hasPar ? "md5 ok" : rar.fromList ? "crc ok" : "size ok";
        else if (rar.status < kRarSizeBad)
            row.status = state.status;
        else
            row.status = Format("%s: %u", state.status, rar.statusCount);
    }

    // The description of the archive's first volume on disk: the .rar of the first
    // scheme when it is there, else the lowest numbered volume.
    CVHighestCont high;
    if (model.LookupHighest(key, high)) {
        std::vector<std::string> candidates;
        if (high.scheme == 1) candidates.push_back(ArchiveVolumeName(key, high, 0));
        if (high.lowestPart != 0)
            candidates.push_back(ArchiveVolumeName(key, high, high.lowestPart));
        for (const std::string& volume : candidates) {
            CVDiskCont file;
            if (volume.empty() || !model.LookupFile(volume, file)) continue;
            model.LookupDescription(volume, row.info2);
            break;
        }
    }

    if (rows.filesShown) row.colour = EColour::blue;
}

// ---- Type-ahead --------------------------------------------------------------------

long CFolderView::FindRowByPrefix(long start, const std::string& text, unsigned flags) const {
    if (!(flags & kFindString)) return -1;
    const long count = static_cast<long>(RowCount());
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

// ---- Synchronisation ---------------------------------------------------------------

namespace {

// Summary rows stand only for archives with a volume present.
bool HasSummaryRow(const CVRarInfoCont& info) {
    return info.presentCount != 0;
}

}  // namespace

bool CFolderView::SynchronizeDisplay() {
    model.BeginProgress();
    AdoptRows(BuildRows());
    model.EndProgress();
    return true;
}

CRowStore CFolderView::BuildRows() {
    CRowStore store;
    auto& rowMap = store.rowMap;
    auto& rowOrder = store.rowOrder;
    store.syncTime = clock ? clock() : SystemNow();
    model.SetProgress(kSyncText, 20);

    if (showExisting) {
        store.filesShown = true;
        CFilePosition position = model.GetFileStartPosition();
        while (position) {
            std::string key;
            CVDiskCont record;
            model.GetNextFile(position, key, record);
            rowMap.insert_or_assign(std::move(key), record.TrueName());
        }
    }
    if (showMissing) {
        store.filesShown = true;
        CVDiskCont file;
        model.SetProgress(kSyncText, 40);
        CSfvPosition sfv = model.GetSfvStartPosition();
        while (sfv) {
            std::string key;
            CVSfvCont record;
            model.GetNextSfv(sfv, key, record);
            if (!model.LookupFile(key, file)) rowMap.insert_or_assign(std::move(key), record.name);
        }

        model.SetProgress(kSyncText, 50);
        const auto addMissing = [&](const std::string& name) {
            std::string key = MakeLower(name);
            if (!model.LookupFile(key, file)) rowMap.insert_or_assign(std::move(key), name);
        };
        CParPosition<CMd5> set = model.GetParSetStartPosition();
        while (set) {
            CMd5 setHash;
            CVParSetItem item;
            model.GetNextParSet(set, setHash, item);
            for (const auto& [md5, child] : item.children) addMissing(child.name);
            for (const auto& [control, parent] : item.parents) addMissing(parent.name);
        }

        model.SetProgress(kSyncText, 60);
        CGapPosition gap = model.GetGapStartPosition();
        while (gap) {
            std::string key;
            CVGapCont record;
            model.GetNextGap(gap, key, record);
            rowMap.insert_or_assign(std::move(key), std::move(record.fileName));
        }
    }

    model.SetProgress(kSyncText, 80);
    CRarInfoPosition rar = model.GetRarInfoStartPosition();
    while (rar) {
        std::string key;
        CVRarInfoCont info;
        model.GetNextRarInfo(rar, key, info);
        if (HasSummaryRow(info)) rowMap.insert_or_assign(std::move(key), std::move(info.baseName));
    }

    rowOrder.reserve(rowMap.size());
    for (const auto& entry : rowMap) rowOrder.push_back(&entry);
    // By the folded key; keys equal but for case in byte order, so that the order never
    // depends on the hash map's.
    std::sort(rowOrder.begin(), rowOrder.end(), [](const auto* a, const auto* b) {
        const int folded = CompareNoCase(a->first, b->first);
        return folded != 0 ? folded < 0 : a->first < b->first;
    });
    store.rowIndex.reserve(rowOrder.size());
    for (std::size_t row = 0; row < rowOrder.size(); ++row)
        store.rowIndex.emplace(rowOrder[row]->first, row);
    return store;
}

void CFolderView::AssertRowThread() {
#ifndef NDEBUG
    if (rowThread == std::thread::id()) rowThread = std::this_thread::get_id();
    assert(rowThread == std::this_thread::get_id());
#endif
}

void CFolderView::AdoptRows(CRowStore&& store) {
    AssertRowThread();
    observer->RowsAboutToChange();
    focusedRow = -1;
    rows = std::move(store);
    rowsOutOfDate = false;
    selected.assign(RowCount(), 0);
    observer->RowCountChanged(RowCount());
    observer->SelectionChanged();
}

bool CFolderView::RefreshAndSynchronize(bool quick) {
    model.RefreshModel(quick);
    return SynchronizeDisplay();
}

void CFolderView::SetShowExisting(bool show) {
    showExisting = show;
    SynchronizeDisplay();
}

void CFolderView::SetShowMissing(bool show) {
    showMissing = show;
    SynchronizeDisplay();
}

// ---- Selection ---------------------------------------------------------------------

void CFolderView::SelectRow(std::size_t row, bool select) {
    if (row < selected.size()) selected[row] = select;
}

void CFolderView::SelectAll() {
    std::fill(selected.begin(), selected.end(), 1);
}

void CFolderView::ClearSelection() {
    std::fill(selected.begin(), selected.end(), 0);
    focusedRow = -1;
    observer->SelectionChanged();
}

std::size_t CFolderView::SelectedCount() const {
    return static_cast<std::size_t>(std::count(selected.begin(), selected.end(), 1));
}

bool CFolderView::IsArchiveRow(std::size_t row) {
    CVRarInfoCont rar;
    return row < RowCount() && model.LookupRarInfo(KeyOf(row), rar);
}

void CFolderView::SelectArchiveRows(const std::string& key) {
    model.BeginProgress();
    const std::size_t count = RowCount();
    int shown = -1;
    for (std::size_t row = 0; row < count; ++row) {
        const int percent = static_cast<int>(row * 100 / count);
        if (percent > shown) {
            model.SetProgress("Selecting...", percent);
            shown = percent;
        }
        // A gap row keys in the archive's own case: its base as it stands must be the key.
        std::string base, ext, archive;
        CVolumeSuffix suffix;
        const std::string& rowKey = KeyOf(row);
        if (rowKey == key || (SplitVolumeName(rowKey, base, ext, suffix) && base == key &&
                              model.ArchiveOfVolume(rowKey, archive, suffix)))
            SelectRow(row, true);
    }
    model.EndProgress();
    observer->SelectionChanged();
}

int CFolderView::ColumnWidth(const CToolSettings& settings, int column) {
    // No screen is 65,536 pixels wide: a wider stored width is a damaged value.
    constexpr std::uint32_t kWidest = 65535;
    const auto stored = settings.Read(Format("lv_headwidth_%d", column));
    return stored && *stored <= kWidest ? static_cast<int>(*stored) : DefaultColumnWidth(column);
}

std::string CFolderView::SelectedPaneText() const {
    return Format("Selected: %zu / %zu", SelectedCount(), RowCount());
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

bool CFolderView::ConvertSelection(CNameSet& names) {
    std::vector<std::string> selection;
    for (std::size_t row = 0; row < selected.size(); ++row)
        if (selected[row]) selection.push_back(NameOf(row));

    model.BeginProgress();
    bool any = false;
    model.SetProgress(kConvertText, 0);
    any |= model.ConvertDiskSelection(selection, names);
    model.SetProgress(kConvertText, 20);
    any |= model.ConvertParSelection(selection, names);
    model.SetProgress(kConvertText, 20);
    any |= model.ConvertSfvSelection(selection, names);
    // The highest-part layer stands for no names of its own.
    model.SetProgress(kConvertText, 40);
    model.SetProgress(kConvertText, 60);
    any |= model.ConvertGapSelection(selection, names);
    model.SetProgress(kConvertText, 80);
    any |= model.ConvertRarInfoSelection(selection, names);
    model.EndProgress();
    return any;
}

// ---- Copy ----------------------------------------------------------------------------

bool CFolderView::AskCopyChoice(int& choice) {
    if (settings.Has("chk_hide_copy_select")) {
        const auto stored = settings.Read("radio_copy_select");
        choice = stored ? static_cast<int>(*stored) : -1;
        return true;
    }
    // The last choice preselected; one that names no option leaves the first.
    const std::uint32_t stored = settings.Read("radio_copy_select").value_or(kCopyExisting);
    choice = stored <= kCopyBoth ? static_cast<int>(stored) : kCopyExisting;
    bool hideFromNowOn = false;
    const CQuestion question{
        "CCopyDlg", "Fernhollow - Copy to Clipboard",
        "You have made a selection that includes both virtual (non existing) and existing "
        "files. Which kind of files would you like to copy to the Clipboard?",
        "chk_hide_copy_select"};
    static const std::vector<std::string> options = {"Only Existing Files", "Only Virtual Files",
                                                     "Both Existing and Virtual Files"};
    if (!model.Prompt().Choose(question, options, choice, hideFromNowOn)) return false;
    if (hideFromNowOn) settings.Write("chk_hide_copy_select", 1);
    settings.Write("radio_copy_select", static_cast<std::uint32_t>(choice));
    return true;
}

bool CFolderView::CopySelection() {
    CNameSet names;
    ConvertSelection(names);

    CVDiskCont file;
    bool anyExisting = false, anyVirtual = false;
    for (auto it = names.begin(); it != names.end() && !(anyExisting && anyVirtual); ++it)
        (model.LookupFile(*it, file) ? anyExisting : anyVirtual) = true;

    if (anyExisting && anyVirtual) {
        int choice = -1;
        if (!AskCopyChoice(choice)) return false;
        if (choice == kCopyExisting || choice == kCopyVirtual) {
            const bool keepExisting = choice == kCopyExisting;
            std::erase_if(names, [&](const std::string& name) {
                return model.LookupFile(name, file) != keepExisting;
            });
        }
    }

    std::string text;
    for (const std::string& name : SortedNoCase(names)) text += name + "\r\n";
    CopyTextToClipboard(model.Desktop(), text);
    return true;
}

// ---- Requests ------------------------------------------------------------------------

std::string CFolderView::BuildRequestText(const CNameSet& names) {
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
                output += FormatPartList(parts);
                output += "\n" + base + " ";
            }
            parts.push_back(part);
            groupBase = base;
            inGroup = true;
        } else {
            if (inGroup) output += FormatPartList(parts);
            output += name + "\n";
            inGroup = false;
        }
    }
    if (inGroup) output += FormatPartList(parts);
    return output;
}

bool CFolderView::RequestSelection() {
    CNameSet names;
    ConvertSelection(names);
    CVDiskCont file;
    std::erase_if(names, [&](const std::string& name) { return model.LookupFile(name, file); });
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
    for (const std::string& item : question.items) question.text += "\n" + item;
    return question;
}

CDeleteOutcome CFolderView::DeleteSelectedFiles() {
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

    if (!model.Prompt().Ask(DeleteQuestion(SortedNoCase(names)))) return outcome;

    outcome.keysBefore.reserve(RowCount());
    for (std::size_t row = 0; row < RowCount(); ++row) outcome.keysBefore.push_back(KeyOf(row));

    const std::string folder = model.GetFolder();
    const int count = static_cast<int>(names.size());
    int failures = 0, handled = 0;
    model.BeginProgress();
    for (const std::string& name : names) {
        if (model.StopRequested()) break;
        if (!DeleteFile(JoinPath(folder, name))) ++failures;
        model.SetProgress(
            "Deleting files...",
            static_cast<int>(static_cast<float>(handled) / static_cast<float>(count) * 100.0f));
        ++handled;
    }
    model.EndProgress();
    if (failures > 0)
        model.Desktop().ShowMessage(Format("Trouble deleting %d of %d file(s)", failures, count),
                                    EMessageIcon::warning);

    // The refresh and the rows of SynchronizeDisplay; the rows are taken over by FinishDelete.
    model.RefreshModel(true);
    model.BeginProgress();
    outcome.rows = BuildRows();
    model.EndProgress();
    outcome.done = true;
    return outcome;
}

bool CFolderView::FinishDelete(CDeleteOutcome&& outcome) {
    if (!outcome.done) return false;
    AdoptRows(std::move(outcome.rows));
    const std::vector<std::string>& keysBefore = outcome.keysBefore;
    for (std::size_t row = 0; row < RowCount() && row < keysBefore.size(); ++row) {
        if (KeyOf(row) == keysBefore[row]) continue;
        SelectRow(row, true);
        focusedRow = static_cast<long>(row);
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
        if (RedrawRowOfKey(key) != wanted) rowsOutOfDate = true;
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
