// One selection on both sides: whatever moves it (a click, Ctrl+A, Shift+arrows, a
// rebuild, a double-click, the type-ahead), the widget and the row store agree.

#include <atomic>
#include <chrono>
#include <thread>

#include <QScrollBar>

#include "ListTestSupport.h"

namespace fh {
namespace {

using CRows = std::vector<int>;

class Selection : public test::ListTest {
protected:
    void SetUp() override {
        for (const char* name :
             {"Movie.part1.rar", "Movie.part3.rar", "movies.part1.rar", "notes.txt", "other.txt"})
            dir.WritePattern(name, 2000, seed++);
        Open(true, true);
        // movie, movie.part1.rar, Movie.part2.rar (a gap), movie.part3.rar, movies, ...
        ASSERT_EQ(view->model()->rowCount(), 8);
        view->activateWindow();
        view->setFocus();
        ASSERT_TRUE(fh::test::WaitActive(view.get()));
    }
    std::uint32_t seed = 1;
};

// In a list of rows Home and End go to the first and last row, with or without Ctrl,
// and no key that moves between rows scrolls the list sideways: End does not leave the
// list looking empty at Info2. Left and Right scroll the columns.
TEST_F(Selection, HomeAndEndGoToTheFirstAndLastRowWithoutScrollingSideways) {
    QScrollBar* sideways = view->horizontalScrollBar();
    ASSERT_GT(sideways->maximum(), 0);
    Click(3);
    ASSERT_EQ(sideways->value(), 0);
    const int last = view->model()->rowCount() - 1;
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int row;
    } steps[] = {{Qt::Key_End, {}, last},
                 {Qt::Key_Home, {}, 0},
                 {Qt::Key_End, Qt::ControlModifier, last},
                 {Qt::Key_Home, Qt::ControlModifier, 0},
                 {Qt::Key_End, Qt::ShiftModifier, last},
                 {Qt::Key_PageUp, {}, 0}};
    for (const auto& step : steps) {
        QTest::keyClick(view.get(), step.key, step.modifiers);
        EXPECT_EQ(view->currentIndex().row(), step.row) << step.key;
        EXPECT_EQ(sideways->value(), 0) << step.key;
    }
    // A move without Shift leaves only the row it reached selected.
    EXPECT_EQ(SelectedRows(), CRows{0});
    QTest::keyClick(view.get(), Qt::Key_Right);
    const int scrolled = sideways->value();
    EXPECT_GT(scrolled, 0);
    QTest::keyClick(view.get(), Qt::Key_End);
    QTest::keyClick(view.get(), Qt::Key_Up);
    EXPECT_EQ(view->currentIndex().row(), last - 1);
    EXPECT_EQ(sideways->value(), scrolled);
    QTest::keyClick(view.get(), Qt::Key_Left);
    EXPECT_EQ(sideways->value(), 0);
}

TEST_F(Selection, ClicksKeysAndRebuildsKeepBothSidesEqual) {
    Click(2);
    EXPECT_EQ(SelectedRows(), CRows{2});
    Click(4, Qt::ControlModifier);
    EXPECT_EQ(SelectedRows(), (CRows{2, 4}));
    QTest::keyClick(view.get(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(view.get(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(SelectedRows(), (CRows{2, 4, 5, 6}));
    QTest::keyClick(view.get(), Qt::Key_Up);
    EXPECT_EQ(SelectedRows(), CRows{5});
    QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(SelectedRows().size(), 8u);
    EXPECT_EQ(Update(command::paneSelected).text, "Selected: 8 / 8");

    // A rebuild leaves nothing selected and nothing focused, on both sides.
    EXPECT_TRUE(Command(command::viewExisting));
    EXPECT_TRUE(SelectedRows().empty());
    EXPECT_EQ(Update(command::paneSelected).text,
              "Selected: 0 / " + std::to_string(view->model()->rowCount()));
    EXPECT_FALSE(Update(command::editCopy).enabled);
}

TEST_F(Selection, DoubleClickOnASummaryRowAddsItsArchive) {
    const int summary = RowOf("movie");
    Click(RowOf("notes.txt"));
    Click(summary, Qt::ControlModifier);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                       RowRect(summary).topLeft() + QPoint(150, 3));
    Idle();
    // The gap keyed in the archive's own case is no row of the lower-case key; the
    // archive "movies" is another one.
    EXPECT_EQ(SelectedRows(), (CRows{summary, RowOf("movie.part1.rar"), RowOf("movie.part3.rar"),
                                     RowOf("notes.txt")}));
    EXPECT_EQ(view->currentIndex().row(), summary);

    // On a file row a double-click is two clicks and nothing more.
    const int file = RowOf("other.txt");
    // QTest sends a widget the double-click event alone; its first click comes before.
    Click(file);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {},
                       RowRect(file).topLeft() + QPoint(150, 3));
    Idle();
    EXPECT_EQ(SelectedRows(), CRows{file});
}

TEST_F(Selection, TypeAheadFindsKeysByPrefixFromTheFocusedRow) {
    Click(RowOf("notes.txt"));
    // Lower-case keys: the upper-case letters find nothing and move nothing.
    QTest::keyClicks(view.get(), "OTHER");
    EXPECT_EQ(SelectedRows(), CRows{RowOf("notes.txt")});
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    // From the focused row on, wrapping to the top.
    QTest::keyClicks(view.get(), "mov");
    EXPECT_EQ(SelectedRows(), CRows{RowOf("movie")});
    QTest::keyClicks(view.get(), "ies");
    EXPECT_EQ(SelectedRows(), CRows{RowOf("movies")});
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    // One letter again and again walks through the rows it begins.
    QTest::keyClicks(view.get(), "o");
    EXPECT_EQ(SelectedRows(), CRows{RowOf("other.txt")});
}

}  // namespace
}  // namespace fh

namespace fh {
namespace {

TEST_F(Selection, WhileAnOperationRunsTheListReadsNothingAndAClickDoesNotStick) {
    Click(1);
    std::atomic<bool> release{false};
    ASSERT_TRUE(doc.RunOperation(
        [&] {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        {}));
    EXPECT_TRUE(view->IsBusy());
    EXPECT_FALSE(view->model()->index(0, 1).data().isValid());
    CCommandState state;
    EXPECT_TRUE(view->OnUpdateCommand(command::editCopy, state));
    EXPECT_FALSE(state.enabled);
    // A command is claimed and does nothing.
    EXPECT_TRUE(view->OnCommand(command::viewExisting));

    // Input that reaches the list meanwhile moves only the widget ...
    Click(3);
    release = true;
    Idle();
    // ... and the row store's selection holds on both sides afterwards.
    EXPECT_EQ(SelectedRows(), CRows{1});
    EXPECT_TRUE(view->FolderView().ShowExisting());
    EXPECT_TRUE(view->model()->index(0, 1).data().isValid());
}

}  // namespace
}  // namespace fh
