#pragma once
// Paints the folder list's rows as the list always has: white, light grey and a heavy
// font for selected rows, a one-pixel blue frame around the focused row, the row's text
// colour, each text 5 pixels inside its column and cut at the column's right border.

#include <QAbstractItemDelegate>

class QTableView;

namespace fh {

class CFolderRowDelegate : public QAbstractItemDelegate {
    Q_OBJECT
public:
    // view is the list whose current row gets the focus frame; it owns the delegate.
    explicit CFolderRowDelegate(QTableView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QTableView* view;
};

}  // namespace fh
