// The ".sfvdb" layout, byte for byte, and how the folder model loads and writes it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "TestDocument.h"
#include "model/CVDisk.h"
#include "model/SfvDb.h"
#include "platform/Files.h"

namespace fh {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Append(Bytes& out, std::initializer_list<int> bytes) {
    for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
}
void AppendText(Bytes& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

Bytes AsBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Two entries written field by field from the layout: an 8-bit entry, then one whose
// strings are UTF-16 (0xFF 0xFFFE marker) with a name outside ASCII.
Bytes TwoEntryCache() {
    Bytes b;
    Append(b, {0x02, 0x00});  // count
    Append(b, {0x05});
    AppendText(b, "a.rar");
    Append(b, {0x05});
    AppendText(b, "A.rar");
    Append(b, {0x00, 0xE1, 0xF5, 0x05, 0x00, 0x00, 0x00, 0x00});  // 100000000
    Append(b, {0x00, 0x00, 0x10, 0x00});                          // size 0x100000
    Append(b, {0x78, 0x56, 0x34, 0x12});                          // crc
    Append(b, {0x02});                                            // checkState
    for (int i = 0; i < 16; ++i) b.push_back(std::uint8_t(i));    // md5
    Append(b, {0xFF, 0xFE, 0xFF, 0x03});                          // key: UTF-16, 3 units
    Append(b, {'e', 0, 0xE9, 0, 'x', 0});
    Append(b, {0xFF, 0xFE, 0xFF, 0x03});
    Append(b, {'E', 0, 0xE9, 0, 'x', 0});
    Append(b, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});  // modified -1
    Append(b, {0x01, 0x00, 0x00, 0x00});
    Append(b, {0xEF, 0xBE, 0xAD, 0xDE});
    Append(b, {0x01});
    for (int i = 0; i < 16; ++i) b.push_back(std::uint8_t(0xF0 + i));
    return b;
}

TEST(SfvDbTest, ReadsTheLayoutAsWrittenByHand) {
    CSfvDbRecords records;
    ASSERT_TRUE(ParseSfvDb(TwoEntryCache(), records));
    ASSERT_EQ(records.size(), 2u);

    const CVDiskCont& a = records.at("a.rar");
    EXPECT_EQ(a.name, "A.rar");
    EXPECT_EQ(a.modified, 100000000);
    EXPECT_EQ(a.size, 0x100000u);
    EXPECT_EQ(a.crc, 0x12345678u);
    EXPECT_EQ(a.checkState, kChecked);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(a.md5.Digest()[i], i);

    // 16-bit names become UTF-8, so that they match the names on disk.
    const CVDiskCont& e = records.at("e\xC3\xA9x");
    EXPECT_EQ(e.name, "E\xC3\xA9x");
    EXPECT_EQ(e.modified, -1);
    EXPECT_EQ(e.crc, 0xDEADBEEFu);
    EXPECT_EQ(e.checkState, kCheckOpenError);
    EXPECT_EQ(e.md5.Digest()[15], 0xFF);

    // Our writer gives the same bytes for the 8-bit entry.
    CSfvDbRecords first{{"a.rar", a}};
    const Bytes written = AsBytes(SerializeSfvDb(first));
    Bytes expected = TwoEntryCache();
    expected.resize(2 + 6 + 6 + 8 + 4 + 4 + 1 + 16);
    expected[0] = 1;
    EXPECT_EQ(written, expected);
}

TEST(SfvDbTest, EveryTruncationIsRefusedAndLoadsNothing) {
    const Bytes whole = TwoEntryCache();
    for (std::size_t length = 0; length < whole.size(); ++length) {
        CSfvDbRecords records{{"keep", CVDiskCont{}}};
        EXPECT_FALSE(ParseSfvDb(std::span(whole.data(), length), records)) << length;
        ASSERT_EQ(records.size(), 1u);
        EXPECT_TRUE(records.count("keep"));
    }
}

// Length prefixes at the edges of each width, as our writer encodes them.
TEST(SfvDbTest, StringLengthEncodingsRoundTrip) {
    struct {
        std::size_t length;
        Bytes prefix;
    } const cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {0x10000, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        CVDiskCont record;
        record.name = std::string(c.length, 'n');
        record.checkState = kChecked;
        const CSfvDbRecords in{{"k", record}};
        const Bytes bytes = AsBytes(SerializeSfvDb(in));
        // count, key "k", then the name's length.
        ASSERT_GT(bytes.size(), 4 + c.prefix.size());
        EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.begin() + 4 + c.prefix.size()), c.prefix)
            << c.length;
        CSfvDbRecords out;
        ASSERT_TRUE(ParseSfvDb(bytes, out)) << c.length;
        EXPECT_EQ(out, in) << c.length;
    }
}

TEST(SfvDbTest, CountOf0xFFFFEntriesUsesTheWideCount) {
    CSfvDbRecords in;
    for (int i = 0; i < 0xFFFF; ++i) in["f" + std::to_string(i)].name = "F" + std::to_string(i);
    const Bytes bytes = AsBytes(SerializeSfvDb(in));
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 6), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0}));
    CSfvDbRecords out;
    ASSERT_TRUE(ParseSfvDb(bytes, out));
    EXPECT_EQ(out, in);
}

TEST(SfvDbTest, RefusesHostileCountsLengthsAndStates) {
    Bytes validEntry = TwoEntryCache();
    validEntry.resize(2 + 6 + 6 + 8 + 4 + 4 + 1 + 16);
    validEntry[0] = 1;
    Bytes badState = validEntry;
    badState[2 + 6 + 6 + 8 + 4 + 4] = 3;

    const Bytes cases[] = {
        // A 64-bit count with nothing behind it.
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        // A 32-bit count of four billion entries in a few bytes.
        {0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x01, 'a'},
        // A key of 2^64 - 1 bytes.
        {0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
         0xFF, 0xFF},
        // A UTF-16 key of 0x80000000 units.
        {0x01, 0x00, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80, 'a', 0},
        // A UTF-16 key whose second byte is missing.
        {0x01, 0x00, 0xFF, 0xFE, 0xFF, 0x01, 'a'},
        badState,
    };
    for (const Bytes& data : cases) {
        CSfvDbRecords records;
        EXPECT_FALSE(ParseSfvDb(data, records));
        EXPECT_TRUE(records.empty());
    }
}

TEST(SfvDbTest, RepeatedKeyReplacesTheEarlierEntryAndEmptyCacheIsValid) {
    CVDiskCont first;
    first.name = "X";
    first.crc = 1;
    CVDiskCont second = first;
    second.crc = 2;
    std::string bytes = SerializeSfvDb({{"x", first}});
    const std::string again = SerializeSfvDb({{"x", second}});
    bytes += again.substr(2);
    bytes[0] = 2;
    CSfvDbRecords records;
    ASSERT_TRUE(ParseSfvDb(AsBytes(bytes), records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.at("x").crc, 2u);

    ASSERT_TRUE(ParseSfvDb(Bytes{0, 0}, records));
    EXPECT_TRUE(records.empty());
}

// The folder model around the cache.

using CDocument = CFolderDocument<test::CTestDocument<CVDisk>>;

void WriteCache(const test::CTempDir& dir, const CSfvDbRecords& records) {
    dir.Write(kSfvDbName, SerializeSfvDb(records));
}

CVDiskCont CheckedRecord(const std::string& name, std::int64_t modified, std::uint64_t size,
                         std::uint32_t crc) {
    CVDiskCont record;
    record.name = name;
    record.modified = modified;
    record.size = size;
    record.crc = crc;
    record.checkState = kChecked;
    return record;
}

TEST(SfvDbTest, RefreshKeepsUnchangedResultsResetsChangedAndDropsGone) {
    test::CTempDir dir;
    dir.Write("Same.rar", "same");
    dir.SetTime("Same.rar", 1000);
    dir.Write("changed.r00", "new contents");
    dir.SetTime("changed.r00", 2000);
    WriteCache(dir, {{"same.rar", CheckedRecord("Same.rar", 1000, 4, 0xAA)},
                     {"changed.r00", CheckedRecord("changed.r00", 2000, 3, 0xBB)},
                     {"gone.r01", CheckedRecord("gone.r01", 3000, 5, 0xCC)}});

    CDocument doc(dir.Path());
    ASSERT_TRUE(doc.RefreshDisk());
    CVDiskCont record;
    ASSERT_TRUE(doc.LookupFile("same.rar", record));
    EXPECT_EQ(record.checkState, kChecked);
    EXPECT_EQ(record.crc, 0xAAu);
    ASSERT_TRUE(doc.LookupFile("changed.r00", record));
    EXPECT_EQ(record.checkState, kCheckPending);
    EXPECT_FALSE(doc.LookupFile("gone.r01", record));
    EXPECT_TRUE(doc.LookupFile(".sfvdb", record));
    EXPECT_EQ(doc.FileCount(), 3u);
    // The cache no longer says what the records say.
    EXPECT_TRUE(doc.IsSfvDbChanged());
}

TEST(SfvDbTest, DamagedCacheIsIgnoredWholeAndTheRefreshGoesOn) {
    test::CTempDir dir;
    dir.Write("a.rar", "aaaa");
    std::string cache = SerializeSfvDb(
        {{"a.rar", CheckedRecord("a.rar", 0, 4, 1)}, {"b.rar", CheckedRecord("b.rar", 0, 4, 2)}});
    cache.pop_back();
    dir.Write(kSfvDbName, cache);

    CDocument doc(dir.Path());
    EXPECT_FALSE(doc.ReadSfvDb());
    EXPECT_EQ(doc.FileCount(), 0u);
    ASSERT_TRUE(doc.RefreshDisk());
    CVDiskCont record;
    ASSERT_TRUE(doc.LookupFile("a.rar", record));
    EXPECT_EQ(record.checkState, kCheckPending);
    EXPECT_EQ(doc.FileCount(), 2u);  // a.rar and .sfvdb
    // The files lock is free again: another thread can take it.
    std::thread other([&] { EXPECT_EQ(doc.FileCount(), 2u); });
    other.join();
}

// The cache keeps the low 32 bits of a size: a file of 4 GiB and more whose time and low
// bits match is unchanged, and its record learns the whole size.
TEST(SfvDbTest, LargeFileMatchesItsRecordOnTheLow32Bits) {
    test::CTempDir dir;
    const std::uint64_t big = (std::uint64_t(1) << 32) + 17;
    dir.WriteSparse("big.r00", big);
    dir.SetTime("big.r00", 1000);
    WriteCache(dir, {{"big.r00", CheckedRecord("big.r00", 1000, 17, 0xAA)}});

    CDocument doc(dir.Path());
    ASSERT_TRUE(doc.RefreshDisk());
    CVDiskCont record;
    ASSERT_TRUE(doc.LookupFile("big.r00", record));
    EXPECT_EQ(record.checkState, kChecked);
    EXPECT_EQ(record.size, big);
    EXPECT_EQ(doc.TotalSize(), big + dir.Read(kSfvDbName).size());
}

// A cache is read only up to what the folder's files could need: a huge one is damaged
// and ignored whole, without being read into memory; a big one that fits is read.
TEST(SfvDbTest, CacheLargerThanTheFolderCouldNeedIsIgnored) {
    test::CTempDir dir;
    dir.Write("a.rar", "aaaa");
    dir.SetTime("a.rar", 1000);
    WriteCache(dir, {{"a.rar", CheckedRecord("a.rar", 1000, 4, 1)}});
    ASSERT_EQ(::truncate(dir.PathOf(kSfvDbName).c_str(), off_t(2) << 30), 0);
    CDocument huge(dir.Path());
    EXPECT_FALSE(huge.ReadSfvDb());
    EXPECT_EQ(huge.FileCount(), 0u);

    // Names of 250 bytes, enough of them that the cache is past the size read unchecked.
    CSfvDbRecords records;
    for (int i = 0; i < 300; ++i) {
        std::string name = std::to_string(i);
        name.resize(250, 'n');
        dir.Write(name, "x");
        dir.SetTime(name, 1000);
        records[name] = CheckedRecord(name, 1000, 1, std::uint32_t(i));
    }
    WriteCache(dir, records);
    ASSERT_GT(dir.Read(kSfvDbName).size(), kSfvDbSmallSize);
    CDocument big(dir.Path());
    EXPECT_TRUE(big.ReadSfvDb());
    EXPECT_EQ(big.FileCount(), 300u);
}

TEST(SfvDbTest, CacheThatIsNotARegularFileIsPassedOver) {
    test::CTempDir dir;
    ASSERT_EQ(test::Run("mkfifo " + test::ShellQuote(dir.PathOf(kSfvDbName))), 0);
    CDocument doc(dir.Path());
    EXPECT_FALSE(doc.ReadSfvDb());  // must not hang on the FIFO
    dir.Remove(kSfvDbName);
    dir.MakeFolder(kSfvDbName);
    EXPECT_FALSE(doc.ReadSfvDb());
}

TEST(SfvDbTest, WriteOnlyWhenAResultChangedAndReadBackTheSame) {
    test::CTempDir dir;
    dir.Write("a.rar", "aaaa");
    CDocument doc(dir.Path());
    ASSERT_TRUE(doc.RefreshDisk());
    // Nothing checked: a folder that was only looked at gets no cache file.
    EXPECT_TRUE(doc.WriteSfvDb());
    EXPECT_FALSE(dir.Exists(kSfvDbName));

    WriteCache(dir, {{"a.rar", CheckedRecord("a.rar", 7, 4, 9)}});
    CDocument loaded(dir.Path());
    ASSERT_TRUE(loaded.ReadSfvDb());
    EXPECT_FALSE(loaded.IsSfvDbChanged());
    const std::string before = dir.Read(kSfvDbName);
    dir.Write(kSfvDbName, "left alone");
    EXPECT_TRUE(loaded.WriteSfvDb());
    EXPECT_EQ(dir.Read(kSfvDbName), "left alone");
    dir.Write(kSfvDbName, before);

    // A refresh that resets the stale record makes the next write go to disk.
    ASSERT_TRUE(loaded.RefreshDisk());
    ASSERT_TRUE(loaded.IsSfvDbChanged());
    ASSERT_TRUE(loaded.WriteSfvDb());
    EXPECT_FALSE(loaded.IsSfvDbChanged());
    CSfvDbRecords onDisk;
    ASSERT_TRUE(ParseSfvDb(AsBytes(dir.Read(kSfvDbName)), onDisk));
    CSfvDbRecords inMemory;
    for (CFilePosition pos = loaded.GetFileStartPosition(); pos;) {
        std::string key;
        CVDiskCont record;
        loaded.GetNextFile(pos, key, record);
        record.size &= 0xFFFFFFFF;
        record.checkedAt = 0;  // not part of the layout
        record.version = {};   // nor is what the scan found
        inMemory[key] = record;
    }
    EXPECT_EQ(onDisk, inMemory);
    // No temporary file stays behind.
    int entries = 0;
    ListFolder(dir.Path(), [&](std::string_view, const CFileStatus&) { ++entries; });
    EXPECT_EQ(entries, 2);
}

TEST(SfvDbTest, FolderThatCannotBeWrittenIsPassedOverAndTriedAgain) {
    test::CTempDir dir;
    WriteCache(dir, {{"a.rar", CheckedRecord("a.rar", 7, 4, 9)}});
    CDocument doc(dir.Path());
    ASSERT_TRUE(doc.RefreshDisk());  // drops the record of the missing a.rar
    ASSERT_TRUE(doc.IsSfvDbChanged());
    doc.folder = dir.PathOf("gone/");
    EXPECT_FALSE(doc.WriteSfvDb());
    EXPECT_TRUE(doc.IsSfvDbChanged());
    doc.folder = dir.Path();
    EXPECT_TRUE(doc.WriteSfvDb());
    EXPECT_FALSE(doc.IsSfvDbChanged());
}

TEST(SfvDbTest, DisabledCacheIsNeitherReadNorWritten) {
    test::CTempDir dir;
    WriteCache(dir, {{"a.rar", CheckedRecord("a.rar", 7, 4, 9)}});
    CDocument doc(dir.Path());
    doc.SetSfvDbEnabled(false);
    EXPECT_FALSE(doc.ReadSfvDb());
    EXPECT_EQ(doc.FileCount(), 0u);
    doc.SetSfvDbEnabled(true);
    ASSERT_TRUE(doc.ReadSfvDb());
    ASSERT_TRUE(doc.RefreshDisk());
    doc.SetSfvDbEnabled(false);
    EXPECT_FALSE(doc.WriteSfvDb());
}

}  // namespace
}  // namespace fh
