// Rename to true names from the Tools menu: the warning with its "from now on" box, the
// log window, the files renamed and the list rebuilt with their names.

#include <QCheckBox>
#include <QPushButton>

#include "../../support/RarWriter.h"
#include "../app/AppTestSupport.h"
#include "ToolsTestSupport.h"
#include "tools/CRenameConfirmDlg.h"
#include "view/CFernhollowView.h"
#include "view/CommandTarget.h"

namespace fh::test {
namespace {

class RenameMenuTest : public CAppFixture {
protected:
    void TearDown() override {
        CloseLogWindows();
        CAppFixture::TearDown();
    }
    void Choose(unsigned id) {
        ASSERT_TRUE(WaitFor([&] { return Action(id).isEnabled(); })) << id;
        Action(id).trigger();
    }
    bool WaitForLog(const QString& end) {
        return WaitFor([&] {
            for (CDuplicatesDlg* window : LogWindows())
                if (window->Text().contains(end)) return true;
            return false;
        });
    }
};

TEST_F(RenameMenuTest, AsksOnceThenRenamesAndRebuildsTheList) {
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
    ASSERT_TRUE(WaitForLog("Renamed 2 file(s); 0 refused, 0 failed"));
    EXPECT_EQ(folder.Read("Clip.part1.rar"), volumes[0]);
    EXPECT_EQ(folder.Read("Clip.part2.rar"), volumes[1]);
    ASSERT_TRUE(WaitFor([&] { return !list->IsBusy(); }));
    CloseLogWindows();

    // Hidden from now on: the next run asks nothing, and has nothing to do.
    Choose(command::toolsRenameToTrueNames);
    EXPECT_TRUE(WaitForLog("Renamed 0 file(s); 0 refused, 0 failed"));
}

}  // namespace
}  // namespace fh::test
