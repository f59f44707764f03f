#pragma once
// The warning before Duplicates deletes and renames files, with the check box that hides
// it for good ("chk_hide_duplicates_confirmation").

#include <QDialog>
#include <memory>

#include "platform/ToolSettings.h"

namespace Ui {
class CDuplicatesConfirmDlg;
}

namespace fh {

class CDuplicatesConfirmDlg : public QDialog {
    Q_OBJECT
public:
    // settings is not owned and must outlive the dialog.
    explicit CDuplicatesConfirmDlg(CToolSettings& settings, QWidget* parent = nullptr);
    ~CDuplicatesConfirmDlg() override;

    // IDOK at once, unshown, when the warning was hidden; otherwise IDOK for OK and
    // IDCANCEL for Cancel.
    int DoModal();
    // OK: a ticked check box hides the warning from now on.
    void accept() override;

private:
    std::unique_ptr<Ui::CDuplicatesConfirmDlg> ui;
    CToolSettings& settings;
};

}  // namespace fh
