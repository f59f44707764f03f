#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "ParTestSupport.h"
#include "RecordingLog.h"
#include "checksums/ParRestore.h"
#include "model/CFolderModel.h"
#include "model/CParResolver.h"
#include "platform/FileLock.h"
#include "platform/Files.h"

namespace fh {
namespace {

using test::CRecordingLog;
using test::CTempDir;

// A folder with a PAR set made by parchive, checked by the real CRC worker.
class ParResolver : public ::testing::Test {
protected:
    using CDoc = CFolderDocument<test::CCheckedDocument<CFolderModel>>;

    void SetUp() override {
        if (!test::HaveTool("parchive")) GTEST_SKIP() << "parchive is not installed";
        doc.SetSfvDbEnabled(false);
    }

    // Files of the given sizes named f1, f2, ... with the given number of volumes.
    void MakeSet(const std::vector<std::uint64_t>& sizes, int volumes,
                 const std::vector<std::string>& extraArgs = {}) {
        std::vector<std::string> names = extraArgs;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            const std::string name = "f" + std::to_string(i + 1);
            dir.WritePattern(name, sizes[i], std::uint32_t(i + 7));
            originals[name] = dir.Read(name);
            names.push_back(name);
        }
        ASSERT_TRUE(test::MakeParSet(dir, "set.par", volumes, names));
    }

    void Damage(const std::string& name) {
        std::string bytes = dir.Read(name);
        bytes[bytes.size() / 2] ^= 0x5A;
        dir.Write(name, bytes);
    }

    // Refresh, then every file of the queue checked by the worker.
    void CheckAll() {
        doc.RefreshModel(false);
        const std::size_t before = doc.Events().size();
        ASSERT_TRUE(doc.StartCrcChecks());
        ASSERT_TRUE(doc.WaitForAllDone(before)) << "the worker did not finish";
        doc.StopCrcWorker();
    }

    std::vector<CParSetOutcome> Resolve() {
        CParResolver resolver(doc, log, prompt);
        EXPECT_TRUE(resolver.ResolvePar());
        return resolver.Outcomes();
    }

    CVParSetItem OnlySet() {
        CParPosition<CMd5> position = doc.GetParSetStartPosition();
        CMd5 hash;
        CVParSetItem set;
        if (position) doc.GetNextParSet(position, hash, set);
        return set;
    }

    // Names of the children in the order the resolver walks them.
    std::vector<std::string> ChildOrder() {
        std::vector<std::string> names;
        for (const auto& [md5, child] : OnlySet().children) names.push_back(child.name);
        return names;
    }
    // Recovery volumes in the order of the set's parents.
    std::vector<std::string> VolumeOrder() {
        std::vector<std::string> names;
        for (const auto& [hash, parent] : OnlySet().parents)
            if (parent.volume != 0) names.push_back(parent.name);
        return names;
    }

    // The same, read before the check: the parents come from the first refresh.
    std::vector<std::string> VolumeOrderOnDisk() {
        doc.RefreshModel(false);
        return VolumeOrder();
    }

    // Makes a volume's control hash fit its bytes, as a careful forger would.
    CMd5 FitControlHash(const std::string& name) {
        std::string volume = dir.Read(name);
        const CMd5 control = test::Md5Of(dir, name, true);
        volume.replace(16, 16, reinterpret_cast<const char*>(control.Digest().data()), 16);
        dir.Write(name, volume);
        return control;
    }

    static bool NoTemporariesIn(const CTempDir& folder) {
        bool none = true;
        ListFolder(folder.Path(), [&](std::string_view name, const CFileStatus&) {
            none = none && !name.starts_with(kTemporaryPrefix);
        });
        return none;
    }
    bool NoTemporaries() { return NoTemporariesIn(dir); }

    // f1 and f2 (of size2 bytes) with one recovery volume, all three checked, then f2
    // damaged after its check (its record still says good): the restore reads everything.
    static void MakeCheckedPairWithOneDamaged(CTempDir& folder, CDoc& document, std::uint64_t size2,
                                              std::string& damaged) {
        document.SetSfvDbEnabled(false);
        folder.WritePattern("f1", 3000, 1);
        folder.WritePattern("f2", size2, 2);
        ASSERT_TRUE(test::MakeParSet(folder, "set.par", 1, {"f1", "f2"}));
        damaged = folder.Read("f2");
        damaged[1000] ^= 1;
        folder.Write("f2", damaged);
        document.RefreshModel(false);
        document.SetChecked("f1", kChecked, 0, test::Md5Of(folder, "f1"));
        document.SetChecked("f2", kChecked, 0, test::Md5Of(folder, "f2"));
        document.SetChecked("set.p01", kChecked, 0, test::Md5Of(folder, "set.p01", true));
    }

    CTempDir dir;
    CDoc doc{dir.Path()};
    CRecordingLog log;
    test::CWarningPrompt prompt;
    std::map<std::string, std::string> originals;
};

// Sizes straddle the stripe so that shorter files count as padded with zeros.
const std::vector<std::uint64_t> kSizes = {70000, 1300000, 5, 524288, 9000};

struct CRestoreCase {
    const char* title;
    int volumes;
    std::vector<std::string> missing;
    std::vector<std::string> damaged;
};

const CRestoreCase kCases[] = {
    {"OneMissingFile", 1, {"f2"}, {}},
    {"TwoMissingFiles", 2, {"f1", "f5"}, {}},
    {"DamagedFile", 1, {}, {"f4"}},
    {"MissingAndDamaged", 4, {"f3"}, {"f2"}},
    {"ThreeOfFourVolumes", 4, {"f1", "f2"}, {"f4"}},
};

class ParResolverCase : public ParResolver, public ::testing::WithParamInterface<CRestoreCase> {};

TEST_P(ParResolverCase, RebuildsByteForByteWithTheLogInOrder) {
    const CRestoreCase& c = GetParam();
    MakeSet(kSizes, c.volumes);
    for (const std::string& name : c.missing) dir.Remove(name);
    for (const std::string& name : c.damaged) Damage(name);
    CheckAll();

    // Each file to rebuild takes the next recovery volume in the order of the parents.
    std::string expected = "Checking set set\n";
    const std::vector<std::string> volumes = VolumeOrder();
    std::size_t next = 0;
    for (const std::string& name : ChildOrder()) {
        const bool lost = std::count(c.missing.begin(), c.missing.end(), name) +
                          std::count(c.damaged.begin(), c.damaged.end(), name);
        if (lost) expected += "Restoring child " + name + " using " + volumes.at(next++) + "\n";
    }
    // The progress comes as events, never as text in the log.
    expected += "Restored set\n";
    const std::vector<CParSetOutcome> outcomes = Resolve();
    EXPECT_EQ(log.Joined(), expected);

    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].result, EParSetResult::restored);
    EXPECT_EQ(outcomes[0].rebuiltFiles.size(), c.missing.size() + c.damaged.size());
    for (const auto& [name, bytes] : originals) EXPECT_TRUE(dir.Read(name) == bytes) << name;
    EXPECT_TRUE(NoTemporaries());
    EXPECT_TRUE(prompt.warnings.empty());
}

INSTANTIATE_TEST_SUITE_P(ParchiveSets, ParResolverCase, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.title); });

TEST_F(ParResolver, NoSetLogsNothing) {
    dir.Write("a.rar", "data");
    doc.RefreshModel(false);
    EXPECT_TRUE(Resolve().empty());
    EXPECT_TRUE(log.texts.empty());
}

TEST_F(ParResolver, IntactSetNeedsNoVolume) {
    MakeSet({1000, 2000}, 2);
    CheckAll();
    // A volume that cannot be read would fail the restore if it were opened.
    dir.Write("set.p01", "");
    EXPECT_EQ(Resolve().at(0).result, EParSetResult::noErrors);
    EXPECT_EQ(log.texts,
              (std::vector<std::string>{"Checking set set\n", "No errors found in set\n"}));
}

TEST_F(ParResolver, UncheckedDamagedFileIsRebuilt) {
    MakeSet({3000, 4000}, 1);
    CheckAll();
    Damage("f1");
    doc.SetChecked("f1", kCheckPending);
    doc.SetChecked("f2", kCheckPending);
    // Only the data file that checked good is trusted as an input: f2 is unchecked too and
    // with a single volume nothing can be rebuilt.
    Resolve();
    EXPECT_TRUE(
        log.Joined().ends_with("Need more parents to fix this set.\nRestore not attempted\n"))
        << log.Joined();

    log.texts.clear();
    doc.SetChecked("f2", kChecked, 0, test::Md5Of(dir, "f2"));
    EXPECT_EQ(Resolve().at(0).result, EParSetResult::restored) << log.Joined();
    EXPECT_TRUE(dir.Read("f1") == originals["f1"]);
}

// A rebuilt file looks like the one it replaces; a missing one like the set's volumes.
TEST_F(ParResolver, RebuiltFilesTakeTheModeOfWhatTheyReplace) {
    MakeSet({3000, 4000, 5000}, 2);
    ::chmod(dir.PathOf("f1").c_str(), 0640);
    for (const char* volume : {"set.par", "set.p01", "set.p02"})
        ::chmod(dir.PathOf(volume).c_str(), 0604);
    Damage("f1");
    dir.Remove("f2");
    CheckAll();
    ASSERT_EQ(Resolve().at(0).result, EParSetResult::restored) << log.Joined();
    const auto modeOf = [&](const char* name) {
        struct stat st {};
        ::stat(dir.PathOf(name).c_str(), &st);
        return st.st_mode & 07777;
    };
    EXPECT_TRUE(dir.Read("f1") == originals["f1"]);
    EXPECT_EQ(modeOf("f1"), 0640u);
    EXPECT_TRUE(dir.Read("f2") == originals["f2"]);
    EXPECT_EQ(modeOf("f2"), 0604u);
}

TEST_F(ParResolver, FileOutsideTheParityIsNeitherCheckedNorRebuilt) {
    dir.WritePattern("plain.txt", 800, 99);
    // "+i" takes the files after it out of the parity: plain.txt is listed but not covered.
    MakeSet({5000, 700000}, 1, {"+i", "plain.txt", "-i"});
    dir.Remove("plain.txt");
    dir.Remove("f2");
    CheckAll();
    EXPECT_EQ(Resolve().at(0).result, EParSetResult::restored) << log.Joined();
    EXPECT_EQ(log.Joined().find("plain.txt"), std::string::npos) << log.Joined();
    EXPECT_FALSE(dir.Exists("plain.txt"));
    EXPECT_TRUE(dir.Read("f2") == originals["f2"]);
}

TEST_F(ParResolver, EmptyFilesSharingOneMd5KeepTheirPlacesInTheParity) {
    dir.Write("e1", "");
    dir.Write("e2", "");
    MakeSet({4000, 6000}, 1, {"e1", "e2"});
    dir.Remove("f2");
    CheckAll();
    EXPECT_EQ(Resolve().at(0).result, EParSetResult::restored) << log.Joined();
    EXPECT_TRUE(dir.Read("f2") == originals["f2"]);
}

TEST_F(ParResolver, OnlyTheMainFileIsNotEnough) {
    MakeSet({3000, 4000}, 2);
    dir.Remove("set.p01");
    dir.Remove("set.p02");
    Damage("f2");
    const std::string damaged = dir.Read("f2");
    CheckAll();
    EXPECT_EQ(Resolve().at(0).result, EParSetResult::notAttempted);
    EXPECT_EQ(log.texts, (std::vector<std::string>{"Checking set set\n",
                                                   "Need more parents to fix this set.\n",
                                                   "Restore not attempted\n"}));
    EXPECT_TRUE(dir.Read("f2") == damaged);
    EXPECT_TRUE(NoTemporaries());
}

// Whichever of the two files the set lists first, a set with a missing file is never
// reported as having no errors.
TEST_F(ParResolver, IntactFileThatCannotBeOpenedStopsTheSet) {
    MakeSet({3000, 4000}, 1);
    dir.Remove("f2");
    CheckAll();
    dir.Remove("f1");
    ASSERT_EQ(::symlink("nowhere", dir.PathOf("f1").c_str()), 0);
    EXPECT_EQ(Resolve().at(0).result, EParSetResult::notAttempted);
    const std::string all = log.Joined();
    EXPECT_NE(all.find("Couldn't read f1. Cause: No such file or directory\n"), std::string::npos)
        << all;
    EXPECT_TRUE(all.ends_with("Restore not attempted\n")) << all;
    EXPECT_FALSE(dir.Exists("f2"));
    EXPECT_TRUE(NoTemporaries());
}

TEST_F(ParResolver, UncheckedVolumesGiveTheTwoLineMessage) {
    MakeSet({3000, 4000}, 2);
    dir.Remove("f1");
    CheckAll();
    doc.SetChecked("set.p01", kCheckPending);
    doc.SetChecked("set.p02", kCheckPending);
    EXPECT_EQ(Resolve().at(0).result, EParSetResult::notAttempted);
    EXPECT_EQ(log.texts,
              (std::vector<std::string>{
                  "Checking set set\n",
                  "Need more parents to fix this set. One or more parents were ignored because "
                  "their\n",
                  "checksums have not been verified yet. Please run checksums and then try again\n",
                  "Restore not attempted\n"}));
    EXPECT_FALSE(dir.Exists("f1"));
}

// A restore that fails half way replaces nothing and leaves no temporary behind.
TEST_F(ParResolver, FailureDuringTheRestoreLosesNothing) {
    struct rlimit unlimited;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    struct CFailureCase {
        const char* title;
        const char* logEnd;
        std::function<void(CTempDir&)> before;  // after the check, before the restore
        std::function<void()> after;
    };
    const CFailureCase cases[] = {
        // Cut after the check: the volume's record still says it is good.
        {"short volume",
         "READ ERROR\nCouldn't read set.p01. Cause: the file ends before its data\n",
         [](CTempDir& d) {
             const std::string volume = d.Read("set.p01");
             d.Write("set.p01", volume.substr(0, volume.size() - 100));
         },
         [] {}},
        // Writes past 64 KiB fail with EFBIG, as on a full file system.
        {"write limit", "WRITE ERROR\nCouldn't write f2. Cause: File too large\n",
         [&](CTempDir&) {
             ::signal(SIGXFSZ, SIG_IGN);
             struct rlimit small = unlimited;
             small.rlim_cur = 65536;
             ::setrlimit(RLIMIT_FSIZE, &small);
         },
         [&] {
             ::setrlimit(RLIMIT_FSIZE, &unlimited);
             ::signal(SIGXFSZ, SIG_DFL);
         }},
    };
    for (const CFailureCase& c : cases) {
        SCOPED_TRACE(c.title);
        CTempDir folder;
        CDoc document(folder.Path());
        std::string damaged;
        ASSERT_NO_FATAL_FAILURE(MakeCheckedPairWithOneDamaged(folder, document, 900000, damaged));
        c.before(folder);
        CRecordingLog failureLog;
        CParResolver resolver(document, failureLog, prompt);
        resolver.ResolvePar();
        c.after();

        EXPECT_EQ(resolver.Outcomes().at(0).result, EParSetResult::failed);
        EXPECT_TRUE(
            failureLog.Joined().ends_with(std::string(c.logEnd) + "Restore of set FAILED\n"))
            << failureLog.Joined();
        EXPECT_TRUE(folder.Read("f2") == damaged);
        EXPECT_TRUE(NoTemporariesIn(folder));
    }
}

// A stop before the resolver, while a set is prepared, or between stripes: the set ends
// as stopped or is not begun, the damaged file stays as it was, no temporary is left.
TEST_F(ParResolver, StopLeavesEveryFileAsItWas) {
    const struct {
        const char* moment;
        const char* text;  // the log text after which the stop comes; null: before the run
    } moments[] = {{"before", nullptr}, {"preparing", "Restoring child "}, {"folding", ""}};
    for (const auto& moment : moments) {
        SCOPED_TRACE(moment.moment);
        CTempDir folder;
        CDoc document(folder.Path());
        std::string damaged;
        ASSERT_NO_FATAL_FAILURE(
            MakeCheckedPairWithOneDamaged(folder, document, 3 * kRestoreStripe, damaged));

        CRecordingLog stopLog;
        if (!moment.text) document.RequestStop();
        stopLog.onText = [&](const std::string& text) {
            if (moment.text && *moment.text && text.starts_with(moment.text))
                document.RequestStop();
        };
        // Folding: at the restore's first progress event.
        stopLog.onProgress = [&](std::uint64_t, std::uint64_t) {
            if (moment.text && !*moment.text) document.RequestStop();
        };
        CParResolver resolver(document, stopLog, prompt);
        resolver.ResolvePar();
        if (!moment.text) {
            EXPECT_TRUE(resolver.Outcomes().empty());
        } else {
            ASSERT_EQ(resolver.Outcomes().size(), 1u);
            EXPECT_EQ(resolver.Outcomes()[0].result, EParSetResult::stopped);
            EXPECT_TRUE(resolver.Outcomes()[0].rebuiltFiles.empty());
            EXPECT_TRUE(stopLog.Joined().ends_with(
                "STOPPED\nRestore of set stopped; nothing was replaced\n"))
                << stopLog.Joined();
        }
        EXPECT_TRUE(folder.Read("f2") == damaged);
        EXPECT_TRUE(NoTemporariesIn(folder));
    }
}

TEST_F(ParResolver, FolderThatCannotBeWrittenIsAWarning) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    MakeSet({3000, 4000}, 1);
    dir.Remove("f1");
    CheckAll();
    ::chmod(dir.Path().c_str(), 0555);
    const std::vector<CParSetOutcome> outcomes = Resolve();
    ::chmod(dir.Path().c_str(), 0755);
    EXPECT_EQ(outcomes.at(0).result, EParSetResult::notAttempted);
    ASSERT_EQ(prompt.warnings.size(), 1u);
    EXPECT_EQ(prompt.warnings[0], "Couldn't open f1 for writing.\n\nCause: Permission denied\n");
    EXPECT_EQ(log.texts.back(), "Restore not attempted\n");
}

TEST_F(ParResolver, WrongArithmeticReplacesNothing) {
    MakeSet({3000, 700000}, 1);
    Damage("f2");
    const std::string damaged = dir.Read("f2");
    // A volume whose parity is wrong but whose control hash was made to fit it.
    std::string volume = dir.Read("set.p01");
    volume[volume.size() - 5] ^= 1;
    dir.Write("set.p01", volume);
    FitControlHash("set.p01");
    CheckAll();
    EXPECT_EQ(Resolve().at(0).result, EParSetResult::failed);
    EXPECT_TRUE(
        log.Joined().ends_with("using set.p01\nRebuilt f2 does not match its MD5; nothing was "
                               "replaced\nRestore of set FAILED\n"))
        << log.Joined();
    EXPECT_TRUE(dir.Read("f2") == damaged);
    EXPECT_TRUE(NoTemporaries());
}

TEST_F(ParResolver, DamagedVolumeIsPassedOver) {
    MakeSet({3000, 4000}, 2);
    dir.Remove("f1");
    const std::string first = VolumeOrderOnDisk().at(0);
    const std::string second = VolumeOrderOnDisk().at(1);
    Damage(first);
    CheckAll();
    EXPECT_EQ(Resolve().at(0).result, EParSetResult::restored) << log.Joined();
    EXPECT_EQ(log.texts.at(1), "Restoring child f1 using " + second + "\n");
    EXPECT_TRUE(dir.Read("f1") == originals["f1"]);
}

// More files in the parity than the field has non-zero elements.
TEST_F(ParResolver, SetBeyondTheFieldIsReportedAndNotRestored) {
    test::CParVolumeFields made;
    for (int i = 0; i < 256; ++i) {
        std::u16string name = u"file";
        for (char c : std::to_string(i)) name += char16_t(c);
        made.entries.push_back(test::BuildParEntry({name, 10, 1, test::Digest(std::uint8_t(i))}));
    }
    dir.Write("big.par", test::BuildParVolume(made));
    doc.RefreshModel(false);
    EXPECT_EQ(Resolve().at(0).result, EParSetResult::notAttempted);
    EXPECT_EQ(log.texts,
              (std::vector<std::string>{
                  "Checking set big\n",
                  "Can't restore this set: it protects 256 files, 256 of them in parity; at most "
                  "999 files with 255 in parity can be restored\n",
                  "Restore not attempted\n"}));
    EXPECT_TRUE(NoTemporaries());
}

// What stands at a path outside the test's folder (its contents and time), "absent" when
// nothing does. The folders there are shared with other programs and may hold the name
// already, so a test tells whether its run wrote there by comparing before and after.
std::string Outside(const std::string& path) {
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    if (error) return "absent";
    return test::Capture("cat " + test::ShellQuote(path)) + "@" +
           std::to_string(written.time_since_epoch().count());
}

TEST_F(ParResolver, HostileNamesAreLeftAlone) {
    // A file list that anyone could have written: names that lead out of the folder (both
    // into a fresh folder beside it that nothing else on the machine writes to), and one
    // that another entry has taken already (walked later: the children go by MD5).
    const CTempDir outside;
    const std::string leaf =
        outside.Path().substr(outside.Path().find_last_of('/', outside.Path().size() - 2) + 1);
    const std::string upward = "../" + leaf + "up";
    const std::string absolute = outside.PathOf("abs");
    const auto utf16 = [](const std::string& ascii) {
        return std::u16string(ascii.begin(), ascii.end());
    };
    dir.Write("good", "intact data");
    const CMd5 good = test::Md5Of(dir, "good");
    std::string goodMd5(reinterpret_cast<const char*>(good.Digest().data()), 16);
    test::CParVolumeFields made;
    made.entries = {test::BuildParEntry({utf16(upward), 10, 1, test::Digest(0x21)}),
                    test::BuildParEntry({utf16(absolute), 10, 1, test::Digest(0x22)}),
                    test::BuildParEntry({u"good", 11, 1, goodMd5}),
                    test::BuildParEntry({u"GOOD", 11, 1, test::Digest(0xFF)})};
    made.volume = 1;
    made.data = std::string(11, '\0');
    dir.Write("evil.p01", test::BuildParVolume(made));
    doc.RefreshModel(false);
    doc.SetChecked("good", kChecked, 0, good);
    doc.SetChecked("evil.p01", kChecked, 0, test::Md5Of(dir, "evil.p01", true));

    const std::vector<std::string> leftAlone{upward, absolute, "GOOD"};
    CParResolver planner(doc, log, prompt);
    const std::vector<CParSetPlan> plans = planner.PlanAllSets();
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0].LeftAlone(), leftAlone);
    EXPECT_TRUE(plans[0].Targets().empty());

    const std::vector<CParSetOutcome> outcomes = Resolve();
    EXPECT_EQ(outcomes.at(0).result, EParSetResult::notAttempted);
    EXPECT_EQ(outcomes.at(0).leftAlone, leftAlone);
    const std::string all = log.Joined();
    EXPECT_NE(all.find("Left " + upward + " alone: its name is not a plain file name\n"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("Left " + absolute + " alone"), std::string::npos) << all;
    EXPECT_NE(all.find("Left GOOD alone: another file of the set has that name\n"),
              std::string::npos)
        << all;
    EXPECT_TRUE(all.ends_with("Restore not attempted\n")) << all;
    EXPECT_FALSE(outside.Exists("up"));
    EXPECT_FALSE(outside.Exists("abs"));
    EXPECT_TRUE(NoTemporaries());
}

// A file left alone still holds its place in the parity: with one volume for two unknown
// files the one asked for cannot be solved, which the plan knows before anything is written.
TEST_F(ParResolver, FileThatCannotBeSolvedIsNotAttempted) {
    test::CParVolumeFields made;
    made.entries = {test::BuildParEntry({u"../x", 10, 1, test::Digest(0x21)}),
                    test::BuildParEntry({u"lost", 11, 1, test::Digest(0x33)})};
    made.volume = 1;
    made.data = std::string(11, '\x5A');
    std::string volume = test::BuildParVolume(made);
    // A control hash that fits, so that the volume counts as intact.
    const CMd5 control = CMd5::Of(volume.data() + 32, volume.size() - 32);
    volume.replace(16, 16, reinterpret_cast<const char*>(control.Digest().data()), 16);
    dir.Write("odd.p01", volume);
    doc.RefreshModel(false);
    doc.SetChecked("odd.p01", kChecked, 0, control);
    const std::string parentX = dir.Path() + "../x", parentBefore = Outside(parentX);

    EXPECT_EQ(Resolve().at(0).result, EParSetResult::notAttempted);
    EXPECT_EQ(log.texts,
              (std::vector<std::string>{
                  "Checking set odd\n", "Left ../x alone: its name is not a plain file name\n",
                  "Need more parents to fix this set.\n", "Restore not attempted\n"}));
    EXPECT_FALSE(dir.Exists("lost"));
    EXPECT_EQ(Outside(parentX), parentBefore);
    EXPECT_TRUE(NoTemporaries());
}

// A file the check found intact but that cannot be opened now (here swapped for a FIFO)
// leaves the set not known to be intact.
TEST_F(ParResolver, IntactFileThatCannotBeOpenedIsNotANoErrorsSet) {
    MakeSet({3000, 4000}, 1);
    CheckAll();
    dir.Remove("f1");
    ASSERT_EQ(test::Run("mkfifo " + test::ShellQuote(dir.PathOf("f1"))), 0);
    EXPECT_EQ(Resolve().at(0).result, EParSetResult::notAttempted);
    const std::string all = log.Joined();
    EXPECT_NE(all.find("Couldn't read f1. Cause: "), std::string::npos) << all;
    EXPECT_NE(all.find("Left f1 alone: it is not a regular file\n"), std::string::npos) << all;
    EXPECT_TRUE(all.ends_with("Restore not attempted\n")) << all;
    EXPECT_EQ(all.find("No errors found in set"), std::string::npos) << all;
}

// A volume with a valid control hash whose list ends before its count gives no list: the
// set is judged from a volume whose list is whole, or not at all.
TEST_F(ParResolver, ListThatEndsEarlyIsReportedAndGivesNoVerdict) {
    MakeSet({3000, 4000}, 1);
    dir.Remove("f2");
    // The recovery volume (read first, in the disk map's order) gets the size 55 in its
    // list's second entry; its control hash is made to fit.
    std::string cut = dir.Read("set.p01");
    const std::uint64_t listOffset =
        std::uint64_t(std::uint8_t(cut[64])) | std::uint64_t(std::uint8_t(cut[65])) << 8;
    const std::uint64_t firstSize = std::uint64_t(std::uint8_t(cut[listOffset])) |
                                    std::uint64_t(std::uint8_t(cut[listOffset + 1])) << 8;
    cut[listOffset + firstSize] = 55;
    cut[listOffset + firstSize + 1] = 0;
    dir.Write("set.p01", cut);
    FitControlHash("set.p01");

    // The main PAR file's list is whole: the set is judged from it, and the cut volume
    // still serves its parity.
    CheckAll();
    EXPECT_EQ(Resolve().at(0).result, EParSetResult::restored) << log.Joined();
    EXPECT_EQ(log.texts.at(1),
              "The file list of set.p01 ends before its count; the volume does not give the "
              "set's list\n");
    EXPECT_TRUE(dir.Read("f2") == originals["f2"]);

    // With no whole list, nothing is judged intact.
    dir.Remove("f2");
    dir.Remove("set.par");
    log.texts.clear();
    CheckAll();
    {
        // The plan says so too, and offers nothing to rebuild.
        const CParSetPlan plan = CParResolver(doc, log, prompt).PlanAllSets().at(0);
        EXPECT_TRUE(plan.listIncomplete);
        EXPECT_FALSE(plan.CanRebuildAll());
    }
    EXPECT_EQ(Resolve().at(0).result, EParSetResult::notAttempted);
    EXPECT_EQ(log.texts,
              (std::vector<std::string>{
                  "Checking set set\n",
                  "The file list of set.p01 ends before its count; the volume does not "
                  "give the set's list\n",
                  "No volume of the set holds a whole file list\n", "Restore not attempted\n"}));
}

// Names from a file list reach the log escaped: no line end of theirs forges a line, no
// escape sequence of theirs reaches a terminal.
TEST_F(ParResolver, NamesInTheLogAreEscaped) {
    test::CParVolumeFields made;
    made.entries = {test::BuildParEntry({u"lost\nRestored set\x1b[2J", 11, 1, test::Digest(0x33)})};
    made.volume = 1;
    made.data = std::string(11, '\x5A');
    dir.Write("odd.p01", test::BuildParVolume(made));
    const CMd5 control = FitControlHash("odd.p01");
    doc.RefreshModel(false);
    doc.SetChecked("odd.p01", kChecked, 0, control);

    Resolve();
    const std::string all = log.Joined();
    EXPECT_NE(all.find("Restoring child lost\\nRestored set\\x1b[2J using odd.p01\n"),
              std::string::npos)
        << all;
    EXPECT_EQ(all.find("\nRestored set\n"), std::string::npos) << all;
    EXPECT_EQ(all.find('\x1b'), std::string::npos) << all;
}

// Only files certainly ours and certainly abandoned go: named as ours in full, named by
// no list, and not held by the run that writes them.
TEST_F(ParResolver, TemporariesOfAnInterruptedRunAreRemoved) {
    const std::string stale = std::string(kTemporaryPrefix) + "Ab12Cd34Ef";
    const std::string shortName = std::string(kTemporaryPrefix) + "Ab12Cd";
    const std::string folder = std::string(kTemporaryPrefix) + "Folder0000";
    const std::string listed = std::string(kTemporaryPrefix) + "Listed0000";
    dir.Write(stale, "half a file");
    dir.Write(shortName, "someone else's");
    dir.MakeFolder(folder);
    dir.Write(listed, "a file the set protects");
    ASSERT_TRUE(test::MakeParSet(dir, "set.par", 1, {listed}));
    // A file being written right now, by another run of this or another program.
    CAtomicFile inProgress;
    ASSERT_TRUE(inProgress.Open(dir.PathOf("target")));
    const std::string busy = inProgress.TemporaryPath().substr(dir.Path().size());

    CheckAll();
    Resolve();
    EXPECT_FALSE(dir.Exists(stale));
    for (const std::string& kept : {shortName, folder, listed, busy})
        EXPECT_TRUE(dir.Exists(kept)) << kept;
    EXPECT_EQ(log.texts.at(0), "Removed " + stale + ", left by an interrupted run\n");
    EXPECT_TRUE(inProgress.Commit());
    EXPECT_EQ(dir.Read("target"), "");
}

// While a repair holds the folder, another waits; with a wait that gives up, nothing is
// done. list and check remove what a killed run left only while the lock is free.
TEST_F(ParResolver, OneRepairOfAFolderAtATime) {
    MakeSet({3000}, 1);
    dir.Remove("f1");
    const std::string stale = std::string(kTemporaryPrefix) + "Ab12Cd34Ef";
    dir.Write(stale, "half a file");
    CheckAll();
    CFolderLock other;
    ASSERT_TRUE(other.Open(dir.Path()));
    ASSERT_TRUE(other.TryAcquire());
    EXPECT_TRUE(RemoveAbandonedTemporaries(doc, false).empty());

    CParResolver resolver(doc, log, prompt);
    int waits = 0;
    resolver.SetLockWait([&](std::chrono::milliseconds) { return ++waits == 3; });
    resolver.ResolvePar();
    EXPECT_FALSE(resolver.Ran());
    EXPECT_EQ(waits, 3);
    EXPECT_EQ(log.texts, (std::vector<std::string>{
                             "Another repair of this folder is running; waiting for it to end\n",
                             "Stopped waiting for the other repair; nothing was done\n"}));
    EXPECT_FALSE(dir.Exists("f1"));
    EXPECT_TRUE(dir.Exists(stale));

    other.Release();
    EXPECT_EQ(RemoveAbandonedTemporaries(doc, false), std::vector<std::string>{stale});
    log.texts.clear();
    EXPECT_EQ(Resolve().at(0).result, EParSetResult::restored) << log.Joined();
}

}  // namespace
}  // namespace fh
