#include "view/CFolderRowDelegate.h"

#include <QHeaderView>
#include <QPainter>
#include <QTableView>

namespace fh {

namespace {

const QColor kSelectedBackground(224, 224, 224);
const QColor kFocusFrame(0, 0, 255);
constexpr int kTextInset = 5;

}  // namespace

CFolderRowDelegate::CFolderRowDelegate(QTableView* listView)
    : QAbstractItemDelegate(listView), view(listView) {}

// Each cell is painted on its own, so a row looks the same whichever of its columns are
// scrolled into sight or repainted.
void CFolderRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const QRect cell = option.rect;
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(cell, selected ? kSelectedBackground : QColor(Qt::white));

    // The focus frame runs along the whole row: its top and bottom edge through every
    // cell, its ends in the first and the last column.
    const QModelIndex current = view->currentIndex();
    if (current.isValid() && current.row() == index.row() && view->hasFocus()) {
        const QHeaderView* header = view->horizontalHeader();
        painter->setPen(QPen(kFocusFrame, 1));
        painter->drawLine(cell.topLeft(), cell.topRight());
        painter->drawLine(cell.bottomLeft(), cell.bottomRight());
        if (header->visualIndex(index.column()) == 0)
            painter->drawLine(cell.topLeft(), cell.bottomLeft());
        if (header->visualIndex(index.column()) == header->count() - 1)
            painter->drawLine(cell.topRight(), cell.bottomRight());
    }

    QFont font = option.font;
    if (selected) font.setWeight(QFont::Black);
    painter->setFont(font);
    painter->setPen(index.data(Qt::ForegroundRole).value<QColor>());
    // Drawing clips to the rectangle; "&" is no mnemonic without Qt::TextShowMnemonic.
    painter->drawText(cell.adjusted(kTextInset, 0, 0, 0),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}

QSize CFolderRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), option.fontMetrics.height()};
}

}  // namespace fh
