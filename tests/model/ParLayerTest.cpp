#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include "ParTestSupport.h"

#include "model/CVPar.h"
#include "model/CVRarInfo.h"
#include "model/NameRules.h"
#include "model/ParVolume.h"

namespace fh {
namespace {

using test::BuildParEntry;
using test::BuildParVolume;
using test::CParVolumeFields;
using CParDoc = CFolderDocument<test::CCheckedDocument<CVPar>>;

// Gives each test an empty folder and a document on it. The document is made before the test
// writes its files, so a test must call Refresh before it asks anything.
class ParLayer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::HaveTool("parchive")) GTEST_SKIP() << "parchive is not installed";
    }
    void Refresh(bool quick = false) { doc.RefreshPar(quick); }
    std::vector<std::string> ChildNames(const CVParSetItem& set) {
        std::vector<std::string> names;
        for (const CVParChildItem& child : set.fileList) names.push_back(child.name);
        return names;
    }

    test::CTempDir dir;
    // Must stay below dir: its initializer uses the folder's path, and members are destroyed in
    // reverse order, so the document goes before the folder it works on.
    CParDoc doc{dir.Path()};
};

TEST_F(ParLayer, OneSetOfThreeVolumes) {
    dir.WritePattern("m.rar", 4000, 1);
    dir.WritePattern("m.r00", 4000, 2);
    dir.WritePattern("m.r01", 1500, 3);
    // The 2 asks for two parity volumes, x.p01 and x.p02, beside x.par, which is volume 0.
    ASSERT_TRUE(test::MakeParSet(dir, "x.par", 2, {"m.rar", "m.r00", "m.r01"}));
    Refresh();

    // PAR is the top layer of this document, so its step is the last one reported. Documents with
    // more layers go on past 55.
    EXPECT_EQ(doc.progress.back(),
              std::make_pair(std::string("Scanning PAR parents and mapping PAR children..."), 55));
    ASSERT_EQ(doc.ParSetCount(), 1u);
    auto position = doc.GetParSetStartPosition();
    CMd5 setHash;
    CVParSetItem set;
    doc.GetNextParSet(position, setHash, set);
    // The position turns false once the last set has been handed out, which is what ends the walks
    // further down.
    EXPECT_FALSE(position);
    EXPECT_EQ(set.name, "x");
    EXPECT_EQ(set.setHash, setHash);

    std::vector<std::uint32_t> volumes;
    for (const auto& [control, parent] : set.parents) {
        volumes.push_back(parent.volume);
        // The parents are keyed by control hash. The extra true makes Md5Of give the digest that
        // serves as control hash instead of the one over the whole file.
        EXPECT_EQ(control, test::Md5Of(dir, parent.name, true));
    }
    // The map runs in the order of the hashes, which says nothing about the volume numbers, so
    // they are sorted before the comparison.
    std::sort(volumes.begin(), volumes.end());
    EXPECT_EQ(volumes, (std::vector<std::uint32_t>{0, 1, 2}));
    // The mixed case is on purpose: parents are found whatever the case of the name.
    for (const char* name : {"x.par", "X.P01", "x.p02"}) {
        CVParParentItem parent;
        CMd5 parentSet;
        EXPECT_TRUE(doc.LookupParParent(name, parent)) << name;
        EXPECT_TRUE(doc.LookupParParentSet(name, parentSet)) << name;
        EXPECT_EQ(parentSet, setHash);
        // The same set must also be reached by way of the volume's control hash.
        CMd5 viaControl;
        EXPECT_TRUE(doc.LookupParSetOfControlHash(parent.controlHash, viaControl));
        EXPECT_EQ(viaControl, setHash);
    }

    // The children, with list positions and the MD5s that md5sum gives.
    ASSERT_EQ(set.fileList.size(), 3u);
    // This map is keyed by MD5. It has as many entries as the list only because the three files
    // differ in content.
    EXPECT_EQ(set.children.size(), 3u);
    for (std::size_t i = 0; i < set.fileList.size(); ++i) {
        const CVParChildItem& child = set.fileList[i];
        // List positions count from 1.
        EXPECT_EQ(child.index, int(i + 1));
        EXPECT_EQ(child.md5, test::Md5Of(dir, child.name));
        EXPECT_TRUE(child.inParity);
        CVParChildItem looked;
        ASSERT_TRUE(doc.LookupParChild(MakeLower(child.name), looked));
        EXPECT_EQ(looked, child);
        // The disk map's order reads x.p01 first, so its list names the children.
        CVParParentItem listing;
        ASSERT_TRUE(doc.LookupParChildParent(child.name, listing));
        // The character 0 sorts before the letter a, so x.p01 comes ahead of x.par although its
        // volume number is higher.
        EXPECT_EQ(listing.name, "x.p01");
    }
    EXPECT_EQ(doc.ParChildCount(), 3u);
    EXPECT_EQ(doc.ParParentCount(), 3u);

    // The walks go by key.
    std::vector<std::string> keys;
    // The loop has no step of its own, since GetNextParChild moves the position on.
    for (auto at = doc.GetParChildStartPosition(); at;) {
        std::string key;
        CVParChildItem child;
        doc.GetNextParChild(at, key, child);
        EXPECT_EQ(key, MakeLower(child.name));
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"m.r00", "m.r01", "m.rar"}));
    keys.clear();
    for (auto at = doc.GetParParentStartPosition(); at;) {
        std::string key;
        CVParParentItem parent;
        doc.GetNextParParent(at, key, parent);
        // The key equals the name only because these volumes have lower-case names.
        EXPECT_EQ(key, parent.name);
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"x.p01", "x.p02", "x.par"}));
}

// Both sets protect readme.txt, one volume lies there twice and one file only has the name of a
// volume. That gives one case for each way a name can fail to become a parent or can be claimed by
// two sets.
TEST_F(ParLayer, CopiesBadHeadersAndSeveralSets) {
    dir.WritePattern("a.rar", 1000, 1);
    dir.WritePattern("readme.txt", 300, 2);
    dir.WritePattern("b.rar", 900, 3);
    ASSERT_TRUE(test::MakeParSet(dir, "a.par", 1, {"a.rar", "readme.txt"}));
    ASSERT_TRUE(test::MakeParSet(dir, "b.par", 1, {"readme.txt", "b.rar"}));
    dir.Write("x-copy.p01", dir.Read("a.p01"));  // the same volume under another name
    dir.Write("y.p05",
              "PAR2\0\0\0\0 not a version 1 volume at all, but long enough......"
              "................................................................");
    Refresh();

    // Neither the copy nor y.p05 may add a set of its own.
    EXPECT_EQ(doc.ParSetCount(), 2u);
    CMd5 setA, setB, copySet, readmeSet;
    ASSERT_TRUE(doc.LookupParParentSet("a.par", setA));
    ASSERT_TRUE(doc.LookupParParentSet("b.par", setB));
    EXPECT_NE(setA, setB);

    // The copy is known by name but is no parent and has no verdict.
    EXPECT_FALSE(doc.IsParParent("x-copy.p01"));
    ASSERT_TRUE(doc.LookupParParentSet("x-copy.p01", copySet));
    EXPECT_EQ(copySet, setA);
    EParRole role;
    EParVerdict verdict;
    EXPECT_FALSE(doc.GetParVerdict("x-copy.p01", role, verdict));
    CVParSetItem a;
    ASSERT_TRUE(doc.LookupParSet(setA, a));
    // Only a.par and a.p01 count. The copy has the same content and so the same control hash,
    // which is already taken.
    EXPECT_EQ(a.parents.size(), 2u);
    EXPECT_FALSE(doc.ReadParFile("x-copy.p01"));

    // A bad header leaves no trace.
    EXPECT_FALSE(doc.IsParParent("y.p05"));
    EXPECT_FALSE(doc.LookupParParentSet("y.p05", copySet));
    EXPECT_FALSE(doc.ReadParFile("y.p05"));
    EXPECT_FALSE(doc.ReadParFile("no-such.par"));

    // Both sets list readme.txt: the set read first (a, by name) keeps it.
    ASSERT_TRUE(doc.LookupParChildSet("README.TXT", readmeSet));
    EXPECT_EQ(readmeSet, setA);
    CVParParentItem listing;
    ASSERT_TRUE(doc.LookupParChildParent("b.rar", listing));
    // Either volume of the second set may be named here, as long as it is not one of the first
    // set, which doesn't list b.rar.
    EXPECT_EQ(listing.name.substr(0, 2), "b.");

    // Selecting a volume, or its copy, stands for its set's children.
    CNameSet selection;
    EXPECT_TRUE(doc.ConvertParSelection({"x-copy.p01"}, selection));
    EXPECT_EQ(selection, (CNameSet{"a.rar", "readme.txt"}));
    selection.clear();
    // A child stands for itself and an unknown name is dropped. One usable name is enough for
    // true.
    EXPECT_TRUE(doc.ConvertParSelection({"B.RAR", "nothing.txt"}, selection));
    EXPECT_EQ(selection, (CNameSet{"B.RAR"}));
    selection.clear();
    // With nothing left to select the answer is false, and the selection stays empty.
    EXPECT_FALSE(doc.ConvertParSelection({"y.p05", "a.r00"}, selection));
    EXPECT_TRUE(selection.empty());
}

// The list keeps one entry for each name, while the map by MD5 can hold only one for each content.
// With c1 and c2 alike that makes 3 entries in the list and 2 in the map, where the first name
// listed wins.
TEST_F(ParLayer, SameContentUnderTwoNames) {
    dir.Write("c1", "same\n");
    dir.Write("c2", "same\n");
    dir.Write("c3", "other\n");
    ASSERT_TRUE(test::MakeParSet(dir, "d.par", 1, {"c1", "c2", "c3"}));
    Refresh();
    EXPECT_TRUE(doc.IsParChild("c1"));
    EXPECT_TRUE(doc.IsParChild("c2"));
    CMd5 setHash;
    ASSERT_TRUE(doc.LookupParParentSet("d.par", setHash));
    CVParSetItem set;
    ASSERT_TRUE(doc.LookupParSet(setHash, set));
    EXPECT_EQ(set.fileList.size(), 3u);
    ASSERT_EQ(set.children.size(), 2u);
    EXPECT_EQ(set.children.at(test::Md5Of(dir, "c1")).name, "c1");
}

// No worker runs here. SetChecked puts the results into the file records by hand, and each verdict
// must follow the newest record without another refresh.
TEST_F(ParLayer, VerdictsFollowTheFileRecords) {
    dir.WritePattern("m.rar", 2000, 1);
    dir.WritePattern("m.r00", 2000, 2);
    ASSERT_TRUE(test::MakeParSet(dir, "m.par", 1, {"m.rar", "m.r00"}));
    // Removed after the set was made and before the refresh, so the set lists a file that the
    // folder doesn't have.
    dir.Remove("m.r00");
    Refresh();

    auto verdictOf = [&](const std::string& name) {
        EParRole role{};
        EParVerdict verdict{};
        EXPECT_TRUE(doc.GetParVerdict(name, role, verdict)) << name;
        return std::make_pair(role, verdict);
    };
    EXPECT_EQ(verdictOf("m.r00"), std::make_pair(EParRole::child, EParVerdict::virtualFile));
    EXPECT_EQ(verdictOf("m.rar"), std::make_pair(EParRole::child, EParVerdict::pending));
    doc.SetChecked("m.rar", kCheckOpenError);
    EXPECT_EQ(verdictOf("m.rar").second, EParVerdict::openError);
    doc.SetChecked("m.rar", kChecked, 0, test::Md5Of(dir, "m.rar"));
    EXPECT_EQ(verdictOf("m.rar").second, EParVerdict::md5Ok);
    // An empty CMd5 plays the wrong digest. The check itself went through, so the verdict is a bad
    // MD5 and not an open error.
    doc.SetChecked("m.rar", kChecked, 0, CMd5());
    EXPECT_EQ(verdictOf("m.rar").second, EParVerdict::md5Bad);
    // A volume is judged by its control hash, so the record gets that digest and not the MD5 of
    // the whole file.
    doc.SetChecked("m.p01", kChecked, 0, test::Md5Of(dir, "m.p01", true));
    EXPECT_EQ(verdictOf("M.P01"), std::make_pair(EParRole::parent, EParVerdict::md5Ok));
    EParRole role;
    EParVerdict verdict;
    EXPECT_FALSE(doc.GetParVerdict("other.txt", role, verdict));
}

// The quick refresh must notice volumes that are gone as well. With one of two removed the set
// lives on. With both gone it disappears, and m.rar is no longer a child although it still lies in
// the folder.
TEST_F(ParLayer, EveryRefreshReadsTheVolumesAgain) {
    dir.WritePattern("m.rar", 2000, 1);
    ASSERT_TRUE(test::MakeParSet(dir, "m.par", 1, {"m.rar"}));
    Refresh();
    EXPECT_EQ(doc.ParParentCount(), 2u);
    dir.Remove("m.p01");
    Refresh(true);
    EXPECT_EQ(doc.ParParentCount(), 1u);
    dir.Remove("m.par");
    Refresh(true);
    EXPECT_EQ(doc.ParSetCount(), 0u);
    EXPECT_FALSE(doc.IsParChild("m.rar"));
}

// Volumes from the internet: a list that ends before its count (an entry too small,
// past the list, or with a name too long) gives none of its entries, since the files it
// leaves out would pass for files the set does not protect. A volume of the same set
// whose list is whole gives the list instead.
TEST(ParLayerHostile, ListThatEndsEarlyGivesNoneOfItsEntries) {
    const std::string good = BuildParEntry({u"good.rar"});
    const std::string after = BuildParEntry({u"after.r02", 100, 1, test::Digest(0x33)});
    // The fixed fields of an entry take 56 bytes, so 55 is the largest size that is too small. The
    // low 32 bits of 0x100000000 are all zero. A size of 1 << 30 reaches far past the end of the
    // volume.
    const struct {
        const char* what;
        std::string bad;
    } cases[] = {
        {"entry size 0", BuildParEntry({u"bad.r01", 100, 1, test::Digest(0x22), 0x100000000})},
        {"entry size 55", BuildParEntry({u"bad.r01", 100, 1, test::Digest(0x22), 55})},
        {"entry size absurd", BuildParEntry({u"bad.r01", 100, 1, test::Digest(0x22), 1u << 30})},
        {"name too long", BuildParEntry({std::u16string(300, u'n')})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::CTempDir dir;
        CParVolumeFields fields;
        // The bad entry sits in the middle. When the reader meets it, it has already seen a good
        // one, which must be given up too, and the one after it must not be picked up.
        fields.entries = {good, c.bad, after};
        dir.Write("h.par", BuildParVolume(fields));
        CParDoc doc(dir.Path());
        doc.RefreshPar(false);
        // The header is in order, so the volume is still a parent of its set. Only its list is
        // refused.
        EXPECT_TRUE(doc.IsParParent("h.par"));
        EXPECT_EQ(doc.ParChildCount(), 0u);
        CMd5 setHash;
        ASSERT_TRUE(doc.LookupParParentSet("h.par", setHash));
        CVParSetItem set;
        ASSERT_TRUE(doc.LookupParSet(setHash, set));
        EXPECT_FALSE(set.listWhole);
        EXPECT_EQ(set.cutLists, std::vector<std::string>{"h.par"});
        CNameSet selection;
        // A volume normally stands for its set's children, and here none are known.
        EXPECT_FALSE(doc.ConvertParSelection({"h.par"}, selection));

        // h.q01 is read after h.par (the disk map's order) and gives the whole list.
        fields.entries = {good, after};
        // A new control hash is needed, or the second volume would pass for a copy of the first
        // and be left out. The set hash stays as it was, which puts both into one set.
        fields.controlHash = test::Digest(0xC1);
        fields.volume = 1;
        dir.Write("h.q01", BuildParVolume(fields));
        doc.RefreshPar(false);
        ASSERT_TRUE(doc.LookupParSet(setHash, set));
        EXPECT_TRUE(set.listWhole);
        // The set still names the volume with the cut list, even after another has given the whole
        // one.
        EXPECT_EQ(set.cutLists, std::vector<std::string>{"h.par"});
        EXPECT_TRUE(doc.IsParChild("good.rar"));
        EXPECT_TRUE(doc.IsParChild("after.r02"));
        CVParParentItem parent;
        ASSERT_TRUE(doc.LookupParChildParent("after.r02", parent));
        EXPECT_EQ(parent.name, "h.q01");
    }
}

// A refresh reads a PAR1 volume again only when its file may have changed: rewritten in
// place with its size and time set back as they were (its change time moves), or replaced
// by another file through a rename. One left alone is not opened again.
TEST(ParLayerReads, AVolumeIsReadAgainOnlyWhenItsFileChanged) {
    test::CTempDir dir;
    const auto volumeListing = [](std::u16string name) {
        CParVolumeFields fields;
        fields.entries = {BuildParEntry({std::move(name)})};
        return BuildParVolume(fields);
    };
    dir.Write("v.par", volumeListing(u"a.rar"));
    CParVolumeFields recovery;
    recovery.entries = {BuildParEntry({u"a.rar"})};
    recovery.controlHash = test::Digest(0xC1);
    recovery.volume = 1;
    dir.Write("v.q01", BuildParVolume(recovery));
    constexpr std::int64_t kTime = 1'600'000'000;
    dir.SetTime("v.par", kTime);
    dir.SetTime("v.q01", kTime);
    // What was read of a file changed within the last two seconds is not kept: a write in
    // the same step of the file system's clock could leave its version as it was.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));

    CParDoc doc(dir.Path());
    const auto readsOfRefresh = [&] {
        const std::size_t before = doc.ParVolumeFileReads();
        doc.RefreshPar(false);
        return doc.ParVolumeFileReads() - before;
    };
    EXPECT_EQ(readsOfRefresh(), 2u);
    EXPECT_EQ(readsOfRefresh(), 0u);
    EXPECT_TRUE(doc.IsParChild("a.rar"));
    EXPECT_EQ(doc.ParParentCount(), 2u);

    const struct {
        const char* what;
        std::function<void()> change;
        const char16_t* child;
    } cases[] = {
        {"rewritten in place, same size and time",
         [&] {
             dir.Write("v.par", volumeListing(u"b.rar"));
             dir.SetTime("v.par", kTime);
         },
         u"b.rar"},
        {"replaced by a rename, same size and time",
         [&] {
             dir.Write("new.tmp", volumeListing(u"c.rar"));
             dir.SetTime("new.tmp", kTime);
             dir.Rename("new.tmp", "v.par");
         },
         u"c.rar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_EQ(readsOfRefresh(), 1u);
        const std::string child(c.child, c.child + std::char_traits<char16_t>::length(c.child));
        EXPECT_TRUE(doc.IsParChild(child));
        EXPECT_FALSE(doc.IsParChild("a.rar"));
        CVParParentItem parent;
        ASSERT_TRUE(doc.LookupParChildParent(child, parent));
        EXPECT_EQ(parent.name, "v.par");
        // Changed just now: read again by every refresh until its change has settled.
        EXPECT_EQ(readsOfRefresh(), 1u);
        EXPECT_TRUE(doc.IsParChild(child));
    }
    // The volume left alone all along was read by the first refresh only.
    dir.Remove("v.par");
    EXPECT_EQ(readsOfRefresh(), 1u);  // v.q01 for its list, which it now gives
    EXPECT_TRUE(doc.IsParChild("a.rar"));
    EXPECT_EQ(doc.ParParentCount(), 1u);
}

}  // namespace
}  // namespace fh

namespace fh {
namespace {

// Every seed of the fuzz target (volumes made by parchive and hostile ones) read as part
// of one folder: the layer takes what it can and nothing goes wrong.
TEST(ParLayerHostile, FuzzSeedsInOneFolder) {
    const std::filesystem::path corpus =
        std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "fuzz" / "corpus" / "parfile";
    if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no seed corpus beside the tests";
    test::CTempDir dir;
    std::size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::string name = entry.path().filename().string();
        // Give every seed a volume name, so that the scan reads it.
        std::string base, ext;
        if (!SplitParName(name, base, ext)) name += ".par";
        // Without options copy_file throws when the target exists, so two seeds must not end up
        // with the same name.
        std::filesystem::copy_file(entry.path(), dir.PathOf(name));
        ++seeds;
    }
    // Keeps the test from passing on a corpus that is nearly empty.
    ASSERT_GT(seeds, 20u);
    CFolderDocument<test::CTestDocument<CVPar>> doc(dir.Path());
    doc.RefreshPar(false);
    EXPECT_GT(doc.ParSetCount(), 0u);
    EXPECT_GT(doc.ParChildCount(), 0u);
    for (auto at = doc.GetParChildStartPosition(); at;) {
        std::string key;
        CVParChildItem child;
        doc.GetNextParChild(at, key, child);
        // The limit counts UTF-16 units and the name is UTF-8. One unit gives at most 3 bytes, and
        // a surrogate pair gives 4 bytes for its two units.
        EXPECT_LE(child.name.size(), 3 * kParMaxNameLength);
        EXPECT_GE(child.index, 1);
    }
    CNameSet selection;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    // The result is not looked at. The point is that the call gets through all these names.
    doc.ConvertParSelection(names, selection);
}

// The refresh chain reports its steps bottom up, each layer once.
TEST(ParLayerChain, ProgressComesInLayerOrder) {
    test::CTempDir dir;
    dir.WriteSparse("a.rar", 10);
    CFolderDocument<test::CTestDocument<CVRarInfo>> doc(dir.Path());
    for (bool quick : {false, true}) {
        // Clears the steps of the run before, which would otherwise break the sorted order checked
        // below.
        doc.progress.clear();
        doc.RefreshRarInfo(quick);
        std::vector<int> positions;
        for (const auto& [text, position] : doc.progress) positions.push_back(position);
        // Has to be an ASSERT: with fewer than 4 entries, end() - 4 would lie before the start of
        // the vector.
        ASSERT_GE(positions.size(), 4u);
        // Only the last four steps are fixed, one for each of the upper layers, starting with PAR
        // at 55. What the layers below report may vary in number, but must not run backwards.
        EXPECT_EQ(std::vector<int>(positions.end() - 4, positions.end()),
                  (std::vector<int>{55, 65, 80, 100}));
        EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    }
}

}  // namespace
}  // namespace fh
