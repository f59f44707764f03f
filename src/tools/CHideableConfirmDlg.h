#pragma once
// What the confirmations with a "from now on" check box share: their hide value, once
// present in the tool settings, answers OK unasked, and OK with the box ticked writes it.
// Each confirmation keeps its own .ui and binds its check box here.

#include <QDialog>
#include <string>

#include "tools/DialogResult.h"

#include "platform/ToolSettings.h"

class QCheckBox;

namespace fh {

class CHideableConfirmDlg : public QDialog {
    Q_OBJECT
public:
    // ok at once, unshown, when the hide value is present, whatever number it holds;
    // otherwise ok for OK and cancel for Cancel.
    EDialogResult DoModal();
    // OK: a ticked box writes the hide value.
    void accept() override;

    bool hideFromNowOn = false;  // OK was pressed with the box ticked

protected:
    // settings is not owned and must outlive the dialog.
    CHideableConfirmDlg(std::string hideValue, CToolSettings& settings, QWidget* parent);
    // The box of the dialog's .ui, once setupUi has made it.
    void BindHideBox(QCheckBox* box) { hideBox = box; }

private:
    const std::string hideValue;
    CToolSettings& settings;
    QCheckBox* hideBox = nullptr;
};

}  // namespace fh
