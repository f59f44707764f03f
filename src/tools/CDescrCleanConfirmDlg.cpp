#include "tools/CDescrCleanConfirmDlg.h"

#include <QStyle>

#include "tools/DialogResult.h"
#include "ui_CDescrCleanConfirmDlg.h"

namespace fh {

namespace {

constexpr const char* kHideValue = "chk_hide_description_confirmation";

}  // namespace

CDescrCleanConfirmDlg::CDescrCleanConfirmDlg(CToolSettings& toolSettings, QWidget* parent)
    : QDialog(parent), settings(toolSettings), ui(std::make_unique<Ui::CDescrCleanConfirmDlg>()) {
    ui->setupUi(this);
}

CDescrCleanConfirmDlg::~CDescrCleanConfirmDlg() = default;

int CDescrCleanConfirmDlg::DoModal() {
    if (settings.Has(kHideValue)) return IDOK;
    ui->icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDescrCleanConfirmDlg::accept() {
    hideFromNowOn = ui->hideFromNowOn->isChecked();
    if (hideFromNowOn) settings.Write(kHideValue, 1);
    QDialog::accept();
}

}  // namespace fh
