// The copy, delete, cleaning and Duplicates dialogs: their texts, buttons and icons, the
// hide check boxes and what they write, DoModal returning at once when hidden, Cancel writing
// nothing, and the question ids that pick them.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "GuiWait.h"
#include "TempDir.h"
#include "platform/ToolSettings.h"
#include "tools/CCopyDlg.h"
#include "tools/CDeleteConfirmDlg.h"
#include "tools/CDescrCleanConfirmDlg.h"
#include "tools/CDuplicatesConfirmDlg.h"
#include "tools/DialogResult.h"
#include "tools/QuestionDialogs.h"
#include "view/core/CFolderView.h"

namespace fh {
namespace {

// Acts on the dialog once it runs: inspect, then press the button of the given text.
void WhenShown(QDialog& dialog, std::function<void(QDialog&)> inspect, QString press,
               bool tick = false) {
    // The zero timer fires once an event loop runs, which is the dialog's own loop inside DoModal,
    // so this must be called before DoModal blocks. With the dialog as context, a timer still
    // pending when the dialog is destroyed is dropped; that covers a DoModal that returns without
    // showing anything. The dialog is held by reference and must outlive the call, while the rest
    // is copied because the arguments are gone by then.
    QTimer::singleShot(0, &dialog, [&dialog, inspect, press, tick] {
        // Inspecting comes before ticking and pressing, so the callback sees the dialog in its
        // opening state.
        if (inspect) inspect(dialog);
        // Takes the first check box found; a dialog without one must not be run with tick set, as
        // findChild would give null.
        if (tick) dialog.findChild<QCheckBox*>()->setChecked(true);
        test::Press(dialog, press);
    });
}

// Gives an empty string when no button is the default, which then fails the comparison with the
// expected text.
QString DefaultButton(QDialog& dialog) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->isDefault()) return button->text();
    return {};
}

// Matches by prefix, so a case may give just the start of a long text.
bool HasTextLabel(QDialog& dialog, const QString& start) {
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->text().startsWith(start)) return true;
    return false;
}

// A label that shows text has a null pixmap, so a label counts here when it carries a picture.
bool HasIcon(QDialog& dialog) {
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (!label->pixmap().isNull()) return true;
    return false;
}

class Dialogs : public ::testing::Test {
protected:
    // Must stay declared before settings, whose initialiser takes its path from this folder. Both
    // are made anew for each test, so no hide value carries over from one to the next.
    test::CTempDir dir;
    CToolSettings settings{dir.PathOf("Fernhollow.conf")};
    // Not in sorted order, so a dialog that kept the given order would list b.txt first.
    const std::vector<std::string> names{"b.txt", "A.txt", "c.txt"};
};

// The confirmations with a "from now on" box behave alike: one table for the three.
struct CConfirmCase {
    const char* name;  // of the test case
    // Name of the settings value that hides the dialog.
    const char* hideValue;
    const char* title;
    const char* okText;
    const char* firstText;
    // A plain function pointer, so the lambdas in the table can't capture; what they need comes in
    // as arguments.
    std::unique_ptr<CHideableConfirmDlg> (*make)(const std::vector<std::string>& names,
                                                 CToolSettings& settings);
};

// Dialogs already brings in ::testing::Test, so the parameter interface alone is added;
// TestWithParam would bring in a second Test base.
class Confirmations : public Dialogs, public ::testing::WithParamInterface<CConfirmCase> {
protected:
    // The answer, and whether OK was pressed with the box ticked.
    std::pair<EDialogResult, bool> Run(std::function<void(QDialog&)> inspect, QString press,
                                       bool tick = false) {
        // A new dialog for each run, so the box and hideFromNowOn start afresh while the settings
        // persist between runs of one test.
        const std::unique_ptr<CHideableConfirmDlg> dialog = GetParam().make(names, settings);
        WhenShown(*dialog, inspect, press, tick);
        const EDialogResult answer = dialog->DoModal();
        return {answer, dialog->hideFromNowOn};
    }
};

// The runs share one settings file and their order matters: the first two must leave the hide
// value absent, or the following ones would find the dialog hidden.
TEST_P(Confirmations, ShownUntilHiddenAndCancelWritesNothing) {
    const CConfirmCase& c = GetParam();
    bool shown = false;
    const auto inspect = [&](QDialog& dialog) {
        shown = true;
        EXPECT_EQ(dialog.windowTitle(), c.title);
        EXPECT_EQ(DefaultButton(dialog), c.okText);
        EXPECT_TRUE(HasTextLabel(dialog, c.firstText));
        EXPECT_TRUE(HasIcon(dialog));
        EXPECT_FALSE(dialog.findChild<QCheckBox*>()->isChecked());
    };
    // The box is ticked before Cancel, yet neither the member nor the settings may show it.
    EXPECT_EQ(Run(inspect, "Cancel", true), std::make_pair(EDialogResult::cancel, false));
    EXPECT_TRUE(shown);
    EXPECT_FALSE(settings.Has(c.hideValue));

    shown = false;
    EXPECT_EQ(Run(inspect, c.okText), std::make_pair(EDialogResult::ok, false));
    EXPECT_TRUE(shown);
    EXPECT_FALSE(settings.Has(c.hideValue));

    // From here on the value exists, so later runs in this test no longer show the dialog.
    EXPECT_EQ(Run(inspect, c.okText, true), std::make_pair(EDialogResult::ok, true));
    EXPECT_EQ(settings.Read(c.hideValue), 1u);

    // Hidden, whatever number the value holds: ok without a dialog.
    for (const std::uint32_t value : {0u, 1u, 7u}) {
        // Even 0 hides: the presence of the value counts, not its number.
        settings.Write(c.hideValue, value);
        shown = false;
        // Cancel is the button to press if the dialog did appear, so a wrongly shown one would
        // answer cancel instead of ok.
        EXPECT_EQ(Run(inspect, "Cancel").first, EDialogResult::ok) << value;
        EXPECT_FALSE(shown) << value;
        EXPECT_EQ(settings.Read(c.hideValue), value);
    }
}

// The last argument turns each case's name into the test name's suffix, so names must be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    All, Confirmations,
    ::testing::Values(
        CConfirmCase{"Delete", "chk_hide_delete_confirmation", "Fernhollow - Confirm Deletion",
                     "OK", "You are about to delete the following files...",
                     [](const std::vector<std::string>& names,
                        CToolSettings& settings) -> std::unique_ptr<CHideableConfirmDlg> {
                         return std::make_unique<CDeleteConfirmDlg>(names, settings, nullptr);
                     }},
        CConfirmCase{"DescrClean", "chk_hide_description_confirmation",
                     "Fernhollow - Descript.ion Spring Cleaning", "Clean",
                     "More than 50% of the information in the Descript.ion database is unused. "
                     "Would you like to remove the unused information?  The unused",
                     [](const std::vector<std::string>&,
                        CToolSettings& settings) -> std::unique_ptr<CHideableConfirmDlg> {
                         return std::make_unique<CDescrCleanConfirmDlg>(settings, nullptr);
                     }},
        CConfirmCase{"Duplicates", "chk_hide_duplicates_confirmation",
                     "About to delete and/or rename files", "OK",
                     "This function may delete and/or rename files.",
                     [](const std::vector<std::string>&,
                        CToolSettings& settings) -> std::unique_ptr<CHideableConfirmDlg> {
                         return std::make_unique<CDuplicatesConfirmDlg>(settings, nullptr);
                     }}),
    [](const ::testing::TestParamInfo<CConfirmCase>& test) { return test.param.name; });

TEST_F(Dialogs, DeleteListsTheNamesSortedWithoutSelection) {
    CDeleteConfirmDlg dialog(names, settings, nullptr);
    QStringList listed;
    WhenShown(
        dialog,
        [&](QDialog& shown) {
            listed = test::ListedTexts(shown);
            EXPECT_EQ(shown.findChild<QListWidget*>()->selectionMode(),
                      QAbstractItemView::NoSelection);
            EXPECT_EQ(shown.findChild<QCheckBox*>()->text(),
                      "From now on, delete without confirmation  (dangerous!)");
        },
        "Cancel");
    // Blocks until Cancel is pressed; if the dialog never ran, listed would stay empty and the
    // comparison below would fail.
    dialog.DoModal();
    EXPECT_EQ(listed, (QStringList{"A.txt", "b.txt", "c.txt"}));
}

TEST_F(Dialogs, CopyPreselectsTheChoiceAndHandsBackThePick) {
    CCopyDlg dialog(nullptr);
    // The choice is an index into the options: 2 is both kinds of file, and picking "Only Virtual
    // Files" below hands back 1.
    dialog.copyChoice = 2;
    WhenShown(
        dialog,
        [](QDialog& shown) {
            EXPECT_EQ(shown.windowTitle(), "Fernhollow - Copy to Clipboard");
            EXPECT_EQ(DefaultButton(shown), "Copy");
            EXPECT_TRUE(HasIcon(shown));
            for (QRadioButton* radio : shown.findChildren<QRadioButton*>())
                EXPECT_EQ(radio->isChecked(), radio->text() == "Both Existing and Virtual Files");
            // A second loop, because changing the pick during the first would disturb the
            // preselection still being checked.
            for (QRadioButton* radio : shown.findChildren<QRadioButton*>())
                if (radio->text() == "Only Virtual Files") radio->setChecked(true);
        },
        "Copy", true);
    EXPECT_EQ(dialog.DoModal(), EDialogResult::ok);
    EXPECT_EQ(dialog.copyChoice, 1);
    EXPECT_TRUE(dialog.hideFromNowOn);

    // Cancel leaves the members as they were; a choice that names no option shows the first.
    CCopyDlg cancelled(nullptr);
    // The first option is shown as checked, but after Cancel the member is still -1, not 0.
    cancelled.copyChoice = -1;
    WhenShown(
        cancelled,
        [](QDialog& shown) {
            EXPECT_TRUE(shown.findChildren<QRadioButton*>().front()->isChecked());
        },
        "Cancel", true);
    EXPECT_EQ(cancelled.DoModal(), EDialogResult::cancel);
    EXPECT_EQ(cancelled.copyChoice, -1);
    EXPECT_FALSE(cancelled.hideFromNowOn);
}

TEST_F(Dialogs, QuestionIdsPickTheirDialogs) {
    // The id picks the dialog, which shows its own title rather than the "t" given here.
    const CQuestion clean{"CDescrCleanConfirmDlg", "t", "x", "chk_hide_description_confirmation"};
    // The dialog lists the question's items, a name holding a line end as one entry.
    const CQuestion remove = DeleteQuestion({"b.txt", "two\nlines.txt", "A.txt"});
    QString seenTitle;
    QStringList listed;
    // Must be called before the dialog opens, since showing it blocks. The press text is copied
    // because the inner callback runs after this lambda has returned.
    const auto answer = [&](const char* press) {
        test::WhenModal<QDialog>([&seenTitle, &listed, press](QDialog& dialog) {
            seenTitle = dialog.windowTitle();
            listed = test::ListedTexts(dialog);
            test::Press(dialog, press);
        });
    };
    answer("Clean");
    EXPECT_TRUE(ShowQuestionDialog(nullptr, clean, settings));
    EXPECT_EQ(seenTitle, "Fernhollow - Descript.ion Spring Cleaning");

    answer("Cancel");
    EXPECT_FALSE(ShowQuestionDialog(nullptr, remove, settings));
    EXPECT_EQ(seenTitle, "Fernhollow - Confirm Deletion");
    // The line end appears as a backslash and an n, which keeps that name a single entry.
    EXPECT_EQ(listed, (QStringList{"A.txt", "b.txt", "two\\nlines.txt"}));

    // A question of no dialog of its own: a plain box, its hide value honoured.
    const CQuestion other{"Other", "Other title", "Go on?", "chk_hide_other"};
    answer("&Yes");
    EXPECT_TRUE(ShowQuestionDialog(nullptr, other, settings));
    EXPECT_EQ(seenTitle, "Other title");
    // With the value written, the next call returns true with no answer prepared for a box.
    settings.Write("chk_hide_other", 1);
    EXPECT_TRUE(ShowQuestionDialog(nullptr, other, settings));

    // Both start at the opposite of what is expected, so the checks below prove that the dialog
    // wrote them.
    int choice = 0;
    bool hide = true;
    answer("Second");
    // The hide value of this question is still set, yet the choice dialog appears and takes the
    // press.
    EXPECT_TRUE(ShowChoiceDialog(nullptr, other, {"First", "Second"}, choice, hide));
    EXPECT_EQ(choice, 1);
    EXPECT_FALSE(hide);
}

}  // namespace
}  // namespace fh
