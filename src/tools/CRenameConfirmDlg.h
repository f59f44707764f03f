#pragma once
// The warning before Rename to True Names renames files, with the check box that hides
// it for good (the hide value of RenameToTrueNamesQuestion).

#include <memory>

#include "tools/CHideableConfirmDlg.h"

namespace Ui {
class CRenameConfirmDlg;
}

namespace fh {

class CRenameConfirmDlg : public CHideableConfirmDlg {
    Q_OBJECT
public:
    // settings is not owned and must outlive the dialog.
    explicit CRenameConfirmDlg(CToolSettings& settings, QWidget* parent = nullptr);
    ~CRenameConfirmDlg() override;

private:
    std::unique_ptr<Ui::CRenameConfirmDlg> ui;
};

}  // namespace fh
