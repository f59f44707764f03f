#pragma once
// Asks whether to remove the descriptions of files that are gone from "descript.ion".
// Hidden for good by the hide value of DescrCleanQuestion, which OK with the check box
// ticked writes.

#include <memory>

#include "tools/CHideableConfirmDlg.h"

namespace Ui {
class CDescrCleanConfirmDlg;
}

namespace fh {

class CDescrCleanConfirmDlg : public CHideableConfirmDlg {
    Q_OBJECT
public:
    // settings is not owned and must outlive the dialog.
    CDescrCleanConfirmDlg(CToolSettings& settings, QWidget* parent);
    ~CDescrCleanConfirmDlg() override;

private:
    std::unique_ptr<Ui::CDescrCleanConfirmDlg> ui;
};

}  // namespace fh
