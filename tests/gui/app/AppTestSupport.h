#pragma once
// The desktop program started in the test's own process: settings in a temporary
// folder, no session bus, the main window offscreen.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMessageBox>
#include <QPalette>
#include <QStyle>
#include <memory>
#include <ostream>

#include "GuiWait.h"
#include "TempDir.h"
#include "app/CChildFrame.h"
#include "app/CFernhollowApp.h"
#include "app/CFernhollowDoc.h"
#include "app/CMainFrame.h"
#include "platform/ToolSettings.h"
#include "view/core/CFolderView.h"

// Readable failures for Qt's strings.
inline std::ostream& operator<<(std::ostream& stream, const QString& text) {
    return stream << text.toStdString();
}
inline std::ostream& operator<<(std::ostream& stream, const QStringList& texts) {
    return stream << texts.join(" | ");
}

namespace fh::test {

// A dark palette on the current style (Fusion in the tests that set it), as a dark desktop
// gives one.
inline QPalette DarkPalette() {
    QPalette dark = QApplication::style()->standardPalette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        dark.setColor(group, QPalette::Window, QColor(53, 53, 53));
        dark.setColor(group, QPalette::WindowText, QColor(230, 230, 230));
        dark.setColor(group, QPalette::Base, QColor(35, 35, 35));
        dark.setColor(group, QPalette::AlternateBase, QColor(53, 53, 53));
        dark.setColor(group, QPalette::Text, QColor(230, 230, 230));
        dark.setColor(group, QPalette::Button, QColor(53, 53, 53));
        dark.setColor(group, QPalette::ButtonText, QColor(230, 230, 230));
        dark.setColor(group, QPalette::Highlight, QColor(42, 130, 218));
        dark.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    return dark;
}

class CAppFixture : public ::testing::Test {
protected:
    void Start(const QString& folder = {}) {
        // The checks start when a test says so, unless it turned their start on opening on.
        CToolSettings settings(config.PathOf("Fernhollow.conf"));
        if (!settings.Has(CFolderView::kCheckOnOpenValue))
            settings.Write(CFolderView::kCheckOnOpenValue, 0);
        app = std::make_unique<CFernhollowApp>();
        CStartOptions options;
        options.folder = folder;
        options.useBus = false;
        options.settingsPath = QString::fromStdString(config.PathOf("Fernhollow.conf"));
        ASSERT_EQ(app->InitInstance(options), CFernhollowApp::EStart::run);
    }
    void TearDown() override {
        if (!app) return;
        // Close as a person would, so that nothing is left working behind the test.
        app->RequestQuit();
        EXPECT_TRUE(WaitFor([this] { return app->ClosingCount() == 0; }));
        app.reset();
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
