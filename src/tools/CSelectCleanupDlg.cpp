/*
 * Ties this form to the stored names, defaults and ranges of kCleanupPage; setupUi creates the
 * widgets that Bind is then given.
 */
#include "tools/CSelectCleanupDlg.h"

#include "ui_CSelectCleanupDlg.h"

namespace fh {

CSelectCleanupDlg::CSelectCleanupDlg(CToolSettings& toolSettings, QWidget* parent)
    : CSelectPageDlg(kCleanupPage, toolSettings, parent),
      ui(std::make_unique<Ui::CSelectCleanupDlg>()) {
    ui->setupUi(this);
    Bind(ui->ageEdit, ui->partsEdit, ui->icon);
}

CSelectCleanupDlg::~CSelectCleanupDlg() = default;

}  // namespace fh
