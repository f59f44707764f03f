#include "model/CFolderModel.h"

#include <gtest/gtest.h>

#include "TempDir.h"
#include "TestDocument.h"

namespace fh {
namespace {

using test::CTempDir;

class CFolderDocument : public test::CTestDocument<CFolderModel> {
public:
    using CTestDocument::CTestDocument;
    void MarkChecked(const std::string& key) {
        std::lock_guard lock(filesLock);
        files.at(key).checkState = kChecked;
    }
};

TEST(CFolderModel, RefreshIsWrappedInOneProgressWindow) {
    CTempDir dir;
    dir.Write("a.rar", "x");
    CFolderDocument doc(dir.Path());
    EXPECT_TRUE(doc.RefreshModel(false));
    EXPECT_EQ(doc.begins, 1);
    EXPECT_EQ(doc.ends, 1);
    ASSERT_FALSE(doc.progress.empty());
    EXPECT_EQ(doc.progress.back(),
              std::make_pair(
                  std::string("Grouping, counting and matching SVF, PAR and RAR parts..."), 100));
}

TEST(CFolderModel, QueueHoldsUncheckedListedFilesSortedWithoutRegardToCase) {
    CTempDir dir;
    dir.Write("B.r00", "b");
    dir.Write("a.rar", "a");
    dir.Write("c.rar", "c");
    dir.Write("loose.txt", "l");
    dir.Write("list.sfv", "B.r00 00000000\na.rar 00000000\nc.rar 00000000\n");
    CFolderDocument doc(dir.Path());
    doc.RefreshModel(false);
    doc.MarkChecked("c.rar");
    const auto queue = doc.BuildCrcQueue();
    // c.rar is checked already; loose.txt and the SFV file are in no set.
    EXPECT_EQ(*queue, (CSortableStringArray{"a.rar", "B.r00"}));
}

TEST(CFolderModel, FileWantedOnlyForGapsSpelledExactly) {
    CTempDir dir;
    for (const char* name : {"Movie.rar", "Movie.r00", "Movie.r02"}) dir.Write(name, "12345");
    CFolderDocument doc(dir.Path());
    doc.RefreshModel(false);
    EXPECT_TRUE(doc.GetFileWanted("Movie.r01"));
    EXPECT_FALSE(doc.GetFileWanted("movie.r01"));
    EXPECT_FALSE(doc.GetFileWanted("Movie.r00"));
    EXPECT_FALSE(doc.GetFileWanted("Movie.r03"));
}

}  // namespace
}  // namespace fh
