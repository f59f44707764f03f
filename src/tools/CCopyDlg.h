#pragma once
// Which kind of files Copy puts on the Clipboard when the selection holds existing and
// virtual files. The list's copy logic (CFolderView) reads and writes the tool settings
// ("chk_hide_copy_select", "radio_copy_select") and skips the dialog when it is hidden,
// for the command line too; the dialog shows the choice and hands back what was picked.

#include <QDialog>
#include <memory>

#include "tools/DialogResult.h"

namespace Ui {
class CCopyDlg;
}

namespace fh {

class CCopyDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCopyDlg(QWidget* parent);
    ~CCopyDlg() override;

    // Runs the dialog with copyChoice preselected (the first option when it names none);
    // ok with copyChoice and hideFromNowOn filled in, or cancel with both untouched.
    EDialogResult DoModal();

    bool hideFromNowOn = false;
    // 0 "Only Existing Files", 1 "Only Virtual Files", 2 "Both Existing and Virtual Files".
    int copyChoice = -1;

protected:
    void accept() override;

private:
    std::unique_ptr<Ui::CCopyDlg> ui;
};

}  // namespace fh
