#pragma once
// Confirms Delete with the names of the files to go, sorted. Hidden for good by the hide
// value of DeleteQuestion, which OK with the check box ticked writes.

#include <memory>
#include <string>
#include <vector>

#include "tools/CHideableConfirmDlg.h"

namespace Ui {
class CDeleteConfirmDlg;
}

namespace fh {

class CDeleteConfirmDlg : public CHideableConfirmDlg {
    Q_OBJECT
public:
    // settings is not owned and must outlive the dialog.
    CDeleteConfirmDlg(const std::vector<std::string>& filesToDelete, CToolSettings& settings,
                      QWidget* parent);
    ~CDeleteConfirmDlg() override;

private:
    std::unique_ptr<Ui::CDeleteConfirmDlg> ui;
};

}  // namespace fh
