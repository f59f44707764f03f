// The Tools commands on a real folder document: each runs its work as the document's
// operation, with its log window live; PAR sets made by parchive.

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <ctime>

#include "../../model/ParTestSupport.h"
#include "TempDir.h"
#include "ToolsTestSupport.h"
#include "app/CFernhollowDoc.h"
#include "tools/CDuplicatesConfirmDlg.h"
#include "tools/CSelectDlg.h"
#include "tools/CSelectPageDlg.h"
#include "tools/ToolCommands.h"

namespace fh::test {
namespace {

// Runs the PAR resolver, the duplicates command and the automatic selection through a CToolContext
// that ties together a folder document, its list view and the settings. A test writes files,
// refreshes the model so that the document knows them, then calls the command. The work goes on as
// an operation of the document, so the tests run events until the log, the refresh count or the
// operation state shows the outcome. The refresh callback only counts its calls.
class ToolCommandsTest : public ::testing::Test {
protected:
    ToolCommandsTest() {
        document.SetFolder(dir.Path());
        context.model = &document;
        context.view = &view;
        context.settings = &settings;
        context.operations = &document;
        context.refreshAndSynchronize = [this] { ++refreshes; };
    }
    // The context points to members of this fixture, so a running operation has to end before they
    // are destroyed. Closing the windows lets the next test count its own from zero.
    ~ToolCommandsTest() override {
        EXPECT_TRUE(WaitFor([this] { return !document.IsOperationRunning(); }));
        CloseLogWindows();
    }
    void RunChecks() {
        // Connected before the start, so that the end of the checks cannot pass unheard. A failed
        // ASSERT leaves only this helper, not the test that called it.
        QSignalSpy done(&document, &CFernhollowDoc::crcAllDone);
        ASSERT_TRUE(document.StartCrcChecks());
        ASSERT_TRUE(done.wait(30000));
    }

    // Declared by dependence: settings needs settingsDir, document needs settings, and view needs
    // both. The separate folder keeps the settings file out of the listed one.
    CTempDir dir, settingsDir;
    CToolSettings settings{settingsDir.PathOf("Fernhollow.conf")};
    CFolderDocument<CFernhollowDoc> document{settings};
    CFolderView view{document, settings};
    CToolContext context;
    int refreshes = 0;
};

TEST_F(ToolCommandsTest, ParResolverRebuildsAndChecksTheMissingFile) {
    if (!HaveTool("parchive")) GTEST_SKIP() << "parchive not installed";
    dir.WritePattern("a.dat", 300000, 1);
    dir.WritePattern("b.dat", 200000, 2);
    const std::string original = dir.Read("b.dat");
    // The set is made while both files exist; b.dat is removed only afterwards, and its saved
    // content is the measure of the rebuilt one.
    ASSERT_TRUE(MakeParSet(dir, "set.par", 1, {"a.dat", "b.dat"}));
    dir.Remove("b.dat");
    document.RefreshModel(false);
    RunChecks();

    // Created after RunChecks, so it holds only results that come from the resolver's run.
    QSignalSpy checked(&document, &CFernhollowDoc::crcFileDone);
    RunParResolver(context);
    ASSERT_EQ(LogWindows().size(), 1u);
    CDuplicatesDlg* window = LogWindows().front();
    // One log window class, titled for the tool that writes to it.
    EXPECT_EQ(window->windowTitle(), "Fernhollow - PAR Resolver");
    ASSERT_TRUE(WaitFor([&] { return window->Text().contains("Restored set"); }));
    EXPECT_TRUE(window->Text().startsWith("Checking set "));
    EXPECT_TRUE(window->Text().contains("Restoring child b.dat using set.p01\n0%"));
    EXPECT_EQ(dir.Read("b.dat"), original);
    // The rebuilt file is checked, so its row shows the result; the list is not rebuilt.
    ASSERT_TRUE(WaitFor([&] {
        // The spy grows while events run, so each poll scans it again from the start for the file
        // name and its state.
        for (const QList<QVariant>& call : checked)
            if (call[0].toByteArray() == "b.dat" && call[1].toInt() == kChecked) return true;
        return false;
    }));
    EXPECT_EQ(refreshes, 0);
}

TEST_F(ToolCommandsTest, DuplicatesRunsWithItsLogAndRefreshesAfterwards) {
    // Hides the warning beforehand; no answer is queued, so a dialog would block the command.
    settings.Write("chk_hide_duplicates_confirmation", 1);
    // x-0001.rar has no x.rar beside it and is simply renamed. y.txt exists, so it is deleted and
    // y-(0001).txt takes its name: two renamed, one deleted.
    dir.WritePattern("x-0001.rar", 3000, 1);
    dir.WritePattern("y.txt", 100, 2);
    dir.WritePattern("y-(0001).txt", 200, 3);
    document.RefreshModel(false);
    RunDuplicates(context);
    ASSERT_EQ(LogWindows().size(), 1u);
    CDuplicatesDlg* window = LogWindows().front();
    EXPECT_EQ(window->windowTitle(), "Fernhollow - Process Duplicates");
    ASSERT_TRUE(WaitFor([&] { return refreshes == 1; }));
    ASSERT_TRUE(WaitFor([&] { return window->Text().endsWith("Renamed 2 files(s)"); }));
    EXPECT_TRUE(window->Text().contains(
        "Examining DUPLICATE: x-0001.rar\nORIGINAL: x.rar\nRenamed DUPLICATE to ORIGINAL because "
        "ORIGINAL doesn't exist.\n\n"));
    EXPECT_TRUE(window->Text().contains("Deleted 1 file(s)\n"));
    EXPECT_TRUE(dir.Exists("x.rar"));
    EXPECT_FALSE(dir.Exists("y-(0001).txt"));
}

TEST_F(ToolCommandsTest, CancelledDuplicatesStillRefreshes) {
    dir.WritePattern("x-0001.rar", 3000, 1);
    document.RefreshModel(false);
    WhenModal<CDuplicatesConfirmDlg>(
        [](CDuplicatesConfirmDlg& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
    RunDuplicates(context);
    // Checked without waiting: after a cancel the refresh has happened by the time the command
    // returns.
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(LogWindows().empty());
    EXPECT_TRUE(dir.Exists("x-0001.rar"));
}

TEST_F(ToolCommandsTest, AutoSelectSelectsAsAnOperation) {
    // Five days back, in seconds, which is well over the request page's default minimum age of 1
    // day.
    const std::int64_t old = static_cast<std::int64_t>(std::time(nullptr)) - 5 * 86400;
    // full has its first two volumes in sequence, while gap jumps from .rar to .r01 and so misses
    // .r00. The four files make two rows.
    for (const char* name : {"full.rar", "full.r00", "gap.rar", "gap.r01"}) {
        dir.WritePattern(name, 1000);
        dir.SetTime(name, old);
    }
    document.RefreshModel(false);
    // Brings the rows up to date with the model; the context's own refresh callback would only
    // count.
    view.SynchronizeDisplay();
    ASSERT_EQ(view.RowCount(), 2u);
    WhenModal<CSelectDlg>([](CSelectDlg& dialog) {
        dialog.findChild<QTabWidget*>("tabs")->setCurrentIndex(1);
        dialog.Page(1)->PartsEdit()->setText("1");
        QTest::mouseClick(dialog.findChild<QPushButton*>("selectButton"), Qt::LeftButton);
    });
    RunAutoSelect(context);
    // The dialog is answered within RunAutoSelect, but the selecting is an operation that may
    // still be running when it returns.
    ASSERT_TRUE(WaitFor([this] { return !document.IsOperationRunning(); }));
    EXPECT_TRUE(view.IsSelected(static_cast<std::size_t>(view.RowOfKey("full"))));
    EXPECT_FALSE(view.IsSelected(static_cast<std::size_t>(view.RowOfKey("gap"))));
    EXPECT_EQ(settings.Read("request_edit_parts"), 1u);
}

}  // namespace
}  // namespace fh::test
