// The folder window's list over real folders: its rows and texts against the command
// line's, the filters, the painting, the selection kept one on both sides, the file
// commands with their dialogs, the double-click, the type-ahead, the panes, check
// results from a real worker run, the column widths and what screen readers read.

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <filesystem>

#include "ListTestSupport.h"
#include "model/NameRules.h"
#include "platform/Text.h"
#include "view/core/RowTexts.h"

namespace fh {
namespace {

using test::CAnswer;
using CKeys = std::vector<std::string>;

class List : public test::ListTest {
protected:
    // Two text files, an SFV file naming one of them and a missing file, and an archive
    // missing its middle volume.
    void WriteMixedFolder() {
        dir.WritePattern("b.txt", 1000, 1);
        dir.WritePattern("A.txt", 1000, 2);
        dir.WritePattern("Movie.part1.rar", 5000, 3);
        dir.WritePattern("Movie.part3.rar", 5000, 4);
        dir.Write("c.sfv", "A.txt 12345678\nZed.bin 12345678\n");
    }
};

// The command line's rows, one TSV line each with the colour last (name_on_disk, which
// the list shows in Info2, left off).
std::vector<std::string> CliRows(const std::string& folder) {
    int status = -1;
    const std::string out =
        test::Capture(test::ShellQuote(FERNHOLLOW_CLI_BIN) +
                          " list --existing --missing --format tsv " + test::ShellQuote(folder),
                      &status);
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> lines;
    std::size_t begin = out.find('\n') + 1;  // past the header
    while (begin < out.size()) {
        const std::size_t end = out.find('\n', begin);
        const std::string line = out.substr(begin, end - begin);
        lines.push_back(line.substr(0, line.rfind('\t')));
        begin = end + 1;
    }
    return lines;
}

TEST_F(List, ShowsTheRowsTheCommandLineListsInOrderWithTextsAndColours) {
    const std::filesystem::path sample =
        std::filesystem::path(__FILE__).parent_path() / "../../../sample/folder";
    ASSERT_TRUE(std::filesystem::exists(sample));
    for (const auto& entry : std::filesystem::directory_iterator(sample))
        std::filesystem::copy_file(entry.path(), dir.Path() + entry.path().filename().string());
    Open(true, true);
    ASSERT_TRUE(std::filesystem::exists(FERNHOLLOW_CLI_BIN)) << FERNHOLLOW_CLI_BIN;
    const std::vector<std::string> expected = CliRows(dir.Path());

    std::vector<std::string> shown;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        std::string line;
        for (int column = 0; column < kColumnCount; ++column)
            line += Cell(row, column).toStdString() + "\t";
        const QColor colour = view->model()->index(row, 0).data(Qt::ForegroundRole).value<QColor>();
        for (EColour named : {EColour::black, EColour::grey, EColour::green, EColour::darkRed,
                              EColour::red, EColour::orange, EColour::blue}) {
            const CRgb rgb = RgbOf(named);
            if (colour == QColor(rgb.red, rgb.green, rgb.blue)) line += ColourName(named);
        }
        shown.push_back(line);
    }
    EXPECT_EQ(shown, expected);
    EXPECT_GE(shown.size(), 9u);
}

TEST_F(List, FiltersDecideTheRowsAndTheirCheckMarksFollowTheList) {
    WriteMixedFolder();
    Open();
    // A new window lists only the archive summary rows, in their status colour.
    EXPECT_EQ(Keys(), CKeys{"movie"});
    EXPECT_EQ(view->model()->rowCount(), 1);
    EXPECT_EQ(Cell(0, 0), "rar info");
    EXPECT_FALSE(Update(command::viewExisting).checked);

    EXPECT_TRUE(Command(command::viewExisting));
    EXPECT_EQ(Keys(),
              (CKeys{"a.txt", "b.txt", "c.sfv", "movie", "movie.part1.rar", "movie.part3.rar"}));
    EXPECT_EQ(view->model()->rowCount(), 6);
    EXPECT_TRUE(Update(command::viewExisting).checked);
    EXPECT_FALSE(Update(command::viewMissing).checked);
    // Among file rows the summary row is blue.
    EXPECT_EQ(view->model()->index(RowOf("movie"), 1).data(Qt::ForegroundRole).value<QColor>(),
              QColor(0, 0, 255));

    EXPECT_TRUE(Command(command::viewMissing));
    EXPECT_EQ(view->model()->rowCount(), 8);
    EXPECT_EQ(Cell(RowOf("zed.bin"), 1), "Zed.bin");
    EXPECT_EQ(Cell(RowOf("zed.bin"), 0), "sfv only");
    EXPECT_EQ(Cell(RowOf("Movie.part2.rar"), 0), "gap");
    EXPECT_TRUE(Update(command::viewMissing).checked);

    EXPECT_TRUE(Command(command::viewExisting));
    EXPECT_EQ(Keys(), (CKeys{"movie", "Movie.part2.rar", "zed.bin"}));
}

TEST_F(List, SynchronisingKeepsTheScrollPositionAsFarAsTheRowsAllow) {
    for (int i = 0; i < 300; ++i) dir.Write(Format("file%03d.txt", i), "x");
    Open(true, false);
    view->verticalScrollBar()->setValue(200);
    ASSERT_EQ(view->verticalScrollBar()->value(), 200);
    Click(view->rowAt(10));
    EXPECT_EQ(SelectedRows().size(), 1u);

    EXPECT_TRUE(Command(command::viewMissing));
    EXPECT_EQ(view->verticalScrollBar()->value(), 200);
    EXPECT_TRUE(SelectedRows().empty());

    // Fewer rows than the old position: as far down as they go.
    for (int i = 0; i < 250; ++i) dir.Remove(Format("file%03d.txt", i));
    doc.RefreshModel(false);
    EXPECT_TRUE(view->ShowFilters(true, false));
    Idle();
    EXPECT_EQ(view->model()->rowCount(), 50);
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
}

}  // namespace
}  // namespace fh
