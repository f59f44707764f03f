/*
 * Lets a stored value answer the question before the dialog is shown, and stores that value on OK.
 */
#include "tools/CHideableConfirmDlg.h"

#include <QCheckBox>
#include <utility>

namespace fh {

CHideableConfirmDlg::CHideableConfirmDlg(std::string value, CToolSettings& toolSettings,
                                         QWidget* parent)
    : QDialog(parent), hideValue(std::move(value)), settings(toolSettings) {}

EDialogResult CHideableConfirmDlg::DoModal() {
    if (settings.Has(hideValue)) return EDialogResult::ok;
    return exec() == Accepted ? EDialogResult::ok : EDialogResult::cancel;
}

void CHideableConfirmDlg::accept() {
    // With no box bound, this is false and nothing is written. A failed write does not stop OK.
    hideFromNowOn = hideBox && hideBox->isChecked();
    if (hideFromNowOn) settings.Write(hideValue, 1);
    QDialog::accept();
}

}  // namespace fh
