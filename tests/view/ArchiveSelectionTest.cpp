// The double-click's selection of an archive's rows and the status bar panes' texts.

#include "ViewTestSupport.h"
#include "model/NameRules.h"
#include "platform/Files.h"

namespace fh {
namespace {

using CRowList = std::vector<std::size_t>;

class ArchiveSelection : public test::FolderViewTest {
protected:
    CRowList SelectedRows() const {
        CRowList rows;
        for (std::size_t row = 0; row < view.RowCount(); ++row)
            if (view.IsSelected(row)) rows.push_back(row);
        return rows;
    }
    std::size_t RowOf(const char* key) const {
        const long row = view.RowOfKey(key);
        EXPECT_GE(row, 0) << key;
        return static_cast<std::size_t>(row);
    }
};

TEST_F(ArchiveSelection, SelectsEveryRowOfTheArchiveAndKeepsTheRest) {
    // Movie.part2.rar is a gap keyed in the archive's own case: it does not split into the
    // lower-case archive key. movies.part1.rar belongs to another archive.
    Write({"Movie.part1.rar", "Movie.part3.rar", "movies.part1.rar", "notes.txt"});
    Show(true, true);
    ASSERT_TRUE(view.IsArchiveRow(RowOf("movie")));
    EXPECT_FALSE(view.IsArchiveRow(RowOf("movie.part1.rar")));
    EXPECT_FALSE(view.IsArchiveRow(view.RowCount()));

    view.SelectRow(RowOf("notes.txt"), true);
    view.SetFocusedRow(static_cast<long>(RowOf("notes.txt")));
    doc.progress.clear();
    view.SelectArchiveRows("movie");

    EXPECT_EQ(SelectedRows(), (CRowList{RowOf("movie"), RowOf("movie.part1.rar"),
                                        RowOf("movie.part3.rar"), RowOf("notes.txt")}));
    EXPECT_EQ(view.FocusedRow(), static_cast<long>(RowOf("notes.txt")));
    ASSERT_FALSE(doc.progress.empty());
    EXPECT_EQ(doc.progress.front(), std::make_pair(std::string("Selecting..."), 0));
    // One text per whole percent at most.
    EXPECT_LE(doc.progress.size(), view.RowCount());
    EXPECT_EQ(doc.begins, doc.ends);
}

TEST_F(ArchiveSelection, PanesTellSelectionFolderSizeAndFreeSpace) {
    EXPECT_EQ(view.SelectedPaneText(), "Selected: 0 / 0");
    Write({"a.txt", "b.txt"}, 1536);
    Show(true, false);
    view.SelectRow(1, true);
    EXPECT_EQ(view.SelectedPaneText(), "Selected: 1 / 2");
    EXPECT_EQ(view.FolderPaneText(), "Folder: " + FormatSize(3072));

    std::uint64_t free = 0;
    ASSERT_TRUE(GetFreeSpace(dir.Path(), free));
    // Free space moves under other programs' writes: compare the form, not the figure.
    EXPECT_EQ(view.FreePaneText().rfind("Free: ", 0), 0u);
    EXPECT_GT(view.FreePaneText().size(), std::string("Free: ").size());

    // A folder that is gone has no free space to tell.
    doc.folder = dir.Path() + "gone/";
    EXPECT_EQ(view.FreePaneText(), "Free: ");
}

}  // namespace
}  // namespace fh

namespace fh {
namespace {

TEST(ColumnWidth, StoredWidthsReplaceTheDefaultsOneByOne) {
    test::CTempDir dir;
    CToolSettings settings(dir.PathOf("Fernhollow.conf"));
    std::vector<int> widths;
    for (int column = 0; column < kColumnCount; ++column)
        widths.push_back(CFolderView::ColumnWidth(settings, column));
    EXPECT_EQ(widths, (std::vector<int>{100, 300, 50, 50, 100, 100, 1000}));

    ASSERT_TRUE(settings.Write("lv_headwidth_1", 500));
    ASSERT_TRUE(settings.Write("lv_headwidth_3", 0));
    // Wider than any header can be: a damaged value, not a width.
    ASSERT_TRUE(settings.Write("lv_headwidth_6", 4'000'000'000u));
    EXPECT_EQ(CFolderView::ColumnWidth(settings, 1), 500);
    EXPECT_EQ(CFolderView::ColumnWidth(settings, 3), 0);
    EXPECT_EQ(CFolderView::ColumnWidth(settings, 6), 1000);
    EXPECT_EQ(CFolderView::ColumnWidth(settings, 0), 100);
}

}  // namespace
}  // namespace fh
