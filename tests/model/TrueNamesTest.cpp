// Folders whose names lie: every file known by its content, and the model's layers working
// under the true names.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "Par2TestSupport.h"
#include "ParTestSupport.h"
#include "RarWriter.h"
#include "RecordingLog.h"
#include "TempDir.h"
#include "TestDocument.h"
#include "checksums/Crc32.h"
#include "model/CFolderModel.h"
#include "model/CParResolver.h"
#include "model/TrueNames.h"
#include "view/core/CFolderView.h"

namespace fh {
namespace {

using test::CRarLayout;
using test::CTempDir;

TEST(TrueNameRules, WhatLooksObfuscated) {
    const std::pair<const char*, bool> cases[] = {
        {"75e524c64e", true},        {"a8f3e1c09b.01", true},     {"A8F3E1C09B7D", true},
        {"iYq7Sg2xK9vBq3", true},    {"Movie.2020.1080p", false}, {"movie", false},
        {"abc123", false},           {"Some_Film-2020", false},   {"show.part01.rar", false},
        {"deadbeefcafe.mkv", false},
    };
    for (const auto& [name, obfuscated] : cases)
        EXPECT_EQ(LooksObfuscated(name), obfuscated) << name;
}

TEST(TrueNameRules, BasesOfSetsAndOfPar2Names) {
    const std::pair<const char*, const char*> bases[] = {
        {"show.part01.rar", "show"}, {"show.r00", "show"},     {"show.rar", "show"},
        {"show.7z.001", "show"},     {"show.zip.003", "show"}, {"show.001", "show"},
        {"show.z01", "show"},        {"Show.mkv", "Show"},     {"noext", "noext"},
    };
    for (const auto& [name, base] : bases) EXPECT_EQ(ArchiveBaseForSet(name), base) << name;
    EXPECT_EQ(Par2SetName("set.par2"), "set");
    EXPECT_EQ(Par2SetName("Set.vol07+08.PAR2"), "Set");
    EXPECT_EQ(Par2SetName("set.volume.par2"), "set.volume");
    EXPECT_EQ(Par2SetName("a8f3e1c0"), "a8f3e1c0");
}

CFolderFileFacts Candidate(const std::string& name, std::uint64_t size, std::optional<CMd5> head) {
    CFolderFileFacts file;
    file.key = MakeLower(name);
    file.name = name;
    file.size = size;
    file.candidate = true;
    file.head = head;
    return file;
}

// Only a name one file claims, that is plain, and that no file has on disk is given.
TEST(TrueNameRules, ANameGoesToOneFileOrToNone) {
    const CMd5 a = CMd5::Of("a", 1), b = CMd5::Of("b", 1), c = CMd5::Of("c", 1);
    const std::vector<CListedEntry> entries{{"one.rar", 10, a, {}},
                                            {"two.rar", 10, b, {}},
                                            {"sub/three.rar", 10, c, {}},
                                            {"four.rar", 20, a, {}}};
    CFolderFileFacts named = Candidate("four.rar", 20, a);
    named.candidate = false;
    const std::vector<CFolderFileFacts> files{
        Candidate("x1", 10, a),  // one.rar
        Candidate("x2", 10, b),  // two.rar, but so is x3
        Candidate("x3", 10, b),
        Candidate("x4", 10, c),  // a path, no plain name
        Candidate("x5", 11, a),  // no entry of that size
        Candidate("x6", 20, a),  // four.rar, which is on disk
        named,
    };
    const CTrueNameResult result = AssignTrueNames(files, entries);
    EXPECT_EQ(result.names, (std::map<std::string, std::string>{{"x1", "one.rar"}}));
    EXPECT_EQ(result.conflicts, (std::vector<CTrueNameConflict>{{"four.rar", {"x6"}, true},
                                                                {"two.rar", {"x2", "x3"}, false}}));
}

// RAR volumes without a PAR set: grouped by the file they carry, numbered by their
// headers, the base from the first volume's plain name or else from the largest file.
TEST(TrueNameRules, RarVolumesAreNamedFromTheirHeaders) {
    struct CCase {
        const char* label;
        CRarLayout layout;
        const char* firstName;  // what the first volume is called on disk
        bool firstIsCandidate;
        std::vector<std::string> expected;  // for the volumes after the first
        const char* firstExpected;          // for the first, when it is a candidate
    };
    const CCase cases[] = {
        {"rar5, obfuscated",
         {true, true, 1000},
         "0c1d2e3f4a5b",
         true,
         {"Big.Film.part2.rar", "Big.Film.part3.rar"},
         "Big.Film.part1.rar"},
        {"rar4 old, obfuscated",
         {false, false, 1000},
         "0c1d2e3f4a5b",
         true,
         {"Big.Film.r00", "Big.Film.r01"},
         "Big.Film.rar"},
        {"rar4 new, plain first",
         {false, true, 1000},
         "Holiday Clips.bin",
         true,
         {"Holiday Clips.part2.rar", "Holiday Clips.part3.rar"},
         "Holiday Clips.part1.rar"},
        {"rar5, plain first with its number",
         {true, true, 1000},
         "clips.part01.bin",
         true,
         {"clips.part2.rar", "clips.part3.rar"},
         "clips.part1.rar"},
        {"named first",
         {true, true, 1000},
         "clips.part01.rar",
         false,
         {"clips.part02.rar", "clips.part03.rar"},
         nullptr},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::string data(2500, 'x');
        const auto volumes =
            test::BuildRar({{"dir/Big.Film.mkv", data}, {"Big.Film.nfo", "i"}}, c.layout);
        ASSERT_EQ(volumes.size(), 3u);
        std::vector<CFolderFileFacts> files;
        for (std::size_t v = 0; v < volumes.size(); ++v) {
            CFolderFileFacts file =
                Candidate(v == 0 ? c.firstName : "ffee0011aabb." + std::to_string(v),
                          volumes[v].size(), std::nullopt);
            file.candidate = v > 0 || c.firstIsCandidate;
            file.content = EFileContent::rar;
            ASSERT_TRUE(ParseRarHead(
                {reinterpret_cast<const std::uint8_t*>(volumes[v].data()), volumes[v].size()},
                file.rar));
            std::uint32_t number = 0;
            const std::string& bytes = volumes[v];
            if (ParseRar4EndOfArchive(
                    {reinterpret_cast<const std::uint8_t*>(bytes.data()) + bytes.size() - 32, 32},
                    number))
                file.rar.volumeNumber = number;
            files.push_back(std::move(file));
        }
        const CTrueNameResult result = AssignTrueNames(files, {});
        EXPECT_TRUE(result.conflicts.empty());
        EXPECT_EQ(result.names.at("ffee0011aabb.1"), c.expected[0]);
        EXPECT_EQ(result.names.at("ffee0011aabb.2"), c.expected[1]);
        if (c.firstExpected)
            EXPECT_EQ(result.names.at(MakeLower(c.firstName)), c.firstExpected);
        else
            EXPECT_EQ(result.names.count(MakeLower(c.firstName)), 0u);
    }
}

// A RAR archive that is no volume is renamed only from a made-up name.
TEST(TrueNameRules, AWholeArchiveKeepsANameAPersonGave) {
    const auto archive = test::BuildRar({{"Pictures/Scan.png", "png"}}, CRarLayout{})[0];
    std::vector<CFolderFileFacts> files;
    for (const char* name : {"comic.cbr", "5f4e3d2c1b0a"}) {
        CFolderFileFacts file = Candidate(name, archive.size(), std::nullopt);
        file.content = EFileContent::rar;
        ASSERT_TRUE(ParseRarHead(
            {reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size()}, file.rar));
        files.push_back(std::move(file));
    }
    // Both carry the same file, but neither is a volume: no group, and no conflict.
    const CTrueNameResult result = AssignTrueNames(files, {});
    EXPECT_EQ(result.names, (std::map<std::string, std::string>{{"5f4e3d2c1b0a", "Scan.rar"}}));
}

class TrueNames : public ::testing::Test {
protected:
    // show.part1.rar ... show.part5.rar and a PAR2 set over them, every file renamed to
    // a hex name without an extension. Returns disk name -> original name.
    std::map<std::string, std::string> MakeObfuscatedSet() {
        std::vector<std::string> volumes;
        for (int i = 1; i <= 5; ++i) {
            volumes.push_back("show.part" + std::to_string(i) + ".rar");
            dir.WritePattern(volumes.back(), i == 5 ? 41000 : 60000, 20 + i);
        }
        EXPECT_TRUE(test::MakePar2Set(dir, "show.par2", "-s20000 -r30 -n3", volumes));
        std::vector<std::string> names = volumes;
        const std::string listed =
            test::Capture("cd " + test::ShellQuote(dir.Path()) + " && ls show*.par2");
        for (std::size_t at = 0, end; (end = listed.find('\n', at)) != std::string::npos;
             at = end + 1)
            names.push_back(listed.substr(at, end - at));
        std::mt19937 random(7);
        std::map<std::string, std::string> renamed;
        for (const std::string& name : names) {
            const std::string hex = Format("%08x%08x", unsigned(random()), unsigned(random()));
            dir.Rename(name, hex);
            renamed[hex] = name;
        }
        return renamed;
    }
    void CheckAll() { test::RefreshAndCheckAll(doc); }
    std::string DiskNameOf(const std::map<std::string, std::string>& renamed,
                           const std::string& original) {
        for (const auto& [disk, name] : renamed)
            if (name == original) return disk;
        return {};
    }

    CTempDir dir;
    CFolderDocument<test::CTestDocument<CFolderModel>> doc{dir.Path()};
};

// The done-when case: every file renamed to a hex name, and the folder lists its archive
// with true names and a verdict; check and repair work as on the named folder.
TEST_F(TrueNames, AnObfuscatedPar2SetListsAsItsArchive) {
    if (!test::HaveTool("par2")) GTEST_SKIP() << "par2";
    const auto renamed = MakeObfuscatedSet();
    doc.RefreshModel(false);
    for (const auto& [disk, original] : renamed) {
        CVDiskCont record;
        ASSERT_TRUE(doc.LookupFile(original, record)) << original;
        EXPECT_EQ(record.name, disk);
        EXPECT_EQ(record.TrueName(), original);
        EXPECT_EQ(doc.ModelNameOf(disk), original);
    }
    EXPECT_TRUE(doc.TrueNameConflicts().empty());
    CVRarInfoCont info;
    ASSERT_TRUE(doc.LookupRarInfo("show", info));
    EXPECT_EQ(info.expectedCount, 5u);
    EXPECT_EQ(info.status, kRarPending);
    EXPECT_FALSE(doc.GetFileWanted("show.part3.rar"));

    CheckAll();
    ASSERT_TRUE(doc.LookupRarInfo("show", info));
    EXPECT_EQ(info.presentCount, 5u);
    EXPECT_EQ(info.status, kRarComplete);
    EXPECT_TRUE(info.hasPar);
    EXPECT_FALSE(doc.HasProblem());
    EParRole role;
    EParVerdict verdict;
    ASSERT_TRUE(doc.GetParVerdict("show.par2", role, verdict));
    EXPECT_EQ(role, EParRole::parent);
    EXPECT_EQ(verdict, EParVerdict::md5Ok);

    // The rows: the true name in Name, the name on disk in Info2.
    CToolSettings settings;
    CFolderView view(doc, settings);
    view.SetFilters(true, false);
    view.SynchronizeDisplay();
    const long row = view.RowOfKey("show.part2.rar");
    ASSERT_GE(row, 0);
    const CRow shown = view.RowAt(std::size_t(row));
    EXPECT_EQ(shown.name, "show.part2.rar");
    EXPECT_EQ(shown.texts.type, "disk + par c");
    EXPECT_EQ(shown.texts.status, "md5 ok");
    EXPECT_EQ(shown.texts.info2, "disk name: " + DiskNameOf(renamed, "show.part2.rar"));
    EXPECT_LT(view.RowOfKey(DiskNameOf(renamed, "show.part2.rar")), 0);
}

// A set that stores a name in Latin-1 bytes names the file that has those bytes on disk as
// it is: that file is the entry under its own name, not under the name made UTF-8.
TEST_F(TrueNames, ALatin1NameAParSetStoresIsTheFilesOwn) {
    if (!test::HaveTool("par2")) GTEST_SKIP() << "par2";
    const std::string name = "caf\xE9.bin";
    std::string data(30000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7 + (i >> 9));
    dir.Write(name, data);
    ASSERT_TRUE(test::MakePar2Set(dir, "set.par2", "-s4096 -r30", {name}));
    doc.RefreshModel(false);
    CVDiskCont record;
    ASSERT_TRUE(doc.LookupFile(name, record));
    EXPECT_TRUE(record.trueName.empty()) << record.trueName;
    EXPECT_TRUE(doc.TrueNameConflicts().empty());
    EParRole role;
    EParVerdict verdict;
    ASSERT_TRUE(doc.GetParVerdict(name, role, verdict));
    EXPECT_EQ(role, EParRole::child);
}

// A volume gone is wanted by its true name; a damaged one is rebuilt in place, a missing
// one under its true name, and both check good after.
TEST_F(TrueNames, RepairWorksUnderTheTrueNames) {
    if (!test::HaveTool("par2")) GTEST_SKIP() << "par2";
    const auto renamed = MakeObfuscatedSet();
    const std::string third = DiskNameOf(renamed, "show.part3.rar");
    const std::string fourth = DiskNameOf(renamed, "show.part4.rar");
    const std::string original = dir.Read(fourth);
    dir.Remove(third);
    std::string damaged = original;
    damaged[30000] ^= 1;  // past the first 16 KiB, which still say what it is
    dir.Write(fourth, damaged);
    CheckAll();
    EXPECT_TRUE(doc.GetFileWanted("show.part3.rar"));
    EXPECT_TRUE(doc.HasProblem());

    test::CRecordingLog log;
    CParResolver resolver(doc, log, doc.Prompt());
    resolver.ResolvePar();
    ASSERT_EQ(resolver.Outcomes().size(), 1u);
    EXPECT_EQ(resolver.Outcomes()[0].result, EParSetResult::restored) << log.Joined();
    EXPECT_EQ(dir.Read(fourth), original);
    EXPECT_TRUE(dir.Exists("show.part3.rar"));
    doc.RefreshModel(false);
    const std::size_t from = doc.Events().size();
    ASSERT_TRUE(doc.StartRecheck(resolver.Outcomes()[0].rebuiltFiles));
    ASSERT_TRUE(doc.WaitForAllDone(from));
    doc.RefreshModel(false);
    for (const std::string& name : resolver.Outcomes()[0].rebuiltFiles)
        EXPECT_TRUE(doc.IsRebuiltFileGood(name)) << name;
    EXPECT_FALSE(doc.HasProblem());
}

// A volume gone since the check, known by a true name, cannot be opened by the restore: it
// is counted lost by its name on disk, and rebuilt.
TEST_F(TrueNames, AVolumeGoneSinceTheCheckIsRebuilt) {
    if (!test::HaveTool("par2")) GTEST_SKIP() << "par2";
    const auto renamed = MakeObfuscatedSet();
    const std::string second = DiskNameOf(renamed, "show.part2.rar");
    const std::string original = dir.Read(second);
    CheckAll();
    ASSERT_FALSE(doc.HasProblem());
    dir.Remove(second);

    test::CRecordingLog log;
    CParResolver resolver(doc, log, doc.Prompt());
    resolver.ResolvePar();
    ASSERT_EQ(resolver.Outcomes().size(), 1u);
    EXPECT_EQ(resolver.Outcomes()[0].result, EParSetResult::restored) << log.Joined();
    EXPECT_NE(log.Joined().find("Couldn't read " + second), std::string::npos) << log.Joined();
    EXPECT_EQ(dir.Read(second), original);
}

// RAR volumes without a PAR set, obfuscated: one archive, numbered by the headers.
TEST_F(TrueNames, RarVolumesWithoutAParSetFormTheirArchive) {
    CRarLayout layout;
    layout.rar5 = true;
    layout.volumeSize = 30000;
    std::string data(100000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = char(i * 13 + (i >> 8));
    const auto volumes = test::BuildRar({{"Trip.2021.mkv", data}}, layout);
    ASSERT_EQ(volumes.size(), 4u);
    const char* disk[] = {"9a8b7c6d5e4f", "1f2e3d4c5b6a.02", "aabbccddeeff", "0123456789ab"};
    for (std::size_t v = 0; v < volumes.size(); ++v) dir.Write(disk[v], volumes[v]);
    dir.Remove(disk[2]);
    doc.RefreshModel(false);
    CVDiskCont record;
    ASSERT_TRUE(doc.LookupFile("Trip.2021.part1.rar", record));
    EXPECT_EQ(record.name, disk[0]);
    EXPECT_EQ(record.content, EFileContent::rar);
    ASSERT_TRUE(doc.LookupFile("Trip.2021.part4.rar", record));
    EXPECT_EQ(record.name, disk[3]);
    CVRarInfoCont info;
    ASSERT_TRUE(doc.LookupRarInfo("trip.2021", info));
    EXPECT_EQ(info.presentCount, 3u);
    EXPECT_EQ(info.expectedCount, 4u);
    EXPECT_TRUE(doc.GetFileWanted("Trip.2021.part3.rar"));
}

// RAR 4 volumes in the old numbering: the number of each is in its end-of-archive block,
// which the identification reads from the end of the file.
TEST_F(TrueNames, OldRarVolumesAreNumberedByTheirEndBlocks) {
    CRarLayout layout;
    layout.newNumbering = false;
    layout.volumeSize = 20000;
    std::string data(50000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7 + (i >> 9));
    const auto volumes = test::BuildRar({{"Holiday\\Beach.avi", data}}, layout);
    ASSERT_EQ(volumes.size(), 3u);
    const char* disk[] = {"c0ffee00c0ffee", "b0a0b0a0b0a0b0", "deadbeef00000001"};
    for (std::size_t v = 0; v < volumes.size(); ++v) dir.Write(disk[v], volumes[v]);
    doc.RefreshModel(false);
    for (const auto& [name, onDisk] :
         {std::pair{"Beach.rar", disk[0]}, std::pair{"Beach.r00", disk[1]},
          std::pair{"Beach.r01", disk[2]}}) {
        CVDiskCont record;
        ASSERT_TRUE(doc.LookupFile(name, record)) << name;
        EXPECT_EQ(record.name, onDisk);
    }
    CVRarInfoCont info;
    ASSERT_TRUE(doc.LookupRarInfo("beach", info));
    EXPECT_EQ(info.presentCount, 3u);
    EXPECT_EQ(info.status, kRarCompleteEstimated);
}

// A PAR1 set: its volumes are named by their set and number, the files by their entries.
TEST_F(TrueNames, AnObfuscatedParSetGetsItsNamesBack) {
    if (!test::HaveTool("parchive")) GTEST_SKIP() << "parchive";
    dir.WritePattern("film.rar", 30000, 1);
    dir.WritePattern("film.r00", 30000, 2);
    dir.WritePattern("film.r01", 12000, 3);
    ASSERT_TRUE(test::MakeParSet(dir, "film.par", 2, {"film.rar", "film.r00", "film.r01"}));
    const std::vector<std::string> names{"film.rar", "film.r00", "film.r01",
                                         "film.par", "film.p01", "film.p02"};
    for (std::size_t i = 0; i < names.size(); ++i)
        dir.Rename(names[i], Format("%016zx", 0xabc000 + i));
    doc.RefreshModel(false);
    for (std::size_t i = 0; i < names.size(); ++i) {
        CVDiskCont record;
        ASSERT_TRUE(doc.LookupFile(names[i], record)) << names[i];
        EXPECT_EQ(record.name, Format("%016zx", 0xabc000 + i));
    }
    EXPECT_TRUE(doc.IsParParent("film.p02"));
    CVRarInfoCont info;
    ASSERT_TRUE(doc.LookupRarInfo("film", info));
    EXPECT_TRUE(info.hasPar);
    EXPECT_EQ(info.expectedCount, 3u);
}

// Two copies of one volume under hex names: the name goes to neither, and is reported.
TEST_F(TrueNames, ANameTwoFilesClaimGoesToNeither) {
    if (!test::HaveTool("par2")) GTEST_SKIP() << "par2";
    const auto renamed = MakeObfuscatedSet();
    const std::string second = DiskNameOf(renamed, "show.part2.rar");
    dir.Write("ffffffff00000000", dir.Read(second));
    doc.RefreshModel(false);
    CVDiskCont record;
    EXPECT_FALSE(doc.LookupFile("show.part2.rar", record));
    EXPECT_TRUE(doc.LookupFile("show.part1.rar", record));
    const auto conflicts = doc.TrueNameConflicts();
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0].trueName, "show.part2.rar");
    std::vector<std::string> expected{"ffffffff00000000", second};
    std::sort(expected.begin(), expected.end());  // the names on disk in order
    EXPECT_EQ(conflicts[0].diskNames, expected);
}

// What the identification read stays while a file's time and size do: a second refresh
// reads nothing again, and the worker tells of files by their true names.
TEST_F(TrueNames, AFileIsReadOnceAndToldByItsTrueName) {
    CRarLayout layout;
    layout.rar5 = true;
    layout.volumeSize = 1000;
    const auto volumes = test::BuildRar({{"Clip.mkv", std::string(1500, 'c')}}, layout);
    dir.Write("abcdef012345", volumes[0]);
    dir.Write("abcdef012346", volumes[1]);
    dir.SetTime("abcdef012345", 1600000000);
    doc.RefreshModel(false);
    CVDiskCont record;
    ASSERT_TRUE(doc.LookupFile("Clip.part1.rar", record));
    // A recheck asked for by the true name reads the file by its name on disk; its result
    // comes back under the true name, as the rows know it.
    ASSERT_TRUE(doc.StartRecheck({"Clip.part1.rar"}));
    ASSERT_TRUE(doc.WaitForAllDone(0));
    const auto events = doc.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "Clip.part1.rar");
    EXPECT_EQ(events[0].checkState, kChecked);
    ASSERT_TRUE(doc.LookupFile("abcdef012345", record));
    EXPECT_EQ(record.crc, Crc32Update(0, volumes[0].data(), volumes[0].size()));
    // Same size and time, other bytes: not read again.
    std::string other = volumes[0];
    other[0] = 'X';
    dir.Write("abcdef012345", other);
    dir.SetTime("abcdef012345", 1600000000);
    doc.RefreshModel(false);
    EXPECT_TRUE(doc.LookupFile("Clip.part1.rar", record));
    dir.SetTime("abcdef012345", 1600000002);
    doc.RefreshModel(false);
    EXPECT_FALSE(doc.LookupFile("Clip.part1.rar", record));
}

}  // namespace
}  // namespace fh
