#include "model/CFolderModel.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "TempDir.h"
#include "TestDocument.h"

namespace fh {
namespace {

using test::CTempDir;

class CModelDocument : public test::CTestDocument<CFolderModel> {
public:
    using CTestDocument::CTestDocument;
    void MarkChecked(const std::string& key) {
        std::lock_guard lock(filesLock);
        files.at(key).checkState = kChecked;
    }
    bool SetProgress(const std::string& text, int position) override {
        CTestDocument::SetProgress(text, position);
        if (position != stopAt) return true;
        if (!byFlag) return false;
        RequestStop();
        return true;
    }
    int stopAt = -1;
    bool byFlag = false;
};

// Only the wrapper that stops the worker first makes a document that can exist.
static_assert(std::is_abstract_v<CModelDocument>);
static_assert(!std::is_abstract_v<CFolderDocument<CModelDocument>>);

TEST(CFolderModel, RefreshIsWrappedInOneProgressWindow) {
    CTempDir dir;
    dir.Write("a.rar", "x");
    CFolderDocument<CModelDocument> doc(dir.Path());
    EXPECT_TRUE(doc.RefreshModel(false));
    EXPECT_EQ(doc.begins, 1);
    EXPECT_EQ(doc.ends, 1);
    ASSERT_FALSE(doc.progress.empty());
    EXPECT_EQ(doc.progress.back(),
              std::make_pair(
                  std::string("Grouping, counting and matching SVF, PAR and RAR parts..."), 100));
}

// A refresh stops at the step where it is told to, by SetProgress's answer or by the stop
// flag, whichever the front end uses; nothing in the folder changes, and a refresh after
// ClearStop gives what an unstopped one gives.
TEST(CFolderModel, RefreshStopsAtTheStepItIsToldTo) {
    CTempDir dir;
    for (const char* name : {"Movie.rar", "Movie.r00", "Movie.r02"}) dir.Write(name, "12345");
    dir.Write("descript.ion", "Movie.rar a film\n");
    dir.Write("list.sfv", "Movie.rar 00000000\n");
    const int steps[] = {30, 45, 50, 55, 65, 80, 100};
    for (const bool byFlag : {false, true}) {
        for (const int step : steps) {
            CFolderDocument<CModelDocument> doc(dir.Path());
            doc.stopAt = step;
            doc.byFlag = byFlag;
            EXPECT_FALSE(doc.RefreshModel(false)) << step;
            EXPECT_EQ(doc.ends, 1) << "the progress window closes";
            EXPECT_EQ(doc.progress.back().second, step);
            // Gaps are found at 80: a refresh stopped there or before knows none.
            EXPECT_EQ(doc.GetFileWanted("Movie.r01"), step > 80) << step;

            doc.stopAt = -1;
            doc.ClearStop();
            EXPECT_TRUE(doc.RefreshModel(false)) << step;
            EXPECT_TRUE(doc.GetFileWanted("Movie.r01")) << step;
        }
    }
    EXPECT_EQ(dir.Read("descript.ion"), "Movie.rar a film\n");
    EXPECT_FALSE(dir.Exists(".sfvdb"));
}

TEST(CFolderModel, QueueHoldsUncheckedListedFilesSortedWithoutRegardToCase) {
    CTempDir dir;
    dir.Write("B.r00", "b");
    dir.Write("a.rar", "a");
    dir.Write("c.rar", "c");
    dir.Write("loose.txt", "l");
    dir.Write("list.sfv", "B.r00 00000000\na.rar 00000000\nc.rar 00000000\n");
    CFolderDocument<CModelDocument> doc(dir.Path());
    doc.RefreshModel(false);
    doc.MarkChecked("c.rar");
    const auto queue = doc.BuildCrcQueue();
    // c.rar is checked already; loose.txt and the SFV file are in no set.
    EXPECT_EQ(*queue, (CSortableStringArray{"a.rar", "B.r00"}));
}

TEST(CFolderModel, FileWantedOnlyForGapsSpelledExactly) {
    CTempDir dir;
    for (const char* name : {"Movie.rar", "Movie.r00", "Movie.r02"}) dir.Write(name, "12345");
    CFolderDocument<CModelDocument> doc(dir.Path());
    doc.RefreshModel(false);
    EXPECT_TRUE(doc.GetFileWanted("Movie.r01"));
    EXPECT_FALSE(doc.GetFileWanted("movie.r01"));
    EXPECT_FALSE(doc.GetFileWanted("Movie.r00"));
    EXPECT_FALSE(doc.GetFileWanted("Movie.r03"));
}

}  // namespace
}  // namespace fh
