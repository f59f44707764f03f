#include "app/CChildFrame.h"

#include <QCloseEvent>

#include "app/CFernhollowDoc.h"
#include "view/CFernhollowView.h"
#include "view/CommandTarget.h"

namespace fh {

QWidget* CreateFolderList(CFernhollowDoc& document, QWidget* parent) {
    return new CFernhollowView(document, parent);
}

CChildFrame::CChildFrame(CFernhollowDoc& document, QWidget* parent)
    : QMdiSubWindow(parent), document(document), list(CreateFolderList(document, this)) {
    setWidget(list);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(document.Title());
    resize(640, 400);
}

CCommandTarget* CChildFrame::Target() const {
    return dynamic_cast<CCommandTarget*>(list);
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    emit frameClosing(this);
    QMdiSubWindow::closeEvent(event);
}

}  // namespace fh
