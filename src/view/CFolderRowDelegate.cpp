#include "view/CFolderRowDelegate.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QTableView>
#include <QToolTip>

#include "view/CFolderListModel.h"
#include "view/CRowPalette.h"

namespace fh {

namespace {

QPalette::ColorGroup GroupOf(const QStyleOptionViewItem& option) {
    if (!(option.state & QStyle::State_Enabled)) return QPalette::Disabled;
    return option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
}

}  // namespace

CFolderRowDelegate::CFolderRowDelegate(QTableView* listView)
    : QAbstractItemDelegate(listView), view(listView) {}

QFont CFolderRowDelegate::RowFont(const QFont& font, bool selected) {
    QFont row = font;
    if (selected) row.setWeight(QFont::Black);
    return row;
}

int CFolderRowDelegate::TextRoom(int columnWidth) {
    return std::max(0, columnWidth - kTextInset);
}

QString CFolderRowDelegate::Fitted(const QString& text, const QFont& font, int room) {
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, room);
}

// Each cell is painted on its own, so a row looks the same whichever of its columns are
// scrolled into sight or repainted; the list repaints the whole row when its focus or
// selection changes.
void CFolderRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const QRect cell = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const CRowPalette colours(option.palette, GroupOf(option));
    painter->save();
    painter->fillRect(cell, colours.Background(selected));

    // The focus frame runs along the whole row: its top and bottom edge through every
    // cell, its ends in the first and the last column.
    const QModelIndex current = view->currentIndex();
    if (current.isValid() && current.row() == index.row() && view->hasFocus()) {
        const QHeaderView* header = view->horizontalHeader();
        painter->setPen(QPen(colours.FocusFrame(selected), 1));
        painter->drawLine(cell.topLeft(), cell.topRight());
        painter->drawLine(cell.bottomLeft(), cell.bottomRight());
        if (header->visualIndex(index.column()) == 0)
            painter->drawLine(cell.topLeft(), cell.bottomLeft());
        if (header->visualIndex(index.column()) == header->count() - 1)
            painter->drawLine(cell.topRight(), cell.bottomRight());
    }

    const QFont font = RowFont(option.font, selected);
    painter->setFont(font);
    const QVariant colour = index.data(CFolderListModel::kColourRole);
    painter->setPen(colours.Text(
        colour.isValid() ? static_cast<EColour>(colour.toInt()) : EColour::black, selected));
    // Drawing clips to the rectangle; "&" is no mnemonic without Qt::TextShowMnemonic.
    const QRect room = cell.adjusted(kTextInset, 0, 0, 0);
    painter->drawText(room, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      Fitted(index.data(Qt::DisplayRole).toString(), font, room.width()));
    painter->restore();
}

QSize CFolderRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), option.fontMetrics.height()};
}

bool CFolderRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* itemView,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QAbstractItemDelegate::helpEvent(event, itemView, option, index);
    // Only a text cut short needs its tool tip: the rest say all they have in the row.
    const QString text = index.data(Qt::DisplayRole).toString();
    const bool selected =
        itemView->selectionModel() && itemView->selectionModel()->isSelected(index);
    const QFont font = RowFont(option.font, selected);
    if (text.isEmpty() || Fitted(text, font, TextRoom(option.rect.width())) == text) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    QToolTip::showText(event->globalPos(), text, itemView, option.rect);
    return true;
}

}  // namespace fh
