#pragma once
// Helpers of the tools' desktop tests: answering a modal dialog that a call is about to
// open, and waiting for the GUI thread to catch up with queued work.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>

#include "tools/CDuplicatesDlg.h"

namespace fh::test {

// Calls answer with the next modal dialog of class T once it is open (polled from the
// event loop, so it works for dialogs opened inside exec() or a nested message box loop;
// a progress window that is up meanwhile is passed over).
template <class T = QDialog>
inline void WhenModal(std::function<void(QWidget*)> answer) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!qobject_cast<T*>(modal)) return;
        timer->stop();
        timer->deleteLater();
        answer(modal);
    });
    timer->start();
}

// Closes the next message box and keeps its text in *text.
inline void CloseNextMessageBox(QString* text) {
    WhenModal<QMessageBox>([text](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (text) *text = box->text();
        box->accept();
    });
}

inline bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds) return false;
        QTest::qWait(5);
    }
    return true;
}

// The log windows open now.
inline std::vector<CDuplicatesDlg*> LogWindows() {
    std::vector<CDuplicatesDlg*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<CDuplicatesDlg*>(widget); window && window->isVisible())
            windows.push_back(window);
    return windows;
}

inline void CloseLogWindows() {
    for (CDuplicatesDlg* window : LogWindows()) window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace fh::test
