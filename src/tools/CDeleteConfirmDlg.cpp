#include "tools/CDeleteConfirmDlg.h"

#include <QStyle>
#include <algorithm>

#include "platform/Text.h"
#include "tools/DialogResult.h"
#include "ui_CDeleteConfirmDlg.h"

namespace fh {

namespace {

constexpr const char* kHideValue = "chk_hide_delete_confirmation";

}  // namespace

CDeleteConfirmDlg::CDeleteConfirmDlg(const std::vector<std::string>& files,
                                     CToolSettings& toolSettings, QWidget* parent)
    : QDialog(parent),
      filesToDelete(files),
      settings(toolSettings),
      ui(std::make_unique<Ui::CDeleteConfirmDlg>()) {
    ui->setupUi(this);
}

CDeleteConfirmDlg::~CDeleteConfirmDlg() = default;

int CDeleteConfirmDlg::DoModal() {
    if (settings.Has(kHideValue)) return IDOK;
    ui->icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    // Sorted as people read names, whatever the letters' case.
    std::vector<std::string> names = filesToDelete;
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return CompareNoCase(a, b) < 0;
    });
    ui->files->clear();
    for (const std::string& name : names)
        ui->files->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDeleteConfirmDlg::accept() {
    hideFromNowOn = ui->hideFromNowOn->isChecked();
    if (hideFromNowOn) settings.Write(kHideValue, 1);
    QDialog::accept();
}

}  // namespace fh
