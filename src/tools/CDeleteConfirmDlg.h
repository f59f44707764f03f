#pragma once
// Confirms Delete with the names of the files to go, sorted. Hidden for good by
// "chk_hide_delete_confirmation", which OK with the check box ticked writes.

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "platform/ToolSettings.h"

namespace Ui {
class CDeleteConfirmDlg;
}

namespace fh {

class CDeleteConfirmDlg : public QDialog {
    Q_OBJECT
public:
    // Neither is owned; both must outlive the dialog.
    CDeleteConfirmDlg(const std::vector<std::string>& filesToDelete, CToolSettings& settings,
                      QWidget* parent);
    ~CDeleteConfirmDlg() override;

    // IDOK at once when the dialog is hidden; otherwise the answer of the dialog.
    int DoModal();

    bool hideFromNowOn = false;

protected:
    void accept() override;

private:
    const std::vector<std::string>& filesToDelete;
    CToolSettings& settings;
    std::unique_ptr<Ui::CDeleteConfirmDlg> ui;
};

}  // namespace fh
