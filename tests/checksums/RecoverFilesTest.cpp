/*
 * Rebuilds lost files of real PAR1 sets and checks the result byte for byte, along with the error,
 * progress and stop paths of RecoverFiles. CParSet has parchive make a set in a temporary folder,
 * keeps a copy of the original bytes, and turns the parsed file list and volume headers into
 * restore slots. A test first removes or damages files, then calls Prepare, which opens whatever
 * is still intact, and then runs RecoverFiles on the slots. Outputs go to temporaries, which a
 * test commits before it reads the file back under its own name. Tests that need a set are skipped
 * where parchive is not installed.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RecordingLog.h"
#include "TempDir.h"
#include "checksums/ParRestore.h"
#include "platform/Files.h"

namespace fh {
namespace {

using test::CRecordingLog;
using test::CTempDir;

// Just enough of a PAR version 1 volume to build restore slots: the header fields and the
// file list, all little-endian.
struct CParEntry {
    // Bit 0 says that the file counts in the parity; the other bits are not looked at here.
    std::uint64_t status = 0;
    std::uint64_t size = 0;
    CMd5 md5;
    std::string name;  // ASCII names only in these tests
};

struct CParVolume {
    // Becomes the slot's number when the volume is used as an input.
    std::uint64_t volume = 0;
    std::uint64_t dataOffset = 0;
    std::uint64_t dataLength = 0;
    std::vector<CParEntry> entries;
};

// Works from the highest byte down, so the bytes 01 02 followed by six zeros give 0x0201, or 513.
// at() throws when a field runs past the end, so a truncated volume ends the test instead of
// reading beyond the string.
std::uint64_t Le64(const std::string& bytes, std::size_t at) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | std::uint8_t(bytes.at(at + i));
    return value;
}

CParVolume ParseParVolume(const std::string& bytes) {
    CParVolume v;
    // The explicit length of 4 keeps the zero byte in the comparison; the literal alone would end
    // at "PAR".
    if (bytes.size() < 96 || bytes.compare(0, 4, std::string("PAR\0", 4)) != 0)
        throw std::runtime_error("not a PAR volume");
    v.volume = Le64(bytes, 48);
    const std::uint64_t count = Le64(bytes, 56);
    std::size_t at = Le64(bytes, 64);
    v.dataOffset = Le64(bytes, 80);
    v.dataLength = Le64(bytes, 88);
    for (std::uint64_t e = 0; e < count; ++e) {
        const std::uint64_t entrySize = Le64(bytes, at);
        // An entry has 56 fixed bytes before its name. The minimum also makes the loop move
        // forward each time. Since Le64 has just read 8 bytes at this offset, the subtraction
        // cannot wrap, while adding a huge entrySize to the offset could.
        if (entrySize < 56 || entrySize > bytes.size() - at)
            throw std::runtime_error("bad file list");
        CParEntry entry;
        entry.status = Le64(bytes, at + 8);
        entry.size = Le64(bytes, at + 16);
        entry.md5.Set(reinterpret_cast<const std::uint8_t*>(bytes.data() + at + 24));
        // Names are stored as two bytes per character, low byte first, and only the low byte is
        // kept. An entry of 66 bytes has 10 name bytes and gives five characters, such as "a.rar".
        // An odd last byte is ignored.
        for (std::size_t c = at + 56; c + 1 < at + entrySize; c += 2) entry.name += bytes[c];
        v.entries.push_back(entry);
        at += entrySize;
    }
    return v;
}

struct CSetFile {
    std::string name;
    std::uint64_t size;
    // When false, the file is still in the set's file list and takes up a number there, but the
    // parity does not cover it.
    bool inParity = true;
};

// A PAR1 set made by parchive in a temporary folder, and the slots a caller would build
// from it. Descriptors opened here are closed with the fixture.
class CParSet {
public:
    // Files are written and remembered before parchive runs, so the originals are the bytes that
    // the parity was made from. Throws if parchive fails.
    CParSet(const std::vector<CSetFile>& files, int volumes) {
        std::string command = "cd " + test::ShellQuote(dir.Path()) + " && parchive a -n " +
                              std::to_string(volumes) + " set.par";
        bool parity = true;
        std::uint32_t seed = 1;
        for (const CSetFile& f : files) {
            dir.WritePattern(f.name, f.size, seed++);
            originals[f.name] = dir.Read(f.name);
            // The switch holds for the names after it, so it is added only where the setting
            // changes. With the second of three files outside the parity, the arguments read:
            // a.rar -i b.r00 +i c.r01.
            if (f.inParity != parity) command += f.inParity ? " -i" : " +i";
            parity = f.inParity;
            command += " " + test::ShellQuote(f.name);
        }
        if (test::Run(command + " >/dev/null 2>&1") != 0) throw std::runtime_error("parchive");
        list = ParseParVolume(dir.Read("set.par"));
        // File numbers, counted from 1, of the files in the parity. With files 2 and 4 of five
        // outside it, this holds 1, 3, 5, so file number 5 sits at position 3. Every volume slot
        // shares this one list.
        auto positions = std::make_shared<std::vector<std::uint16_t>>();
        for (std::size_t e = 0; e < list.entries.size(); ++e)
            if (list.entries[e].status & 1) positions->push_back(std::uint16_t(e + 1));
        fileNumbers = positions;
    }
    ~CParSet() {
        for (int fd : descriptors) ::close(fd);
    }

    // The set owns the descriptor and slots only borrow it, so a run must be finished before its
    // set is destroyed.
    int Open(const std::string& name, int flags) {
        const int fd = ::open(dir.PathOf(name).c_str(), flags | O_CLOEXEC);
        if (fd < 0) throw std::runtime_error("cannot open " + name);
        descriptors.push_back(fd);
        return fd;
    }

    // The number is the place in the whole file list, counted from 1, with files outside the
    // parity counted too.
    std::uint32_t NumberOf(const std::string& name) const {
        for (std::size_t e = 0; e < list.entries.size(); ++e)
            if (list.entries[e].name == name) return std::uint32_t(e + 1);
        throw std::runtime_error("not in the file list: " + name);
    }
    const CParEntry& EntryOf(const std::string& name) const {
        return list.entries.at(NumberOf(name) - 1);
    }

    // The size comes from the file list and not from the disk. Unlike in VolumeInput, fileNumbers
    // is left unset.
    RestoreSlot DataInput(const std::string& name) {
        RestoreSlot slot;
        slot.size = std::int64_t(EntryOf(name).size);
        slot.file = Open(name, O_RDONLY);
        slot.number = NumberOf(name);
        return slot;
    }

    // Volume 1 is the file set.p01. The header is parsed from a separate read of the file, so the
    // descriptor's own position is set only by the seek below.
    RestoreSlot VolumeInput(int volume) {
        char name[16];
        std::snprintf(name, sizeof name, "set.p%02d", volume);
        const CParVolume header = ParseParVolume(dir.Read(name));
        RestoreSlot slot;
        slot.size = std::int64_t(header.dataLength);
        slot.file = Open(name, O_RDONLY);
        // Leaves the descriptor at the first parity byte, to match a size that counts the parity
        // data alone.
        if (::lseek(slot.file, off_t(header.dataOffset), SEEK_SET) < 0)
            throw std::runtime_error("seek");
        slot.number = std::uint32_t(header.volume);
        slot.fileNumbers = fileNumbers;
        return slot;
    }

    // Needs only the file list, so the file itself may already be gone. The descriptor stays with
    // whoever passed it in.
    RestoreSlot Output(const std::string& name, int fd) const {
        RestoreSlot slot;
        slot.size = std::int64_t(EntryOf(name).size);
        slot.file = fd;
        slot.number = NumberOf(name);
        return slot;
    }

    // Every intact file of the parity as input; each of `lost` an output into a temporary
    // beside it, with the given volumes.
    struct CRun {
        std::vector<RestoreSlot> inputs, outputs;
        // files[k] is the temporary behind outputs[k]. It has to live as long as the slot, which
        // holds just its descriptor.
        std::vector<std::unique_ptr<CAtomicFile>> files;
        CRecordingLog log;
        bool result = false;
    };
    // Inputs are the intact files in list order and then the volumes as given, so inputs.back() is
    // the last volume; several tests rely on that. Outputs follow the order of lost. A damaged
    // file is still on disk, so it must be named in lost to keep its bad bytes out of the inputs.
    void Prepare(CRun& run, const std::vector<std::string>& lost, const std::vector<int>& volumes) {
        for (const CParEntry& entry : list.entries) {
            bool isLost = false;
            for (const std::string& name : lost) isLost = isLost || name == entry.name;
            if ((entry.status & 1) && !isLost) run.inputs.push_back(DataInput(entry.name));
        }
        for (int v : volumes) run.inputs.push_back(VolumeInput(v));
        for (const std::string& name : lost) {
            run.files.push_back(std::make_unique<CAtomicFile>());
            if (!run.files.back()->Open(dir.PathOf(name))) throw std::runtime_error("temp");
            run.outputs.push_back(Output(name, run.files.back()->Descriptor()));
        }
    }

    CTempDir dir;
    std::map<std::string, std::string> originals;
    CParVolume list;
    std::shared_ptr<const std::vector<std::uint16_t>> fileNumbers;

private:
    std::vector<int> descriptors;
};

bool HaveParchive() {
    return test::HaveTool("parchive");
}

const std::string kStripe = std::to_string(kRestoreStripe);

// volumesUsed holds volume numbers, not a count. Each case uses as many volumes as it has lost
// files, the fewest that can determine them: three lost files go with volumes 2, 3 and 4.
struct CRestoreCase {
    const char* title;
    std::vector<CSetFile> files;
    int volumesMade;
    std::vector<std::string> missing;
    std::vector<std::string> damaged;
    std::vector<int> volumesUsed;
};

// Sizes cross stripe boundaries and differ, so that shorter files count as zero-padded.
const std::vector<CSetFile> kFiles = {
    {"a.rar", 1000}, {"b.r00", 1300000}, {"c.r01", 5}, {"d.r02", 524288}, {"e.r03", 524289}};

const CRestoreCase kRestoreCases[] = {
    {"OneMissingFile", kFiles, 1, {"b.r00"}, {}, {1}},
    {"TwoMissingWithTwoVolumes", kFiles, 2, {"a.rar", "e.r03"}, {}, {1, 2}},
    {"DamagedFile", kFiles, 1, {}, {"d.r02"}, {1}},
    {"MissingAndDamagedFromLaterVolumes", kFiles, 4, {"c.r01"}, {"b.r00", "a.rar"}, {2, 3, 4}},
    // Nothing to write, but the file is known: its digest is that of no bytes.
    {"EmptyFile", {{"a.rar", 1000}, {"empty.r00", 0}, {"c.r01", 30}}, 1, {"empty.r00"}, {}, {1}},
    // Positions in the parity skip files outside it: e.r03 is at position 3, file number 5.
    {"FileOutsideTheParityKeepsItsNumber",
     {{"a.rar", 1000},
      {"b.r00", 2000, false},
      {"c.r01", 700},
      {"d.r02", 10, false},
      {"e.r03", 3000}},
     3,
     {"e.r03", "a.rar"},
     {},
     {2, 3}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CRestoreCase. Without it a failure would show the parameter as raw bytes.
void PrintTo(const CRestoreCase& c, std::ostream* os) {
    *os << c.title;
}

class RecoverFilesCaseTest : public ::testing::TestWithParam<CRestoreCase> {};

TEST_P(RecoverFilesCaseTest, RebuildsByteForByte) {
    if (!HaveParchive()) GTEST_SKIP() << "parchive not installed";
    const CRestoreCase& c = GetParam();
    CParSet set(c.files, c.volumesMade);
    for (const std::string& name : c.missing) set.dir.Remove(name);
    for (const std::string& name : c.damaged) {
        std::string bytes = set.dir.Read(name);
        // Flips one bit in the middle, so the size still matches the file list and only the
        // content is wrong.
        bytes[bytes.size() / 2] ^= 0x40;
        set.dir.Write(name, bytes);
    }
    // Missing files come first, then damaged ones; the loop at the end uses the same index for
    // lost, outputs and files.
    std::vector<std::string> lost = c.missing;
    lost.insert(lost.end(), c.damaged.begin(), c.damaged.end());

    CParSet::CRun run;
    set.Prepare(run, lost, c.volumesUsed);
    ASSERT_TRUE(RecoverFiles(run.inputs, run.outputs, run.log)) << run.log.Joined();
    EXPECT_TRUE(run.log.texts.empty()) << run.log.Joined();
    for (std::size_t o = 0; o < lost.size(); ++o) {
        SCOPED_TRACE(lost[o]);
        EXPECT_TRUE(run.outputs[o].rebuilt);
        EXPECT_EQ(run.outputs[o].md5, set.EntryOf(lost[o]).md5);
        ASSERT_TRUE(run.files[o]->Commit());
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two files of up to 1.3 MB.
        EXPECT_TRUE(set.dir.Read(lost[o]) == set.originals.at(lost[o]));
    }
}

// The titles become test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(ParchiveSets, RecoverFilesCaseTest, ::testing::ValuesIn(kRestoreCases),
                         [](const auto& test) { return std::string(test.param.title); });

TEST(RecoverFilesTest, SpareVolumeIsNotRead) {
    if (!HaveParchive()) GTEST_SKIP() << "parchive not installed";
    CParSet set({{"a", 100}, {"b", 5000}}, 2);
    set.dir.Remove("b");
    CParSet::CRun run;
    set.Prepare(run, {"b"}, {1, 2});
    // One lost file needs one volume, so volume 2, the last input, is the spare.
    run.inputs.back().file = -1;  // any read of it fails
    ASSERT_TRUE(RecoverFiles(run.inputs, run.outputs, run.log)) << run.log.Joined();
    // A size of 0 after the run marks an input that was not used.
    EXPECT_EQ(run.inputs.back().size, 0);
    EXPECT_TRUE(run.outputs[0].rebuilt);
    ASSERT_TRUE(run.files[0]->Commit());
    EXPECT_TRUE(set.dir.Read("b") == set.originals.at("b"));
}

// Two lost files cannot be worked out from one volume. That is not an error: the call returns true
// with an empty log, and the caller learns the outcome from rebuilt and size.
TEST(RecoverFilesTest, TooFewVolumesRebuildNothingAndReadNothing) {
    if (!HaveParchive()) GTEST_SKIP() << "parchive not installed";
    CParSet set({{"a", 100}, {"b", 5000}, {"c", 7}}, 2);
    set.dir.Remove("a");
    set.dir.Remove("b");
    CParSet::CRun run;
    set.Prepare(run, {"a", "b"}, {2});
    for (RestoreSlot& input : run.inputs) input.file = -1;
    ASSERT_TRUE(RecoverFiles(run.inputs, run.outputs, run.log));
    EXPECT_TRUE(run.log.texts.empty()) << run.log.Joined();
    for (const RestoreSlot& output : run.outputs) {
        EXPECT_FALSE(output.rebuilt);
        EXPECT_EQ(output.size, 0);
    }
    for (const RestoreSlot& input : run.inputs) EXPECT_EQ(input.size, 0);
    // The end of the temporary is at offset 0, so nothing was written to it.
    EXPECT_EQ(::lseek(run.files[0]->Descriptor(), 0, SEEK_END), 0);
}

// A file list may claim any size; beyond the volume's parity data nothing can be known,
// so such a file is not rebuilt and nothing is written for it.
TEST(RecoverFilesTest, FileLongerThanTheParityIsNotWritten) {
    if (!HaveParchive()) GTEST_SKIP() << "parchive not installed";
    CParSet set({{"a", 100}, {"b", 5000}}, 1);
    set.dir.Remove("b");
    CParSet::CRun run;
    set.Prepare(run, {"b"}, {1});
    // The parity is as long as the largest file in it, here b with 5000 bytes.
    ASSERT_EQ(run.inputs.back().size, 5000);
    run.outputs[0].size = 5000 + 3 * std::int64_t(kRestoreStripe);
    ASSERT_TRUE(RecoverFiles(run.inputs, run.outputs, run.log));
    EXPECT_FALSE(run.outputs[0].rebuilt);
    EXPECT_EQ(run.outputs[0].size, 0);
    EXPECT_TRUE(run.log.texts.empty()) << run.log.Joined();
    EXPECT_EQ(::lseek(run.files[0]->Descriptor(), 0, SEEK_END), 0);
}

TEST(RecoverFilesTest, ShortVolumeIsAReadError) {
    if (!HaveParchive()) GTEST_SKIP() << "parchive not installed";
    CParSet set({{"a", 100}, {"b", 600000}}, 1);
    set.dir.Remove("b");
    const std::string volume = set.dir.Read("set.p01");
    // The header still states the full parity length, so the slot promises ten bytes more than the
    // file can deliver.
    set.dir.Write("set.p01", volume.substr(0, volume.size() - 10));
    CParSet::CRun run;
    set.Prepare(run, {"b"}, {1});
    EXPECT_FALSE(RecoverFiles(run.inputs, run.outputs, run.log));
    EXPECT_EQ(run.log.texts, std::vector<std::string>{"READ ERROR"});
    EXPECT_FALSE(run.outputs[0].rebuilt);
}

TEST(RecoverFilesTest, FailedWriteIsAWriteError) {
    if (!HaveParchive()) GTEST_SKIP() << "parchive not installed";
    CParSet set({{"a", 100}, {"b", 3000}}, 1);
    set.dir.Remove("b");
    struct CTarget {
        const char* what;
        int fd;
    };
    // Writing to /dev/full fails with "no space left", and writing to a descriptor opened for
    // reading fails whatever the disk holds. The second descriptor belongs to the set, so only the
    // first is closed below.
    const CTarget targets[] = {
        {"full device", ::open("/dev/full", O_WRONLY | O_CLOEXEC)},
        {"read-only descriptor", set.Open("a", O_RDONLY)},
    };
    for (const CTarget& target : targets) {
        SCOPED_TRACE(target.what);
        ASSERT_GE(target.fd, 0);
        // A fresh run for each target, because RecoverFiles changes the slots it is given.
        CParSet::CRun run;
        set.Prepare(run, {"b"}, {1});
        run.outputs[0].file = target.fd;
        EXPECT_FALSE(RecoverFiles(run.inputs, run.outputs, run.log));
        EXPECT_EQ(run.log.texts.back(), "WRITE ERROR");
        EXPECT_FALSE(run.outputs[0].rebuilt);
    }
    ::close(targets[0].fd);
    EXPECT_TRUE(set.dir.Read("a") == set.originals.at("a"));
}

// The progress is events, never log text: from nothing to every byte folded (the volume's
// parity data and the small file), never going back.
TEST(RecoverFilesTest, ProgressEvents) {
    if (!HaveParchive()) GTEST_SKIP() << "parchive not installed";
    // One size fills a single stripe exactly; the other needs a seventh stripe for its last byte.
    for (const std::uint64_t largest : {std::uint64_t(kRestoreStripe), 6 * kRestoreStripe + 1}) {
        SCOPED_TRACE(largest);
        CParSet set({{"small", 1000}, {"large", largest}}, 1);
        set.dir.Remove("large");
        CParSet::CRun run;
        set.Prepare(run, {"large"}, {1});
        ASSERT_TRUE(RecoverFiles(run.inputs, run.outputs, run.log));
        EXPECT_TRUE(run.log.texts.empty()) << run.log.Joined();
        ASSERT_TRUE(run.files[0]->Commit());
        EXPECT_TRUE(set.dir.Read("large") == set.originals.at("large"));
        const auto& progress = run.log.progress;
        const std::uint64_t toFold = largest + 1000;
        ASSERT_GE(progress.size(), 2u);
        EXPECT_EQ(progress.front(), std::make_pair(std::uint64_t(0), toFold));
        EXPECT_EQ(progress.back(), std::make_pair(toFold, toFold));
        // Equal neighbours are allowed; only a step backwards fails.
        for (std::size_t i = 1; i < progress.size(); ++i)
            EXPECT_LE(progress[i - 1].first, progress[i].first);
    }
}

// A stop between stripes ends the run with nothing rebuilt; the caller discards the outputs.
TEST(RecoverFilesTest, StopBetweenStripes) {
    if (!HaveParchive()) GTEST_SKIP() << "parchive not installed";
    CParSet set({{"small", 1000}, {"large", 6 * kRestoreStripe + 1}}, 1);
    set.dir.Remove("large");
    CParSet::CRun run;
    set.Prepare(run, {"large"}, {1});
    int asked = 0;
    // The callback says stop on its third call, with seven stripes to do. The count of 3
    // afterwards shows that it is not asked again once it has said so.
    EXPECT_FALSE(RecoverFiles(run.inputs, run.outputs, run.log, [&] { return ++asked == 3; }));
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(run.log.texts.back(), "STOPPED");
    EXPECT_FALSE(run.outputs[0].rebuilt);
}

// Both limits are inclusive: 255 and 0xFFFF pass, and one more is refused. The slots are built by
// hand, so this runs without parchive.
TEST(RecoverFilesTest, SetsBeyondTheFieldAreRefused) {
    EXPECT_TRUE(ParSetRepresentable(255));
    EXPECT_FALSE(ParSetRepresentable(256));
    EXPECT_TRUE(ParSetRepresentable(3, 0xFFFF));
    EXPECT_FALSE(ParSetRepresentable(3, 0x10000));

    auto numbers = std::make_shared<std::vector<std::uint16_t>>();
    // 256 files in the parity, one more than can be represented.
    for (std::uint16_t f = 1; f <= 256; ++f) numbers->push_back(f);
    std::vector<RestoreSlot> inputs(1), outputs(1);
    inputs[0].size = 10;
    inputs[0].number = 1;
    inputs[0].fileNumbers = numbers;
    outputs[0].size = 10;
    outputs[0].number = 256;
    CRecordingLog log;
    // False with an empty log sets a refusal apart from too few volumes, which returns true, and
    // from read and write errors, which leave a text.
    EXPECT_FALSE(RecoverFiles(inputs, outputs, log));
    EXPECT_TRUE(log.texts.empty());
    EXPECT_FALSE(outputs[0].rebuilt);
}

}  // namespace
}  // namespace fh
