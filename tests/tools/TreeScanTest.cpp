// The walk of a tree (which folders, in which order, how deep, which links), the share of
// the models each device gets, and a scan that judges what the walk found.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "../support/TempDir.h"
#include "model/ArchiveVerdict.h"
#include "tools/core/FolderJudgement.h"
#include "tools/core/TreeScan.h"

namespace fh::test {
namespace {

TEST(TreeScan, ArchiveSetNames) {
    const struct {
        const char* name;
        bool claimed;
    } cases[] = {
        {"movie.sfv", true},        {"MOVIE.SFV", true},
        {"set.par2", true},         {"set.vol03+04.PAR2", true},
        {"set.par", true},          {"set.p01", true},
        {"movie.rar", true},        {"movie.r00", true},
        {"movie.part01.rar", true}, {"movie.7z.001", true},
        {"movie.z01", true},        {"movie.zip", false},
        {"movie.nfo", false},       {"readme.txt", false},
        {".sfvdb", false},          {"sfv", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsArchiveSetName(c.name), c.claimed) << c.name;
}

// root: a set at the top, one two below, a folder with nothing, a link out of the root to
// a folder with a set, a link back to the root (a loop) and one to a folder of the root.
class TreeWalk : public ::testing::Test {
protected:
    void SetUp() override {
        root.Write("top.sfv", "");
        root.MakeFolder("a");
        root.MakeFolder("a/b");
        root.MakeFolder("a/b/c");
        root.Write("a/b/c/v.part1.rar", "x");
        root.MakeFolder("empty");
        root.Write("empty/notes.txt", "x");
        outside.Write("elsewhere.sfv", "");
        ASSERT_EQ(::symlink(outside.Path().c_str(), root.PathOf("out").c_str()), 0);
        ASSERT_EQ(::symlink("..", root.PathOf("a/up").c_str()), 0);
        ASSERT_EQ(::symlink("b/c", root.PathOf("a/again").c_str()), 0);
        // A link to a file names a set of its folder, as the folder's model follows it.
        root.MakeFolder("linked");
        ASSERT_EQ(::symlink(outside.PathOf("elsewhere.sfv").c_str(),
                            root.PathOf("linked/list.sfv").c_str()),
                  0);
    }

    std::vector<std::string> Walk(int depth) {
        std::vector<std::string> found;
        std::string error;
        CStopSignal stop;
        EXPECT_TRUE(WalkTree(
            root.Path(), depth,
            [&](const CFoundFolder& folder) { found.push_back(folder.relative); },
            [&](const std::string& path, const std::string& why) {
                ADD_FAILURE() << path << ": " << why;
            },
            stop, error))
            << error;
        return found;
    }

    CTempDir root, outside;
};

TEST_F(TreeWalk, FindsTheFoldersWithSetsInNameOrderDownToTheDepth) {
    // a/again leads to a/b/c, which is walked on its own: each folder once, by its own
    // path; nothing outside the root; the loop back to the root is not walked again.
    EXPECT_EQ(Walk(kAnyDepth), (std::vector<std::string>{"", "a/b/c", "linked"}));
    EXPECT_EQ(Walk(0), (std::vector<std::string>{""}));
    EXPECT_EQ(Walk(1), (std::vector<std::string>{"", "linked"}));
    EXPECT_EQ(Walk(3), (std::vector<std::string>{"", "a/b/c", "linked"}));
}

TEST_F(TreeWalk, ALinkIsFollowedWhenItIsTheOnlyWayToAFolderOfTheRoot) {
    CTempDir tree;
    tree.MakeFolder("real");
    tree.MakeFolder("real/set");
    tree.Write("real/set/s.sfv", "");
    // "alias" comes first in name order, but the folder is reached by its own path.
    ASSERT_EQ(::symlink("real", tree.PathOf("alias").c_str()), 0);
    std::vector<std::string> found;
    std::string error;
    CStopSignal stop;
    ASSERT_TRUE(WalkTree(
        tree.Path() + "real", kAnyDepth,
        [&](const CFoundFolder& folder) { found.push_back(folder.path); },
        [](const std::string&, const std::string&) {}, stop, error));
    EXPECT_EQ(found, (std::vector<std::string>{tree.Path() + "real/set"}));
    // Through a root that is itself a link, the paths start as the root was given.
    found.clear();
    ASSERT_TRUE(WalkTree(
        tree.Path() + "alias", kAnyDepth,
        [&](const CFoundFolder& folder) { found.push_back(folder.path); },
        [](const std::string&, const std::string&) {}, stop, error));
    EXPECT_EQ(found, (std::vector<std::string>{tree.Path() + "alias/set"}));
}

TEST_F(TreeWalk, ARootThatIsNoFolderIsAnError) {
    std::string error;
    CStopSignal stop;
    const auto none = [](const CFoundFolder&) { ADD_FAILURE(); };
    const auto quiet = [](const std::string&, const std::string&) {};
    EXPECT_FALSE(WalkTree(root.PathOf("top.sfv"), kAnyDepth, none, quiet, stop, error));
    EXPECT_NE(error.find("cannot scan"), std::string::npos) << error;
    EXPECT_FALSE(WalkTree(root.PathOf("gone"), kAnyDepth, none, quiet, stop, error));
    EXPECT_FALSE(WalkTree("", kAnyDepth, none, quiet, stop, error));
}

CFoundFolder On(std::uint64_t device, int n) {
    return {"f" + std::to_string(n), "", device};
}

TEST(DeviceQueues, ASlowDeviceHoldsItsShareOnlyAndTheOthersGoOn) {
    CDeviceQueues queues(4);
    for (int n = 0; n < 10; ++n) queues.Add(On(1, n));
    for (int n = 0; n < 10; ++n) queues.Add(On(2, n));
    // Device 1 never finishes; device 2 gets the rest of the models and keeps them going.
    CFoundFolder folder;
    std::vector<std::uint64_t> taken;
    while (queues.Take(folder)) taken.push_back(folder.device);
    EXPECT_EQ(taken, (std::vector<std::uint64_t>{1, 2, 1, 2}));
    for (int round = 0; round < 8; ++round) {
        queues.Done(2);
        ASSERT_TRUE(queues.Take(folder));
        EXPECT_EQ(folder.device, 2u) << round;
        EXPECT_FALSE(queues.Take(folder)) << "more than four models at round " << round;
    }
    EXPECT_EQ(queues.Running(), 4u);
    EXPECT_TRUE(queues.AnyWaiting());
}

TEST(DeviceQueues, OneDeviceGetsEveryModelAndTheOrderIsKept) {
    CDeviceQueues queues(3);
    for (int n = 0; n < 5; ++n) queues.Add(On(7, n));
    CFoundFolder folder;
    std::vector<std::string> taken;
    while (queues.Take(folder)) taken.push_back(folder.path);
    EXPECT_EQ(taken, (std::vector<std::string>{"f0", "f1", "f2"}));
    queues.Done(7);
    ASSERT_TRUE(queues.Take(folder));
    EXPECT_EQ(folder.path, "f3");
}

// What a scan reported.
class CRecorder final : public CScanObserver {
public:
    void FolderJudged(const CFolderJudgement& judgement) override {
        std::lock_guard guard(lock);
        verdicts.insert(judgement.folder + " " + FolderVerdictWord(judgement.verdict));
    }
    std::mutex lock;
    std::set<std::string> verdicts;
};

TEST(ScanTreeTest, JudgesEveryFolderFoundAndNothingAfterAStop) {
    CTempDir tree;
    for (const char* folder : {"one", "two", "three"}) {
        tree.MakeFolder(folder);
        tree.Write(std::string(folder) + "/x.part1.rar", "abc");
        tree.Write(std::string(folder) + "/x.part2.rar", "abc");
        // The CRC-32 of "abc".
        tree.Write(std::string(folder) + "/x.sfv", "x.part1.rar 352441C2\nx.part2.rar 352441C2\n");
    }
    tree.Remove("two/x.part2.rar");
    CScanOptions options;
    options.judge.check = true;
    options.maxModels = 2;
    CRecorder recorder;
    CStopSignal stop;
    const CScanTotals totals = ScanTree(tree.Path(), options, recorder, stop);
    EXPECT_TRUE(totals.rootOk);
    EXPECT_EQ(totals.found, 3u);
    EXPECT_EQ(totals.judged, 3u);
    EXPECT_EQ(totals.problems, 1u);
    EXPECT_FALSE(totals.stopped);
    const std::string base = tree.Path();
    EXPECT_EQ(recorder.verdicts, (std::set<std::string>{base + "one good", base + "three good",
                                                        base + "two incomplete"}));

    CRecorder after;
    CStopSignal stopped;
    stopped.RequestStop();
    const CScanTotals none = ScanTree(tree.Path(), options, after, stopped);
    EXPECT_TRUE(none.stopped);
    EXPECT_EQ(none.judged, 0u);
    EXPECT_TRUE(after.verdicts.empty());
}

// A folder's verdict and its archives' are one decision: a folder of one archive says what
// the archive says, and a folder of two says what the worse of them says.
TEST(FolderVerdict, IsTheWorstOfItsArchivesVerdicts) {
    using F = CTroubledFile;
    const std::vector<CTroubledFile> cases[] = {
        {F{"a.r00", EFileTrouble::pending, {}, false}},
        {F{"a.r00", EFileTrouble::missing, {}, true}, F{"a.r01", EFileTrouble::pending, {}, false}},
        {F{"a.r00", EFileTrouble::missing, {}, false},
         F{"a.r01", EFileTrouble::pending, {}, false}},
        {F{"a.r00", EFileTrouble::bad, "crc bad", true},
         F{"a.r01", EFileTrouble::missing, {}, true}},
        {F{"a.r00", EFileTrouble::bad, "crc bad", false},
         F{"a.r01", EFileTrouble::missing, {}, true}},
        {F{"a.r00", EFileTrouble::unreadable, {}, false}},
        {F{"a.r00", EFileTrouble::wrongSize, {}, false}},
        {},
    };
    const char* const words[] = {kVerdictPending,    kVerdictRepairable, kVerdictIncomplete,
                                 kVerdictRepairable, kVerdictBroken,     kVerdictBroken,
                                 kVerdictBroken,     kVerdictIncomplete};
    const auto folderOf = [](std::vector<CTroubledGroup> groups) {
        CFolderSummary summary;
        summary.groups = std::move(groups);
        summary.goodArchives = {"good"};
        return summary;
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const CFolderSummary one = folderOf({{"a", cases[i]}});
        EXPECT_STREQ(FolderVerdictWord(FolderVerdictOf(one)), words[i]) << "case " << i;
        EXPECT_EQ(ArchiveVerdicts(one).front().status, words[i]) << "case " << i;
        for (std::size_t j = 0; j < std::size(cases); ++j) {
            const CFolderSummary two = folderOf({{"a", cases[i]}, {"c", cases[j]}});
            const EFolderVerdict worse =
                std::max(FolderVerdictOf(one), FolderVerdictOf(folderOf({{"c", cases[j]}})));
            EXPECT_EQ(FolderVerdictOf(two), worse) << "cases " << i << " and " << j;
        }
    }
}

}  // namespace
}  // namespace fh::test
