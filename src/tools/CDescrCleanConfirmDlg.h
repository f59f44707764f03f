#pragma once
// Asks whether to remove the descriptions of files that are gone from "descript.ion".
// Hidden for good by "chk_hide_description_confirmation", which OK with the check box
// ticked writes.

#include <QDialog>
#include <memory>

#include "platform/ToolSettings.h"

namespace Ui {
class CDescrCleanConfirmDlg;
}

namespace fh {

class CDescrCleanConfirmDlg : public QDialog {
    Q_OBJECT
public:
    // settings is not owned and must outlive the dialog.
    CDescrCleanConfirmDlg(CToolSettings& settings, QWidget* parent);
    ~CDescrCleanConfirmDlg() override;

    // IDOK at once when the dialog is hidden; otherwise the answer of the dialog.
    int DoModal();

    bool hideFromNowOn = false;

protected:
    void accept() override;

private:
    CToolSettings& settings;
    std::unique_ptr<Ui::CDescrCleanConfirmDlg> ui;
};

}  // namespace fh
