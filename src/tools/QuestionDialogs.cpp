/*
 * Turns a question into a modal dialog and its answer into a bool. The question's id picks a
 * dialog class; an id without one falls through to a plain message box built from the question's
 * own texts. Choices travel in and out through the reference arguments.
 */
#include "tools/QuestionDialogs.h"

#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include "tools/CCopyDlg.h"
#include "tools/CDeleteConfirmDlg.h"
#include "tools/CDescrCleanConfirmDlg.h"
#include "tools/CDuplicatesConfirmDlg.h"
#include "tools/CRenameConfirmDlg.h"
#include "tools/DialogResult.h"

namespace fh {

namespace {

QString FromBytes(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

bool ShowQuestionDialog(QWidget* parent, const CQuestion& question, CToolSettings& settings) {
    if (question.id == "CDuplicatesConfirmDlg")
        return CDuplicatesConfirmDlg(settings, parent).DoModal() == EDialogResult::ok;
    if (question.id == "CRenameConfirmDlg")
        return CRenameConfirmDlg(settings, parent).DoModal() == EDialogResult::ok;
    if (question.id == "CDescrCleanConfirmDlg")
        return CDescrCleanConfirmDlg(settings, parent).DoModal() == EDialogResult::ok;
    if (question.id == "CDeleteConfirmDlg")
        return CDeleteConfirmDlg(question.items, settings, parent).DoModal() == EDialogResult::ok;
    // Only the plain box needs this check here: the dialogs above are given the settings, and
    // their DoModal answers ok when hidden.
    if (!question.hideValue.empty() && settings.Has(question.hideValue)) return true;
    // Cancel is the default button, so pressing Enter at once does not agree to anything.
    const auto answer =
        QMessageBox::question(parent, FromBytes(question.title), FromBytes(question.text),
                              QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    return answer == QMessageBox::Yes;
}

bool ShowChoiceDialog(QWidget* parent, const CQuestion& question,
                      const std::vector<std::string>& options, int& choice, bool& hideFromNowOn) {
    // CCopyDlg serves exactly three options; with another number the same id gets the general box
    // below.
    if (question.id == "CCopyDlg" && options.size() == 3) {
        CCopyDlg dialog(parent);
        dialog.copyChoice = choice;
        // A cancelled dialog leaves choice and hideFromNowOn as the caller set them.
        if (dialog.DoModal() != EDialogResult::ok) return false;
        choice = dialog.copyChoice;
        hideFromNowOn = dialog.hideFromNowOn;
        return true;
    }
    // A question of no dialog of its own: one button per option, and Cancel.
    QMessageBox box(QMessageBox::Question, FromBytes(question.title), FromBytes(question.text),
                    QMessageBox::Cancel, parent);
    std::vector<QAbstractButton*> buttons;
    for (const std::string& option : options)
        buttons.push_back(box.addButton(FromBytes(option), QMessageBox::AcceptRole));
    if (choice >= 0 && static_cast<std::size_t>(choice) < buttons.size())
        box.setDefaultButton(static_cast<QPushButton*>(buttons[static_cast<std::size_t>(choice)]));
    box.exec();
    // The added buttons share one role, so the clicked one is found by its pointer, and its index
    // is the choice. Cancel matches none of them.
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() != buttons[i]) continue;
        choice = static_cast<int>(i);
        hideFromNowOn = false;
        return true;
    }
    return false;
}

}  // namespace fh
