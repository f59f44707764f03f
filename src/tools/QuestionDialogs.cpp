#include "tools/QuestionDialogs.h"

#include <QMessageBox>
#include <QString>

#include "tools/CDuplicatesConfirmDlg.h"

namespace fh {

bool ShowQuestionDialog(QWidget* parent, const CQuestion& question, CToolSettings& settings) {
    if (question.id == "CDuplicatesConfirmDlg")
        return CDuplicatesConfirmDlg(settings, parent).DoModal() == QDialog::Accepted;
    if (!question.hideValue.empty() && settings.Has(question.hideValue)) return true;
    const auto answer = QMessageBox::question(
        parent, QString::fromStdString(question.title), QString::fromStdString(question.text),
        QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    return answer == QMessageBox::Yes;
}

bool ShowChoiceDialog(QWidget* parent, const CQuestion& question,
                      const std::vector<std::string>& options, int& choice, bool& hideFromNowOn) {
    (void)parent, (void)question, (void)options, (void)choice, (void)hideFromNowOn;
    return false;
}

}  // namespace fh
