#include <gtest/gtest.h>

#include "ParTestSupport.h"
#include "model/CVRarInfo.h"
#include "model/NameRules.h"

namespace fh {

// GoogleTest finds this by argument-dependent lookup when it prints a record in a failure, so it
// has to stay in namespace fh, outside the unnamed namespace. The int casts make the small codes
// print as numbers and not as characters.
void PrintTo(const CVRarInfoCont& r, std::ostream* out) {
    *out << "{" << r.baseName << " present " << r.presentCount << "/" << r.expectedCount
         << " credit " << r.parCredit << " parVolumes " << r.parVolumeCount << " status "
         << int(r.status) << " x" << r.statusCount << " kind " << int(r.countKind) << " counted "
         << r.countedSize << " estimated " << r.estimatedSize << " fromList " << r.fromList
         << " hasPar " << r.hasPar << "}";
}

namespace {

using CDoc = CFolderDocument<test::CCheckedDocument<CVRarInfo>>;

// Each test gets its own folder and a document over it. After the test body, TearDown walks the
// records and gaps that are left and checks rules that hold whatever the test did.
class RarInfoLayer : public ::testing::Test {
protected:
    // With refresh the folder is read again first. Pass false after planting check results, to see
    // what the last build made of them. A missing record fails the test but does not stop it, and
    // the default record is returned.
    CVRarInfoCont Judge(const std::string& key, bool refresh = true) {
        if (refresh) doc.RefreshRarInfo(false);
        CVRarInfoCont info;
        EXPECT_TRUE(doc.LookupRarInfo(key, info)) << key;
        return info;
    }
    // Volumes with distinct contents, so that PAR sets keep one child per name.
    void Write(const std::vector<std::string>& names, std::uint64_t size) {
        std::uint32_t seed = 1;
        for (const std::string& name : names) dir.WritePattern(name, size, seed++);
    }
    // Marks files checked with the results the CRC worker would store.
    void CheckGood(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            CVSfvCont sfv;
            // A listed file gets the CRC its list expects, so it compares as good. For a file in
            // no SFV list 0 is stored.
            const std::uint32_t crc = doc.LookupSfv(name, sfv) ? sfv.crc : 0;
            std::string base, ext;
            // A PAR volume is judged by its control hash, which covers the file from byte 32 on;
            // other files are hashed whole.
            const bool volume = SplitParName(name, base, ext);
            doc.SetChecked(name, kChecked, crc, test::Md5Of(dir, name, volume));
        }
    }
    bool HaveTools() { return test::HaveTool("cksfv") && test::HaveTool("parchive"); }

    // Whatever a test did, the layers must agree with each other.
    void TearDown() override {
        // Each archive record must have a partner in the highest-volume layer, under the same key
        // and with the same base name.
        EXPECT_EQ(doc.RarInfoCount(), doc.HighestCount());
        for (auto at = doc.GetRarInfoStartPosition(); at;) {
            std::string key;
            CVRarInfoCont info;
            doc.GetNextRarInfo(at, key, info);
            CVHighestCont highest;
            EXPECT_TRUE(doc.LookupHighest(key, highest)) << key;
            EXPECT_EQ(info.baseName, highest.baseName);
            // Credit fills up missing volumes only, so it can lift the present count to the
            // expected one but not above it.
            EXPECT_LE(info.presentCount, info.expectedCount) << key;
            EXPECT_LE(info.parCredit, info.parVolumeCount) << key;
        }
        for (auto at = doc.GetGapStartPosition(); at;) {
            std::string key;
            CVGapCont gap;
            doc.GetNextGap(at, key, gap);
            CVDiskCont file;
            // A gap stands for a volume that is neither on disk nor named in an SFV list; either
            // would make it a known file.
            EXPECT_FALSE(doc.LookupFile(key, file)) << key;
            EXPECT_FALSE(doc.IsSfvChild(key)) << key;
        }
    }

    // Must stay declared before doc, which is constructed from its path. It is also destroyed
    // after doc.
    test::CTempDir dir;
    CDoc doc{dir.Path()};
};

// No list and no checks here, so the count comes from the volumes found and the sizes decide. The
// last volume may be shorter than the rest: ten volumes are estimated at 10000 bytes, while 9600
// are counted.
TEST_F(RarInfoLayer, EstimatedFromTheDisk) {
    // m.rar, m.r00 ... m.r08 all of the largest size except m.r08.
    std::vector<std::string> names = test::OldVolumes("m", 9);
    for (const std::string& name : names) dir.WriteSparse(name, name == "m.r08" ? 600 : 1000);
    CVRarInfoCont info = Judge("m");
    EXPECT_EQ(doc.progress.back(),
              std::make_pair(
                  std::string("Grouping, counting and matching SVF, PAR and RAR parts..."), 100));
    EXPECT_EQ(info.expectedCount, 10u);
    EXPECT_EQ(info.presentCount, 10u);
    EXPECT_EQ(info.countKind, kCountEstimated);
    EXPECT_EQ(info.status, kRarCompleteEstimated);
    EXPECT_EQ(info.estimatedSize, 10u * 1000);
    EXPECT_EQ(info.countedSize, 9u * 1000 + 600);
    EXPECT_FALSE(info.fromList);
    EXPECT_EQ(info.baseName, "m");

    // The same with m.r04 shorter than the others.
    dir.WriteSparse("m.r04", 500);
    // A short volume in the middle is a fault, so it is no longer present: 9 of 10.
    info = Judge("m");
    EXPECT_EQ(info.presentCount, 9u);
    EXPECT_EQ(info.status, kRarSizeBad);
    EXPECT_EQ(info.statusCount, 1u);
}

TEST_F(RarInfoLayer, LoneVolume) {
    // A single volume of 1234567 bytes passes for a whole archive. The round sizes 1024000 and
    // 1000000 look like a split size, so more volumes may follow and 1 is only a lower bound.
    struct {
        std::uint64_t size;
        std::uint8_t kind;
        std::uint8_t status;
    } cases[] = {{1234567, kCountEstimated, kRarCompleteEstimated},
                 {1024000, kCountAtLeast, kRarNothingWrong},
                 {1000000, kCountAtLeast, kRarNothingWrong}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        dir.WriteSparse("Solo.rar", c.size);
        CVRarInfoCont info = Judge("solo");
        EXPECT_EQ(info.expectedCount, 1u);
        EXPECT_EQ(info.presentCount, 1u);
        EXPECT_EQ(info.countKind, c.kind);
        EXPECT_EQ(info.status, c.status);
        EXPECT_EQ(info.baseName, "Solo");
    }
}

TEST_F(RarInfoLayer, ListedWithParCredit) {
    if (!HaveTools()) GTEST_SKIP();
    // An SFV list names m.rar, m.r00 ... m.r09; m.r05 is missing, the others check good.
    std::vector<std::string> names = test::OldVolumes("m", 10);
    Write(names, 2000);
    ASSERT_TRUE(test::MakeSfv(dir, "m.sfv", names));
    dir.Remove("m.r05");
    // Index 6 is m.r05, because m.rar comes first and m.r00 has index 1.
    names.erase(names.begin() + 6);
    // The refresh must come before CheckGood, which sets results on existing file records and
    // looks up the listed CRCs.
    doc.RefreshRarInfo(false);
    CheckGood(names);
    doc.BuildAllRarInfo();
    CVRarInfoCont info = Judge("m", false);
    EXPECT_TRUE(info.fromList);
    EXPECT_EQ(info.countKind, kCountExact);
    EXPECT_EQ(info.expectedCount, 11u);
    EXPECT_EQ(info.presentCount, 10u);
    EXPECT_EQ(info.status, kRarNothingWrong);
    // The ten volumes on disk plus 2000 bytes assumed for the missing one.
    EXPECT_EQ(info.estimatedSize, 10u * 2000 + 2000);
    EXPECT_FALSE(info.hasPar);

    // Two PAR recovery volumes of the set, checked good, make up for it.
    dir.WritePattern("m.r05", 2000, 7);
    // parchive needs m.r05 on disk to protect it. Seed 7 is the one Write used for it, so its
    // contents match the SFV list again. Each recovery volume takes 96 + 11 * 66 + 2000 = 2822
    // bytes, and both go into the counted size below.
    ASSERT_TRUE(test::MakeParSet(dir, "m.par", 2, test::OldVolumes("m", 10)));
    dir.Remove("m.r05");
    doc.RefreshRarInfo(false);
    CheckGood(names);
    CheckGood({"m.par", "m.p01", "m.p02"});
    doc.BuildAllRarInfo();
    info = Judge("m", false);
    EXPECT_TRUE(info.hasPar);
    EXPECT_EQ(info.parVolumeCount, 2u);
    // Two recovery volumes are at hand but one volume is missing, so the credit stops at 1 and 10
    // + 1 makes 11.
    EXPECT_EQ(info.parCredit, 1u);
    EXPECT_EQ(info.presentCount, 11u);
    EXPECT_EQ(info.status, kRarComplete);
    // The recovery volumes are counted; the main PAR file is not.
    EXPECT_EQ(info.countedSize, 10u * 2000 + 2 * (96 + 11 * (56 + 10) + 2000));
}

TEST_F(RarInfoLayer, PendingThenSmallerUnlistedVolume) {
    if (!HaveTools()) GTEST_SKIP();
    Write(test::OldVolumes("p", 4), 1000);
    ASSERT_TRUE(test::MakeSfv(dir, "p.sfv", {"p.rar"}));
    dir.WriteSparse("p.r01", 400);  // not the last, smaller, in no list
    CVRarInfoCont info = Judge("p");
    // The listed but unchecked p.rar sets the status. The short p.r01 does not replace it, but is
    // still added to the count.
    EXPECT_EQ(info.status, kRarPending);
    EXPECT_EQ(info.statusCount, 2u);
}

TEST_F(RarInfoLayer, DamagedRecoveryVolume) {
    if (!HaveTools()) GTEST_SKIP();
    std::vector<std::string> names = test::OldVolumes("d", 2);
    Write(names, 1500);
    ASSERT_TRUE(test::MakeParSet(dir, "d.par", 2, names));
    dir.Remove("d.r00");
    dir.Remove("d.r01");
    doc.RefreshRarInfo(false);
    CheckGood({"d.rar", "d.p01"});
    doc.SetChecked("d.p02", kChecked, 0, CMd5());  // disagrees with its control hash
    doc.BuildAllRarInfo();
    CVRarInfoCont info = Judge("d", false);
    EXPECT_EQ(info.status, kRarCrcBad);
    EXPECT_EQ(info.statusCount, 1u);
    EXPECT_EQ(info.parVolumeCount, 1u);
    // One good volume for two missing files: the set's plan cannot rebuild them, and a
    // repair solves for both at once, so neither is made up for.
    EXPECT_EQ(info.parCredit, 0u);
    EXPECT_EQ(info.presentCount, 1u);

    // The same when a pending recovery volume comes first: the damaged one still replaces
    // nothing, so one recovery volume does not pass for two and the archive is not
    // complete.
    CMd5 setHash;
    CVParSetItem set;
    ASSERT_TRUE(doc.LookupParParentSet("d.par", setHash));
    ASSERT_TRUE(doc.LookupParSet(setHash, set));
    std::vector<std::string> recovery;
    for (const auto& [control, parent] : set.parents)
        if (parent.volume) recovery.push_back(parent.name);
    ASSERT_EQ(recovery.size(), 2u);
    doc.SetChecked(recovery[0], kCheckPending);
    doc.SetChecked(recovery[1], kChecked, 0, CMd5());
    doc.BuildAllRarInfo();
    info = Judge("d", false);
    EXPECT_EQ(info.status, kRarPending);
    EXPECT_EQ(info.parVolumeCount, 1u);
    EXPECT_EQ(info.presentCount, 1u);
}

TEST_F(RarInfoLayer, BadVolumeAfterAnUnreadableOneIsNotPresent) {
    if (!HaveTools()) GTEST_SKIP();
    std::vector<std::string> names = test::OldVolumes("e", 3);
    Write(names, 1500);
    ASSERT_TRUE(test::MakeSfv(dir, "e.sfv", names));
    doc.RefreshRarInfo(false);
    CheckGood(names);
    // These override two of the good results just set. The open error on e.rar decides the status,
    // the CRC that differs from the list raises the count to 2, and neither file counts as
    // present.
    doc.SetChecked("e.rar", kCheckOpenError);
    doc.SetChecked("e.r00", kChecked, 0x12345678);
    doc.BuildAllRarInfo();
    CVRarInfoCont info = Judge("e", false);
    EXPECT_EQ(info.status, kRarOpenError);
    EXPECT_EQ(info.statusCount, 2u);
    EXPECT_EQ(info.presentCount, 2u);  // e.r01 and e.r02
}

TEST_F(RarInfoLayer, SecondSchemeIsJudgedLikeTheFirst) {
    if (!HaveTools()) GTEST_SKIP();
    std::vector<std::string> names = test::NewVolumes("Show", 10, 2);
    Write(names, 3000);
    // Makes Show.part10.rar shorter than the others, as the last volume may be.
    dir.WritePattern(names.back(), 1200, 99);

    // Unlisted and unchecked: estimated, the last volume is shorter.
    CVRarInfoCont info = Judge("show");
    EXPECT_EQ(info.expectedCount, 10u);
    EXPECT_EQ(info.presentCount, 10u);
    EXPECT_EQ(info.status, kRarCompleteEstimated);
    EXPECT_EQ(info.baseName, "Show");

    // Listed and checked good: complete; a damaged volume: crc bad.
    ASSERT_TRUE(test::MakeSfv(dir, "show.sfv", names));
    doc.RefreshRarInfo(false);
    EXPECT_EQ(Judge("show", false).status, kRarPending);
    // Being listed turns the estimate into a demand for checks, so all ten volumes are pending.
    EXPECT_EQ(Judge("show", false).statusCount, 10u);
    CheckGood(names);
    doc.BuildAllRarInfo();
    EXPECT_EQ(Judge("show", false).status, kRarComplete);
    doc.SetChecked(names[3], kChecked, 1);
    // OnFileChecked takes the lower-case file name and replaces it with the key of the archive it
    // rebuilt. No BuildAllRarInfo is needed after it.
    std::string checked = MakeLower(names[3]);
    EXPECT_TRUE(doc.OnFileChecked(checked));
    EXPECT_EQ(checked, "show");
    info = Judge("show", false);
    EXPECT_EQ(info.status, kRarCrcBad);
    EXPECT_EQ(info.presentCount, 9u);

    // PAR credit: the set protects the volumes, not a .rar that this scheme lacks.
    ASSERT_TRUE(test::MakeParSet(dir, "show.par", 1, names));
    // Without the SFV list the expected volumes can come only from the PAR set, and fromList must
    // still be true.
    dir.Remove("show.sfv");
    dir.Remove(names[3]);
    doc.RefreshRarInfo(false);
    std::vector<std::string> there = names;
    // names[3] was just removed from the folder, and CheckGood can only mark files the refresh
    // found.
    there.erase(there.begin() + 3);
    CheckGood(there);
    CheckGood({"show.par", "show.p01"});
    doc.BuildAllRarInfo();
    info = Judge("show", false);
    EXPECT_TRUE(info.fromList);
    EXPECT_EQ(info.parVolumeCount, 1u);
    EXPECT_EQ(info.parCredit, 1u);
    // Nine volumes checked good plus one credit.
    EXPECT_EQ(info.presentCount, 10u);
    EXPECT_EQ(info.status, kRarComplete);
}

TEST_F(RarInfoLayer, OnFileChecked) {
    if (!HaveTools()) GTEST_SKIP();
    std::vector<std::string> names = test::OldVolumes("Arc", 2);
    Write(names, 1000);
    ASSERT_TRUE(test::MakeParSet(dir, "arc.par", 1, names));
    dir.Remove("Arc.r01");
    dir.Write("notes.txt", "x");
    doc.RefreshRarInfo(false);
    EXPECT_EQ(Judge("arc", false).status, kRarPending);  // listed in PAR, not checked

    // The record changes only when the view reports the check.
    CheckGood({"Arc.rar", "Arc.r00"});
    EXPECT_EQ(Judge("arc", false).status, kRarPending);
    std::string name = "arc.r00";
    EXPECT_TRUE(doc.OnFileChecked(name));
    EXPECT_EQ(name, "arc");
    // A recovery volume not yet checked is nothing a repair would use: no credit.
    CVRarInfoCont info = Judge("arc", false);
    EXPECT_EQ(info.status, kRarPending);
    EXPECT_EQ(info.parCredit, 0u);
    doc.SetChecked("arc.p01", kChecked, 0, test::Md5Of(dir, "arc.p01", true));
    name = "arc.p01";
    EXPECT_TRUE(doc.OnFileChecked(name));
    info = Judge("arc", false);
    EXPECT_EQ(info.status, kRarComplete);  // the checked recovery volume stands in
    EXPECT_EQ(info.parCredit, 1u);

    // A recovery volume leads to the archive of its set's first volume name.
    doc.SetChecked("arc.p01", kChecked, 0, CMd5());
    name = "arc.p01";
    EXPECT_TRUE(doc.OnFileChecked(name));
    EXPECT_EQ(name, "arc");
    info = Judge("arc", false);
    EXPECT_EQ(info.status, kRarCrcBad);
    EXPECT_EQ(info.presentCount, 2u);
    EXPECT_EQ(info.parCredit, 0u);

    name = "notes.txt";
    EXPECT_FALSE(doc.OnFileChecked(name));
    EXPECT_EQ(name, "notes.txt");
    // A volume name of an archive the refresh never saw makes no record.
    name = "ghost.r00";
    EXPECT_FALSE(doc.OnFileChecked(name));
    EXPECT_FALSE(doc.LookupRarInfo("ghost", info));
    EXPECT_FALSE(doc.BuildRarInfo("ghost"));
}

TEST_F(RarInfoLayer, SelectionStandsForTheVolumesAndTheParSet) {
    if (!HaveTools()) GTEST_SKIP();
    std::vector<std::string> old = test::OldVolumes("Old", 2);
    Write(old, 1000);
    ASSERT_TRUE(test::MakeParSet(dir, "old.par", 1, old));
    dir.Remove("Old.r01");
    Write(test::NewVolumes("New", 3, 1), 1000);
    dir.Remove("New.part2.rar");
    doc.RefreshRarInfo(false);

    CNameSet selection;
    // An archive name expands to its volumes, including Old.r01 and New.part2.rar, which are not
    // on disk, and to the files of its PAR set. Old.r00 is no archive name and adds nothing of its
    // own.
    EXPECT_TRUE(doc.ConvertRarInfoSelection({"Old", "New", "Old.r00"}, selection));
    EXPECT_EQ(selection, (CNameSet{"Old.rar", "Old.r00", "Old.r01", "old.par", "old.p01",
                                   "New.part1.rar", "New.part2.rar", "New.part3.rar"}));
    // Looking up Old.r00 must not have created a record for it.
    EXPECT_EQ(doc.RarInfoCount(), 2u);
    selection.clear();
    // With no archive name in the selection the conversion reports false and leaves the result
    // empty.
    EXPECT_FALSE(doc.ConvertRarInfoSelection({"old.rar"}, selection));
    EXPECT_TRUE(selection.empty());
}

}  // namespace
}  // namespace fh
