#include "app/CChildFrame.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>

#include "app/CFernhollowDoc.h"
#include "app/FolderToolCommands.h"
#include "view/CFernhollowView.h"
#include "view/core/CommandTarget.h"

namespace fh {

QWidget* CreateFolderList(CFernhollowDoc& document, QWidget* parent,
                          std::optional<CListFilters> filters) {
    auto* list = new CFernhollowView(document.ListDocument(), parent, filters);
    list->AddCommands(FolderToolCommands());
    return list;
}

CChildFrame::CChildFrame(CFernhollowDoc& doc, QWidget* parent, std::optional<CListFilters> filters)
    : QMdiSubWindow(parent), document(doc), list(CreateFolderList(doc, this, filters)) {
    setWidget(list);
    list->installEventFilter(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(document.Title());
    // Cascade and Tile make windows no smaller than this: the kind, the name and the
    // status of a row stay in sight.
    setMinimumSize(480, 240);
    resize(640, 400);
}

CCommandTarget* CChildFrame::Target() const {
    return dynamic_cast<CCommandTarget*>(list);
}

bool CChildFrame::eventFilter(QObject* watched, QEvent* event) {
    const bool override = event->type() == QEvent::ShortcutOverride;
    if (watched == list && (override || event->type() == QEvent::KeyPress)) {
        const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
        // The main window's actions are the commands: the key is taken here as a key
        // press (so that the list's own handling never sees it) and runs the command
        // when it is enabled, as its menu item says.
        if (QWidget* frame = window())
            for (QAction* action : frame->actions()) {
                if (!action->shortcuts().contains(pressed)) continue;
                if (override)
                    event->accept();
                else if (action->isEnabled())
                    action->trigger();
                return true;
            }
    }
    return QMdiSubWindow::eventFilter(watched, event);
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    emit frameClosing(this);
    QMdiSubWindow::closeEvent(event);
}

}  // namespace fh
