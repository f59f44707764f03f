/*
 * Cancel, or OK with the box clear, leaves the settings as they were, so the question is asked
 * again next time.
 */
#include "tools/CHideableConfirmDlg.h"

#include <QCheckBox>
#include <utility>

#include "tools/DialogResult.h"

namespace fh {

CHideableConfirmDlg::CHideableConfirmDlg(std::string value, CToolSettings& toolSettings,
                                         QWidget* parent)
    : QDialog(parent), hideValue(std::move(value)), settings(toolSettings) {}

int CHideableConfirmDlg::DoModal() {
    if (settings.Has(hideValue)) return IDOK;
    return exec() == Accepted ? IDOK : IDCANCEL;
}

void CHideableConfirmDlg::accept() {
    // A dialog that has bound no box counts as unticked.
    hideFromNowOn = hideBox && hideBox->isChecked();
    if (hideFromNowOn) settings.Write(hideValue, 1);
    QDialog::accept();
}

}  // namespace fh
