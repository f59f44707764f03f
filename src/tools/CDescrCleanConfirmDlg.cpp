/*
 * Sets up the form and hands its check box to the base class, which can only happen after setupUi
 * has created the box.
 */
#include "tools/CDescrCleanConfirmDlg.h"

#include <QStyle>

#include "model/CVDescr.h"
#include "ui_CDescrCleanConfirmDlg.h"

namespace fh {

CDescrCleanConfirmDlg::CDescrCleanConfirmDlg(CToolSettings& toolSettings, QWidget* parent)
    : CHideableConfirmDlg(DescrCleanQuestion().hideValue, toolSettings, parent),
      ui(std::make_unique<Ui::CDescrCleanConfirmDlg>()) {
    ui->setupUi(this);
    BindHideBox(ui->hideFromNowOn);
    ui->icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
}

CDescrCleanConfirmDlg::~CDescrCleanConfirmDlg() = default;

}  // namespace fh
