// The library window over a real tree: the folders' verdicts as the core judges them, in
// the folder list's colours, sorted and filtered; a row opens its folder's window; the
// roots come back at the next start.

#include <QHeaderView>
#include <QImage>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTableView>
#include <ctime>
#include <map>

#include "AppTestSupport.h"
#include "app/CLibraryFrame.h"
#include "app/CLibraryWatch.h"
#include "view/CLibraryListModel.h"

namespace fh::test {
namespace {

// A download tree: a folder whose archive checks good, one whose damage its PAR2 set can
// rebuild, one whose missing volume nothing can, and a good one two levels down; and a
// folder of no archives, which is no part of the library.
class CLibraryTree {
public:
    CLibraryTree() {
        root.MakeFolder("clean");
        root.Write("clean/a.rar", "x");
        root.Write("clean/a.sfv", "a.rar 8CDC1683\n");
        root.MakeFolder("repairable");
        root.WritePattern("repairable/data.rar", 40000, 7);
        ok = Run("cd " + ShellQuote(root.PathOf("repairable")) +
                 " && par2 c -q -q -s4000 -r10 set.par2 data.rar >/dev/null") == 0;
        std::string damaged = root.Read("repairable/data.rar");
        damaged.replace(0, 100, std::string(100, '\0'));
        root.Write("repairable/data.rar", damaged);
        root.MakeFolder("broken");
        root.Write("broken/b.part1.rar", "x");
        root.Write("broken/b.part2.rar", "y");  // damaged: its SFV line says "x"
        root.Write("broken/b.sfv", "b.part1.rar 8CDC1683\nb.part2.rar 8CDC1683\n");
        root.MakeFolder("nested");
        root.MakeFolder("nested/deeper");
        root.Write("nested/deeper/c.rar", "x");
        root.Write("nested/deeper/c.sfv", "c.rar 8CDC1683\n");
        root.MakeFolder("notes");
        root.Write("notes/readme.txt", "nothing to judge");
        // Ages of 1 to 4 days, and sizes that order otherwise.
        const std::int64_t day = 86400, now = std::time(nullptr);
        for (const auto& [name, days] : std::map<std::string, int>{{"clean/a.rar", 4},
                                                                   {"clean/a.sfv", 4},
                                                                   {"repairable/data.rar", 2},
                                                                   {"repairable/set.par2", 2},
                                                                   {"broken/b.part1.rar", 1},
                                                                   {"broken/b.part2.rar", 1},
                                                                   {"broken/b.sfv", 1},
                                                                   {"nested/deeper/c.rar", 3},
                                                                   {"nested/deeper/c.sfv", 3}})
            root.SetTime(name, now - days * day - 600);
        for (const std::string name :
             {"repairable/set.vol0+1.par2", "repairable/set.vol00+01.par2"})
            if (root.Exists(name)) root.SetTime(name, now - 2 * day - 600);
    }
    // The root as the library names it: no final '/'.
    QString Root() const {
        return QString::fromStdString(root.Path().substr(0, root.Path().size() - 1));
    }
    QString PathOf(const std::string& folder) const {
        return Root() + '/' + QString::fromStdString(folder);
    }

    CTempDir root;
    bool ok = false;
};

class Library : public CAppFixture {
protected:
    void SetUp() override {
        if (!HaveTool("par2")) GTEST_SKIP() << "par2 is not installed";
        ASSERT_TRUE(tree.ok);
    }
    // Opens the library, checks every folder and waits for the rows.
    CLibraryFrame& OpenChecked() {
        CLibraryFrame* frame = app->OpenLibrary(tree.Root());
        EXPECT_NE(frame, nullptr);
        EXPECT_TRUE(WaitFor([frame] { return !frame->Scanner()->IsRunning(); }));
        Frame().RunCommand(command::libraryCheck);
        EXPECT_TRUE(frame->Scanner()->IsChecking());
        EXPECT_TRUE(WaitFor([frame] { return !frame->Scanner()->IsRunning(); }, 60000));
        return *frame;
    }
    QStringList TitlesOfMenus() {
        QStringList titles;
        for (const QMenu* menu : Frame().Menus()) titles << menu->title();
        return titles;
    }
    static QString NormalisedFolderOf(const CChildFrame& frame) {
        return CFernhollowApp::NormalisedFolder(Q(frame.Document().GetFolder()));
    }
    // Each shown row's column text, in the order shown.
    static QStringList Column(const CLibraryFrame& frame, int column) {
        QStringList texts;
        const QAbstractItemModel* shown = frame.List()->model();
        for (int row = 0; row < shown->rowCount(); ++row)
            texts << shown->index(row, column).data().toString();
        return texts;
    }

    CLibraryTree tree;
};

TEST_F(Library, ShowsEveryFolderWithItsVerdictInTheListsColours) {
    Start();
    CLibraryFrame& frame = OpenChecked();
    EXPECT_EQ(Frame().ActiveLibrary(), &frame);
    EXPECT_EQ(TitlesOfMenus(), QStringList({"&File", "&View", "&Window", "&Help"}));

    // The worst first, the good ones by name.
    EXPECT_EQ(Column(frame, folderColumn),
              QStringList({"broken", "repairable", "clean", "nested/deeper"}));
    EXPECT_EQ(Column(frame, verdictColumn), QStringList({"broken", "repairable", "good", "good"}));
    EXPECT_EQ(Column(frame, archivesColumn), QStringList({"1", "1", "1", "1"}));
    EXPECT_EQ(Column(frame, daysColumn), QStringList({"1", "2", "4", "3"}));
    const QAbstractItemModel* shown = frame.List()->model();
    const auto colour = [&](int row) {
        return static_cast<EColour>(
            shown->index(row, 0).data(CLibraryListModel::kColourRole).toInt());
    };
    EXPECT_EQ(colour(0), EColour::red);
    EXPECT_EQ(colour(1), EColour::red);
    EXPECT_EQ(colour(2), EColour::green);
    EXPECT_EQ(colour(3), EColour::green);
    // The summary as `check` words it, on one line; whole in the tool tip.
    const QStringList summaries = Column(frame, summaryColumn);
    EXPECT_TRUE(summaries[0].contains("1 bad")) << summaries[0];
    EXPECT_TRUE(summaries[0].contains("no PAR set here can rebuild it")) << summaries[0];
    EXPECT_TRUE(summaries[1].contains("can rebuild")) << summaries[1];
    EXPECT_TRUE(summaries[2].startsWith("all ")) << summaries[2];
    EXPECT_TRUE(shown->index(1, folderColumn).data(Qt::ToolTipRole).toString().contains('\n'));

    Frame().UpdateCommands();
    EXPECT_EQ(Frame().MessageText(), "4 folders, 2 with a problem");
    EXPECT_EQ(Frame().PaneText(command::paneSelected), "Problems: 2 / 4");
    EXPECT_TRUE(Frame().PaneText(command::paneFolder).startsWith("Library: "));
}

TEST_F(Library, SortsByVerdictAgeAndSizeAndShowsOnlyProblemsOnRequest) {
    Start();
    CLibraryFrame& frame = OpenChecked();
    QHeaderView* header = frame.List()->horizontalHeader();
    const auto sortBy = [&](int column, Qt::SortOrder order) {
        header->setSortIndicator(column, order);
        return Column(frame, folderColumn);
    };
    EXPECT_EQ(sortBy(daysColumn, Qt::AscendingOrder),
              QStringList({"broken", "repairable", "nested/deeper", "clean"}));
    EXPECT_EQ(sortBy(daysColumn, Qt::DescendingOrder),
              QStringList({"clean", "nested/deeper", "repairable", "broken"}));
    const QStringList bySize = sortBy(sizeColumn, Qt::DescendingOrder);
    EXPECT_EQ(bySize.first(), "repairable");
    EXPECT_EQ(sortBy(verdictColumn, Qt::DescendingOrder).first(), "nested/deeper");

    // Problems only: what needs the person, and back.
    header->setSortIndicator(verdictColumn, Qt::AscendingOrder);
    Frame().RunCommand(command::libraryProblemsOnly);
    EXPECT_TRUE(Frame().Action(command::libraryProblemsOnly)->isChecked());
    EXPECT_EQ(Column(frame, folderColumn), QStringList({"broken", "repairable"}));
    Frame().RunCommand(command::libraryProblemsOnly);
    EXPECT_FALSE(Frame().Action(command::libraryProblemsOnly)->isChecked());
    EXPECT_EQ(Column(frame, folderColumn).size(), 4);
}

TEST_F(Library, ADoubleClickOpensTheFolderWindow) {
    Start();
    CLibraryFrame& frame = OpenChecked();
    QTableView* list = frame.List();
    const QRect cell = list->visualRect(list->model()->index(1, folderColumn));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(WaitFor([this] { return Frame().ActiveChild() != nullptr; }));
    EXPECT_EQ(NormalisedFolderOf(*Frame().ActiveChild()), tree.PathOf("repairable"));
    // The library stays open behind it, and the frame follows the folder window.
    EXPECT_EQ(app->Libraries().size(), 1);
    EXPECT_EQ(TitlesOfMenus().size(), 6);
}

TEST_F(Library, RootsOpenAgainAtTheNextStartUntilTheirWindowIsClosed) {
    Start();
    ASSERT_NE(app->OpenLibrary(tree.Root()), nullptr);
    // Opened a second time: the same window.
    ASSERT_NE(app->OpenLibrary(tree.Root() + "/"), nullptr);
    EXPECT_EQ(app->Libraries().size(), 1);
    TearDown();

    Start();
    ASSERT_EQ(app->Libraries().size(), 1);
    CLibraryFrame& again = *app->Libraries().first();
    EXPECT_EQ(again.Root(), tree.Root());
    ASSERT_TRUE(WaitFor([&] { return !again.Scanner()->IsRunning(); }));
    EXPECT_EQ(again.Folders().rowCount(), 4);
    // File > Close closes the library window, which has no document.
    ASSERT_EQ(Frame().ActiveLibrary(), &again);
    EXPECT_TRUE(Frame().Action(command::fileClose)->isEnabled());
    Frame().RunCommand(command::fileClose);
    EXPECT_TRUE(app->Libraries().isEmpty());
    ASSERT_TRUE(WaitFor([this] { return app->ClosingCount() == 0; }));
    TearDown();

    Start();
    EXPECT_TRUE(app->Libraries().isEmpty());
}

// As a person sees it, in the light palette and a dark one: the rows' colours stand out
// from either background. With FERNHOLLOW_SCREENSHOT_DIR set, the pictures are written
// there (library-light.png, library-dark.png).
TEST_F(Library, ReadsInTheLightAndADarkPalette) {
    Start();
    CLibraryFrame& frame = OpenChecked();
    QWidget* list = frame.List()->viewport();
    const QRect rows(list->mapTo(&Frame(), QPoint(0, 0)), list->size());
    const auto shoot = [&](const char* name) {
        Frame().UpdateCommands();
        QCoreApplication::processEvents();
        const QImage image = Frame().grab().toImage();
        const QByteArray folder = qgetenv("FERNHOLLOW_SCREENSHOT_DIR");
        if (!folder.isEmpty()) image.save(QString::fromLocal8Bit(folder) + '/' + name, "PNG");
        return image;
    };
    // The first row's text (red) and the third's (green), each readable on the list.
    const auto rowColours = [&](const QImage& image, int row) {
        const int y =
            rows.top() + frame.List()->rowViewportPosition(row) + frame.List()->rowHeight(row) / 2;
        std::map<QRgb, int> counts;
        for (int x = rows.left(); x < rows.left() + 200; ++x) ++counts[image.pixel(x, y)];
        return counts;
    };
    const auto hasHue = [](const std::map<QRgb, int>& counts, bool red) {
        for (const auto& [pixel, count] : counts) {
            const QColor colour(pixel);
            if (colour.saturation() < 100) continue;
            if (red && (colour.hue() < 15 || colour.hue() > 345)) return true;
            if (!red && colour.hue() > 90 && colour.hue() < 150) return true;
        }
        return false;
    };
    const QImage light = shoot("library-light.png");
    EXPECT_TRUE(hasHue(rowColours(light, 0), true));
    EXPECT_TRUE(hasHue(rowColours(light, 2), false));

    const QString previousStyle = QApplication::style()->name();
    const QPalette previousPalette = QApplication::palette();
    QApplication::setStyle("Fusion");
    QApplication::setPalette(DarkPalette());
    const QImage dark = shoot("library-dark.png");
    EXPECT_LT(qGray(dark.pixel(rows.right() - 5, rows.bottom() - 5)), 64);
    EXPECT_TRUE(hasHue(rowColours(dark, 0), true));
    EXPECT_TRUE(hasHue(rowColours(dark, 2), false));
    QApplication::setPalette(previousPalette);
    QApplication::setStyle(previousStyle);
}

// The library follows the tree without a key press: a volume that arrives is checked and
// its folder's line changes, a new download folder gets its line, checked, and a folder
// removed loses its line.
TEST_F(Library, FollowsTheFileSystem) {
    Start();
    CLibraryFrame& frame = OpenChecked();
    const auto verdictOf = [&](const QString& name) {
        const QStringList names = Column(frame, folderColumn);
        const int row = static_cast<int>(names.indexOf(name));
        return row < 0 ? QString() : Column(frame, verdictColumn)[row];
    };
    ASSERT_EQ(verdictOf("broken"), "broken");
    EXPECT_TRUE(frame.Watch().Problem().isEmpty()) << frame.Watch().Problem();

    tree.root.Write("broken/b.part2.rar", "x");
    EXPECT_TRUE(WaitFor([&] { return verdictOf("broken") == "good"; }, 15000))
        << verdictOf("broken");

    tree.root.MakeFolder("arrived");
    tree.root.Write("arrived/d.rar", "x");
    tree.root.Write("arrived/d.sfv", "d.rar 8CDC1683\n");
    EXPECT_TRUE(WaitFor([&] { return verdictOf("arrived") == "good"; }, 15000))
        << verdictOf("arrived");

    ASSERT_EQ(test::Run("rm -r " + ShellQuote(tree.root.PathOf("clean"))), 0);
    EXPECT_TRUE(WaitFor([&] { return verdictOf("clean").isNull(); }, 15000));
    EXPECT_EQ(Column(frame, folderColumn).size(), 4);
}

TEST_F(Library, ClosingWhileChecksRunLeavesNothingWorkingBehind) {
    Start();
    CLibraryFrame* frame = app->OpenLibrary(tree.Root());
    ASSERT_NE(frame, nullptr);
    Frame().RunCommand(command::libraryCheck);
    frame->close();
    EXPECT_TRUE(app->Libraries().isEmpty());
    EXPECT_TRUE(WaitFor([this] { return app->ClosingCount() == 0; }));
}

}  // namespace
}  // namespace fh::test
