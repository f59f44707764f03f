#include "tools/CDuplicatesConfirmDlg.h"

#include <QStyle>

#include "tools/DialogResult.h"
#include "tools/core/Duplicates.h"
#include "ui_CDuplicatesConfirmDlg.h"

namespace fh {

CDuplicatesConfirmDlg::CDuplicatesConfirmDlg(CToolSettings& toolSettings, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::CDuplicatesConfirmDlg>()), settings(toolSettings) {
    ui->setupUi(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    ui->icon->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(size, size));
}

CDuplicatesConfirmDlg::~CDuplicatesConfirmDlg() = default;

int CDuplicatesConfirmDlg::DoModal() {
    if (settings.Has(DuplicatesQuestion().hideValue)) return IDOK;
    return exec() == Accepted ? IDOK : IDCANCEL;
}

void CDuplicatesConfirmDlg::accept() {
    if (ui->hideCheck->isChecked()) settings.Write(DuplicatesQuestion().hideValue, 1);
    QDialog::accept();
}

}  // namespace fh
