/*
 * Builds the form of the rename warning and ties its check box to the hide value passed to the
 * base class. setupUi must come first, as it creates the widgets that BindHideBox and the icon
 * code use.
 */
#include "tools/CRenameConfirmDlg.h"

#include <QStyle>

#include "tools/core/RenameToTrueNames.h"
#include "ui_CRenameConfirmDlg.h"

namespace fh {

CRenameConfirmDlg::CRenameConfirmDlg(CToolSettings& toolSettings, QWidget* parent)
    : CHideableConfirmDlg(RenameToTrueNamesQuestion().hideValue, toolSettings, parent),
      ui(std::make_unique<Ui::CRenameConfirmDlg>()) {
    ui->setupUi(this);
    BindHideBox(ui->hideCheck);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    ui->icon->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(size, size));
}

CRenameConfirmDlg::~CRenameConfirmDlg() = default;

}  // namespace fh
