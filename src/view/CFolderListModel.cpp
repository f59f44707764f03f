/*
 * Answers a view's questions about the folder rows by building a row from the row store when it is
 * asked for and keeping that one build for the questions that follow. The row count is a copy that
 * only TakeRows renews, so the store may grow or shrink while the view goes on with the old count.
 * While the host runs an operation, data answers with nothing before it reaches the store.
 */
#include "view/CFolderListModel.h"

#include <QColor>
#include <QString>

namespace fh {

CFolderListModel::CFolderListModel(CFolderView& rowStore, const COperationHost& operations,
                                   QObject* parent)
    : QAbstractTableModel(parent), rows(rowStore), host(operations) {}

int CFolderListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shownRows;
}

int CFolderListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

// The reference is to the single cached row, so a call for another row overwrites it. The row is
// not checked here: data does that first.
const CRow& CFolderListModel::RowAt(int row) const {
    if (row != builtRow) {
        built = rows.RowAt(static_cast<std::size_t>(row));
        builtRow = row;
    }
    return built;
}

namespace {

// A row of no known kind shows only its name, in black.
EColour ColourOf(const CRow& row) {
    return row.known ? row.texts.colour : EColour::black;
}

}  // namespace

QVariant CFolderListModel::data(const QModelIndex& index, int role) const {
    ++dataCalls;
    if (IsFrozen() || !index.isValid() || index.row() >= shownRows) return {};
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(ColumnText(RowAt(index.row()), index.column()));
        case Qt::ForegroundRole: {
            const CRgb rgb = RgbOf(ColourOf(RowAt(index.row())));
            return QColor(rgb.red, rgb.green, rgb.blue);
        }
        case kColourRole:
            return static_cast<int>(ColourOf(RowAt(index.row())));
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignTop));
        default:
            return {};
    }
}

QVariant CFolderListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) return QString::fromLatin1(ColumnHeader(section));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

Qt::ItemFlags CFolderListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void CFolderListModel::TakeRows() {
    beginResetModel();
    // Dropped within the reset, since the same number may mean another row afterwards.
    builtRow = -1;
    shownRows = static_cast<int>(rows.RowCount());
    endResetModel();
}

void CFolderListModel::RowChanged(std::size_t row) {
    // Forgotten before dataChanged, as a view may read the row again during the signal. With 10
    // rows shown, a notice for row 12 ends at the test below.
    builtRow = -1;
    if (row >= static_cast<std::size_t>(shownRows)) return;
    const int at = static_cast<int>(row);
    emit dataChanged(index(at, 0), index(at, kColumnCount - 1));
}

}  // namespace fh
