// PAR2 sets in the folder model, made by par2 and checked by the real CRC worker: the
// verdicts against par2 v's, the archive's credit, and the repair.
#include <gtest/gtest.h>

#include <filesystem>

#include "Par2TestSupport.h"
#include "ParTestSupport.h"
#include "RecordingLog.h"
#include "model/CFolderModel.h"
#include "model/CParResolver.h"
#include "platform/Files.h"

namespace fh {
namespace {

using test::CRecordingLog;
using test::CTempDir;

class Par2Folder : public ::testing::Test {
protected:
    using CDoc = CFolderDocument<test::CCheckedDocument<CFolderModel>>;

    void SetUp() override {
        if (!test::HaveTool("par2")) GTEST_SKIP() << "par2 is not installed";
        doc.SetSfvDbEnabled(false);
    }

    // An old-scheme archive m.rar, m.r00 ... of volumes of 200000 bytes (the last one
    // shorter), protected by a par2 set with the given options.
    void MakeArchive(int volumes, const std::string& options) {
        std::vector<std::string> names = test::OldVolumes("m", volumes - 1);
        for (std::size_t i = 0; i < names.size(); ++i) {
            dir.WritePattern(names[i], i + 1 == names.size() ? 54321 : 200000,
                             std::uint32_t(i + 3));
            originals[names[i]] = dir.Read(names[i]);
        }
        ASSERT_TRUE(test::MakePar2Set(dir, "m.par2", options, names));
    }

    void CheckAll() {
        doc.RefreshModel(false);
        const std::size_t before = doc.Events().size();
        ASSERT_TRUE(doc.StartCrcChecks());
        ASSERT_TRUE(doc.WaitForAllDone(before)) << "the worker did not finish";
        doc.StopCrcWorker();
        doc.RefreshModel(false);
    }

    EParVerdict Verdict(const std::string& name) {
        EParRole role;
        EParVerdict verdict = EParVerdict::virtualFile;
        EXPECT_TRUE(doc.GetParVerdict(name, role, verdict)) << name;
        return verdict;
    }

    CVRarInfoCont Archive() {
        CVRarInfoCont info;
        EXPECT_TRUE(doc.LookupRarInfo("m", info));
        return info;
    }

    std::vector<CParSetOutcome> Resolve() {
        CParResolver resolver(doc, log, prompt);
        EXPECT_TRUE(resolver.ResolvePar());
        return resolver.Outcomes();
    }

    void Flip(const std::string& name, std::size_t at) {
        std::string bytes = dir.Read(name);
        bytes[at] ^= 0x5A;
        dir.Write(name, bytes);
    }

    // Every file of the archive holds its original bytes and par2 says the set is intact.
    void ExpectRestored() {
        for (const auto& [name, bytes] : originals) EXPECT_EQ(dir.Read(name), bytes) << name;
        EXPECT_TRUE(test::Par2SaysIntact(dir, "m.par2"));
        EXPECT_TRUE(NoTemporaries());
    }

    bool NoTemporaries() {
        bool none = true;
        ListFolder(dir.Path(), [&](std::string_view name, const CFileStatus&) {
            none = none && !name.starts_with(kTemporaryPrefix);
        });
        return none;
    }

    CTempDir dir;
    CDoc doc{dir.Path()};
    CRecordingLog log;
    test::CWarningPrompt prompt;
    std::map<std::string, std::string> originals;
};

// par2 v and the model agree on every file: found is "md5 ok", damaged is "md5 bad",
// missing is a virtual child; every .par2 file is a parent that checks good, and one with a
// damaged packet checks bad. A PAR2 file's verdict survives ".sfvdb".
TEST_F(Par2Folder, VerdictsAgreeWithPar2) {
    MakeArchive(6, "-s20000 -r25 -n3");
    dir.Remove("m.r01");
    Flip("m.r03", 1000);
    Flip("m.vol02+4.par2", 500);  // inside its recovery data
    // Older than the check by more than the cache's margin, so that its results are kept.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        dir.SetTime(entry.path().filename().string(), 1700000000);
    CheckAll();
    const auto targets = test::Par2Targets(dir, "m.par2");
    ASSERT_EQ(targets.size(), 6u);
    for (const auto& [name, word] : targets) {
        const EParVerdict verdict = Verdict(name);
        if (word == "found")
            EXPECT_EQ(verdict, EParVerdict::md5Ok) << name;
        else if (word == "damaged")
            EXPECT_EQ(verdict, EParVerdict::md5Bad) << name;
        else
            EXPECT_EQ(verdict, EParVerdict::virtualFile) << name << " " << word;
    }
    EXPECT_EQ(Verdict("m.par2"), EParVerdict::md5Ok);
    EXPECT_EQ(Verdict("m.vol00+2.par2"), EParVerdict::md5Ok);
    EXPECT_EQ(Verdict("m.vol02+4.par2"), EParVerdict::md5Bad);
    EXPECT_EQ(doc.ParSetCount(), 1u);

    // The results go to the cache and come back in a new document without a new read.
    CDoc again{dir.Path()};
    doc.SetSfvDbEnabled(true);
    ASSERT_TRUE(doc.WriteSfvDb());
    again.RefreshModel(false);
    EParRole role;
    EParVerdict verdict;
    ASSERT_TRUE(again.GetParVerdict("m.vol00+2.par2", role, verdict));
    EXPECT_EQ(verdict, EParVerdict::md5Ok);
    ASSERT_TRUE(again.GetParVerdict("m.vol02+4.par2", role, verdict));
    EXPECT_EQ(verdict, EParVerdict::md5Bad);
}

// A file of a main packet's non-recovery set is a child without parity: listed, checked
// against its description, never rebuilt. Packets of one set in files of any name are one
// set; a file of the set under a second name is known by name only.
TEST_F(Par2Folder, NonRecoveryFilesAndFilesOfAnyName) {
    dir.Write("a.bin", "protected");
    dir.Write("notes.txt", "listed only");
    const CMd5 idA = test::Md5OfBytes("id a"), idNotes = test::Md5OfBytes("id notes");
    const std::string mainBody = test::Par2MainBody(16, 1, {idA, idNotes});
    const CMd5 setId = test::Md5OfBytes(mainBody);
    const std::string head = test::BuildPar2Packet(setId, test::kPar2MainType, mainBody);
    const std::string descA =
        test::BuildPar2Packet(setId, test::kPar2FileDescType,
                              test::Par2FileDescBody(idA, test::Md5OfBytes("protected"),
                                                     test::Md5OfBytes("protected"), 9, "a.bin"));
    const std::string descNotes = test::BuildPar2Packet(
        setId, test::kPar2FileDescType,
        test::Par2FileDescBody(idNotes, test::Md5OfBytes("listed only"),
                               test::Md5OfBytes("listed only"), 11, "notes.txt"));
    dir.Write("first.par2", head + descA);
    dir.Write("Other Name.PAR2", head + descNotes);
    dir.Write("z-copy.par2", head + descA);
    CheckAll();
    ASSERT_EQ(doc.ParSetCount(), 1u);
    CVParChildItem child;
    ASSERT_TRUE(doc.LookupParChild("notes.txt", child));
    EXPECT_FALSE(child.inParity);
    ASSERT_TRUE(doc.LookupParChild("a.bin", child));
    EXPECT_TRUE(child.inParity);
    EXPECT_EQ(Verdict("notes.txt"), EParVerdict::md5Ok);
    EXPECT_EQ(Verdict("first.par2"), EParVerdict::md5Ok);
    EXPECT_EQ(Verdict("Other Name.PAR2"), EParVerdict::md5Ok);
    EXPECT_TRUE(doc.IsParParent("first.par2"));
    EXPECT_FALSE(doc.IsParParent("z-copy.par2"));  // the same packets as first.par2
    CMd5 setOfCopy;
    EXPECT_TRUE(doc.LookupParParentSet("z-copy.par2", setOfCopy));
    EXPECT_EQ(setOfCopy, setId);

    // A missing file without parity is nothing the set could rebuild: the plan (the dry
    // run), the folder verdict and the restore say the same.
    dir.Remove("notes.txt");
    CheckAll();
    const std::vector<CParSetPlan> plans = CParResolver(doc, log, prompt).PlanAllSets();
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_TRUE(plans[0].Targets().empty());
    EXPECT_FALSE(plans[0].CanRebuildAll());
    EXPECT_TRUE(doc.HasProblem());
    const auto outcomes = Resolve();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].result, EParSetResult::notAttempted) << log.Joined();
    EXPECT_EQ(outcomes[0].unrebuildable, std::vector<std::string>{"notes.txt"});
}

// The archive's credit comes from recovery blocks: enough blocks on intact recovery files
// for every lost slice of the set make it complete; too few give no credit. Of a damaged
// volume only its damaged slices count, once a refresh has looked into it.
TEST_F(Par2Folder, CreditFromRecoveryBlocks) {
    // 6 volumes of 10 slices (the last 3): 53 slices, 25% gives 13 blocks.
    MakeArchive(6, "-s20000 -r25 -n2");
    dir.Remove("m.r01");
    Flip("m.r03", 1000);
    CheckAll();  // a refresh after the check: m.r03 is known damaged
    CVRarInfoCont info = Archive();
    EXPECT_EQ(info.status, kRarComplete);
    EXPECT_EQ(info.parCredit, 2u);  // 11 slices lost
    EXPECT_EQ(info.presentCount, 6u);
    EXPECT_EQ(info.parVolumeCount, 13u);  // blocks, not files
    EXPECT_TRUE(info.hasPar);
    // The size estimate comes from the volumes, not from the recovery files beside them.
    EXPECT_EQ(info.estimatedSize, 5u * 200000u + 54321u);

    // One more missing volume makes 21 slices lost: no credit at all.
    dir.Remove("m.r02");
    CheckAll();
    info = Archive();
    EXPECT_EQ(info.parCredit, 0u);
    EXPECT_EQ(info.presentCount, 3u);
    EXPECT_NE(info.status, kRarComplete);
}

struct CDamage {
    const char* title;
    // Applied to the folder after the set was made.
    void (*apply)(const CTempDir& dir);
    const char* logged;  // a line the log must hold
};

const CDamage kDamages[] = {
    {"MissingAndFlipped",
     [](const CTempDir& dir) {
         dir.Remove("m.r01");
         std::string b = dir.Read("m.r03");
         b[150000] ^= 1;
         dir.Write("m.r03", b);
     },
     "Restoring child m.r03: 1 of 10 blocks to rebuild\n"},
    {"Truncated",
     [](const CTempDir& dir) {
         const std::string b = dir.Read("m.r02");
         dir.Write("m.r02", b.substr(0, 150000));
     },
     "Restoring child m.r02: 3 of 10 blocks to rebuild\n"},
    {"BytesInserted",
     [](const CTempDir& dir) {
         const std::string b = dir.Read("m.r00");
         dir.Write("m.r00", b.substr(0, 70001) + "inserted" + b.substr(70001));
     },
     "Restoring child m.r00: 1 of 10 blocks to rebuild\n"},
    {"BytesCutOut",
     [](const CTempDir& dir) {
         const std::string b = dir.Read("m.rar");
         dir.Write("m.rar", b.substr(0, 30000) + b.substr(30100));
     },
     "Restoring child m.rar: 1 of 10 blocks to rebuild\n"},
    {"LastVolumeDamaged",
     [](const CTempDir& dir) {
         std::string b = dir.Read("m.r04");
         b[54000] ^= 1;
         dir.Write("m.r04", b);
     },
     "Restoring child m.r04: 1 of 3 blocks to rebuild\n"},
    // Three damaged at once, one of them holding a slice of a lost one where its own was.
    {"SeveralDamaged",
     [](const CTempDir& dir) {
         const std::string lost = dir.Read("m.r01");
         dir.Remove("m.r01");
         std::string b = dir.Read("m.r03");
         b.replace(40000, 20000, lost.substr(0, 20000));
         dir.Write("m.r03", b);
         b = dir.Read("m.r00");
         dir.Write("m.r00", b.substr(0, 90001) + "inserted" + b.substr(90001));
         b = dir.Read("m.rar");
         b[170000] ^= 1;
         dir.Write("m.rar", b);
     },
     "Restoring child m.r01: 9 of 10 blocks to rebuild\n"},
    // Under a name of another archive, which no true name replaces.
    {"Renamed", [](const CTempDir& dir) { dir.Rename("m.r02", "other.r07"); },
     "Found m.r02 under the name other.r07\n"},
    {"RecoveryFileDamaged",
     [](const CTempDir& dir) {
         dir.Remove("m.r01");
         std::string b = dir.Read("m.vol08+13.par2");
         b[b.size() / 2] ^= 1;  // one of its recovery blocks
         dir.Write("m.vol08+13.par2", b);
     },
     "Restoring child m.r01: 10 of 10 blocks to rebuild\n"},
};

class Par2Repair : public Par2Folder, public ::testing::WithParamInterface<CDamage> {};

// Each kind of damage is repaired from the intact blocks and the recovery blocks, only the
// damaged blocks rebuilt; afterwards par2 finds the set intact and the bytes are the
// originals.
TEST_P(Par2Repair, RestoresTheOriginals) {
    MakeArchive(6, "-s20000 -r40 -n2");
    GetParam().apply(dir);
    CheckAll();
    const auto outcomes = Resolve();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].result, EParSetResult::restored) << log.Joined();
    EXPECT_NE(log.Joined().find(GetParam().logged), std::string::npos) << log.Joined();
    EXPECT_TRUE(log.Joined().ends_with("Restored set\n")) << log.Joined();
    ExpectRestored();
    EXPECT_TRUE(prompt.warnings.empty());
}

INSTANTIATE_TEST_SUITE_P(Damage, Par2Repair, ::testing::ValuesIn(kDamages),
                         [](const auto& test) { return std::string(test.param.title); });

// Too few usable blocks: nothing is written, and the damaged file stays as it was.
TEST_F(Par2Folder, TooFewBlocksChangesNothing) {
    MakeArchive(6, "-s20000 -r10 -n1");
    dir.Remove("m.r01");
    Flip("m.r03", 1000);
    const std::string damaged = dir.Read("m.r03");
    CheckAll();
    const auto outcomes = Resolve();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].result, EParSetResult::notAttempted);
    EXPECT_NE(log.Joined().find("Need more recovery blocks to fix this set: 11 needed, 5 found.\n"
                                "Restore not attempted\n"),
              std::string::npos)
        << log.Joined();
    EXPECT_EQ(dir.Read("m.r03"), damaged);
    EXPECT_FALSE(dir.Exists("m.r01"));
}

TEST_F(Par2Folder, IntactSetNeedsNothing) {
    MakeArchive(3, "-s20000 -r10 -n1");
    CheckAll();
    const auto outcomes = Resolve();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].result, EParSetResult::noErrors);
    EXPECT_EQ(log.Joined(), "Checking set m\nNo errors found in set\n");
    EXPECT_EQ(Archive().status, kRarComplete);
}

}  // namespace
}  // namespace fh

namespace fh {
namespace {

// Every seed of the fuzz target in one folder with the files the hostile sets name: the
// layer, the worker and the resolver take what they can, and nothing outside the folder's
// own files is written.
TEST_F(Par2Folder, FuzzSeedsCheckedAndResolved) {
    const std::filesystem::path corpus = std::filesystem::path(__FILE__).parent_path() / ".." /
                                         ".." / "fuzz" / "corpus" / "par2file";
    if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no seed corpus beside the tests";
    std::size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::filesystem::copy_file(entry.path(), dir.PathOf(entry.path().filename().string()));
        ++seeds;
    }
    ASSERT_GT(seeds, 20u);
    dir.Write("movie.rar", std::string(150, 'R'));
    dir.Write("movie.r00", std::string(63, '0'));  // damaged: one byte short
    CheckAll();
    EXPECT_GT(doc.ParSetCount(), 0u);
    Resolve();
    EXPECT_TRUE(NoTemporaries());
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.ends_with(".par2") || name.starts_with("movie.") || name == "a.r00")
            << name;
    }
}

// A stop while the slices are folded: nothing is replaced and no temporary is left.
TEST_F(Par2Folder, StopWhileFoldingReplacesNothing) {
    MakeArchive(6, "-s20000 -r40 -n2");
    dir.Remove("m.r01");
    Flip("m.r03", 1000);
    const std::string damaged = dir.Read("m.r03");
    CheckAll();
    CRecordingLog stopLog;
    stopLog.onProgress = [&](std::uint64_t, std::uint64_t) { doc.RequestStop(); };
    CParResolver resolver(doc, stopLog, prompt);
    resolver.ResolvePar();
    ASSERT_EQ(resolver.Outcomes().size(), 1u);
    EXPECT_EQ(resolver.Outcomes()[0].result, EParSetResult::stopped);
    EXPECT_TRUE(
        stopLog.Joined().ends_with("STOPPED\nRestore of set stopped; nothing was replaced\n"))
        << stopLog.Joined();
    EXPECT_EQ(dir.Read("m.r03"), damaged);
    EXPECT_FALSE(dir.Exists("m.r01"));
    EXPECT_TRUE(NoTemporaries());
}

}  // namespace
}  // namespace fh

namespace fh {
namespace {

// A file the set names with a folder in it is never used as a path: it is left alone and
// solved for, and the rest of the set is still restored.
TEST_F(Par2Folder, NameWithAFolderIsLeftAlone) {
    dir.MakeFolder("sub");
    dir.WritePattern("a.bin", 50000, 1);
    dir.WritePattern("sub/b.bin", 30000, 2);
    const std::string a = dir.Read("a.bin");
    ASSERT_TRUE(test::MakePar2Set(dir, "set.par2", "-s5000 -r100 -n1", {"a.bin", "sub/b.bin"}));
    dir.Remove("a.bin");
    CheckAll();
    EXPECT_TRUE(doc.IsParChild("sub/b.bin"));
    const auto outcomes = Resolve();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].result, EParSetResult::restored) << log.Joined();
    EXPECT_EQ(outcomes[0].leftAlone, std::vector<std::string>{"sub/b.bin"});
    EXPECT_NE(log.Joined().find("Left sub/b.bin alone: its name is not a plain file name\n"),
              std::string::npos)
        << log.Joined();
    EXPECT_EQ(dir.Read("a.bin"), a);
    EXPECT_FALSE(dir.Exists("b.bin"));
}

// A set built by hand whose file description gives a size no checksums cover (2^62 bytes
// in slices of 4): neither the refresh's look into the damaged file nor the restore sizes
// anything by it, and the set is reported, not restored.
class Par2Hostile : public Par2Folder {
protected:
    void SetUp() override { doc.SetSfvDbEnabled(false); }
};

TEST_F(Par2Hostile, SizeNoChecksumsCoverIsNotTrusted) {
    const std::string damaged = "damaged bytes";
    dir.Write("movie.r00", damaged);
    const CMd5 fileId = test::Md5OfBytes("movie.r00 id");
    const std::string mainBody = test::Par2MainBody(4, 1, {fileId});
    const CMd5 setId = test::Md5OfBytes(mainBody);
    std::string checksums = test::DigestBytes(fileId);
    for (int i = 0; i < 4; ++i) checksums += test::DigestBytes(test::Md5OfBytes("slice")) + "crc!";
    dir.Write("movie.par2",
              test::BuildPar2Packet(setId, test::kPar2MainType, mainBody) +
                  test::BuildPar2Packet(
                      setId, test::kPar2FileDescType,
                      test::Par2FileDescBody(fileId, test::Md5OfBytes("x"), test::Md5OfBytes("x"),
                                             std::uint64_t(1) << 62, "movie.r00")) +
                  test::BuildPar2Packet(setId, test::kPar2SliceType, checksums));
    CheckAll();
    ASSERT_TRUE(doc.IsParChild("movie.r00"));
    EXPECT_EQ(Verdict("movie.r00"), EParVerdict::md5Bad);

    const auto outcomes = Resolve();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].result, EParSetResult::notAttempted) << log.Joined();
    EXPECT_EQ(dir.Read("movie.r00"), damaged);
    EXPECT_TRUE(NoTemporaries());
}

}  // namespace
}  // namespace fh
