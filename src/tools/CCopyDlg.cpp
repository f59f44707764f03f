/*
 * Maps the copy choice to one of three radio buttons before the dialog runs and back again on OK.
 */
#include "tools/CCopyDlg.h"

#include <QStyle>

#include "ui_CCopyDlg.h"

namespace fh {

CCopyDlg::CCopyDlg(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::CCopyDlg>()) {
    ui->setupUi(this);
    ui->icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
}

CCopyDlg::~CCopyDlg() = default;

EDialogResult CCopyDlg::DoModal() {
    QRadioButton* const choices[] = {ui->onlyExisting, ui->onlyVirtual, ui->both};
    // A choice outside 0 to 2, such as the initial -1, selects index 0, keeping the array access
    // in range.
    choices[copyChoice >= 0 && copyChoice <= 2 ? copyChoice : 0]->setChecked(true);
    ui->hideFromNowOn->setChecked(false);
    return exec() == QDialog::Accepted ? EDialogResult::ok : EDialogResult::cancel;
}

void CCopyDlg::accept() {
    copyChoice = ui->onlyVirtual->isChecked() ? 1 : ui->both->isChecked() ? 2 : 0;
    hideFromNowOn = ui->hideFromNowOn->isChecked();
    QDialog::accept();
}

}  // namespace fh
