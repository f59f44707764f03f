// The list's commands through the frames' routing: Copy with its dialog, Requests,
// Delete with its confirmation and the row selected afterwards, the enabling of the
// commands, the panes, check results from a real worker run, the column widths from the
// settings file and the texts that screen readers read.

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMainWindow>
#include <QSignalSpy>

#include "../../model/ParTestSupport.h"
#include "ListTestSupport.h"
#include "model/NameRules.h"
#include "platform/Files.h"

namespace fh {
namespace {

using test::CAnswer;

class Commands : public test::ListTest {
protected:
    // Existing files a.txt and b.txt, both listed with the missing zed.bin in c.sfv; the
    // archive Movie misses its second volume.
    void OpenMixed() {
        dir.WritePattern("a.txt", 1000, 1);
        dir.WritePattern("b.txt", 1000, 2);
        dir.WritePattern("Movie.part1.rar", 3000, 3);
        dir.WritePattern("Movie.part3.rar", 3000, 4);
        dir.Write("c.sfv", "a.txt 12345678\nb.txt 12345678\nzed.bin 12345678\n");
        Open(true, true);
    }
    void SelectKeys(const std::vector<std::string>& keys) {
        view->clearSelection();
        for (const std::string& key : keys) Click(RowOf(key), Qt::ControlModifier);
    }
};

TEST_F(Commands, CopyOfAMixedSelectionByEachChoiceAndHidden) {
    OpenMixed();
    struct CCase {
        const char* choice;  // nullptr: the dialog is hidden by the stored choice
        std::optional<std::uint32_t> stored;
        const char* clipboard;
    };
    const CCase cases[] = {
        {"Only Existing Files", {}, "a.txt\nb.txt\n"},
        {"Only Virtual Files", {}, "zed.bin\n"},
        {"Both Existing and Virtual Files", {}, "a.txt\nb.txt\nzed.bin\n"},
        {nullptr, 1u, "zed.bin\n"},
        // Hidden with no stored choice: both kinds.
        {nullptr, std::nullopt, "a.txt\nb.txt\nzed.bin\n"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.choice ? c.choice : "hidden");
        settings.DeleteAll();
        if (!c.choice) {
            settings.Write("chk_hide_copy_select", 0);
            if (c.stored) settings.Write("radio_copy_select", *c.stored);
            Answer({{}, "Cancel"});
        } else {
            Answer({{c.choice}, "Copy"});
        }
        SelectKeys({"a.txt", "b.txt", "zed.bin"});
        EXPECT_TRUE(Update(command::editCopy).enabled);
        EXPECT_TRUE(Command(command::editCopy));
        EXPECT_EQ(answered, c.choice != nullptr) << dialogTitle.toStdString();
        if (c.choice) {
            EXPECT_EQ(dialogTitle, "Fernhollow - Copy to Clipboard");
        }
        EXPECT_EQ(desktop.Clipboard().value_or("<none>"), c.clipboard);
    }
    // The last choice shown is kept for next time; the dialog is still shown.
    settings.DeleteAll();
    Answer({{"Only Virtual Files"}, "Copy"});
    Command(command::editCopy);
    EXPECT_EQ(settings.Read("radio_copy_select"), 1u);
    EXPECT_FALSE(settings.Has("chk_hide_copy_select"));
}

TEST_F(Commands, CancelInTheCopyDialogCopiesAndWritesNothing) {
    OpenMixed();
    SelectKeys({"a.txt", "zed.bin"});
    Answer({{"Only Virtual Files", "From now on, always use the option you have selected now"},
            "Cancel"});
    Command(command::editCopy);
    EXPECT_TRUE(answered);
    EXPECT_FALSE(desktop.Clipboard());
    EXPECT_FALSE(settings.Has("radio_copy_select"));
    EXPECT_FALSE(settings.Has("chk_hide_copy_select"));
}

TEST_F(Commands, RequestsWithOnlyExistingFilesSaysSoAndCopiesNothing) {
    OpenMixed();
    SelectKeys({"a.txt", "b.txt"});
    EXPECT_TRUE(Command(command::toolsRequests));
    ASSERT_EQ(desktop.Messages().size(), 1u);
    EXPECT_EQ(desktop.Messages()[0].first.rfind("You have selected only existing files.", 0), 0u);
    EXPECT_EQ(desktop.Messages()[0].second, EMessageIcon::information);
    EXPECT_FALSE(desktop.Clipboard());

    SelectKeys({"Movie.part2.rar", "zed.bin"});
    Command(command::toolsRequests);
    EXPECT_EQ(desktop.Clipboard().value_or(""), "Movie 2\nzed.bin\n");
}

TEST_F(Commands, DeleteConfirmedCancelledAndHiddenThenSelectsTheNextRow) {
    OpenMixed();
    view->activateWindow();
    ASSERT_TRUE(fh::test::WaitActive(view.get()));
    const int row = RowOf("b.txt");

    // Cancel deletes nothing and keeps the rows and the selection.
    SelectKeys({"b.txt"});
    Answer({{}, "Cancel"});
    Command(command::editDelete);
    EXPECT_TRUE(answered);
    EXPECT_EQ(dialogTitle, "Fernhollow - Confirm Deletion");
    EXPECT_EQ(dialogList, QStringList{"b.txt"});
    EXPECT_TRUE(dir.Exists("b.txt"));
    EXPECT_EQ(SelectedRows(), std::vector<int>{row});

    // b.txt stays as the SFV file's virtual row: nothing else moved, no row is selected.
    Answer({{}, "OK"});
    Command(command::editDelete);
    EXPECT_TRUE(answered);
    EXPECT_FALSE(dir.Exists("b.txt"));
    EXPECT_EQ(Cell(row, 0), "sfv only");
    EXPECT_TRUE(SelectedRows().empty());

    // Hidden: no dialog; the row now where the deleted one stood is selected and focused.
    settings.Write("chk_hide_delete_confirmation", 0);
    const int movie = RowOf("movie.part1.rar");
    SelectKeys({"movie.part1.rar"});
    Answer({{}, "Cancel"});
    Command(command::editDelete);
    EXPECT_FALSE(answered);
    EXPECT_FALSE(dir.Exists("Movie.part1.rar"));
    EXPECT_EQ(SelectedRows(), std::vector<int>{movie});
    EXPECT_NE(view->FolderView().KeyOf(static_cast<std::size_t>(movie)), "movie.part1.rar");
    EXPECT_TRUE(view->viewport()->rect().intersects(RowRect(movie)));
}

TEST_F(Commands, EnablingAndPanesFollowTheRowsAndTheSelection) {
    OpenMixed();
    EXPECT_TRUE(Update(command::toolsAutoSelect).enabled);
    EXPECT_FALSE(Update(command::editCopy).enabled);
    EXPECT_FALSE(Update(command::editDelete).enabled);
    EXPECT_FALSE(Update(command::toolsRequests).enabled);
    EXPECT_FALSE(Update(command::viewPauseRefresh).enabled);  // no worker runs
    EXPECT_TRUE(Update(command::viewRefresh).enabled);
    EXPECT_TRUE(Update(command::editPaste).enabled);
    EXPECT_TRUE(view->OnCommand(command::editPaste));
    CCommandState unknown;
    EXPECT_FALSE(view->OnUpdateCommand(command::fileOpen, unknown));
    EXPECT_FALSE(view->OnCommand(command::fileOpen));

    const int rows = view->model()->rowCount();
    EXPECT_EQ(Update(command::paneSelected).text, "Selected: 0 / " + std::to_string(rows));
    SelectKeys({"a.txt"});
    EXPECT_EQ(Update(command::paneSelected).text, "Selected: 1 / " + std::to_string(rows));
    EXPECT_TRUE(Update(command::editDelete).enabled);
    EXPECT_EQ(Update(command::paneFolder).text, "Folder: " + FormatSize(doc.TotalSize()));
    std::uint64_t free = 0;
    ASSERT_TRUE(GetFreeSpace(dir.Path(), free));
    EXPECT_EQ(Update(command::paneFree).text.rfind("Free: ", 0), 0u);
}

// An archive whose every volume is listed has no row until its checks find one present:
// once the checks are done the list shows it, with no refresh asked for.
TEST_F(Commands, AnUncheckedArchiveHasItsRowAndTheChecksJudgeIt) {
    if (!test::HaveTool("cksfv")) GTEST_SKIP() << "no cksfv";
    dir.WritePattern("Show.rar", 4000, 1);
    dir.WritePattern("Show.r00", 4000, 2);
    ASSERT_TRUE(test::MakeSfv(dir, "show.sfv", {"Show.rar", "Show.r00"}));
    Open(false, false);
    ASSERT_EQ(view->ListModel().rowCount(), 1);
    EXPECT_EQ(Cell(RowOf("show"), 4), "pending: 2");

    QSignalSpy allDone(&doc, &CFernhollowDoc::crcAllDone);
    ASSERT_TRUE(doc.StartCrcChecks());
    ASSERT_TRUE(allDone.count() > 0 || allDone.wait(20000));
    ASSERT_TRUE(test::WaitFor([&] { return !view->IsBusy(); }));
    EXPECT_EQ(view->ListModel().rowCount(), 1);
    EXPECT_EQ(Cell(RowOf("show"), 4), "complete");
}

TEST_F(Commands, ARealWorkerRunRepaintsTheFileAndItsArchiveRow) {
    if (!test::HaveTool("cksfv")) GTEST_SKIP() << "no cksfv";
    dir.WritePattern("Show.rar", 4000, 1);
    dir.WritePattern("Show.r00", 4000, 2);
    dir.WritePattern("Other.txt", 100, 3);
    ASSERT_TRUE(test::MakeSfv(dir, "show.sfv", {"Show.r00"}));
    Open(true, false);
    EXPECT_EQ(Cell(RowOf("show"), 4), "pending: 1");

    QSignalSpy changed(&view->ListModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy status(view.get(), &CFernhollowView::statusText);
    QSignalSpy allDone(&doc, &CFernhollowDoc::crcAllDone);
    const std::size_t callsBefore = view->ListModel().DataCalls();
    // Started as the command's operation does, without the repaint that follows every
    // operation of the list, so that only the check results repaint.
    ASSERT_TRUE(doc.StartCrcChecks());
    ASSERT_TRUE(allDone.count() > 0 || allDone.wait(20000));
    QCoreApplication::processEvents();

    std::set<int> rows;
    for (const QList<QVariant>& signal : changed) {
        const auto top = signal[0].value<QModelIndex>(), bottom = signal[1].value<QModelIndex>();
        EXPECT_EQ(top.row(), bottom.row());
        rows.insert(top.row());
    }
    EXPECT_EQ(rows, (std::set<int>{RowOf("show.r00"), RowOf("show")}));
    ASSERT_GE(status.count(), 1);
    EXPECT_EQ(status.last()[0].toString(), "CRC'ed: Show.r00");
    EXPECT_EQ(Cell(RowOf("show.r00"), 4), "crc ok");
    EXPECT_EQ(Cell(RowOf("show"), 4), "complete");
    // The repaint reads two rows, not the list: a handful of cells each.
    EXPECT_LE(view->ListModel().DataCalls() - callsBefore, 2u * 7u * 4u + 4u);
}

// Stored widths stand as they are, also one equal to the default and one too narrow for
// its texts; a column left at its default holds every text of its rows, an archive row's
// two sizes among them, in the heavy font of a selected row.
TEST_F(Commands, ColumnWidthsComeFromTheSettingsFileOnceAndDefaultsFitTheirTexts) {
    settings.Write("lv_headwidth_1", 500);
    settings.Write("lv_headwidth_2", 40);
    settings.Write("lv_headwidth_4", 100);
    dir.WritePattern("Movie.part1.rar", 700000, 1);
    dir.WritePattern("Movie.part3.rar", 600000, 2);
    dir.Write("c.sfv", "a.txt 12345678\nMovie.part1.rar 12345678\n");
    Open(true, true);
    EXPECT_EQ(view->columnWidth(1), 500);
    EXPECT_EQ(view->columnWidth(2), 40);
    EXPECT_EQ(view->columnWidth(4), 100);
    EXPECT_EQ(view->columnWidth(6), 1000);
    QFont heavy = view->font();
    heavy.setWeight(QFont::Black);
    const QFontMetrics metrics(heavy);
    ASSERT_EQ(Cell(RowOf("movie"), 3), "1.2 MB / 1.9 MB");
    for (int row = 0; row < view->model()->rowCount(); ++row)
        for (int column : {0, 3, 5}) {
            const QString text = Cell(row, column);
            EXPECT_LE(metrics.horizontalAdvance(text) + 5, view->columnWidth(column))
                << text.toStdString() << " in column " << column;
        }
    EXPECT_EQ(view->model()->headerData(1, Qt::Horizontal).toString(), "Name");
    // A width the user drags is not written back.
    view->setColumnWidth(4, 77);
    EXPECT_FALSE(settings.Has("lv_headwidth_0"));
    EXPECT_EQ(settings.Read("lv_headwidth_4"), 100u);
}

TEST_F(Commands, ScreenReadersReadTheTextsAsShown) {
    OpenMixed();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_NE(list, nullptr);
    QAccessibleTableInterface* table = list->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), view->model()->rowCount());
    EXPECT_EQ(table->columnCount(), 7);
    const int row = RowOf("zed.bin");
    for (int column : {0, 1, 5}) {
        QAccessibleInterface* cell = table->cellAt(row, column);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->text(QAccessible::Name), Cell(row, column)) << column;
    }
    EXPECT_EQ(table->cellAt(row, 0)->text(QAccessible::Name), "sfv only");
    EXPECT_EQ(table->columnDescription(4), "Status");
}

}  // namespace
}  // namespace fh

namespace fh {
namespace {

TEST_F(Commands, PauseRefreshFollowsTheWorkerAndToggles) {
    // Long enough to hash that the worker is still at it when paused.
    dir.WriteSparse("big.bin", std::uint64_t(512) << 20);
    dir.Write("big.sfv", "big.bin 00000000\n");
    Open(true, false);
    EXPECT_FALSE(Update(command::viewPauseRefresh).enabled);
    Command(command::viewRefresh);
    Command(command::viewPauseRefresh);
    ASSERT_TRUE(doc.IsCrcWorkerActive()) << "the worker finished before it was paused";
    EXPECT_TRUE(Update(command::viewPauseRefresh).enabled);
    EXPECT_TRUE(Update(command::viewPauseRefresh).checked);
    Command(command::viewPauseRefresh);
    EXPECT_FALSE(Update(command::viewPauseRefresh).checked);

    // Refresh again while the file is read: the restart waits for that file on the
    // operation thread, and the GUI thread goes on meanwhile.
    EXPECT_TRUE(view->OnCommand(command::viewRefresh));
    EXPECT_TRUE(view->IsBusy());
    EXPECT_FALSE(Update(command::editCopy).enabled);
    Idle();
    EXPECT_TRUE(doc.IsCrcWorkerActive());
    // Cut the read short rather than wait for it.
    doc.RequestStop();
    doc.StopCrcWorker();
    EXPECT_FALSE(Update(command::viewPauseRefresh).enabled);
}

}  // namespace
}  // namespace fh

namespace fh {
namespace {

// The refresh asks from the operation thread; the cleaning dialog answers on the GUI
// thread while the refresh waits, and its description shows in the row afterwards.
TEST_F(Commands, TheCleaningQuestionOfTheFirstRefreshIsAnsweredByItsDialog) {
    dir.Write("b.txt", "x");
    dir.Write("descript.ion", "\"b.txt\" kept\r\n\"gone1\" a\r\n\"gone2\" b\r\n\"gone3\" c\r\n");
    Answer({{"From now on, clean the database without asking"}, "Clean"});
    Open(true, false);
    delete poll;
    EXPECT_TRUE(answered);
    EXPECT_EQ(dialogTitle, "Fernhollow - Descript.ion Spring Cleaning");
    EXPECT_EQ(dir.Read("descript.ion"), "\"b.txt\" kept\r\n");
    EXPECT_EQ(settings.Read("chk_hide_description_confirmation"), 1u);
    EXPECT_EQ(Cell(RowOf("b.txt"), 6), "kept");
}

}  // namespace
}  // namespace fh

namespace fh {
namespace {

// The folder window closes while Delete's operation waits for its answer: the operation
// goes on to its end on rows the list no longer shows, and nothing reaches the list.
TEST_F(Commands, AListClosedDuringItsOperationHearsNothingAfterwards) {
    dir.WritePattern("a.txt", 100, 1);
    dir.WritePattern("b.txt", 100, 2);
    Open(true, false);
    SelectKeys({"a.txt"});
    dialogParent = nullptr;
    bool closed = false;
    test::WhenModal<QDialog>([&](QDialog& dialog) {
        view.reset();
        closed = true;
        test::Press(dialog, "OK");
    });
    EXPECT_TRUE(view->OnCommand(command::editDelete));
    ASSERT_TRUE(test::WaitFor([&] { return closed && !doc.IsOperationRunning(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(dir.Exists("a.txt"));
    EXPECT_TRUE(dir.Exists("b.txt"));
}

}  // namespace
}  // namespace fh

namespace fh {
namespace {

// The window's Copy key reaches the command, not the table's own copy of one cell.
TEST_F(Commands, TheCopyKeyIsTheWindowsCommand) {
    dir.WritePattern("a.txt", 100, 1);
    QMainWindow window;
    CFernhollowView* list = new CFernhollowView(doc.ListDocument(), &window);
    window.setCentralWidget(list);
    QAction copy(&window);
    copy.setShortcuts({QKeySequence(QKeySequence::Copy)});
    window.addAction(&copy);
    QSignalSpy triggered(&copy, &QAction::triggered);
    window.show();
    ASSERT_TRUE(test::WaitFor([&] { return !list->IsBusy(); }));
    window.activateWindow();
    list->setFocus();
    ASSERT_TRUE(fh::test::WaitActive(&window));
    list->selectRow(0);
    QGuiApplication::clipboard()->setText("before");
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

}  // namespace
}  // namespace fh
