#pragma once
// Paints the folder list's rows: the palette's background, a selected row in the
// palette's selection tint and a heavy font, a one-pixel frame around the whole focused
// row, the row's colour (CRowPalette), each text 5 pixels inside its column and, when it
// does not fit, cut with an ellipsis; the whole of a cut text shows as its tool tip.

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
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Every text starts this far inside its column.
    static constexpr int kTextInset = 5;
    // The font of a row's texts: heavy when selected.
    static QFont RowFont(const QFont& font, bool selected);
    // The room a column's text has, in pixels: its width less the inset before it.
    static int TextRoom(int columnWidth);
    // The text as painted in the room: whole, or cut with an ellipsis.
    static QString Fitted(const QString& text, const QFont& font, int room);

private:
    QTableView* view;
};

}  // namespace fh
