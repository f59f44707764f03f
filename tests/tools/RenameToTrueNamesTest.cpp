// Rename to true names on real files: RAR volumes made by our generator, renamed to hex
// names, get their names back; nothing is ever renamed over a file.

#include <gtest/gtest.h>

#include "../support/RarWriter.h"
#include "../support/RecordingLog.h"
#include "../support/TempDir.h"
#include "../support/TestDocument.h"
#include "tools/core/RenameToTrueNames.h"

namespace fh::test {
namespace {

class RenameToTrueNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        CRarLayout layout;
        layout.rar5 = true;
        layout.volumeSize = 1000;
        volumes = BuildRar({{"Clip.mkv", std::string(2500, 'c')}}, layout);
        ASSERT_EQ(volumes.size(), 3u);
        for (std::size_t v = 0; v < volumes.size(); ++v) dir.Write(kHidden[v], volumes[v]);
        doc.RefreshModel(false);
    }

    static constexpr const char* kHidden[] = {"a1b2c3d4e5f6", "f6e5d4c3b2a1", "0a0b0c0d0e0f"};
    CTempDir dir;
    CFolderDocument<CTestDocument<CFolderModel>> doc{dir.Path()};
    CRecordingLog log;
    std::vector<std::string> volumes;
};

TEST_F(RenameToTrueNamesTest, EveryFileGetsItsNameOnceAndKeepsItsRecord) {
    const auto plan = PlanTrueNameRenames(doc);
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(plan[0].from, "0a0b0c0d0e0f");
    EXPECT_EQ(plan[0].to, "Clip.part3.rar");

    CRenameCounters counters = RenameToTrueNames(doc, log, true);
    EXPECT_EQ(counters.renamed, 3);
    EXPECT_TRUE(dir.Exists(kHidden[0]));
    EXPECT_EQ(log.texts.front(), "Would rename 0a0b0c0d0e0f to Clip.part3.rar\n");

    log.texts.clear();
    counters = RenameToTrueNames(doc, log);
    EXPECT_EQ(counters.renamed, 3);
    EXPECT_EQ(counters.failed + counters.refused, 0);
    for (std::size_t v = 0; v < volumes.size(); ++v)
        EXPECT_EQ(dir.Read("Clip.part" + std::to_string(v + 1) + ".rar"), volumes[v]);
    EXPECT_EQ(log.texts.back(), "Renamed 3 file(s); 0 refused, 0 failed\n");
    // The records went with the files, before any refresh.
    CVDiskCont record;
    ASSERT_TRUE(doc.LookupFile("Clip.part1.rar", record));
    EXPECT_EQ(record.name, "Clip.part1.rar");
    EXPECT_TRUE(record.trueName.empty());

    doc.RefreshModel(false);
    EXPECT_TRUE(PlanTrueNameRenames(doc).empty());
}

// A file that takes the name between the refresh and the rename is never replaced.
TEST_F(RenameToTrueNamesTest, AFileThatCameMeanwhileIsNeverReplaced) {
    dir.Write("Clip.part2.rar", "mine");
    const CRenameCounters counters = RenameToTrueNames(doc, log);
    EXPECT_EQ(counters.renamed, 2);
    EXPECT_EQ(counters.failed, 1);
    EXPECT_EQ(dir.Read("Clip.part2.rar"), "mine");
    EXPECT_EQ(dir.Read(kHidden[1]), volumes[1]);
    // In the order of the names on disk: the third.
    EXPECT_EQ(log.texts[2].rfind("Couldn't rename f6e5d4c3b2a1 to Clip.part2.rar. Cause: ", 0), 0u)
        << log.texts[2];

    // Next refresh, the name is taken: refused, and said.
    doc.RefreshModel(false);
    log.texts.clear();
    const CRenameCounters again = RenameToTrueNames(doc, log);
    EXPECT_EQ(again.refused, 1);
    EXPECT_EQ(log.texts.front(),
              "Not renamed: f6e5d4c3b2a1, since Clip.part2.rar is there already\n");
}

// While a repair holds the folder's lock nothing is renamed, and the log says why; a dry
// run takes no lock.
TEST_F(RenameToTrueNamesTest, NothingIsRenamedWhileARepairRuns) {
    CFolderLock repair;
    ASSERT_EQ(TakeRepairLock(repair, doc.GetFolder(), {}, {}), ERepairLock::held);
    const CRenameCounters counters = RenameToTrueNames(doc, log);
    EXPECT_EQ(counters.lock, ERepairLock::busy);
    EXPECT_EQ(counters.renamed, 0);
    EXPECT_TRUE(dir.Exists(kHidden[0]));
    ASSERT_EQ(log.texts.size(), 1u);
    EXPECT_EQ(log.texts[0], "Nothing renamed: a repair of this folder is running\n");
    EXPECT_EQ(RenameToTrueNames(doc, log, true).renamed, 3);

    repair.Release();
    EXPECT_EQ(RenameToTrueNames(doc, log).renamed, 3);
}

}  // namespace
}  // namespace fh::test
