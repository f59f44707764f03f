#pragma once
// The desktop program started in the test's own process: settings in a temporary
// folder, no session bus, the main window offscreen.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <ostream>

#include "TempDir.h"
#include "app/CChildFrame.h"
#include "app/CFernhollowApp.h"
#include "app/CFernhollowDoc.h"
#include "app/CMainFrame.h"

// Readable failures for Qt's strings.
inline std::ostream& operator<<(std::ostream& stream, const QString& text) {
    return stream << text.toStdString();
}
inline std::ostream& operator<<(std::ostream& stream, const QStringList& texts) {
    return stream << texts.join(" | ");
}

namespace fh::test {

// Runs events until done holds; false after timeoutMs.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
    return QTest::qWaitFor(done, timeoutMs);
}

// Answers the next modal message box, whenever it comes up: a polling timer, since the
// box's own event loop is what runs it. Gives up (no answer) after timeoutMs.
inline void AnswerNextBox(const std::function<void(QMessageBox&)>& answer, int timeoutMs = 20000) {
    // Owned by the application and named, so that a poll still waiting when its test ends
    // goes with the test and cannot answer the next test's box.
    auto* poll = new QTimer(QCoreApplication::instance());
    poll->setObjectName(QStringLiteral("answer-next-box"));
    QElapsedTimer waited;
    waited.start();
    QObject::connect(poll, &QTimer::timeout, [poll, waited, answer, timeoutMs] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box && waited.elapsed() < timeoutMs) return;
        poll->stop();
        poll->deleteLater();
        if (box) answer(*box);
    });
    poll->start(10);
}

class CAppFixture : public ::testing::Test {
protected:
    void Start(const QString& folder = {}) {
        app = std::make_unique<CFernhollowApp>();
        CStartOptions options;
        options.folder = folder;
        options.useBus = false;
        options.settingsPath = QString::fromStdString(config.PathOf("Fernhollow.conf"));
        ASSERT_EQ(app->InitInstance(options), CFernhollowApp::EStart::run);
    }
    void TearDown() override {
        if (app) {
            // Close as a person would, so that nothing is left working behind the test.
            app->RequestQuit();
            EXPECT_TRUE(WaitFor([this] { return app->ClosingCount() == 0; }));
            app.reset();
        }
        const auto polls = QCoreApplication::instance()->findChildren<QTimer*>(
            QStringLiteral("answer-next-box"), Qt::FindDirectChildrenOnly);
        qDeleteAll(polls);
    }

    CMainFrame& Frame() { return app->MainFrame(); }
    QAction& Action(unsigned id) { return *Frame().Action(id); }
    // Opens a folder and waits for its first refresh and rows.
    CFernhollowDoc& OpenAndWait(const QString& folder) {
        CFernhollowDoc* document = app->OpenFolder(folder);
        EXPECT_NE(document, nullptr);
        EXPECT_TRUE(WaitFor(
            [document] { return document->OperationsFinished() > 0 && !document->IsBusy(); }));
        return *document;
    }
    static QString Q(const std::string& text) { return QString::fromStdString(text); }

    CTempDir config;
    std::unique_ptr<CFernhollowApp> app;
};

}  // namespace fh::test
