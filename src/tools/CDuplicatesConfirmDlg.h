#pragma once
// The warning before Duplicates deletes and renames files, with the check box that hides
// it for good (the hide value of DuplicatesQuestion).

#include <memory>

#include "tools/CHideableConfirmDlg.h"

namespace Ui {
class CDuplicatesConfirmDlg;
}

namespace fh {

class CDuplicatesConfirmDlg : public CHideableConfirmDlg {
    Q_OBJECT
public:
    // settings is not owned and must outlive the dialog.
    explicit CDuplicatesConfirmDlg(CToolSettings& settings, QWidget* parent = nullptr);
    ~CDuplicatesConfirmDlg() override;

private:
    std::unique_ptr<Ui::CDuplicatesConfirmDlg> ui;
};

}  // namespace fh
