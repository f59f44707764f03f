#pragma once
// Waiting on the event loop in the desktop tests: until a condition holds, or until a
// modal window that a call is about to open is up, to answer it.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <functional>

namespace fh::test {

// Runs events until done holds; false after timeoutMs.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 30000) {
    return QTest::qWaitFor(done, timeoutMs);
}

// Runs events until the window is the active one; false after timeoutMs. Longer than
// QTest's 5 s: under a window manager, on a machine running the tests side by side,
// activation can take seconds.
inline bool WaitActive(QWidget* window, int timeoutMs = 30000) {
    return QTest::qWaitForWindowActive(window, timeoutMs);
}

// The object name of every modal poll: GuiTestMain deletes those still waiting when a test
// ends, so that a poll whose window never came cannot answer the next test's.
inline constexpr char kModalPollName[] = "fh-test-modal-poll";

// Calls answer with the next modal window of class T once it is up: a polling timer, since
// the window's own event loop (exec(), a nested message box) is what runs it. A progress
// window up meanwhile is passed over. Gives up (no answer) after timeoutMs. The poll is
// returned for a caller that drops it sooner.
template <class T = QDialog>
QPointer<QTimer> WhenModal(std::function<void(T&)> answer, int timeoutMs = 20000) {
    auto* poll = new QTimer(QCoreApplication::instance());
    poll->setObjectName(kModalPollName);
    QElapsedTimer waited;
    waited.start();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, waited, answer, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        T* window =
            modal && !modal->inherits("fh::CProgressDlg") ? qobject_cast<T*>(modal) : nullptr;
        if (!window && waited.elapsed() < timeoutMs) return;
        poll->stop();
        poll->deleteLater();
        if (window) answer(*window);
    });
    poll->start(10);
    return poll;
}

// Clicks the window's buttons of the given text.
inline void Press(QWidget& window, const QString& text) {
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (button->text() == text) button->click();
}

// The items of the window's list, in the order shown.
inline QStringList ListedTexts(QWidget& window) {
    QStringList texts;
    if (auto* list = window.findChild<QListWidget*>())
        for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
}

}  // namespace fh::test
