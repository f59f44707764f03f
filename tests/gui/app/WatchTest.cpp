// A folder window follows its folder on disk: a volume copied in shows up and is checked
// without a key press, one removed or renamed changes the rows, a selected row stays
// selected through the rebuilds, and the refreshes stay few however many files arrive.

#include <QAbstractItemModel>
#include <QSignalSpy>
#include <cstdio>

#include "AppTestSupport.h"
#include "checksums/FileHash.h"
#include "view/CFernhollowView.h"

namespace fh::test {
namespace {

class Watching : public CAppFixture {
protected:
    CFernhollowView& ListOf(const CFernhollowDoc& document) {
        const QList<CChildFrame*> frames = app->FramesOf(document);
        EXPECT_FALSE(frames.isEmpty());
        return *qobject_cast<CFernhollowView*>(frames.first()->List());
    }
    // The texts of a column of the rows as the list shows them.
    static QStringList Column(CFernhollowView& list, int column) {
        QStringList texts;
        const QAbstractItemModel* model = list.model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->data(model->index(row, column)).toString();
        return texts;
    }
    static std::string SfvLine(const CTempDir& dir, const std::string& name) {
        std::uint32_t crc = 0;
        CMd5 md5;
        EXPECT_EQ(HashFile(dir.PathOf(name), crc, md5), EHashResult::ok);
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08X", crc);
        return name + " " + hex + "\n";
    }
};

TEST_F(Watching, AVolumeCopiedInShowsUpAndIsCheckedWithoutAKeyPress) {
    CTempDir source;
    source.WritePattern("movie.rar", 40000, 1);
    source.WritePattern("movie.r00", 40000, 2);
    CTempDir folder;
    folder.Write("movie.sfv", SfvLine(source, "movie.rar") + SfvLine(source, "movie.r00"));
    ASSERT_EQ(
        test::Run("cp " + ShellQuote(source.PathOf("movie.rar")) + " " + ShellQuote(folder.Path())),
        0);
    Start();
    CFernhollowDoc& document = OpenAndWait(Q(folder.Path()));
    CFernhollowView& list = ListOf(document);
    ASSERT_TRUE(list.ShowFilters(true, false));
    const auto statusOf = [&](const QString& name) {
        const QStringList names = Column(list, 1);
        const int row = static_cast<int>(names.indexOf(name));
        return row < 0 ? QString() : Column(list, 4).at(row) + " | " + Column(list, 5).at(row);
    };
    ASSERT_TRUE(WaitFor([&] { return !document.IsBusy() && !statusOf("movie").isEmpty(); }));
    EXPECT_EQ(statusOf("movie.r00"), "");
    EXPECT_EQ(statusOf("movie.rar"), "pending | movie.sfv");
    QSignalSpy followed(&list, &CFernhollowView::followedFolder);

    // Copied as a person copies it: created, written, closed. It shows up, and it and
    // the volume that waited for its check are checked.
    ASSERT_EQ(
        test::Run("cp " + ShellQuote(source.PathOf("movie.r00")) + " " + ShellQuote(folder.Path())),
        0);
    // A file row reads its record, which the worker fills; the archive row follows once
    // the result has reached the list.
    ASSERT_TRUE(WaitFor([&] { return statusOf("movie") == "complete | 2 / 2 "; }, 20000))
        << statusOf("movie");
    EXPECT_EQ(statusOf("movie.r00"), "crc ok | movie.sfv");
    EXPECT_EQ(statusOf("movie.rar"), "crc ok | movie.sfv");
    EXPECT_LE(followed.count(), 3);

    // With the files shown: a volume selected stays selected as another is renamed away.
    ASSERT_TRUE(list.ShowFilters(true, true));
    ASSERT_TRUE(
        WaitFor([&] { return !document.IsBusy() && Column(list, 1).contains("movie.sfv"); }));
    const int sfvRow = static_cast<int>(Column(list, 1).indexOf("movie.sfv"));
    list.selectionModel()->select(list.model()->index(sfvRow, 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    followed.clear();
    folder.Rename("movie.r00", "elsewhere.bin");
    ASSERT_TRUE(WaitFor([&] { return followed.count() > 0 && !document.IsBusy(); }, 10000));
    const QStringList names = Column(list, 1);
    EXPECT_TRUE(names.contains("elsewhere.bin")) << names;
    EXPECT_EQ(Column(list, 0).at(static_cast<int>(names.indexOf("movie.r00"))), "sfv only")
        << names;
    const QModelIndexList selected = list.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(Column(list, 1).at(selected.front().row()), "movie.sfv");
    EXPECT_EQ(list.FolderView().SelectedCount(), 1u);
}

TEST_F(Watching, AThousandFilesInABurstAreAFewRefreshes) {
    CTempDir folder;
    Start();
    CFernhollowDoc& document = OpenAndWait(Q(folder.Path()));
    CFernhollowView& list = ListOf(document);
    ASSERT_TRUE(list.ShowFilters(true, false));
    ASSERT_TRUE(WaitFor([&] { return !document.IsBusy(); }));
    QSignalSpy followed(&list, &CFernhollowView::followedFolder);
    ASSERT_EQ(test::Run("cd " + ShellQuote(folder.Path()) +
                        " && for i in $(seq 1000); do echo $i > file$i.bin; done"),
              0);
    ASSERT_TRUE(WaitFor([&] { return list.model()->rowCount() == 1000; }, 20000))
        << list.model()->rowCount();
    QTest::qWait(300);
    EXPECT_LE(followed.count(), 6);
    EXPECT_FALSE(document.ProgressDialog()) << "a refresh of its own put a progress window up";
}

}  // namespace
}  // namespace fh::test
