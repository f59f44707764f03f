/*
 * Shows one step at a time and keeps the text of each in steps, repeats included, so the sequence
 * can be read back later.
 */
#include "app/CProgressDlg.h"

#include <QGuiApplication>
#include <QScreen>

#include "ui_CProgressDlg.h"

namespace fh {

CProgressDlg::CProgressDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), ui(new Ui::CProgressDlg) {
    ui->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    // Wide enough for the longest step text of the refresh.
    setFixedSize(sizeHint().expandedTo(QSize(400, 154)));
}

// Defined here because the unique_ptr needs the complete Ui::CProgressDlg to delete it, and the
// header only declares that class.
CProgressDlg::~CProgressDlg() = default;

void CProgressDlg::ShowAtTopLeft() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    move(screen ? screen->geometry().topLeft() : QPoint(0, 0));
    show();
    raise();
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

}  // namespace fh
