// The program's windows as a person meets them: which window is active after a step
// (and so whether the keys and Alt menus work), the progress window during a question,
// where the folder chooser starts.

#include <QAbstractItemView>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>

#include "AppTestSupport.h"
#include "platform/ToolSettings.h"
#include "view/core/CommandTarget.h"

namespace fh::test {
namespace {

using namespace command;

class Windows : public CAppFixture {
protected:
    // Alt+F as a person types it at the main window: the File menu opens.
    bool AltFOpensTheFileMenu() {
        QTest::keyClick(&Frame(), Qt::Key_F, Qt::AltModifier);
        const bool opened = WaitFor(
            [] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return menu && menu->title() == "&File";
            },
            2000);
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        return opened;
    }
    void WaitIdle(CFernhollowDoc& document) {
        ASSERT_TRUE(
            WaitFor([&] { return document.OperationsFinished() > 0 && !document.IsBusy(); }));
    }
};

// After the folder chooser and the new folder's refresh, and after New Window and its
// refresh, the main window is active with the new list in focus: Alt+F reaches the menu.
TEST_F(Windows, AltMenusWorkAfterOpenFolderAndAfterNewWindow) {
    CTempDir parent;
    parent.MakeFolder("downloads");
    parent.Write("downloads/a.rar", "x");
    Start();
    Frame().activateWindow();
    ASSERT_TRUE(WaitActive(&Frame()));

    const QString folder = Q(parent.PathOf("downloads"));
    WhenModal<QFileDialog>([&](QFileDialog& dialog) {
        dialog.setDirectory(folder);
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    Frame().RunCommand(fileOpen);
    ASSERT_EQ(app->Documents().size(), 1u);
    CFernhollowDoc& document = *app->Documents().front();
    WaitIdle(document);
    // Qt's offscreen platform hands the activation back to no window when a dialog goes:
    // the main window is activated as a window manager would after the chooser. Only a
    // run under a window manager (gui.app.windowmanager) sees a window left inactive
    // after the progress window.
    if (QGuiApplication::platformName() == "offscreen") {
        Frame().activateWindow();
        ASSERT_TRUE(WaitActive(&Frame()));
    }
    EXPECT_EQ(QApplication::activeWindow(), &Frame());
    EXPECT_EQ(QApplication::focusWidget(), Frame().ActiveChild()->List());
    EXPECT_TRUE(AltFOpensTheFileMenu());

    const int finished = document.OperationsFinished();
    Frame().RunCommand(windowNew);
    ASSERT_TRUE(
        WaitFor([&] { return document.OperationsFinished() > finished && !document.IsBusy(); }));
    ASSERT_EQ(app->FramesOf(document).size(), 2);
    EXPECT_EQ(QApplication::activeWindow(), &Frame());
    EXPECT_EQ(QApplication::focusWidget(), Frame().ActiveChild()->List());
    EXPECT_TRUE(AltFOpensTheFileMenu());
}

// With two folders open, a click on the dialog bar's "Existing" turns the filter of the
// active folder window on and leaves that window active; the other keeps its filter.
TEST_F(Windows, ADialogBarBoxActsOnTheActiveFolderWindowAndLeavesItActive) {
    CTempDir one, two;
    one.Write("a.txt", "a");
    two.Write("b.txt", "b");
    Start();
    Frame().activateWindow();
    ASSERT_TRUE(WaitActive(&Frame()));
    CFernhollowDoc& first = OpenAndWait(Q(one.Path()));
    CFernhollowDoc& second = OpenAndWait(Q(two.Path()));
    Frame().RunCommand(windowTile);
    CChildFrame* active = app->FramesOf(second).first();
    CChildFrame* other = app->FramesOf(first).first();
    ASSERT_EQ(Frame().ActiveChild(), active);
    active->List()->setFocus();
    Frame().UpdateCommands();
    const auto rows = [](CChildFrame* frame) {
        return qobject_cast<QAbstractItemView*>(frame->List())->model()->rowCount();
    };
    ASSERT_EQ(rows(active), 0);
    ASSERT_EQ(rows(other), 0);

    QCheckBox* box = Frame().ExistingBox();
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    // The update pass runs while the filter's operation holds the list: the box goes
    // disabled meanwhile.
    Frame().UpdateCommands();
    ASSERT_TRUE(WaitFor([&] { return !second.IsBusy() && rows(active) == 1; }));
    Frame().UpdateCommands();
    EXPECT_EQ(Frame().ActiveChild(), active);
    EXPECT_EQ(rows(other), 0);
    EXPECT_TRUE(box->isChecked());
    EXPECT_NE(QApplication::focusWidget(), other->List());
}

// Pane 0 shows the active folder window's last message, not another folder's; its paused
// state while its checks are paused; and in a small window no pane overlaps another.
TEST_F(Windows, PaneZeroBelongsToTheActiveWindowAndThePanesNeverOverlap) {
    CTempDir one, two;
    one.Write("a.rar", "x");
    one.Write("a.sfv", "a.rar 8CDC1683\n");
    two.WriteSparse("big.bin", 2ull << 30);
    two.Write("big.sfv", "big.bin 12345678\n");
    Start();
    CFernhollowDoc& first = OpenAndWait(Q(one.Path()));
    CFernhollowDoc& second = OpenAndWait(Q(two.Path()));
    ASSERT_EQ(Frame().ActiveChild()->Document().Title(), second.Title());
    const QString idle = Frame().MessageText();

    QSignalSpy done(&first, &CFernhollowDoc::crcAllDone);
    ASSERT_TRUE(first.StartCrcChecks());
    ASSERT_TRUE(done.count() > 0 || done.wait(20000));
    ASSERT_TRUE(WaitFor([&] { return !first.IsBusy(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(Frame().MessageText(), idle) << "another folder's message";
    Frame().MdiArea()->setActiveSubWindow(app->FramesOf(first).first());
    EXPECT_EQ(Frame().MessageText(), "CRC'ed: a.rar");

    Frame().MdiArea()->setActiveSubWindow(app->FramesOf(second).first());
    ASSERT_TRUE(second.StartCrcChecks());
    ASSERT_TRUE(WaitFor([&] { return second.IsCrcWorkerActive(); }));
    Frame().UpdateCommands();
    Frame().RunCommand(viewPauseRefresh);
    EXPECT_TRUE(second.IsCrcWorkerPaused());
    EXPECT_TRUE(Frame().MessageText().startsWith("Refresh paused")) << Frame().MessageText();
    Frame().RunCommand(viewPauseRefresh);
    EXPECT_FALSE(Frame().MessageText().startsWith("Refresh paused")) << Frame().MessageText();

    Frame().showNormal();
    Frame().resize(320, 240);
    ASSERT_TRUE(WaitFor([&] { return Frame().width() <= 400; }));
    QCoreApplication::processEvents();
    QList<QRect> places;
    for (QWidget* pane : Frame().statusBar()->findChildren<QLabel*>())
        if (pane->isVisible()) places << pane->geometry();
    ASSERT_EQ(places.size(), 4);
    for (int i = 0; i < places.size(); ++i) {
        EXPECT_TRUE(Frame().statusBar()->rect().contains(places[i])) << i;
        for (int j = i + 1; j < places.size(); ++j)
            EXPECT_FALSE(places[i].intersects(places[j])) << i << " and " << j;
    }
}

// The progress window stands aside while the refresh asks whether to clean descript.ion,
// and is back, over its folder window, for the steps after the answer.
TEST_F(Windows, TheProgressWindowStandsAsideWhileAQuestionIsOpen) {
    CTempDir folder;
    folder.Write("a.txt", "a");
    folder.Write("descript.ion", "a.txt here\ngone1.txt no\ngone2.txt no\ngone3.txt no\n");
    Start();
    bool asked = false;
    bool progressDuringQuestion = true;
    WhenModal<QDialog>([&](QDialog& dialog) {
        asked = true;
        const CProgressDlg* progress = app->Documents().front()->ProgressDialog();
        progressDuringQuestion = progress && progress->isVisible();
        Press(dialog, "Cancel");
    });
    CFernhollowDoc* document = app->OpenFolder(Q(folder.Path()));
    ASSERT_NE(document, nullptr);
    QStringList shownAfter;
    QObject::connect(document, &CFernhollowDoc::progressText, [&](const QString& text) {
        const CProgressDlg* progress = document->ProgressDialog();
        if (asked && progress && progress->isVisible()) shownAfter << text;
    });
    WaitIdle(*document);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(progressDuringQuestion);
    EXPECT_FALSE(shownAfter.isEmpty());
    EXPECT_TRUE(folder.Read("descript.ion").find("gone1") != std::string::npos);
}

// The main window opens within the screen, and its size, place and bars are as the last
// run left them (in the settings file, where Reset Tool Settings does not reach); one
// kept from a larger screen comes back within this one. Cascade leaves the folder windows
// a useful size.
TEST_F(Windows, TheMainWindowOpensWithinTheScreenAsTheLastRunLeftIt) {
    Start();
    const QRect area = Frame().screen()->availableGeometry();
    EXPECT_TRUE(area.contains(Frame().frameGeometry())) << area.width() << "x" << area.height();
    Frame().showNormal();
    Frame().resize(area.width() / 2, area.height() / 2);
    Frame().move(area.topLeft() + QPoint(30, 40));
    Frame().RunCommand(viewDialogBar);
    ASSERT_TRUE(Frame().DialogBar()->isHidden());
    const QSize size = Frame().size();
    app->RequestQuit();
    ASSERT_TRUE(WaitFor([this] { return app->ClosingCount() == 0; }));
    app.reset();
    CToolSettings(config.PathOf("Fernhollow.conf")).DeleteAll();

    Start();
    EXPECT_EQ(Frame().size(), size);
    EXPECT_TRUE(Frame().DialogBar()->isHidden());
    Frame().resize(area.width() * 3, area.height() * 3);
    app->RequestQuit();
    ASSERT_TRUE(WaitFor([this] { return app->ClosingCount() == 0; }));
    app.reset();

    Start();
    EXPECT_TRUE(area.contains(Frame().frameGeometry()));
    CTempDir one, two, three;
    for (CTempDir* folder : {&one, &two, &three}) OpenAndWait(Q(folder->Path()));
    Frame().RunCommand(windowCascade);
    for (QMdiSubWindow* window : Frame().MdiArea()->subWindowList()) {
        EXPECT_GE(window->width(), 480);
        EXPECT_GE(window->height(), 240);
    }
}

// A fresh download folder: its archive shows at once with its volumes pending, and its
// checks start by themselves behind the rows (the setting's default), with no F5; F5
// still starts them again. With the setting off (View > Check on Open), pane 0 says
// what waits for Refresh, and nothing is read until F5.
TEST_F(Windows, AFolderOpensWithItsArchiveAndItsChecksStartAtOnce) {
    CTempDir folder;
    folder.Write("a.rar", "x");
    folder.Write("a.r00", "x");
    folder.Write("a.sfv", "a.rar 8CDC1683\na.r00 8CDC1683\n");
    // The default (no value stored): on. The fixture stores off only when nothing is.
    CToolSettings(config.PathOf("Fernhollow.conf")).Write(CFolderView::kCheckOnOpenValue, 1);
    Start();
    EXPECT_TRUE(Action(viewCheckOnOpen).isChecked());
    CFernhollowDoc* document = app->OpenFolder(Q(folder.Path()));
    ASSERT_NE(document, nullptr);
    auto* list = qobject_cast<QAbstractItemView*>(Frame().ActiveChild()->List());
    const auto status = [&] { return list->model()->index(0, 4).data().toString(); };
    ASSERT_TRUE(WaitFor([&] { return document->OperationsFinished() > 0 && !document->IsBusy(); }));
    ASSERT_EQ(list->model()->rowCount(), 1);
    ASSERT_TRUE(WaitFor([&] { return status() == "complete"; })) << status();
    QSignalSpy again(document, &CFernhollowDoc::crcAllDone);
    Frame().UpdateCommands();
    QTest::keyClick(list, Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] { return again.count() > 0; }));

    // Off: nothing is checked on opening, and pane 0 says so.
    Frame().RunCommand(viewCheckOnOpen);
    EXPECT_FALSE(Action(viewCheckOnOpen).isChecked());
    EXPECT_EQ(CToolSettings(config.PathOf("Fernhollow.conf")).Read(CFolderView::kCheckOnOpenValue),
              0u);
    CTempDir other;
    other.Write("b.rar", "x");
    other.Write("b.sfv", "b.rar 8CDC1683\n");
    CFernhollowDoc& second = OpenAndWait(Q(other.Path()));
    auto* secondList = qobject_cast<QAbstractItemView*>(Frame().ActiveChild()->List());
    EXPECT_EQ(secondList->model()->index(0, 4).data().toString(), "pending: 1");
    EXPECT_FALSE(second.IsCrcWorkerActive());
    EXPECT_EQ(Frame().MessageText(), "1 file(s) not checked yet: Refresh (F5) checks them");
}

// "Choose Folder" starts beside the active folder, else in the last folder opened, else
// at home.
TEST_F(Windows, TheFolderChooserStartsBesideTheActiveFolder) {
    CTempDir parent;
    parent.MakeFolder("one");
    parent.MakeFolder("two");
    Start();
    EXPECT_EQ(app->FolderDialogStart(), QDir::homePath());
    OpenAndWait(Q(parent.PathOf("one")));
    EXPECT_EQ(app->FolderDialogStart(), CFernhollowApp::NormalisedFolder(Q(parent.Path())));
    app->CloseDocument(app->Documents().front());
    ASSERT_TRUE(WaitFor([&] { return app->ClosingCount() == 0; }));
    EXPECT_EQ(app->FolderDialogStart(), CFernhollowApp::NormalisedFolder(Q(parent.PathOf("one"))));
}

}  // namespace
}  // namespace fh::test
