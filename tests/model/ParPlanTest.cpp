// The plan of a PAR set: what a restore would rebuild and from which volume, found without
// touching a file, and always what the restore then does.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ParTestSupport.h"
#include "RecordingLog.h"
#include "model/CFolderModel.h"
#include "model/CParResolver.h"
#include "platform/Files.h"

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

    CFolderDocument<test::CCheckedDocument<CFolderModel>> doc{dir.Path()};
    doc.SetSfvDbEnabled(false);
    doc.RefreshModel(false);
    const std::size_t postedBefore = doc.Posted().size();
    ASSERT_TRUE(doc.StartCrcChecks());
    ASSERT_TRUE(doc.WaitForAllDone(postedBefore));
    doc.StopCrcWorker();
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
    for (const auto& file : plan.rebuild) rebuild.emplace_back(file.name, !file.volume.empty());
    std::sort(rebuild.begin(), rebuild.end());
    EXPECT_EQ(rebuild, c.rebuild) << c.title;
    EXPECT_EQ(plan.CanRebuildAll(), c.canRebuildAll) << c.title;
    EXPECT_EQ(plan.volumesUnchecked, c.volumesUnchecked) << c.title;

    // The restore uses the volumes the plan named, and succeeds exactly when it said so.
    resolver.ResolvePar();
    const std::string all = log.Joined();
    for (const auto& file : plan.rebuild) {
        if (file.volume.empty()) continue;
        EXPECT_NE(all.find("Restoring child " + file.name + " using " + file.volume + "\n"),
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
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace fh
