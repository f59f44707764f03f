#pragma once
// The progress window of a long operation: "Analyzing Folder...", the current step and a
// bar, frameless at the top-left of the screen. It lives on the GUI thread, which stays
// free while the operation runs on its own thread; application-modal, so that nothing
// else is started meanwhile.

#include <QDialog>
#include <QStringList>
#include <memory>

namespace Ui {
class CProgressDlg;
}

namespace fh {

class CProgressDlg : public QDialog {
    Q_OBJECT
public:
    explicit CProgressDlg(QWidget* parent = nullptr);
    ~CProgressDlg() override;

    // Shows the window at the top-left corner of the screen, application-modal.
    void ShowAtTopLeft();
    void SetHeading(const QString& text);
    // Bar first, then the text, as the steps arrive.
    void SetStep(const QString& text, int position);
    QString StepText() const;
    int Position() const;
    // Every step text shown, in order: what a person saw go by.
    const QStringList& StepsShown() const { return steps; }

protected:
    // Escape must not close it: the operation would go on without its window.
    void reject() override {}

private:
    std::unique_ptr<Ui::CProgressDlg> ui;
    QStringList steps;
};

}  // namespace fh
