// The plan of a PAR set: what a restore would rebuild and from which volume, found without
// touching a file, and always what the restore then does.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "Par2TestSupport.h"
#include "ParTestSupport.h"
#include "RecordingLog.h"
#include "checksums/Galois16.h"
#include "model/CFolderModel.h"
#include "model/CParResolver.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace fh {
namespace {

struct CPlanCase {
    const char* title;
    int volumes;
    std::function<void(test::CTempDir&)> damage;  // before the check
    std::vector<std::string> uncheck;             // after the check
    // File and whether a volume is left for it, by name; the volumes go in the order of
    // the set's control hashes.
    std::vector<std::pair<std::string, bool>> rebuild;
    bool canRebuildAll;
    bool volumesUnchecked;
};

class ParPlan : public ::testing::TestWithParam<CPlanCase> {};

using CDoc = CFolderDocument<test::CCheckedDocument<CFolderModel>>;

// A refresh and the worker's checks of every file.
void CheckFolder(CDoc& doc) {
    doc.SetSfvDbEnabled(false);
    doc.RefreshModel(false);
    const std::size_t postedBefore = doc.Events().size();
    ASSERT_TRUE(doc.StartCrcChecks());
    ASSERT_TRUE(doc.WaitForAllDone(postedBefore));
    doc.StopCrcWorker();
}

std::string Listing(const test::CTempDir& dir) {
    std::string listing;
    ListFolder(dir.Path(), [&](std::string_view name, const CFileStatus& status) {
        listing += std::string(name) + " " + std::to_string(status.size) + "\n";
    });
    return listing;
}

TEST_P(ParPlan, SaysWhatTheRestoreDoesAndTouchesNothing) {
    if (!test::HaveTool("parchive")) GTEST_SKIP() << "parchive is not installed";
    const CPlanCase& c = GetParam();
    test::CTempDir dir;
    for (int i = 1; i <= 3; ++i)
        dir.WritePattern("f" + std::to_string(i), 3000u * i, std::uint32_t(i));
    ASSERT_TRUE(test::MakeParSet(dir, "set.par", c.volumes, {"f1", "f2", "f3"}));
    c.damage(dir);

    CDoc doc{dir.Path()};
    ASSERT_NO_FATAL_FAILURE(CheckFolder(doc));
    for (const std::string& name : c.uncheck) doc.SetChecked(name, kCheckPending);

    test::CRecordingLog log;
    test::CWarningPrompt prompt;
    CParResolver resolver(doc, log, prompt);
    const std::string before = Listing(dir);
    const std::vector<CParSetPlan> plans = resolver.PlanAllSets();
    EXPECT_EQ(Listing(dir), before) << c.title;
    EXPECT_TRUE(log.texts.empty()) << c.title;
    ASSERT_EQ(plans.size(), 1u) << c.title;
    const CParSetPlan& plan = plans[0];
    EXPECT_EQ(plan.setName, "set");
    std::vector<std::pair<std::string, bool>> rebuild;
    for (const CParFilePlan* file : plan.Targets())
        rebuild.emplace_back(file->diskName, !file->volume.empty());
    std::sort(rebuild.begin(), rebuild.end());
    EXPECT_EQ(rebuild, c.rebuild) << c.title;
    EXPECT_EQ(plan.CanRebuildAll(), c.canRebuildAll) << c.title;
    EXPECT_EQ(plan.volumesUnchecked, c.volumesUnchecked) << c.title;

    // The restore uses the volumes the plan named, and succeeds exactly when it said so.
    resolver.ResolvePar();
    const std::string all = log.Joined();
    for (const CParFilePlan* file : plan.Targets()) {
        if (file->volume.empty()) continue;
        EXPECT_NE(all.find("Restoring child " + file->name + " using " + file->volume + "\n"),
                  std::string::npos)
            << c.title << ": " << all;
    }
    const EParSetResult expected = c.rebuild.empty() ? EParSetResult::noErrors
                                   : c.canRebuildAll ? EParSetResult::restored
                                                     : EParSetResult::notAttempted;
    EXPECT_EQ(resolver.Outcomes().at(0).result, expected) << c.title << ": " << all;
}

void Damage(test::CTempDir& dir, const std::string& name) {
    std::string bytes = dir.Read(name);
    bytes[bytes.size() / 2] ^= 0x5A;
    dir.Write(name, bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParPlan,
    ::testing::Values(CPlanCase{"intact", 1, [](test::CTempDir&) {}, {}, {}, true, false},
                      CPlanCase{"one missing, one damaged, two volumes",
                                2,
                                [](test::CTempDir& dir) {
                                    dir.Remove("f1");
                                    Damage(dir, "f3");
                                },
                                {},
                                {{"f1", true}, {"f3", true}},
                                true,
                                false},
                      CPlanCase{"two missing, one volume",
                                1,
                                [](test::CTempDir& dir) {
                                    dir.Remove("f1");
                                    dir.Remove("f2");
                                },
                                {},
                                {{"f1", true}, {"f2", false}},
                                false,
                                false},
                      CPlanCase{"damaged volume passed over",
                                2,
                                [](test::CTempDir& dir) {
                                    dir.Remove("f2");
                                    Damage(dir, "set.p01");
                                },
                                {},
                                {{"f2", true}},
                                true,
                                false},
                      CPlanCase{"unchecked volume",
                                1,
                                [](test::CTempDir& dir) { dir.Remove("f3"); },
                                {"set.p01"},
                                {{"f3", false}},
                                false,
                                true}),
    [](const auto& test) { return "case" + std::to_string(test.index); });

// PAR2 has limits of its own: PAR1's 255 files in parity do not bind a set par2 made of
// 300, which the plan and the restore both rebuild.
TEST(Par2Plan, LimitsAreThoseOfPar2) {
    if (!test::HaveTool("par2")) GTEST_SKIP() << "par2 is not installed";
    test::CTempDir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) {
        names.push_back(Format("f%03d", i));
        dir.WritePattern(names.back(), 1000u + 10u * std::uint32_t(i), std::uint32_t(i + 1));
    }
    ASSERT_TRUE(test::MakePar2Set(dir, "set.par2", "-s4000 -r5", names));
    const std::string original = dir.Read("f123");
    Damage(dir, "f123");

    CDoc doc{dir.Path()};
    ASSERT_NO_FATAL_FAILURE(CheckFolder(doc));
    doc.RefreshModel(false);  // looks into the damaged file for its intact slices
    test::CRecordingLog log;
    test::CWarningPrompt prompt;
    CParResolver resolver(doc, log, prompt);
    const std::vector<CParSetPlan> plans = resolver.PlanAllSets();
    ASSERT_EQ(plans.size(), 1u);
    const CParSetPlan& plan = plans[0];
    EXPECT_TRUE(plan.par2);
    EXPECT_FALSE(plan.unrepresentable);
    ASSERT_EQ(plan.Targets().size(), 1u);
    EXPECT_EQ(plan.Targets()[0]->name, "f123");
    EXPECT_EQ(plan.blocksNeeded, 1u);
    EXPECT_TRUE(plan.CanRebuildAll());
    resolver.ResolvePar();
    EXPECT_EQ(resolver.Outcomes().at(0).result, EParSetResult::restored) << log.Joined();
    EXPECT_EQ(dir.Read("f123"), original);
}

// More input slices than PAR2 has constants for: the restore refuses the set, and the plan
// says it cannot be restored.
TEST(Par2Plan, MoreSlicesThanPar2CanProtect) {
    // Slices of 4 bytes: one file of kPar2MaxInputSlices of them, intact, and one more
    // missing, for which a recovery block is there.
    test::CTempDir dir;
    dir.WritePattern("big", 4 * kPar2MaxInputSlices, 1);
    const std::string big = dir.Read("big");
    const std::string small = "abcd";
    const CMd5 bigId = test::Md5OfBytes("big id"), smallId = test::Md5OfBytes("small id");
    const std::string mainBody = test::Par2MainBody(4, 2, {bigId, smallId});
    const CMd5 setId = test::Md5OfBytes(mainBody);
    std::string recovery;
    test::PutLe(recovery, 0, 4);  // exponent
    recovery += "wxyz";
    dir.Write(
        "set.par2",
        test::BuildPar2Packet(setId, test::kPar2MainType, mainBody) +
            test::BuildPar2Packet(
                setId, test::kPar2FileDescType,
                test::Par2FileDescBody(bigId, test::Md5OfBytes(big),
                                       test::Md5OfBytes(big.substr(0, 16384)), big.size(), "big")) +
            test::BuildPar2Packet(
                setId, test::kPar2FileDescType,
                test::Par2FileDescBody(smallId, test::Md5OfBytes(small), test::Md5OfBytes(small),
                                       small.size(), "small")) +
            test::BuildPar2Packet(setId, test::kPar2RecoveryType, recovery));

    CDoc doc{dir.Path()};
    ASSERT_NO_FATAL_FAILURE(CheckFolder(doc));
    test::CRecordingLog log;
    test::CWarningPrompt prompt;
    CParResolver resolver(doc, log, prompt);
    const std::vector<CParSetPlan> plans = resolver.PlanAllSets();
    ASSERT_EQ(plans.size(), 1u);
    // The set is read as it was written: a file to rebuild, and a block for it.
    ASSERT_EQ(plans[0].Targets().size(), 1u);
    EXPECT_EQ(plans[0].Targets()[0]->name, "small");
    EXPECT_TRUE(plans[0].unrepresentable);
    EXPECT_FALSE(plans[0].CanRebuildAll());
    resolver.ResolvePar();
    EXPECT_EQ(resolver.Outcomes().at(0).result, EParSetResult::notAttempted) << log.Joined();
    EXPECT_NE(log.Joined().find("more slices than PAR2 can protect"), std::string::npos)
        << log.Joined();
    EXPECT_FALSE(dir.Exists("small"));
}

}  // namespace
}  // namespace fh
