// Folder documents: opening and activating, titles, windows, recent folders, and the
// operations with the progress window, held-back check results and questions.

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "AppTestSupport.h"
#include "app/CProgressDlg.h"
#include "model/CVDisk.h"
#include "view/core/CommandTarget.h"

namespace fh::test {
namespace {

class Documents : public CAppFixture {};

TEST_F(Documents, OpeningAnOpenFolderInAnySpellingActivatesItsWindow) {
    CTempDir parent;
    parent.MakeFolder("one");
    parent.MakeFolder("two");
    Start();
    const QString one = Q(parent.PathOf("one"));
    CFernhollowDoc* first = app->OpenFolder(one);
    ASSERT_NE(first, nullptr);
    app->OpenFolder(Q(parent.PathOf("two")));
    ASSERT_NE(&Frame().ActiveChild()->Document(), first);

    const QString spellings[] = {one, one + "/", one + "/.", Q(parent.Path()) + "./one",
                                 Q(parent.Path()) + "two/../one/"};
    for (const QString& spelling : spellings) {
        SCOPED_TRACE(spelling.toStdString());
        app->OpenFolder(Q(parent.PathOf("two")));
        EXPECT_EQ(app->OpenFolder(spelling), first);
        EXPECT_EQ(&Frame().ActiveChild()->Document(), first);
    }
    EXPECT_EQ(app->Documents().size(), 2u);
    EXPECT_EQ(Frame().MdiArea()->subWindowList().size(), 2);
}

TEST_F(Documents, TitleIsTheFolderWithoutItsFinalSlashAndTheRootStays) {
    CToolSettings settings(config.PathOf("t.conf"));
    const struct {
        std::string path, folder;
        QString title;
    } cases[] = {
        {"/srv/downloads", "/srv/downloads/", "/srv/downloads"},
        {"/srv/downloads/", "/srv/downloads/", "/srv/downloads"},
        {"/", "/", "/"},
    };
    for (const auto& c : cases) {
        CFolderDocument<CFernhollowDoc> document(settings);
        document.SetFolder(c.path);
        EXPECT_EQ(document.GetFolder(), c.folder);
        EXPECT_EQ(document.Title(), c.title);
    }
}

TEST_F(Documents, AFolderThatCannotBeListedOpensNoWindow) {
    Start();
    CTempDir folder;
    QString error;
    EXPECT_EQ(app->OpenFolder(Q(folder.PathOf("absent")), &error), nullptr);
    EXPECT_TRUE(error.contains("absent")) << error.toStdString();
    // An empty path is no folder at all, not the current one.
    EXPECT_EQ(app->OpenFolder(QString(), &error), nullptr);
    EXPECT_TRUE(Frame().MdiArea()->subWindowList().isEmpty());
}

TEST_F(Documents, NewWindowNumbersTheWindowsAndClosingTheLastClosesTheDocument) {
    CTempDir folder;
    Start(Q(folder.Path()));
    CFernhollowDoc& document = Frame().ActiveChild()->Document();
    Frame().RunCommand(command::windowNew);
    QList<CChildFrame*> frames = app->FramesOf(document);
    ASSERT_EQ(frames.size(), 2);
    const QString title = document.Title();
    EXPECT_EQ(frames[0]->windowTitle(), title + ":1");
    EXPECT_EQ(frames[1]->windowTitle(), title + ":2");

    frames[1]->close();
    ASSERT_TRUE(WaitFor([&] { return app->FramesOf(document).size() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return app->FramesOf(document)[0]->windowTitle() == title; }));
    EXPECT_EQ(app->Documents().size(), 1u);

    QSignalSpy closed(app.get(), &CFernhollowApp::documentClosed);
    app->FramesOf(document)[0]->close();
    EXPECT_TRUE(app->Documents().empty());
    EXPECT_TRUE(closed.wait(20000));
    EXPECT_EQ(Frame().ActiveChild(), nullptr);
    EXPECT_EQ(Frame().Menus().size(), 3);
}

TEST_F(Documents, RecentFoldersKeepTheLastFourInTheFileMenu) {
    CTempDir parent;
    Start();
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        parent.MakeFolder(name);
        app->OpenFolder(Q(parent.PathOf(name)));
    }
    const std::vector<std::string> recent = app->Settings().RecentFolders();
    ASSERT_EQ(recent.size(), 4u);
    EXPECT_EQ(recent[0], parent.PathOf("e"));
    EXPECT_EQ(recent[3], parent.PathOf("b"));
    QStringList items;
    for (QAction* action : Frame().Menus()[0]->actions())
        if (action->statusTip() == "Open this folder") items.append(action->text());
    EXPECT_EQ(items.size(), 4);
    EXPECT_EQ(items[0], "&1 " + Q(parent.PathOf("e")));
}

TEST_F(Documents, ResetToolSettingsAsksAndKeepsTheRecentFolders) {
    CTempDir folder;
    Start(Q(folder.Path()));
    ASSERT_TRUE(app->Settings().Write("chk_hide_delete_confirmation", 1));
    for (const auto button : {QMessageBox::Cancel, QMessageBox::Ok}) {
        QString asked;
        WhenModal<QMessageBox>([&](QMessageBox& box) {
            asked = box.text();
            box.button(button)->click();
        });
        Frame().RunCommand(command::toolsResetSettings);
        EXPECT_EQ(asked, "Are you sure you want to reset all tool settings?");
        EXPECT_EQ(app->Settings().Has("chk_hide_delete_confirmation"),
                  button == QMessageBox::Cancel);
    }
    EXPECT_EQ(app->Settings().RecentFolders().size(), 1u);
}

// A refresh of thousands of files: the progress window is up on the GUI thread, which
// goes on answering a timer, and shows every step in the order posted.
TEST_F(Documents, ProgressWindowShowsTheStepsInOrderWhileTheGuiThreadRuns) {
    CTempDir folder;
    for (int i = 0; i < 4000; ++i)
        folder.Write("file" + std::to_string(i) + ".r" + std::to_string(100 + i % 90), "x");
    folder.Write("set.sfv", "file1.r101 00000000\n");
    Start();

    QStringList posted;
    QList<int> positions;
    QStringList shown;
    QStringList postedWhileUp;
    bool sawWindow = false;
    qint64 longestGap = 0;
    std::atomic<int> ticksWhileBusy = 0;
    CFernhollowDoc* watched = nullptr;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(5);
    // Measured while the refresh runs: from the window's first step to its end.
    bool refreshing = false;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 gap = sinceTick.restart();
        if (refreshing) longestGap = std::max(longestGap, gap);
        // The refresh runs on the operation thread: the GUI thread ticks meanwhile.
        if (watched && watched->IsOperationRunning()) ++ticksWhileBusy;
    });
    sinceTick.start();
    ticker.start();

    CFernhollowDoc* document = app->OpenFolder(Q(folder.Path()));
    ASSERT_NE(document, nullptr);
    watched = document;
    QObject::connect(document, &CFernhollowDoc::progressText, [&](const QString& text, int at) {
        posted.append(text);
        positions.append(at);
        CProgressDlg* dialog = document->ProgressDialog();
        if (!dialog) return;
        if (!sawWindow) sinceTick.restart();
        sawWindow = true;
        refreshing = true;
        postedWhileUp.append(text);
        shown = dialog->StepsShown();
        EXPECT_EQ(dialog->windowTitle(), "Fernhollow Progress");
        EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
        EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(dialog->pos(), QPoint(0, 0));
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->StepText(), text);
        EXPECT_EQ(dialog->Position(), at);
    });
    QObject::connect(document, &CFernhollowDoc::progressEnded, [&] { refreshing = false; });
    ASSERT_TRUE(WaitFor([&] { return document->OperationsFinished() > 0 && !document->IsBusy(); }));
    // On a loaded machine the refresh may be over before the GUI thread is back at its
    // timer, so an operation that waits for the timer's ticks shows that it runs on.
    ASSERT_TRUE(document->RunOperation(
        [&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (ticksWhileBusy == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        {}));
    ASSERT_TRUE(WaitFor([&] { return !document->IsBusy(); }));
    ticker.stop();

    EXPECT_TRUE(sawWindow);
    EXPECT_EQ(document->ProgressDialog(), nullptr);
    EXPECT_EQ(shown, postedWhileUp);
    // The refresh chain's steps, bottom layer first, ending at 100.
    const QList<int> expected{15, 30, 45, 50, 55, 65, 80, 100};
    for (int at : expected) EXPECT_TRUE(positions.contains(at)) << at;
    EXPECT_EQ(positions.mid(0, expected.size()), expected);
    EXPECT_EQ(posted.front(), "Reading SFV database (.sfvdb)...");
    // The GUI thread ran its timer while an operation ran. How long it went without during
    // the refresh is a figure for the record, not a bound: a loaded machine stretches it.
    EXPECT_GT(ticksWhileBusy, 0);
    RecordProperty("longest_timer_gap_ms", static_cast<int>(longestGap));
}

TEST_F(Documents, OneOperationAtATimeAndCheckResultsWaitForItsEnd) {
    CToolSettings settings(config.PathOf("t.conf"));
    CFolderDocument<CFernhollowDoc> document(settings);
    document.SetFolder(config.Path());
    QSignalSpy results(&document, &CFernhollowDoc::crcFileDone);
    std::mutex lock;
    std::condition_variable changed;
    bool release = false;
    ASSERT_TRUE(document.RunOperation(
        [&] {
            std::unique_lock guard(lock);
            changed.wait(guard, [&] { return release; });
        },
        {}));
    EXPECT_FALSE(document.RunOperation([] {}, {}));
    // The worker's thread reports a check while the operation runs.
    std::thread([&] { document.FilesChecked({{"a.rar", kChecked}}); }).join();
    QTest::qWait(50);
    EXPECT_EQ(results.count(), 0);
    {
        std::lock_guard guard(lock);
        release = true;
    }
    changed.notify_all();
    ASSERT_TRUE(results.wait(5000));
    EXPECT_EQ(results[0][0].toByteArray(), "a.rar");
    EXPECT_EQ(results[0][1].toInt(), int(kChecked));
    EXPECT_FALSE(document.IsOperationRunning());
}

TEST_F(Documents, AQuestionOfAnOperationIsAskedOnTheGuiThreadWhileItWaits) {
    Start();
    CToolSettings& settings = app->Settings();
    CFernhollowDoc& document = app->CreateDocument();
    const CQuestion question{"test", "Fernhollow", "Go on?", ""};
    for (const bool accept : {false, true}) {
        QThread* askedOn = nullptr;
        WhenModal<QMessageBox>([&](QMessageBox& box) {
            askedOn = box.thread();
            box.button(accept ? QMessageBox::Yes : QMessageBox::Cancel)->click();
        });
        std::atomic<int> answer{-1};
        ASSERT_TRUE(document.RunOperation([&] { answer = document.Prompt().Ask(question); }, {}));
        ASSERT_TRUE(WaitFor([&] { return !document.IsOperationRunning(); }));
        EXPECT_EQ(answer, accept ? 1 : 0);
        EXPECT_EQ(askedOn, QApplication::instance()->thread());
    }
    // A hidden question is answered without a dialog.
    settings.Write("chk_hide_test", 1);
    std::atomic<int> answer{-1};
    ASSERT_TRUE(document.RunOperation(
        [&] {
            answer = document.Prompt().Ask({"test", "", "Go on?", "chk_hide_test"});
        },
        {}));
    ASSERT_TRUE(WaitFor([&] { return !document.IsOperationRunning(); }));
    EXPECT_EQ(answer, 1);
}

TEST_F(Documents, AMessageFromTheWorkerNeverWaitsForTheGuiThread) {
    Start();
    CFernhollowDoc& document = app->CreateDocument();
    QSignalSpy shown(&document.GuiDesktop(), &CGuiDesktop::messageShown);
    // The GUI thread is not running events while the thread calls: it must return anyway.
    std::thread([&] {
        document.Desktop().ShowMessage("Cannot read", EMessageIcon::warning);
    }).join();
    EXPECT_EQ(shown.count(), 0);
    ASSERT_TRUE(shown.wait(5000));
    EXPECT_EQ(shown[0][0].toString(), "Cannot read");
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Cannot read");
    box->close();
}

// Closing a folder while the worker hashes a large file: the window goes at once, the
// worker finishes that file off the GUI thread, and ".sfvdb" is written after.
TEST_F(Documents, ClosingWhileAGibibyteIsHashedReturnsAtOnceAndWritesTheCache) {
    CTempDir folder;
    // Two: one can be read whole before a loaded machine has got the close under way.
    folder.WriteSparse("big.bin", 2ull << 30);
    folder.Write("big.sfv", "big.bin 12345678\n");
    Start();
    CFernhollowDoc& document = OpenAndWait(Q(folder.Path()));
    ASSERT_TRUE(document.StartCrcChecks());
    ASSERT_TRUE(WaitFor([&] { return document.IsCrcWorkerActive(); }));
    QTest::qWait(100);
    // ".sfvdb" is written once the file is done, by the worker or by the close.
    ASSERT_FALSE(folder.Exists(".sfvdb")) << "the file was hashed before the close";

    // The progress inside the file shows in the status bar meanwhile.
    EXPECT_TRUE(WaitFor(
        [&] { return Frame().statusBar()->currentMessage().startsWith("Checking big.bin: "); },
        5000))
        << Frame().statusBar()->currentMessage();

    QSignalSpy closed(app.get(), &CFernhollowApp::documentClosed);
    app->CloseDocument(&document);
    // The file is still being hashed: the close did not wait for it.
    EXPECT_FALSE(folder.Exists(".sfvdb"));
    EXPECT_TRUE(app->FramesOf(document).isEmpty());
    EXPECT_TRUE(app->Documents().empty());
    EXPECT_EQ(app->ClosingCount(), 1);

    ASSERT_TRUE(closed.wait(60000));
    EXPECT_EQ(app->ClosingCount(), 0);
    ASSERT_TRUE(folder.Exists(".sfvdb"));
    EXPECT_NE(folder.Read(".sfvdb").find("big.bin"), std::string::npos);
}

}  // namespace
}  // namespace fh::test

namespace fh::test {
namespace {

// Quitting does not wait for a large file: the check stops at its next block, the
// finished results are written, and the program ends once that is done.
TEST_F(Documents, QuittingWhileAGibibyteIsHashedStopsItAndKeepsTheFinishedResults) {
    CTempDir folder;
    folder.Write("a.bin", "small");
    folder.WriteSparse("big.bin", 1ull << 30);
    folder.Write("set.sfv", "a.bin 00000000\nbig.bin 12345678\n");
    Start();
    CFernhollowDoc& document = OpenAndWait(Q(folder.Path()));
    QSignalSpy checked(&document, &CFernhollowDoc::crcFileDone);
    ASSERT_TRUE(document.StartCrcChecks());
    ASSERT_TRUE(checked.wait(10000));  // a.bin, first by name
    ASSERT_TRUE(document.IsCrcWorkerActive());

    EXPECT_FALSE(app->RequestQuit());
    EXPECT_TRUE(app->Documents().empty());
    ASSERT_TRUE(WaitFor([&] { return app->ClosingCount() == 0; }, 60000));
    ASSERT_TRUE(folder.Exists(".sfvdb"));
    EXPECT_NE(folder.Read(".sfvdb").find("a.bin"), std::string::npos);
}

}  // namespace
}  // namespace fh::test

namespace fh::test {
namespace {

// An empty folder still shows every step up to 100; two folders refreshed one after the
// other each get a window of their own.
TEST_F(Documents, EachRefreshHasItsOwnProgressWindowEvenForAnEmptyFolder) {
    CTempDir parent;
    parent.MakeFolder("empty");
    parent.MakeFolder("other");
    Start();
    for (const char* name : {"empty", "other"}) {
        SCOPED_TRACE(name);
        CFernhollowDoc* document = app->OpenFolder(Q(parent.PathOf(name)));
        ASSERT_NE(document, nullptr);
        QList<int> positions;
        int withWindow = 0;
        QObject::connect(
            document, &CFernhollowDoc::progressText, [&, document](const QString&, int at) {
                positions.append(at);
                if (document->ProgressDialog() && document->ProgressDialog()->isVisible())
                    ++withWindow;
            });
        ASSERT_TRUE(
            WaitFor([&] { return document->OperationsFinished() > 0 && !document->IsBusy(); }));
        EXPECT_EQ(positions.mid(0, 8), QList<int>({15, 30, 45, 50, 55, 65, 80, 100}));
        EXPECT_GE(withWindow, 8);
        // Gone before the next folder's refresh begins: that one gets its own.
        EXPECT_EQ(document->ProgressDialog(), nullptr);
    }
}

}  // namespace
}  // namespace fh::test
