#pragma once
// Helpers of the tools' desktop tests: closing the next message box, and the log windows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <vector>

#include "GuiWait.h"
#include "tools/CDuplicatesDlg.h"

namespace fh::test {

// Closes the next message box and keeps its text in *text.
inline void CloseNextMessageBox(QString* text) {
    WhenModal<QMessageBox>([text](QMessageBox& box) {
        if (text) *text = box.text();
        box.accept();
    });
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
