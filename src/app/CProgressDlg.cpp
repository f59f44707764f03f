#include "app/CProgressDlg.h"

#include <QApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "ui_CProgressDlg.h"

namespace fh {

CProgressDlg::CProgressDlg(QWidget* parent)
    // A title, and no close box: the operation cannot be left without its window.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowDoesNotAcceptFocus),
      ui(new Ui::CProgressDlg) {
    ui->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The window system's news that this window has the focus can come after it was
    // hidden (Qt asks for the focus for a modal window as it is shown): hand it on then.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        if (window && window == windowHandle() && !isVisible()) HandActivationBack();
    });
    // Wide enough for the longest step text of the refresh.
    setFixedSize(sizeHint().expandedTo(QSize(400, 154)));
}

// Defined here because the unique_ptr needs the complete Ui::CProgressDlg to delete it, and the
// header only declares that class.
CProgressDlg::~CProgressDlg() = default;

void CProgressDlg::ShowOver(QWidget* over) {
    if (!over) over = parentWidget();
    const QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    QRect place(QPoint(0, 0), frameGeometry().size());
    place.moveCenter(over && over->isVisible() ? over->mapToGlobal(over->rect().center())
                                               : area.center());
    // Within the screen, even over a window that reaches past its edge.
    place.moveLeft(
        std::clamp(place.left(), area.left(), std::max(area.left(), area.right() - place.width())));
    place.moveTop(
        std::clamp(place.top(), area.top(), std::max(area.top(), area.bottom() - place.height())));
    move(place.topLeft());
    show();
    raise();
}

void CProgressDlg::SetSubject(const QString& subject) {
    setWindowTitle(subject.isEmpty() ? tr("Fernhollow Progress")
                                     : tr("Fernhollow Progress - %1").arg(subject));
}

void CProgressDlg::SetHeading(const QString& text) {
    ui->heading->setText(text);
}

void CProgressDlg::SetStep(const QString& text, int position) {
    // Positions out of range are cut: 130 shows as 100, -5 as 0.
    ui->progressBar->setValue(std::clamp(position, 0, 100));
    ui->progressText->setText(text);
    steps.append(text);
}

QString CProgressDlg::StepText() const {
    return ui->progressText->text();
}
int CProgressDlg::Position() const {
    return ui->progressBar->value();
}

void CProgressDlg::showEvent(QShowEvent* event) {
    QWidget* active = QApplication::activeWindow();
    if (active != this) activeBefore = active;
    QDialog::showEvent(event);
}

void CProgressDlg::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // A window manager that gave this window the focus gives it, once it is gone, to no
    // window of ours: the main window's keys and menu mnemonics would be dead until a
    // click. So the window below asks for it back, while the program still has it (this
    // window or the one below): a person who went to another program meanwhile keeps it.
    const QWidget* active = QApplication::activeWindow();
    if (active && (active == this || active == WindowBelow())) HandActivationBack();
}

QWidget* CProgressDlg::WindowBelow() const {
    return activeBefore ? activeBefore.data() : parentWidget();
}

void CProgressDlg::HandActivationBack() {
    QWidget* back = WindowBelow();
    if (!back || !back->isVisible()) return;
    back->activateWindow();
    // When the window system's focus went to this window after it was gone, the request
    // above changes nothing it knows of, and no news of the window below follows.
    if (QApplication::activeWindow() == this) QApplication::setActiveWindow(back);
}

}  // namespace fh
