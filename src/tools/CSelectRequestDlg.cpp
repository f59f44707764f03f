/*
 * Ties this form to kRequestPage, whose parts limit cannot be 0; setupUi has to create the fields
 * before Bind gets them.
 */
#include "tools/CSelectRequestDlg.h"

#include "ui_CSelectRequestDlg.h"

namespace fh {

CSelectRequestDlg::CSelectRequestDlg(CToolSettings& toolSettings, QWidget* parent)
    : CSelectPageDlg(kRequestPage, toolSettings, parent),
      ui(std::make_unique<Ui::CSelectRequestDlg>()) {
    ui->setupUi(this);
    Bind(ui->ageEdit, ui->partsEdit, ui->icon);
}

CSelectRequestDlg::~CSelectRequestDlg() = default;

}  // namespace fh
