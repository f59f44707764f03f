// Which rows the list holds and in what order, the type-ahead, the selection conversion,
// and the file commands Copy, Requests and Delete, over real folders.

#include <functional>
#include <thread>

#include "ViewTestSupport.h"

namespace fh {
namespace {

using test::FolderViewTest;
using CKeys = std::vector<std::string>;
using CNames = std::set<std::string>;

class FolderView : public FolderViewTest {
protected:
    // Two text files, an SFV file naming one of them and one missing file, and an archive missing
    // its middle volume.
    void WriteMixedFolder() {
        Write({"b.txt", "A.txt", "Movie.part1.rar", "Movie.part3.rar"});
        dir.Write("c.sfv", "A.txt 12345678\nZed.bin 12345678\n");
    }
};

TEST_F(FolderView, RowsOfEachFilterInFoldedKeyOrder) {
    WriteMixedFolder();
    Show(false, false);
    // A new folder window lists only the archive summary rows.
    EXPECT_EQ(Keys(), CKeys{"movie"});
    EXPECT_EQ(view.NameOf(0), "Movie");
    EXPECT_FALSE(view.FilesShown());

    view.SetShowExisting(true);
    EXPECT_EQ(Keys(),
              (CKeys{"a.txt", "b.txt", "c.sfv", "movie", "movie.part1.rar", "movie.part3.rar"}));
    EXPECT_EQ(view.NameOf(0), "A.txt");

    // Missing files: the SFV child by its lower-case key and its listed spelling, the gap
    // by its key as the gap layer builds it, sorted among the others by the folded key.
    view.SetShowMissing(true);
    EXPECT_EQ(Keys(), (CKeys{"a.txt", "b.txt", "c.sfv", "movie", "movie.part1.rar",
                             "Movie.part2.rar", "movie.part3.rar", "zed.bin"}));
    ASSERT_GE(view.RowOfKey("zed.bin"), 0);
    EXPECT_EQ(view.NameOf(static_cast<std::size_t>(view.RowOfKey("zed.bin"))), "Zed.bin");
    EXPECT_EQ(observer.counts.back(), 8u);

    view.SetShowExisting(false);
    EXPECT_EQ(Keys(), (CKeys{"movie", "Movie.part2.rar", "zed.bin"}));
    EXPECT_TRUE(view.FilesShown());
    EXPECT_EQ(doc.progress.back(), std::make_pair(std::string("Synchronizing display..."), 80));
}

TEST_F(FolderView, SynchronizingClearsTheSelectionAndReportsItsSteps) {
    WriteMixedFolder();
    Show(true, false);
    view.SelectAll();
    view.SetFocusedRow(2);
    doc.progress.clear();
    view.SetShowMissing(true);
    EXPECT_EQ(view.SelectedCount(), 0u);
    EXPECT_EQ(view.FocusedRow(), -1);
    std::vector<int> positions;
    for (const auto& [text, position] : doc.progress) {
        EXPECT_EQ(text, "Synchronizing display...");
        positions.push_back(position);
    }
    EXPECT_EQ(positions, (std::vector<int>{20, 40, 50, 60, 80}));
    EXPECT_EQ(view.SyncTime(), test::kNow);
}

TEST_F(FolderView, ArchiveWithNothingPresentHasNoSummaryRow) {
    doc.rarInfoMap["gone"] = CVRarInfoCont{.baseName = "Gone", .expectedCount = 3};
    doc.rarInfoMap["here"] = CVRarInfoCont{.baseName = "Here", .presentCount = 1};
    // Volumes not yet checked are pending, not absent: the archive has its row.
    doc.rarInfoMap["waiting"] =
        CVRarInfoCont{.baseName = "Waiting", .pendingCount = 2, .expectedCount = 2};
    view.SynchronizeDisplay();
    EXPECT_EQ(Keys(), (CKeys{"here", "waiting"}));
}

// The checks start when a folder opens unless the settings say 0; Reset Tool Settings
// brings the default back.
TEST_F(FolderView, ChecksStartOnOpenByDefault) {
    EXPECT_TRUE(CFolderView::ChecksStartOnOpen(settings));
    settings.Write(CFolderView::kCheckOnOpenValue, 0);
    EXPECT_FALSE(CFolderView::ChecksStartOnOpen(settings));
    settings.Write(CFolderView::kCheckOnOpenValue, 1);
    EXPECT_TRUE(CFolderView::ChecksStartOnOpen(settings));
    settings.Write(CFolderView::kCheckOnOpenValue, 0);
    settings.DeleteAll();
    EXPECT_TRUE(CFolderView::ChecksStartOnOpen(settings));
}

TEST_F(FolderView, TypeAheadFindsKeysByPrefixAndWraps) {
    Write({"alpha.txt", "movie.one", "beta.txt", "movie.two", "zulu.txt"});
    Show(true, false);
    ASSERT_EQ(Keys(), (CKeys{"alpha.txt", "beta.txt", "movie.one", "movie.two", "zulu.txt"}));
    struct {
        long start;
        const char* text;
        unsigned flags;
        long row;
    } cases[] = {
        {0, "mov", kFindString, 2},
        {3, "mov", kFindString | kFindPartial, 3},
        {4, "mov", kFindString, 2},  // wraps to the top
        {4, "a", kFindString, 0},
        {0, "MOV", kFindString | kFindWrap, -1},  // keys are lower case
        {0, "mov", kFindPartial, -1},             // no string search asked for
        {0, "movie.two!", kFindString, -1},
        {99, "zulu", kFindString, 4},  // a start past the end begins at the top
        {-5, "beta", kFindString, 1},
        {2, "", kFindString, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(view.FindRowByPrefix(c.start, c.text, c.flags), c.row)
            << c.start << " " << c.text;
}

TEST_F(FolderView, ConvertingEveryKindOfRow) {
    if (!test::HaveTool("cksfv") || !test::HaveTool("parchive")) GTEST_SKIP();
    Write({"r.rar", "r.r00", "r.r01", "extra.bin", "g.part1.rar", "g.part3.rar"});
    ASSERT_TRUE(test::MakeSfv(dir, "r.sfv", {"r.rar", "r.r00", "r.r01", "extra.bin"}));
    ASSERT_TRUE(test::MakeParSet(dir, "r.par", 1, {"r.rar", "r.r00", "r.r01"}));
    dir.Remove("extra.bin");
    // Checked, so that the archive r is present and has its row.
    doc.RefreshModel(false);
    ASSERT_NO_FATAL_FAILURE(Check());
    Show(true, true);

    struct {
        CKeys rows;
        CNames names;
    } cases[] = {
        {{"r.r00"}, {"r.r00"}},
        {{"r.sfv"}, {"r.sfv", "r.rar", "r.r00", "r.r01", "extra.bin"}},
        {{"r.p01"}, {"r.p01", "r.rar", "r.r00", "r.r01"}},
        {{"extra.bin"}, {"extra.bin"}},
        {{"g.part2.rar"}, {"g.part2.rar"}},
        {{"r"}, {"r.rar", "r.r00", "r.r01", "r.par", "r.p01"}},
        {{"g"}, {"g.part1.rar", "g.part2.rar", "g.part3.rar"}},
        {{"extra.bin", "g.part2.rar", "r.r01"}, {"extra.bin", "g.part2.rar", "r.r01"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        Select(c.rows);
        doc.progress.clear();
        CNameSet names;
        EXPECT_EQ(view.ConvertSelection(names), !c.rows.empty());
        EXPECT_EQ(names, c.names) << (c.rows.empty() ? "" : c.rows.front());
        std::vector<int> positions;
        for (const auto& [text, position] : doc.progress) {
            EXPECT_EQ(text, "Converting selection to real and virtual files...");
            positions.push_back(position);
        }
        EXPECT_EQ(positions, (std::vector<int>{0, 20, 20, 40, 60, 80}));
    }
}

TEST_F(FolderView, RequestTextGroupsPartsByArchive) {
    struct {
        CNames names;
        const char* text;
    } cases[] = {
        // Groups in name order; a group after a group begins with an empty line.
        {{"b.part2.rar", "b.part3.rar", "b.part5.rar", "a.r00", "a.r01", "a.r05", "zeta.txt"},
         "a 0-1, 5\n\nb 2-3, 5\nzeta.txt\n"},
        {{"x.nfo", "A.sfv"}, "A.sfv\nx.nfo\n"},
        {{"a.txt", "B.part07.rar", "B.part10.rar"}, "a.txt\nB 7, 10\n"},
        {{"Movie.rar", "Movie.r00"}, "Movie -1-0\n"},
        // Equal bases but for case are two archives.
        {{"m.r00", "M.r01"}, "m 0\n\nM 1\n"},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CFolderView::BuildRequestText(c.names), c.text);
}

TEST_F(FolderView, RequestsPutsOnlyMissingNamesOnTheClipboard) {
    WriteMixedFolder();
    Show(true, true);
    Select({"a.txt", "b.txt"});
    EXPECT_FALSE(view.RequestSelection());
    EXPECT_FALSE(desktop.Clipboard().has_value());
    ASSERT_EQ(desktop.Messages().size(), 1u);
    EXPECT_EQ(desktop.Messages()[0].first,
              "You have selected only existing files. There are no files to request. Please "
              "select virtual (non existing) files to request.");
    EXPECT_EQ(desktop.Messages()[0].second, EMessageIcon::information);

    view.SelectAll();
    EXPECT_TRUE(view.RequestSelection());
    EXPECT_EQ(desktop.Clipboard(), "Movie 2\nZed.bin\n");
}

TEST_F(FolderView, CopyAsksOnlyForMixedSelections) {
    WriteMixedFolder();
    Show(true, true);
    const std::string all = "Movie.part1.rar\nMovie.part2.rar\nMovie.part3.rar\n";
    struct {
        const char* what;
        CKeys rows;
        bool hidden;
        std::optional<std::uint32_t> stored;
        bool answer;
        int chosen;
        bool asked;
        std::optional<std::string> clipboard;
    } cases[] = {
        {"only existing", {"b.txt", "a.txt"}, false, {}, true, 1, false, "A.txt\nb.txt\n"},
        {"only virtual", {"zed.bin"}, false, {}, true, 0, false, "Zed.bin\n"},
        {"virtual chosen", {"movie"}, false, {}, true, 1, true, "Movie.part2.rar\n"},
        {"existing chosen",
         {"movie"},
         false,
         1,
         true,
         0,
         true,
         "Movie.part1.rar\nMovie.part3.rar\n"},
        {"both chosen", {"movie"}, false, {}, true, 2, true, all},
        {"cancelled", {"movie"}, false, {}, false, 0, true, std::nullopt},
        {"hidden, stored virtual", {"movie"}, true, 1, true, 0, false, "Movie.part2.rar\n"},
        {"hidden, nothing stored", {"movie"}, true, {}, true, 0, false, all},
        {"nothing selected", {}, false, {}, true, 0, false, ""},
    };
    for (const auto& c : cases) {
        settings.DeleteAll();
        // Presence hides the dialog, whatever the number.
        if (c.hidden) settings.Write("chk_hide_copy_select", 0);
        if (c.stored) settings.Write("radio_copy_select", *c.stored);
        prompt = test::CRecordingPrompt();
        prompt.answer = c.answer;
        prompt.chosen = c.chosen;
        desktop.Clear();
        Select(c.rows);
        EXPECT_EQ(view.CopySelection(), c.answer) << c.what;
        EXPECT_EQ(!prompt.asked.empty(), c.asked) << c.what;
        EXPECT_EQ(desktop.Clipboard(), c.clipboard) << c.what;
        if (c.asked) {
            // The last choice is preselected, the first option when there is none.
            EXPECT_EQ(prompt.preselected, c.stored ? int(*c.stored) : 0) << c.what;
            EXPECT_EQ(prompt.offered.size(), 3u);
            EXPECT_EQ(settings.Read("radio_copy_select"),
                      c.answer ? std::optional<std::uint32_t>(c.chosen) : c.stored)
                << c.what;
            EXPECT_FALSE(settings.Has("chk_hide_copy_select")) << c.what;
        }
    }

    settings.DeleteAll();
    prompt = test::CRecordingPrompt();
    prompt.chosen = 1;
    prompt.hideFromNowOn = true;
    Select({"movie"});
    EXPECT_TRUE(view.CopySelection());
    EXPECT_TRUE(settings.Has("chk_hide_copy_select"));
    prompt.asked.clear();
    EXPECT_TRUE(view.CopySelection());
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(desktop.Clipboard(), "Movie.part2.rar\n");
}

class DeleteSelection : public FolderViewTest {
protected:
    DeleteSelection() {
        for (int i = 0; i < 8; ++i) names.push_back("f" + std::to_string(i) + ".txt");
        Write(names);
    }
    CKeys names;
};

TEST_F(DeleteSelection, SelectsTheRowWhereTheFirstVanishedRowStood) {
    Show(true, false);
    settings.Write("chk_hide_delete_confirmation", 1);
    Select({"f5.txt", "f6.txt"});
    doc.progress.clear();
    EXPECT_TRUE(view.DeleteSelection());
    EXPECT_TRUE(prompt.asked.empty() ||
                prompt.asked[0].hideValue == "chk_hide_delete_confirmation");
    EXPECT_FALSE(dir.Exists("f5.txt"));
    EXPECT_FALSE(dir.Exists("f6.txt"));
    EXPECT_EQ(Keys(), (CKeys{"f0.txt", "f1.txt", "f2.txt", "f3.txt", "f4.txt", "f7.txt"}));
    EXPECT_EQ(view.SelectedCount(), 1u);
    EXPECT_TRUE(view.IsSelected(5));
    EXPECT_EQ(view.FocusedRow(), 5);
    EXPECT_EQ(observer.scrolled, std::vector<std::size_t>{5});
    EXPECT_TRUE(desktop.Messages().empty());
    std::vector<std::pair<std::string, int>> deleting;
    for (const auto& step : doc.progress)
        if (step.first == "Deleting files...") deleting.push_back(step);
    EXPECT_EQ(deleting, (std::vector<std::pair<std::string, int>>{{"Deleting files...", 0},
                                                                  {"Deleting files...", 50}}));
}

// The desktop program deletes on an operation thread and takes the rows over on the GUI
// thread: until then the widget keeps its rows and hears nothing.
TEST_F(DeleteSelection, HalvesOnTwoThreads) {
    Show(true, false);
    settings.Write("chk_hide_delete_confirmation", 1);
    Select({"f5.txt"});
    const std::size_t heard = observer.counts.size();
    CDeleteOutcome outcome;
    std::thread([&] { outcome = view.DeleteSelectedFiles(); }).join();
    EXPECT_FALSE(dir.Exists("f5.txt"));
    EXPECT_EQ(view.RowCount(), 8u);
    EXPECT_EQ(observer.counts.size(), heard);

    EXPECT_TRUE(view.FinishDelete(std::move(outcome)));
    EXPECT_EQ(Keys(),
              (CKeys{"f0.txt", "f1.txt", "f2.txt", "f3.txt", "f4.txt", "f6.txt", "f7.txt"}));
    EXPECT_TRUE(view.IsSelected(5));
    EXPECT_EQ(observer.scrolled, std::vector<std::size_t>{5});
}

TEST_F(DeleteSelection, CancelDeletesNothing) {
    Show(true, false);
    prompt.answer = false;
    Select({"f1.txt", "f2.txt"});
    EXPECT_FALSE(view.DeleteSelection());
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].title, "Fernhollow - Confirm Deletion");
    EXPECT_EQ(prompt.asked[0].text,
              "You are about to delete the following files...\n\nf1.txt\nf2.txt");
    EXPECT_EQ(prompt.asked[0].items, (std::vector<std::string>{"f1.txt", "f2.txt"}));
    EXPECT_EQ(prompt.asked[0].hideValue, "chk_hide_delete_confirmation");
    for (const std::string& name : names) EXPECT_TRUE(dir.Exists(name));
    EXPECT_EQ(view.RowCount(), 8u);
    EXPECT_EQ(view.SelectedCount(), 2u);
}

TEST_F(DeleteSelection, OnlyVirtualFilesAreRefused) {
    dir.Write("l.sfv", "f0.txt 00000000\nlost.bin 00000000\n");
    Show(true, true);
    Select({"lost.bin"});
    EXPECT_FALSE(view.DeleteSelection());
    ASSERT_EQ(desktop.Messages().size(), 1u);
    EXPECT_EQ(desktop.Messages()[0].first.rfind("You have selected only virtual files. ", 0), 0u);
    EXPECT_TRUE(prompt.asked.empty());
}

TEST_F(DeleteSelection, FilesThatStayAsVirtualRowsLeaveNoRowSelected) {
    if (!test::HaveTool("cksfv")) GTEST_SKIP();
    ASSERT_TRUE(test::MakeSfv(dir, "all.sfv", names));
    Show(true, true);
    prompt.answer = true;
    Select({"f3.txt"});
    EXPECT_TRUE(view.DeleteSelection());
    EXPECT_FALSE(dir.Exists("f3.txt"));
    EXPECT_GE(view.RowOfKey("f3.txt"), 0);  // now a row of an SFV child that is missing
    EXPECT_EQ(view.SelectedCount(), 0u);
    EXPECT_TRUE(observer.scrolled.empty());
}

// The question lists one name a line: a name holding a line end shows escaped, so it
// cannot pass for two files; the file itself is deleted by its real name.
TEST_F(DeleteSelection, ANameWithALineEndIsOneLineOfTheQuestion) {
    dir.Write("new\nline.txt", "x");
    Show(true, false);
    prompt.answer = true;
    Select({"new\nline.txt"});
    EXPECT_TRUE(view.DeleteSelection());
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text,
              "You are about to delete the following files...\n\nnew\\nline.txt");
    EXPECT_FALSE(dir.Exists("new\nline.txt"));
}

// A file that two layers name in two spellings (the SFV list's and the disk's) is one
// file: listed once, deleted once, and no trouble reported for the second spelling.
TEST_F(DeleteSelection, OneFileNamedInTwoSpellingsIsDeletedOnce) {
    dir.Write("l.sfv", "F1.TXT 00000000\n");
    Show(true, false);
    Select({"f1.txt", "l.sfv"});
    EXPECT_TRUE(view.DeleteSelection());
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text,
              "You are about to delete the following files...\n\nf1.txt\nl.sfv");
    EXPECT_FALSE(dir.Exists("f1.txt"));
    EXPECT_FALSE(dir.Exists("l.sfv"));
    EXPECT_TRUE(desktop.Messages().empty());
}

TEST_F(DeleteSelection, TroubleIsReportedOnceAndTheRestIsDeleted) {
    Show(true, false);
    settings.Write("chk_hide_delete_confirmation", 1);
    Select({"f0.txt", "f1.txt", "f2.txt"});
    dir.Remove("f1.txt");  // gone behind the model's back
    EXPECT_TRUE(view.DeleteSelection());
    EXPECT_FALSE(dir.Exists("f0.txt"));
    EXPECT_FALSE(dir.Exists("f2.txt"));
    ASSERT_EQ(desktop.Messages().size(), 1u);
    EXPECT_EQ(desktop.Messages()[0].first, "Trouble deleting 1 of 3 file(s)");
    EXPECT_EQ(desktop.Messages()[0].second, EMessageIcon::warning);
    EXPECT_EQ(view.RowCount(), 5u);
    EXPECT_TRUE(view.IsSelected(0));
}

TEST_F(FolderView, CheckResultsRepaintTheFileAndItsArchive) {
    if (!test::HaveTool("cksfv")) GTEST_SKIP();
    // Show.rar is on disk and in no list, so the archive has a row before any check.
    Write({"Show.rar", "Show.r00", "Other.txt"});
    ASSERT_TRUE(test::MakeSfv(dir, "show.sfv", {"Show.r00"}));
    Show(true, false);
    const auto rowOf = [&](const char* key) { return std::size_t(view.RowOfKey(key)); };
    EXPECT_EQ(Texts("show").status, "pending: 1");

    view.OnCrcFileDone("Show.r00");
    EXPECT_EQ(observer.changed, (std::vector<std::size_t>{rowOf("show.r00"), rowOf("show")}));
    EXPECT_EQ(observer.status, "CRC'ed: Show.r00");

    // A file without a row changes no row but still shows in the status bar.
    view.SetShowExisting(false);
    observer.changed.clear();
    view.OnCrcFileDone("Other.txt");
    EXPECT_TRUE(observer.changed.empty());
    EXPECT_EQ(observer.status, "CRC'ed: Other.txt");

    view.SetShowExisting(true);
    Check();
    EXPECT_EQ(Texts("show").status, "complete");
    EXPECT_EQ(Texts("show.r00").status, "crc ok");
}

// A fresh folder whose volumes are all listed and none checked yet shows its archive at
// once, its volumes pending; the checks then judge it in its row. When a check leaves an
// archive with nothing there (its one volume bad), the view says its rows are out of
// date, and a synchronisation takes the row away.
TEST_F(FolderView, UncheckedVolumesArePendingAndAnArchiveThatLosesItsLastAsksForNewRows) {
    if (!test::HaveTool("cksfv")) GTEST_SKIP();
    Write({"Show.rar", "Show.r00", "Lone.rar"});
    ASSERT_TRUE(test::MakeSfv(dir, "show.sfv", {"Show.rar", "Show.r00"}));
    dir.Write("lone.sfv", "Lone.rar 00000000\n");
    Show(false, false);
    EXPECT_EQ(Keys(), (CKeys{"lone", "show"}));
    EXPECT_EQ(Texts("show").status, "pending: 2");
    EXPECT_EQ(Texts("show").info1, "0 / 2 ");
    EXPECT_FALSE(view.RowsOutOfDate());

    Check();
    EXPECT_EQ(Texts("show").status, "complete");
    EXPECT_TRUE(view.RowsOutOfDate());
    ASSERT_TRUE(view.SynchronizeDisplay());
    EXPECT_FALSE(view.RowsOutOfDate());
    EXPECT_EQ(Keys(), CKeys{"show"});

    // Further results for an archive that has its row change nothing but the row.
    view.OnCrcFileDone("Show.r00");
    EXPECT_FALSE(view.RowsOutOfDate());
}

// An adapter must hear before the old rows go and after the new ones are in; while it
// is told "before", the old rows must still be readable (beginResetModel reads them).
class ObservedRows : public FolderViewTest {
protected:
    class CPairObserver final : public CRowObserver {
    public:
        explicit CPairObserver(CFolderView& folderView) : view(folderView) {}
        void RowsAboutToChange() override {
            std::string keys;
            for (std::size_t row = 0; row < view.RowCount(); ++row) keys += view.KeyOf(row) + ",";
            events.push_back("before " + keys);
        }
        void RowCountChanged(std::size_t count) override {
            events.push_back("after " + std::to_string(count));
        }
        CFolderView& view;
        std::vector<std::string> events;
    };

    ObservedRows() {
        view.SetObserver(&pair);
        Write({"a.txt", "b.txt"});
        doc.RefreshModel(false);
    }
    CPairObserver pair{view};
};

TEST_F(ObservedRows, EveryPathThatReplacesRowsTellsBeforeAndAfter) {
    using CEvents = std::vector<std::string>;
    view.SetShowExisting(true);
    EXPECT_EQ(pair.events, (CEvents{"before ", "after 2"}));

    const struct {
        const char* path;
        std::function<void()> run;
        CEvents expected;
    } paths[] = {
        {"SynchronizeDisplay",
         [&] { view.SynchronizeDisplay(); },
         {"before a.txt,b.txt,", "after 2"}},
        {"filter", [&] { view.SetShowMissing(true); }, {"before a.txt,b.txt,", "after 2"}},
        {"refresh", [&] { view.RefreshAndSynchronize(false); }, {"before a.txt,b.txt,", "after 2"}},
        {"AdoptRows",
         [&] { view.AdoptRows(view.BuildRows()); },
         {"before a.txt,b.txt,", "after 2"}},
        {"Delete",
         [&] {
             settings.Write("chk_hide_delete_confirmation", 1);
             Select({"b.txt"});
             view.DeleteSelection();
         },
         {"before a.txt,b.txt,", "after 1"}},
        {"shortened by a filter",
         [&] { view.SetShowExisting(false); },
         {"before a.txt,", "after 0"}},
    };
    for (const auto& path : paths) {
        pair.events.clear();
        path.run();
        EXPECT_EQ(pair.events, path.expected) << path.path;
    }
}

}  // namespace
}  // namespace fh
