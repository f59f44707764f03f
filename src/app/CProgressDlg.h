#pragma once
// The progress window of a long operation: "Analyzing Folder...", the current step and a
// bar, titled with what it works on and shown over the window it belongs to. It lives on
// the GUI thread, which stays free while the operation runs on its own thread;
// application-modal, so that nothing else is started meanwhile. When it goes, the window
// that was active before it is active again, so that its keys and menus work at once.

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <memory>

namespace Ui {
class CProgressDlg;
}

namespace fh {

class CProgressDlg : public QDialog {
    Q_OBJECT
public:
    // parent: the window it stands over and goes with (the main window), or none.
    explicit CProgressDlg(QWidget* parent = nullptr);
    ~CProgressDlg() override;

    // Shows the window centred over over (the folder window it works for; the parent, or
    // the screen, when null), within the screen, in front and application-modal.
    void ShowOver(QWidget* over);
    // "Fernhollow Progress - " and what it works on (the folder).
    void SetSubject(const QString& subject);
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
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The window active before this one came up, else the parent.
    QWidget* WindowBelow() const;
    void HandActivationBack();

    std::unique_ptr<Ui::CProgressDlg> ui;
    QStringList steps;
    // The window active when this one came up, made active again when it goes.
    QPointer<QWidget> activeBefore;
};

}  // namespace fh
