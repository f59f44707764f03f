/*
 * Builds the form, binds its check box to the base class and sizes the warning icon by the style's
 * own metric.
 */
#include "tools/CDuplicatesConfirmDlg.h"

#include <QStyle>

#include "tools/core/Duplicates.h"
#include "ui_CDuplicatesConfirmDlg.h"

namespace fh {

CDuplicatesConfirmDlg::CDuplicatesConfirmDlg(CToolSettings& toolSettings, QWidget* parent)
    : CHideableConfirmDlg(DuplicatesQuestion().hideValue, toolSettings, parent),
      ui(std::make_unique<Ui::CDuplicatesConfirmDlg>()) {
    ui->setupUi(this);
    BindHideBox(ui->hideCheck);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    ui->icon->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(size, size));
}

// Defined here because unique_ptr needs the complete Ui class to delete it.
CDuplicatesConfirmDlg::~CDuplicatesConfirmDlg() = default;

}  // namespace fh
