/*
 * Keeps the library's folders in a vector whose position is the row, and beside it a map from path
 * to row, so that a folder is found without a search. Update, Remove and Clear keep the two in
 * step, and announce rows added or taken away between Qt's begin and end calls. The sort model
 * reads the records straight from this model by source row, without going through data.
 */
#include "view/CLibraryListModel.h"

#include <QColor>
#include <QDateTime>

namespace fh {

CLibraryListModel::CLibraryListModel(QObject* parent) : QAbstractTableModel(parent) {}

// Zero stands for no clock set, so the system's time is then read afresh for each call.
std::int64_t CLibraryListModel::Now() const {
    return now != 0 ? now : QDateTime::currentSecsSinceEpoch();
}

// A known folder keeps its row and only its cells are announced as changed, so a view's selection
// stays. A new one goes to the end: with three folders held it gets row 3, in the vector and the
// map alike.
void CLibraryListModel::Update(const CLibraryFolder& folder) {
    const int row = RowOf(folder.folder);
    if (row >= 0) {
        folders[static_cast<std::size_t>(row)] = folder;
        emit dataChanged(index(row, 0), index(row, libraryColumnCount - 1));
        return;
    }
    const int end = static_cast<int>(folders.size());
    beginInsertRows({}, end, end);
    folders.push_back(folder);
    rows[folder.folder] = end;
    endInsertRows();
}

void CLibraryListModel::Remove(const std::string& folder) {
    const int row = RowOf(folder);
    if (row < 0) return;
    beginRemoveRows({}, row, row);
    rows.erase(folder);  // first: folder may be the record's own name
    folders.erase(folders.begin() + row);
    // The rows behind the gap move up by one: when row 1 of four goes, 2 becomes 1 and 3 becomes
    // 2. This walks the whole map, so a removal takes longer the more folders there are.
    for (auto& [path, at] : rows)
        if (at > row) --at;
    endRemoveRows();
}

// The root and the clock stay as set.
void CLibraryListModel::Clear() {
    beginResetModel();
    folders.clear();
    rows.clear();
    endResetModel();
}

int CLibraryListModel::RowOf(const std::string& folder) const {
    const auto found = rows.find(folder);
    return found == rows.end() ? -1 : found->second;
}

int CLibraryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(folders.size());
}

int CLibraryListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : libraryColumnCount;
}

QVariant CLibraryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const CLibraryFolder& folder = Folder(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(LibraryColumnText(folder, root, index.column(), Now()));
        case Qt::ToolTipRole:
            // The whole summary, as `check` prints it, wherever the pointer rests.
            return folder.summary.empty() ? QVariant()
                                          : QString::fromStdString(folder.summary).trimmed();
        case Qt::ForegroundRole: {
            const CRgb rgb = RgbOf(LibraryColour(folder));
            return QColor(rgb.red, rgb.green, rgb.blue);
        }
        // The colour's number, not a shade: the painter fits the shade to the background it paints
        // on.
        case kColourRole:
            return static_cast<int>(LibraryColour(folder));
        case kPathRole:
            return QString::fromStdString(folder.folder);
        default:
            return {};
    }
}

QVariant CLibraryListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    if (role != Qt::DisplayRole) return {};
    switch (section) {
        case folderColumn:
            return tr("Folder");
        case verdictColumn:
            return tr("Verdict");
        case archivesColumn:
            return tr("Archives");
        case daysColumn:
            return tr("Days");
        case sizeColumn:
            return tr("Size");
        case summaryColumn:
            return tr("Summary");
        default:
            return {};
    }
}

Qt::ItemFlags CLibraryListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// The source is kept by reference as well, so it must outlive this model's sorting and filtering.
CLibrarySortModel::CLibrarySortModel(CLibraryListModel& source, QObject* parent)
    : QSortFilterProxyModel(parent), folders(source) {
    setSourceModel(&source);
    // A row whose verdict changes moves to its place at once.
    setDynamicSortFilter(true);
}

void CLibrarySortModel::ShowProblemsOnly(bool on) {
    if (on == problemsOnly) return;
    problemsOnly = on;
    invalidateFilter();
}

// Qt passes source indexes here, so their rows fit Folder directly. Both lie in the sorted column,
// which is why the left one's is enough.
bool CLibrarySortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    return LibraryLess(folders.Folder(left.row()), folders.Folder(right.row()), left.column());
}

bool CLibrarySortModel::filterAcceptsRow(int row, const QModelIndex&) const {
    return !problemsOnly || ShowsAsProblem(folders.Folder(row));
}

}  // namespace fh
