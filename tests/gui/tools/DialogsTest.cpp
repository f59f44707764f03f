// The AutoSelect dialog and the Duplicates warning, driven as a person would, offscreen.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "TempDir.h"
#include "ToolsTestSupport.h"
#include "tools/CDuplicatesConfirmDlg.h"
#include "tools/CSelectDlg.h"
#include "tools/CSelectPageDlg.h"
#include "tools/DialogResult.h"
#include "tools/QuestionDialogs.h"
#include "tools/core/Duplicates.h"

namespace fh::test {
namespace {

// Checks what the two dialogs show, refuse, store and return, with a separate settings file in a
// temporary folder for each test. The select dialog is a fixture member opened with show(), so the
// tests type and click on it directly, then compare its fields, result and settings. The warning
// blocks inside ShowQuestionDialog, so its answer has to be queued with WhenModal before the call.
// Message boxes raised by a refused value work the same way, through CloseNextMessageBox.
class SelectDlgTest : public ::testing::Test {
protected:
    QTabWidget* Tabs() { return dialog.findChild<QTabWidget*>("tabs"); }
    QPushButton* SelectButton() { return dialog.findChild<QPushButton*>("selectButton"); }
    QLineEdit* Age(int tab) { return dialog.Page(tab)->AgeEdit(); }
    QLineEdit* Parts(int tab) { return dialog.Page(tab)->PartsEdit(); }

    // Order matters: settings takes its path from folder and dialog is built from settings, and
    // members are built as declared and destroyed in reverse.
    CTempDir folder;
    CToolSettings settings{folder.PathOf("Fernhollow.conf")};
    CSelectDlg dialog{settings};
};

TEST_F(SelectDlgTest, ShowsTheStoredValuesOrTheDefaults) {
    EXPECT_EQ(dialog.windowTitle(), "Fernhollow - Automatic Select");
    EXPECT_EQ(Tabs()->tabText(0), "For Delete");
    EXPECT_EQ(Tabs()->tabText(1), "For Copy / Request");
    EXPECT_EQ(Age(0)->text(), "3");
    EXPECT_EQ(Parts(0)->text(), "5");
    EXPECT_EQ(Age(1)->text(), "1");
    EXPECT_EQ(Parts(1)->text(), "5");
    EXPECT_TRUE(SelectButton()->isDefault());

    // The request page showed its default 1 above; a dialog built after this write shows the
    // stored 9 instead.
    settings.Write("request_edit_daylast", 9);
    CSelectDlg again{settings};
    EXPECT_EQ(again.Page(1)->AgeEdit()->text(), "9");
}

TEST_F(SelectDlgTest, TabOrderRunsThroughThePageToTheButtons) {
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Age(0)->setFocus();
    // Each key goes to the field that should hold the focus by then: Age, Parts, then out of the
    // page to the button, without a stop at the tab bar.
    QTest::keyClick(Age(0), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Parts(0));
    QTest::keyClick(Parts(0), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), SelectButton());
}

TEST_F(SelectDlgTest, BadValueKeepsTheTabAndTheDialogWithFocusOnTheField) {
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // One past the upper limit of this page, which accepts 0 to 1000.
    Parts(0)->setText("1001");
    QString message;
    // Queued first, because the tab change does not return until the box it raises is closed;
    // message is filled by then.
    CloseNextMessageBox(&message);
    Tabs()->setCurrentIndex(1);
    EXPECT_EQ(message, "Please enter an integer between 0 and 1000.");
    EXPECT_EQ(Tabs()->currentIndex(), 0);
    EXPECT_TRUE(dialog.Page(0)->isEnabled());
    EXPECT_EQ(dialog.focusWidget(), Parts(0));
    EXPECT_FALSE(settings.Read("select_edit_parts"));

    // Nothing here puts Parts back from 1001, yet the message and the focus expected next are
    // those of Age.
    Age(0)->setText("x");
    CloseNextMessageBox(&message);
    QTest::mouseClick(SelectButton(), Qt::LeftButton);
    EXPECT_EQ(message, "Please enter a positive integer.");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.focusWidget(), Age(0));
}

TEST_F(SelectDlgTest, ChangingTabsStoresThePageEvenWhenThenCancelled) {
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Age(0)->setText("10");
    // 0 is allowed on this page, while the request page starts at 1.
    Parts(0)->setText("0");
    Tabs()->setCurrentIndex(1);
    EXPECT_EQ(Tabs()->currentIndex(), 1);
    EXPECT_FALSE(dialog.Page(0)->isEnabled());
    EXPECT_TRUE(dialog.Page(1)->isEnabled());
    // Escape rejects the dialog, but the values of page 0 were already written by the tab change.
    // Page 1 was neither left nor accepted, so nothing of it is stored.
    QTest::keyClick(Age(1), Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(settings.Read("select_edit_daylast"), 10u);
    EXPECT_EQ(settings.Read("select_edit_parts"), 0u);
    EXPECT_FALSE(settings.Read("request_edit_parts"));
}

TEST_F(SelectDlgTest, EnterInAPageSelectsWithItsValues) {
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Tabs()->setCurrentIndex(1);
    Parts(1)->setText("0");  // the request page refuses 0
    QString message;
    CloseNextMessageBox(&message);
    QTest::keyClick(Parts(1), Qt::Key_Return);
    EXPECT_EQ(message, "Please enter an integer between 1 and 1000.");
    EXPECT_TRUE(dialog.isVisible());

    Parts(1)->setText("2");
    QTest::keyClick(Parts(1), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // minDays is the untouched default 1 of the age field, partsLimit the 2 just typed, and
    // requestMode is true because the second page was accepted.
    EXPECT_EQ(dialog.Request().minDays, 1u);
    EXPECT_EQ(dialog.Request().partsLimit, 2u);
    EXPECT_TRUE(dialog.Request().requestMode);
    EXPECT_EQ(settings.Read("request_edit_parts"), 2u);
}

class ConfirmDlgTest : public ::testing::Test {
protected:
    CTempDir folder;
    CToolSettings settings{folder.PathOf("Fernhollow.conf")};
};

TEST_F(ConfirmDlgTest, OkWithTheBoxTickedHidesTheWarningForGood) {
    WhenModal<CDuplicatesConfirmDlg>([](CDuplicatesConfirmDlg& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "About to delete and/or rename files");
        dialog.findChild<QCheckBox*>("hideCheck")->setChecked(true);
        QTest::mouseClick(dialog.findChild<QPushButton*>("okButton"), Qt::LeftButton);
    });
    EXPECT_TRUE(ShowQuestionDialog(nullptr, DuplicatesQuestion(), settings));
    EXPECT_EQ(settings.Read("chk_hide_duplicates_confirmation"), 1u);
    // Now it answers unasked: no dialog opens.
    EXPECT_EQ(CDuplicatesConfirmDlg(settings).DoModal(), EDialogResult::ok);
}

TEST_F(ConfirmDlgTest, CancelStoresNothingAndAHideValueOfZeroStillHides) {
    // The box is ticked before Escape, to show that a cancelled dialog drops the tick.
    WhenModal<CDuplicatesConfirmDlg>([](CDuplicatesConfirmDlg& dialog) {
        dialog.findChild<QCheckBox*>("hideCheck")->setChecked(true);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_FALSE(ShowQuestionDialog(nullptr, DuplicatesQuestion(), settings));
    EXPECT_FALSE(settings.Read("chk_hide_duplicates_confirmation"));

    // Accepted with the box unticked: the answer is yes, but nothing is stored to hide the next
    // warning.
    WhenModal<CDuplicatesConfirmDlg>(
        [](CDuplicatesConfirmDlg& dialog) { QTest::keyClick(&dialog, Qt::Key_Return); });
    EXPECT_TRUE(ShowQuestionDialog(nullptr, DuplicatesQuestion(), settings));
    EXPECT_FALSE(settings.Read("chk_hide_duplicates_confirmation"));

    // The presence of the setting counts, not its value. No answer is queued, so the call has to
    // return without a dialog.
    settings.Write("chk_hide_duplicates_confirmation", 0);
    EXPECT_TRUE(ShowQuestionDialog(nullptr, DuplicatesQuestion(), settings));
}

}  // namespace
}  // namespace fh::test
