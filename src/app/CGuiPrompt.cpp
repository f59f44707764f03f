/*
 * Runs each dialog on the thread this object lives on and brings its answer back to the calling
 * thread. The public methods pass lambdas that refer to their own locals and arguments; this holds
 * because OnGuiThread returns only after the dialog has closed.
 */
#include "app/CGuiPrompt.h"

#include <QMessageBox>
#include <QThread>

#include "tools/QuestionDialogs.h"

namespace fh {

CGuiPrompt::CGuiPrompt(CToolSettings& toolSettings, std::function<QWidget*()> findParent,
                       QObject* parent)
    : QObject(parent), settings(toolSettings), parentOf(std::move(findParent)) {}

void CGuiPrompt::OnGuiThread(const std::function<void()>& what) {
    const auto asked = [this, &what] {
        emit questionOpened();
        what();
        emit questionClosed();
    };
    // A blocking queued call to one's own thread would wait for itself forever, so here the dialog
    // is run directly.
    if (QThread::currentThread() == thread()) {
        asked();
        return;
    }
    // The GUI thread never waits for an operation thread, so this cannot deadlock.
    QMetaObject::invokeMethod(this, asked, Qt::BlockingQueuedConnection);
}

bool CGuiPrompt::Ask(const CQuestion& question) {
    bool answer = false;
    OnGuiThread([&] { answer = ShowQuestionDialog(parentOf(), question, settings); });
    return answer;
}

void CGuiPrompt::Warn(const std::string& text) {
    OnGuiThread([&] {
        QMessageBox::warning(parentOf(), QStringLiteral("Fernhollow"),
                             QString::fromStdString(text));
    });
}

bool CGuiPrompt::Choose(const CQuestion& question, const std::vector<std::string>& options,
                        int& choice, bool& hideFromNowOn) {
    // Written on the GUI thread and read only after the blocking call has returned, so it needs no
    // lock.
    bool answer = false;
    OnGuiThread(
        [&] { answer = ShowChoiceDialog(parentOf(), question, options, choice, hideFromNowOn); });
    return answer;
}

}  // namespace fh
