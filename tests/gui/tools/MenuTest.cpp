// The Tools commands chosen from the menus of the desktop program, on a folder with a PAR
// set made by parchive, duplicates and archives: each runs, shows its window, changes the
// folder as it should and gives the list back.

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>

#include "../../model/ParTestSupport.h"
#include "../../support/RarWriter.h"
#include "../app/AppTestSupport.h"
#include "ToolsTestSupport.h"
#include "tools/CDuplicatesConfirmDlg.h"
#include "tools/CRenameConfirmDlg.h"
#include "tools/CSelectDlg.h"
#include "tools/CSelectPageDlg.h"
#include "view/CFernhollowView.h"
#include "view/core/CommandTarget.h"

namespace fh::test {
namespace {

class ToolsMenuTest : public CAppFixture {
protected:
    void TearDown() override {
        CloseLogWindows();
        CAppFixture::TearDown();
    }
    // Chooses the command from its menu once the update pass has enabled it.
    void Choose(unsigned id) {
        ASSERT_TRUE(WaitFor([&] { return Action(id).isEnabled(); })) << id;
        Action(id).trigger();
    }
    CDuplicatesDlg* WaitForLog(const QString& end) {
        CDuplicatesDlg* found = nullptr;
        EXPECT_TRUE(WaitFor([&] {
            for (CDuplicatesDlg* window : LogWindows())
                if (window->Text().contains(end)) found = window;
            return found != nullptr;
        })) << end;
        return found;
    }
};

TEST_F(ToolsMenuTest, ParResolverDuplicatesAndAutoSelect) {
    if (!HaveTool("parchive")) GTEST_SKIP() << "parchive not installed";
    CTempDir folder;
    folder.WritePattern("a.dat", 300000, 1);
    folder.WritePattern("b.dat", 200000, 2);
    const std::string original = folder.Read("b.dat");
    ASSERT_TRUE(MakeParSet(folder, "set.par", 1, {"a.dat", "b.dat"}));
    folder.Remove("b.dat");
    folder.WritePattern("x-0001.rar", 3000, 3);
    folder.WritePattern("y.txt", 100, 4);
    folder.WritePattern("y-(0001).txt", 200, 5);

    Start();
    CFernhollowDoc& document = OpenAndWait(Q(folder.Path()));
    auto* list = Frame().findChild<CFernhollowView*>();
    ASSERT_NE(list, nullptr);
    QSignalSpy allDone(&document, &CFernhollowDoc::crcAllDone);
    Choose(command::viewRefresh);
    ASSERT_TRUE(allDone.wait(30000));

    // PAR Resolver: its own log window; the missing file is rebuilt and checked.
    QSignalSpy checked(&document, &CFernhollowDoc::crcFileDone);
    Choose(command::toolsParResolver);
    ASSERT_NE(WaitForLog("Restored set"), nullptr);
    EXPECT_EQ(folder.Read("b.dat"), original);
    EXPECT_TRUE(WaitFor([&] {
        for (const QList<QVariant>& call : checked)
            if (call[0].toByteArray() == "b.dat" && call[1].toInt() == kChecked) return true;
        return false;
    }));

    // Duplicates: the warning, the log window, the list rebuilt afterwards.
    WhenModal<CDuplicatesConfirmDlg>([](CDuplicatesConfirmDlg& dialog) {
        QTest::mouseClick(dialog.findChild<QPushButton*>("okButton"), Qt::LeftButton);
    });
    Choose(command::toolsDuplicates);
    ASSERT_NE(WaitForLog("Renamed 2 files(s)"), nullptr);
    ASSERT_TRUE(WaitFor([&] { return !list->IsBusy() && list->FolderView().RowOfKey("x") >= 0; }));
    EXPECT_TRUE(folder.Exists("x.rar"));
    EXPECT_FALSE(folder.Exists("y-(0001).txt"));

    // AutoSelect for Copy / Request with 1 part: the complete archive x is selected in the
    // list, and Copy puts its name on the clipboard.
    WhenModal<CSelectDlg>([](CSelectDlg& dialog) {
        dialog.findChild<QTabWidget*>("tabs")->setCurrentIndex(1);
        dialog.Page(1)->AgeEdit()->setText("0");
        dialog.Page(1)->PartsEdit()->setText("1");
        QTest::keyClick(dialog.Page(1)->PartsEdit(), Qt::Key_Return);
    });
    Choose(command::toolsAutoSelect);
    ASSERT_TRUE(WaitFor([&] { return list->selectionModel()->selectedRows().size() == 1; }));
    EXPECT_EQ(list->selectionModel()->selectedRows().front().row(),
              list->FolderView().RowOfKey("x"));
    Choose(command::editCopy);
    EXPECT_TRUE(WaitFor([] { return QGuiApplication::clipboard()->text() == "x.rar\n"; }))
        << QGuiApplication::clipboard()->text();
}

// Rename to true names: the warning with its "from now on" box, the log window, the files
// renamed and the list rebuilt with their names; hidden, the warning is not asked again.
TEST_F(ToolsMenuTest, RenameToTrueNamesAsksOnceThenRenames) {
    CTempDir folder;
    CRarLayout layout;
    layout.rar5 = true;
    layout.volumeSize = 1000;
    const auto volumes = BuildRar({{"Clip.mkv", std::string(1500, 'c')}}, layout);
    folder.Write("9f8e7d6c5b4a", volumes[0]);
    folder.Write("4a5b6c7d8e9f", volumes[1]);

    Start();
    OpenAndWait(Q(folder.Path()));
    auto* list = Frame().findChild<CFernhollowView*>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(WaitFor([&] { return list->FolderView().RowOfKey("clip") >= 0; }));

    WhenModal<CRenameConfirmDlg>([](CRenameConfirmDlg& dialog) {
        dialog.findChild<QCheckBox*>("hideCheck")->setChecked(true);
        QTest::mouseClick(dialog.findChild<QPushButton*>("okButton"), Qt::LeftButton);
    });
    Choose(command::toolsRenameToTrueNames);
    ASSERT_NE(WaitForLog("Renamed 2 file(s); 0 refused, 0 failed"), nullptr);
    EXPECT_EQ(folder.Read("Clip.part1.rar"), volumes[0]);
    EXPECT_EQ(folder.Read("Clip.part2.rar"), volumes[1]);
    ASSERT_TRUE(WaitFor([&] { return !list->IsBusy(); }));
    CloseLogWindows();

    Choose(command::toolsRenameToTrueNames);
    EXPECT_NE(WaitForLog("Renamed 0 file(s); 0 refused, 0 failed"), nullptr);
}

}  // namespace
}  // namespace fh::test
