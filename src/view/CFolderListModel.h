#pragma once
// The folder list's rows as a Qt table model: a thin adapter over the row store of
// CFolderView. It holds nothing but the row count the view last took over; every text
// and colour comes from the row store when asked, so what screen readers read through
// DisplayRole is what the delegate paints.

#include <QAbstractTableModel>
#include <cstddef>

#include "view/core/CFolderView.h"
#include "view/core/OperationHost.h"

namespace fh {

class CFolderListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // While an operation of host runs (the list's own, a tool's or the document's), no
    // cell is read from the row store.
    CFolderListModel(CFolderView& rows, const COperationHost& host, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    bool IsFrozen() const { return host.IsOperationRunning(); }
    // What was built may be out of date (an operation changed the model).
    void Forget() { builtRow = -1; }
    // Takes over the row store's current row count (a reset of the model).
    void TakeRows();
    // One row's texts may have changed.
    void RowChanged(std::size_t row);

    // How many times data() was asked, for the benchmarks.
    std::size_t DataCalls() const { return dataCalls; }

private:
    const CRow& RowAt(int row) const;

    CFolderView& rows;
    const COperationHost& host;
    int shownRows = 0;
    // The last row built: the delegate asks each of its cells for a text and a colour, and
    // all of them come from one build of the row. Forgotten whenever any row may change.
    mutable int builtRow = -1;
    mutable CRow built;
    mutable std::size_t dataCalls = 0;
};

}  // namespace fh
