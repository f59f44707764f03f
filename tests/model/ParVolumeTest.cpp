#include "model/ParVolume.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "ParTestSupport.h"
#include "TempDir.h"
#include "model/ListFileLimit.h"

namespace fh {
namespace {

using test::BuildParEntry;
using test::BuildParVolume;
using test::CParEntryFields;
using test::CParVolumeFields;
using test::Digest;

// The span borrows the string's storage. A temporary argument is fine inside one call, since it
// lives to the end of that full expression, but a span kept longer needs a named string.
std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Two lower-case digits per byte, high half first, so that a failed comparison prints readable
// hashes.
std::string Hex(const CMd5& md5) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t byte : md5.Digest()) {
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 15]);
    }
    return out;
}

// The expected hash comes from the md5sum tool, independent of the code under test. With
// fromByte32 the first 32 bytes are left out: 8 of signature, 8 of version and the 16 of the
// control hash, which cannot cover itself.
std::string Md5sum(const test::CTempDir& dir, const std::string& name, bool fromByte32 = false) {
    return Hex(test::Md5Of(dir, name, fromByte32));
}

// Reads a real set of three files and two recovery volumes, with one name outside ASCII. Number 0
// is set.par, which carries the list but no parity data; 1 and 2 are set.p01 and set.p02.
TEST(ParVolume, ReadsVolumesThatParchiveMade) {
    if (!test::HaveTool("parchive")) GTEST_SKIP() << "parchive is not installed";
    test::CTempDir dir;
    dir.WritePattern("movie.rar", 3000, 1);
    dir.WritePattern("movie.r00", 2500, 2);
    dir.WritePattern("Über Ω.r01", 1200, 3);
    ASSERT_TRUE(test::MakeParSet(dir, "set.par", 2, {"movie.rar", "movie.r00", "Über Ω.r01"}));

    // parchive puts the files in an order of its own.
    const std::map<std::string, std::int64_t> sizes = {
        {"movie.rar", 3000}, {"movie.r00", 2500}, {"Über Ω.r01", 1200}};
    CParVolume first;
    for (std::uint32_t number = 0; number <= 2; ++number) {
        const std::string volumeName = number ? "set.p0" + std::to_string(number) : "set.par";
        CParVolume volume;
        ASSERT_EQ(ReadParVolume(dir.PathOf(volumeName), true, volume), EParRead::ok);
        EXPECT_EQ(volume.header.volume, number);
        EXPECT_EQ(Hex(volume.header.controlHash), Md5sum(dir, volumeName, true));
        EXPECT_EQ(volume.listEnd, EParListEnd::complete);
        ASSERT_EQ(volume.entries.size(), 3u);
        // Three entries with known names could still be one file listed three times. Three
        // distinct names in the set rule that out.
        std::set<std::string> seen;
        for (const CParEntry& entry : volume.entries) {
            ASSERT_TRUE(sizes.count(entry.name)) << entry.name;
            seen.insert(entry.name);
            EXPECT_EQ(entry.size, sizes.at(entry.name));
            EXPECT_EQ(Hex(entry.md5), Md5sum(dir, entry.name));
            EXPECT_TRUE(entry.inParity);
        }
        EXPECT_EQ(seen.size(), 3u);
        if (number == 0) {
            // The main file is read first, so its set hash is there to compare when the recovery
            // volumes follow.
            first = volume;
            EXPECT_EQ(volume.header.dataLength, 0u);
        } else {
            EXPECT_EQ(volume.header.setHash, first.header.setHash);
            EXPECT_EQ(volume.header.dataLength, 3000u);  // the largest file
            // The parity data is the last part of the volume, so its offset plus its length must
            // land exactly on the file size.
            EXPECT_EQ(volume.header.dataOffset + volume.header.dataLength,
                      std::filesystem::file_size(dir.PathOf(volumeName)));
        }
    }
}

TEST(ParVolume, HeaderTest) {
    // With no entries and no data the built volume is the bare header: 8 + 8 + 16 + 16 bytes and
    // six 8-byte numbers make 96. Cutting it to 95 is therefore the smallest cut that must be
    // refused.
    const std::string good = BuildParVolume({});
    CParHeader header;
    EXPECT_TRUE(ParseParHeader(Bytes(good), header));
    EXPECT_FALSE(ParseParHeader(Bytes(good.substr(0, 95)), header));

    std::string other = good;
    other.replace(4, 4, "XYZW");  // bytes 4 to 7 are not examined
    EXPECT_TRUE(ParseParHeader(Bytes(other), header));
    other = good;
    other[8] = 1;  // the version's low byte must be zero
    EXPECT_FALSE(ParseParHeader(Bytes(other), header));
    other = good;
    other[3] = '2';  // "PAR2"
    EXPECT_FALSE(ParseParHeader(Bytes(other), header));
}

// A number that does not fit the field that keeps it would pass for another number: the
// header is refused. Parity data past 4 GiB is kept whole.
TEST(ParVolume, NumbersThatDoNotFitTheirFieldsAreRefused) {
    const std::uint64_t k5GiB = 5ull << 30;
    // In the list columns ~0 asks the builder for the real value, in the data columns 0 does. The
    // oversized numbers are picked to look harmless once cut to 32 bits: 2^32 + 1 becomes 1, and
    // 2^32 + 96 becomes 96, the usual list offset. The data fields must fit a signed 64-bit
    // offset, which 2^63 just misses.
    struct {
        const char* what;
        std::uint64_t volume, listOffset, listLength, dataOffset, dataLength;
        bool accepted;
    } const cases[] = {
        {"volume 2^32 + 1", (1ull << 32) | 1, ~0ull, ~0ull, 0, 0, false},
        {"list offset beyond 32 bits", 1, (1ull << 32) | 96, ~0ull, 0, 0, false},
        {"list length beyond 32 bits", 1, ~0ull, 1ull << 32, 0, 0, false},
        {"data offset beyond a file offset", 1, ~0ull, ~0ull, 1ull << 63, 0, false},
        {"data length beyond a file offset", 1, ~0ull, ~0ull, 0, ~0ull - 1, false},
        {"5 GiB of parity data", 0xFFFFFFFF, ~0ull, ~0ull, (1ull << 33) | 96, k5GiB, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CParVolumeFields fields;
        fields.volume = c.volume;
        fields.listOffset = c.listOffset;
        fields.listLength = c.listLength;
        fields.dataOffset = c.dataOffset;
        fields.dataLength = c.dataLength;
        CParVolume volume;
        // The accepted case claims parity data far beyond the 96 bytes given, so the parser must
        // not require the data to lie inside the buffer.
        EXPECT_EQ(ParseParVolume(Bytes(BuildParVolume(fields)), true, volume), c.accepted);
        if (!c.accepted) continue;
        // Compared at full width, so a value cut down on its way into the header would show here.
        EXPECT_EQ(volume.header.volume, c.volume);
        EXPECT_EQ(volume.header.dataOffset, c.dataOffset);
        EXPECT_EQ(volume.header.dataLength, c.dataLength);
    }
}

TEST(ParVolume, NamesAreConvertedToUtf8) {
    // Each name is given in UTF-16 units and expected in UTF-8. U+1F600 is a surrogate pair, two
    // units that become four bytes. The byte 0xC3 held in a signed char is -61, which widens to
    // 0xFFC3. The last literal is split in two because an a directly after \x83 would be read as
    // another hex digit.
    struct {
        std::u16string name;
        std::string utf8;
    } cases[] = {
        {u"plain.rar", "plain.rar"},
        {u"\u0100\u00ff.rar", "\xC4\x80\xC3\xBF.rar"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::u16string(1, char16_t(0xD800)) + u"x", "\xEF\xBF\xBDx"},  // lone surrogate
        // What parchive writes for the UTF-8 bytes of "é": each byte as a signed char.
        {std::u16string{0xFFC3, 0xFFA9, u'.', u'r'}, "\xC3\xA9.r"},
        // Widened bytes that do not spell UTF-8 are taken as the characters they are.
        {std::u16string{0xFFC3, u'a'},
         "\xEF\xBF\x83"
         "a"},
    };
    for (const auto& c : cases) {
        CParVolumeFields fields;
        fields.entries = {BuildParEntry({c.name})};
        CParVolume volume;
        ASSERT_TRUE(ParseParVolume(Bytes(BuildParVolume(fields)), true, volume));
        ASSERT_EQ(volume.entries.size(), 1u);
        EXPECT_EQ(volume.entries[0].name, c.utf8);
    }
}

// A bad entry, or a list that the file does not hold, ends the list; the entries before
// it stay.
TEST(ParVolume, BadListsKeepTheEntriesBeforeTheFault) {
    // Each of these two entries takes 56 + 2 * 5 = 66 bytes. The second has status 0, which must
    // not keep it out of the list.
    const std::string a = BuildParEntry({u"a.rar"});
    const std::string b = BuildParEntry({u"b.r00", 100, 0});
    // count, list offset, list length: ~0 for the real value.
    auto fields = [](std::vector<std::string> entries, std::uint64_t count = ~0ull,
                     std::uint64_t listOffset = ~0ull, std::uint64_t listLength = ~0ull) {
        CParVolumeFields s;
        s.entries = std::move(entries);
        s.count = count;
        s.listOffset = listOffset;
        s.listLength = listLength;
        return s;
    };
    // Reading stops at the count or at the first fault, whichever comes first. A list length past
    // the end of the file is thus harmless while the count is met, but with a count of 3 and two
    // entries it ends as listShort. The cut file holds 96 + 66 + 10 = 172 bytes, so ten bytes of
    // the second entry remain. An entry size of 0x100000000 is nonzero but has 0 in its low 32
    // bits, and must be caught as too small. The huge count is ~0 - 1 because ~0 would select the
    // real count.
    struct {
        const char* what;
        CParVolumeFields fields;
        std::size_t cutFileTo;  // 0: whole
        EParListEnd end;
        std::size_t kept;
    } cases[] = {
        {"complete", fields({a, b}), 0, EParListEnd::complete, 2},
        {"count above the entries", fields({a, b}, 5), 0, EParListEnd::listShort, 2},
        {"huge count", fields({a, b}, ~0ull - 1), 0, EParListEnd::listShort, 2},
        {"count below the entries", fields({a, b}, 1), 0, EParListEnd::complete, 1},
        {"entry size 0 in its low bits",
         fields({a, BuildParEntry({u"x", 100, 1, Digest(0x11), 0x100000000})}), 0,
         EParListEnd::entryTooSmall, 1},
        {"entry size 55", fields({a, BuildParEntry({u"x", 100, 1, Digest(0x11), 55})}), 0,
         EParListEnd::entryTooSmall, 1},
        {"entry past the list", fields({a, BuildParEntry({u"x", 100, 1, Digest(0x11), 4096})}), 0,
         EParListEnd::entryPastList, 1},
        {"size field cut", fields({a, std::string("\x40\x00\x00", 3)}), 0,
         EParListEnd::entryPastList, 1},
        {"name of 260", fields({a, BuildParEntry({std::u16string(260, u'n')})}), 0,
         EParListEnd::complete, 2},
        {"name of 261", fields({a, BuildParEntry({std::u16string(261, u'n')})}), 0,
         EParListEnd::nameTooLong, 1},
        {"list offset past the end", fields({a, b}, ~0ull, 1 << 20), 0,
         EParListEnd::listOutsideFile, 0},
        {"list length past the end", fields({a, b}, ~0ull, ~0ull, 0xFFFFFFFF), 0,
         EParListEnd::complete, 2},
        {"count and list length past the end", fields({a, b}, 3, ~0ull, 0xFFFFFFFF), 0,
         EParListEnd::listShort, 2},
        {"file cut inside the list", fields({a, b}), 96 + a.size() + 10, EParListEnd::entryPastList,
         1},
        {"list length inside an entry", fields({a, b}, ~0ull, ~0ull, a.size() + 10), 0,
         EParListEnd::entryPastList, 1},
    };
    test::CTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = BuildParVolume(c.fields);
        if (c.cutFileTo) bytes.resize(c.cutFileTo);
        CParVolume fromMemory;
        // The parser must return true even for a broken list, since the header itself is good.
        ASSERT_TRUE(ParseParVolume(Bytes(bytes), true, fromMemory));
        EXPECT_EQ(fromMemory.listEnd, c.end);
        ASSERT_EQ(fromMemory.entries.size(), c.kept);
        // A list that starts outside the file keeps no entry, so there is no first name to
        // compare.
        if (c.kept) {
            EXPECT_EQ(fromMemory.entries[0].name, "a.rar");
        }

        // The file reader reads only the list's bytes but must come to the same result.
        dir.Write("v.par", bytes);
        CParVolume fromFile;
        ASSERT_EQ(ReadParVolume(dir.PathOf("v.par"), true, fromFile), EParRead::ok);
        EXPECT_EQ(fromFile.listEnd, c.end);
        EXPECT_EQ(fromFile.entries.size(), c.kept);
    }
}

// A FIFO must not stall the reader, and a list length near 4 GiB in a file that big must
// not make it read more than the counted entries can fill.
TEST(ParVolume, FifosAndHugeFiles) {
    test::CTempDir dir;
    ASSERT_EQ(::mkfifo(dir.PathOf("pipe.par").c_str(), 0600), 0);
    CParVolume volume;
    EXPECT_EQ(ReadParVolume(dir.PathOf("pipe.par"), true, volume), EParRead::notPar);

    CParVolumeFields fields;
    fields.entries = {BuildParEntry({u"a.rar"}), BuildParEntry({u"b.rar"})};
    fields.listLength = 0xFFFFFFFF;
    dir.Write("huge.par", BuildParVolume(fields));
    std::filesystem::resize_file(dir.PathOf("huge.par"), 5ull << 30);
    ASSERT_EQ(ReadParVolume(dir.PathOf("huge.par"), true, volume), EParRead::ok);
    EXPECT_EQ(volume.listEnd, EParListEnd::complete);
    EXPECT_EQ(volume.entries.size(), 2u);
    CParHeader header = volume.header;
    EXPECT_EQ(ParListBytesInFile(header, 5ull << 30), 2 * (56 + 2 * 260 + 1));
    // A list longer than any folder needs is read no further than the bound.
    header.fileCount = ~0ull;
    EXPECT_EQ(ParListBytesInFile(header, 5ull << 30), kMaxListFileBytes);
    EXPECT_EQ(ParListBytesInFile(header, 1000), 1000u - 96);
    header.listOffset = 1001;
    EXPECT_EQ(ParListBytesInFile(header, 1000), 0u);
}

// A list that really holds more entries than fit in the bound: what a folder could need
// is read, and the list counts as cut there, not as whole.
TEST(ParVolume, ListPastTheBoundIsCut) {
    const std::string entry = BuildParEntry({u""});
    const std::uint64_t count = kMaxListFileBytes / entry.size() + 2;
    CParVolumeFields fields;
    fields.entries = {entry};
    fields.count = count;
    fields.listLength = count * entry.size();
    std::string bytes = BuildParVolume(fields);
    bytes.reserve(bytes.size() + (count - 1) * entry.size());
    for (std::uint64_t i = 1; i < count; ++i) bytes += entry;
    test::CTempDir dir;
    dir.Write("long.par", bytes);
    CParVolume volume;
    ASSERT_EQ(ReadParVolume(dir.PathOf("long.par"), true, volume), EParRead::ok);
    EXPECT_NE(volume.listEnd, EParListEnd::complete);
    EXPECT_EQ(volume.entries.size(), kMaxListFileBytes / entry.size());
}

// A list far longer than one read of the file, with entries of every name length so that
// entries straddle the reads: the file gives what memory gives, also when the list or the
// file ends inside an entry.
TEST(ParVolume, LongListsReadFromFileAsFromMemory) {
    CParVolumeFields fields;
    for (std::size_t i = 0; i < 700; ++i)
        fields.entries.push_back(
            BuildParEntry({std::u16string(1 + i % 260, char16_t(u'a' + i % 26))}));
    const std::string whole = BuildParVolume(fields);
    // Name lengths run from 1 to 260 and start over, which gives 207596 bytes against the 196608
    // required here. If the entries are made fewer or shorter, this stops the test before it loses
    // its point.
    ASSERT_GT(whole.size(), 3u * 64 * 1024);
    test::CTempDir dir;
    // 0 keeps the whole volume. The second cut takes one byte off the last entry, and the third
    // ends the file 7 bytes after the first 64 KiB.
    for (const std::size_t cut : {std::size_t(0), whole.size() - 1, std::size_t(64 * 1024 + 7)}) {
        SCOPED_TRACE(cut);
        const std::string bytes = cut ? whole.substr(0, cut) : whole;
        CParVolume fromMemory;
        ASSERT_TRUE(ParseParVolume(Bytes(bytes), true, fromMemory));
        EXPECT_EQ(fromMemory.listEnd, cut ? EParListEnd::entryPastList : EParListEnd::complete);
        dir.Write("long.par", bytes);
        CParVolume fromFile;
        ASSERT_EQ(ReadParVolume(dir.PathOf("long.par"), true, fromFile), EParRead::ok);
        EXPECT_EQ(fromFile.listEnd, fromMemory.listEnd);
        ASSERT_EQ(fromFile.entries.size(), fromMemory.entries.size());
        for (std::size_t i = 0; i < fromFile.entries.size(); ++i)
            ASSERT_EQ(fromFile.entries[i].name, fromMemory.entries[i].name) << i;
    }
}

// A hostile header on a big file (a list length near 4 GiB and a count no list can
// hold) must not make the reader hold the list in memory: under an address-space limit
// far below the list length, the entries before the fault still come back.
TEST(ParVolume, HugeListLengthIsNotHeldInMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space limit";
#endif
    test::CTempDir dir;
    CParVolumeFields fields;
    fields.entries = {BuildParEntry({u"a.rar"}), BuildParEntry({u"b.rar"})};
    fields.count = ~0ull - 1;  // ~0 would mean the real count
    fields.listLength = 0xFFFFFFFF;
    dir.Write("huge.par", BuildParVolume(fields));
    std::filesystem::resize_file(dir.PathOf("huge.par"), 5ull << 30);
    const std::string path = dir.PathOf("huge.par");
    // Runs in the child process that EXPECT_EXIT starts, because the lowered limit would otherwise
    // stay in force for the tests that follow.
    const auto readUnderLimit = [&path] {
        std::ifstream statm("/proc/self/statm");
        std::uint64_t pages = 0;
        // The first number in statm is the size of the address space in pages. The cap is that
        // size plus 512 MiB, so a buffer for the 4 GiB list cannot be allocated.
        statm >> pages;
        const rlim_t limit = pages * ::sysconf(_SC_PAGESIZE) + (512u << 20);
        const struct rlimit cap = {limit, limit};
        // Code 3 tells a limit that could not be set from a wrong result, which gives 1. Neither
        // passes.
        if (::setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(3);
        CParVolume volume;
        // The count is not met by the two real entries, so reading goes on into the zeros behind
        // them. The first size found there is 0, which ends the list as entryTooSmall.
        const bool ok = ReadParVolume(path, true, volume) == EParRead::ok &&
                        volume.listEnd == EParListEnd::entryTooSmall && volume.entries.size() == 2;
        std::_Exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(readUnderLimit(), ::testing::ExitedWithCode(0), "");
}

TEST(ParVolume, ReadRefusals) {
    test::CTempDir dir;
    CParVolume volume;
    EXPECT_EQ(ReadParVolume(dir.PathOf("missing.par"), true, volume), EParRead::openFailed);
    // The signature is right but 88 bytes of the header are missing.
    dir.Write("short.par", std::string("PAR\0\0\0\0\0", 8));
    EXPECT_EQ(ReadParVolume(dir.PathOf("short.par"), true, volume), EParRead::notPar);
    dir.MakeFolder("folder.par");
    // Whether a folder fails at the open or at the read is left open; it just must not pass as a
    // volume.
    EXPECT_NE(ReadParVolume(dir.PathOf("folder.par"), true, volume), EParRead::ok);
    CParVolumeFields one;
    one.entries = {BuildParEntry({u"a"})};
    dir.Write("header.par", BuildParVolume(one));
    // With false the list is skipped: the header still reports one file, but no entries are filled
    // in.
    ASSERT_EQ(ReadParVolume(dir.PathOf("header.par"), false, volume), EParRead::ok);
    EXPECT_TRUE(volume.entries.empty());
    EXPECT_EQ(volume.header.fileCount, 1u);
}

}  // namespace
}  // namespace fh
