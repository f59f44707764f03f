/*
 * Checks how a folder scan builds records keyed by lower-case file name, and what a later scan
 * keeps of them. Tests fill a temporary folder, bind a document to it and call RefreshDisk, then
 * often change the folder and scan again. Check results are planted between two scans, because the
 * first scan has to create the record that the second one may keep or reset. Whether a check
 * survives depends on size, time and kind of file, so tests set file times explicitly where these
 * matter. The last test covers the case-blind sorting of a name array on its own.
 */
#include "model/CVDisk.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <set>
#include <string>
#include <vector>

#include "TempDir.h"
#include "TestDocument.h"
#include "platform/Text.h"

namespace fh {
namespace {

using test::CTempDir;

// Derives from the document to reach its records and their lock, which lets a test play the part
// of the worker without computing a checksum.
class CDiskDocument : public test::CTestDocument<CVDisk> {
public:
    using CTestDocument::CTestDocument;
    // Tests stand in for the worker by writing check results directly.
    void MarkChecked(const std::string& key, std::uint32_t crc) {
        // Both fields change under one lock, so no reader that takes it sees the new state with
        // the old checksum. The key must be in lower case and already scanned, since at() adds no
        // entry.
        std::lock_guard lock(filesLock);
        files.at(key).checkState = kChecked;
        files.at(key).crc = crc;
    }
};

// After every scan: totalSize is the sum of the sizes, and every key is its name folded.
void ExpectConsistent(CVDisk& disk) {
    std::uint64_t sum = 0;
    std::size_t count = 0;
    CFilePosition position = disk.GetFileStartPosition();
    // GetNextFile moves the position on and leaves it false after the last record, so an empty
    // folder skips the loop and expects zero for both totals.
    while (position) {
        std::string key;
        CVDiskCont record;
        disk.GetNextFile(position, key, record);
        EXPECT_EQ(key, MakeLower(record.name));
        sum += record.size;
        ++count;
    }
    // The document's total is compared with a sum made afresh from the records, which reveals a
    // total that drifts when files are changed, replaced or removed.
    EXPECT_EQ(sum, disk.TotalSize());
    EXPECT_EQ(count, disk.FileCount());
}

// Returning an ordered set makes the comparison independent of the order in which the records are
// walked.
std::set<std::string> Keys(CVDisk& disk) {
    std::set<std::string> keys;
    CFilePosition position = disk.GetFileStartPosition();
    while (position) {
        std::string key;
        CVDiskCont record;
        disk.GetNextFile(position, key, record);
        keys.insert(key);
    }
    return keys;
}

TEST(CVDisk, ScanListsFilesNotFoldersAndReportsProgress) {
    CTempDir dir;
    dir.Write("Movie.RAR", "abc");
    dir.Write("descript.ion", "\"movie.rar\" x\r\n");
    dir.Write(".sfvdb", "");
    dir.MakeFolder("Sub");
    dir.Write("Sub/inner.r00", "zz");
    CFolderDocument<CDiskDocument> disk(dir.Path());
    EXPECT_TRUE(disk.RefreshDisk());

    EXPECT_EQ(Keys(disk), (std::set<std::string>{".sfvdb", "descript.ion", "movie.rar"}));
    CVDiskCont record;
    ASSERT_TRUE(disk.LookupFile("MOVIE.rar", record));
    EXPECT_EQ(record.name, "Movie.RAR");
    EXPECT_EQ(record.size, 3u);
    EXPECT_EQ(record.checkState, kCheckPending);
    // Movie.RAR has 3 bytes and descript.ion 15: eleven for the quoted name, a blank, the x and
    // the line end. The empty .sfvdb adds nothing, and the file inside Sub must not add its 2.
    EXPECT_EQ(disk.TotalSize(), 3u + 15u);
    ExpectConsistent(disk);

    // The cache is read only while there are no records.
    const std::vector<std::pair<std::string, int>> first = {
        {"Reading SFV database (.sfvdb)...", 15}, {"Detecting new and removed files...\n", 30}};
    EXPECT_EQ(disk.progress, first);
    // Clearing the list leaves just the steps of the second scan, which has records already and so
    // must skip the cache.
    disk.progress.clear();
    disk.RefreshDisk();
    EXPECT_EQ(
        disk.progress,
        (std::vector<std::pair<std::string, int>>{{"Detecting new and removed files...\n", 30}}));
}

TEST(CVDisk, UnchangedFilesKeepTheirCheckAndChangedOnesAreReset) {
    CTempDir dir;
    for (const char* name : {"same", "newtime", "newsize", "gone"}) {
        dir.Write(name, "12345");
        dir.SetTime(name, 1700000000);
    }
    CFolderDocument<CDiskDocument> disk(dir.Path());
    disk.RefreshDisk();
    for (const char* key : {"same", "newtime", "newsize", "gone"}) disk.MarkChecked(key, 7);

    // One second is enough to count as a change; the size stays at 5 bytes, so the time alone has
    // to reset this check.
    dir.SetTime("newtime", 1700000001);
    dir.Write("newsize", "123456");
    // Writing the file also moved its time. Setting it back leaves the size, now 6 instead of 5,
    // as the only difference.
    dir.SetTime("newsize", 1700000000);
    dir.Remove("gone");
    dir.Write("added", "1");
    disk.RefreshDisk();

    const std::pair<const char*, std::uint8_t> expected[] = {{"same", kChecked},
                                                             {"newtime", kCheckPending},
                                                             {"newsize", kCheckPending},
                                                             {"added", kCheckPending}};
    for (const auto& [name, state] : expected) {
        CVDiskCont record;
        ASSERT_TRUE(disk.LookupFile(name, record)) << name;
        EXPECT_EQ(record.checkState, state) << name;
    }
    CVDiskCont record;
    EXPECT_FALSE(disk.LookupFile("gone", record));
    // A reset record keeps its old checksum; only checkState says it is stale.
    disk.LookupFile("newtime", record);
    EXPECT_EQ(record.crc, 7u);
    EXPECT_EQ(disk.TotalSize(), 5u + 5u + 6u + 1u);
    ExpectConsistent(disk);
}

TEST(CVDisk, CaseOnlyRenameKeepsTheCheckAndFollowsTheNewSpelling) {
    CTempDir dir;
    dir.Write("Movie.R01", "data");
    dir.SetTime("Movie.R01", 1700000000);
    CFolderDocument<CDiskDocument> disk(dir.Path());
    disk.RefreshDisk();
    disk.MarkChecked("movie.r01", 1);

    // A rename alters neither size nor modification time, and both spellings fold to the same key,
    // so the record matches and keeps its check. The stored name still has to be replaced.
    dir.Rename("Movie.R01", "movie.r01");
    disk.RefreshDisk();
    CVDiskCont record;
    ASSERT_TRUE(disk.LookupFile("movie.r01", record));
    EXPECT_EQ(record.checkState, kChecked);
    // The file system is case-sensitive: opening by the old spelling would fail.
    EXPECT_EQ(record.name, "movie.r01");
    ExpectConsistent(disk);
}

// A FIFO, a socket or a device is listed like every entry that is no folder, but nothing
// ever reads it as a file: from the scan on it stands as an open error, never pending, so
// no verdict can take it for a present volume. A regular file that takes its name with
// the same time and size is a new file.
TEST(CVDisk, WhatIsNoRegularFileIsAnOpenErrorFromTheScanOn) {
    CTempDir dir;
    dir.Write("plain.rar", "");
    ASSERT_EQ(::mkfifo(dir.PathOf("w.rar").c_str(), 0600), 0);
    // The FIFO gets a fixed time so that the regular file replacing it below can match it exactly.
    dir.SetTime("w.rar", 1700000000);
    ASSERT_EQ(::symlink("/dev/null", dir.PathOf("dev.r00").c_str()), 0);
    std::vector<std::string> odd = {"w.rar", "dev.r00"};
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir.PathOf("s.r01");
    // sun_path is a short fixed array, so a long temporary path may not fit. The socket case is
    // then left out, and the other two entries still carry the test.
    if (sock >= 0 && socketPath.size() < sizeof address.sun_path) {
        std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
        if (::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            odd.push_back("s.r01");
    }
    // Closing the socket does not remove its entry from the folder, so the scan still meets it.
    if (sock >= 0) ::close(sock);

    CFolderDocument<CDiskDocument> disk(dir.Path());
    // The second round finds the entries unchanged and must leave them as open errors, not set
    // them back to pending.
    for (int refresh = 0; refresh < 2; ++refresh) {
        disk.RefreshDisk();
        CVDiskCont record;
        for (const std::string& name : odd) {
            ASSERT_TRUE(disk.LookupFile(name, record)) << name;
            EXPECT_FALSE(record.isRegular) << name;
            EXPECT_EQ(record.checkState, kCheckOpenError) << name;
        }
        ASSERT_TRUE(disk.LookupFile("plain.rar", record));
        EXPECT_TRUE(record.isRegular);
        EXPECT_EQ(record.checkState, kCheckPending);
    }

    // Both the FIFO and the empty file have size 0 and the same time, so only the kind of file
    // tells them apart. A comparison of size and time alone would keep the open error.
    dir.Remove("w.rar");
    dir.Write("w.rar", "");
    dir.SetTime("w.rar", 1700000000);
    disk.RefreshDisk();
    CVDiskCont record;
    ASSERT_TRUE(disk.LookupFile("w.rar", record));
    EXPECT_TRUE(record.isRegular);
    EXPECT_EQ(record.checkState, kCheckPending);
    ExpectConsistent(disk);
}

TEST(CVDisk, NamesDifferingOnlyInCaseShareOneKeyAndTheChoiceIsStable) {
    CTempDir dir;
    dir.Write("b.rar", "lower");
    dir.Write("B.rar", "upper!");
    CFolderDocument<CDiskDocument> disk(dir.Path());
    // Repeated scans must settle on the same file, or its record would switch between two sizes
    // and lose its check each time. "B" sorts before "b" by byte value, and the sizes 5 and 6 show
    // which file was taken.
    for (int i = 0; i < 3; ++i) {
        disk.RefreshDisk();
        CVDiskCont record;
        ASSERT_TRUE(disk.LookupFile("b.rar", record));
        EXPECT_EQ(record.name, "B.rar");  // byte-wise smallest spelling
        EXPECT_EQ(record.size, 6u);
        EXPECT_EQ(disk.FileCount(), 1u);
        ExpectConsistent(disk);
    }
}

TEST(CVDisk, FilesOfFourGibibytesAndMoreKeepTheirCheck) {
    CTempDir dir;
    // Cut to 32 bits this size would be 17, which would not match the size on disk at the next
    // scan and would reset the check. The file is sparse, so it needs hardly any disk space.
    const std::uint64_t big = (std::uint64_t(1) << 32) + 17;
    dir.WriteSparse("big.r00", big);
    CFolderDocument<CDiskDocument> disk(dir.Path());
    disk.RefreshDisk();
    disk.MarkChecked("big.r00", 9);
    disk.RefreshDisk();
    CVDiskCont record;
    ASSERT_TRUE(disk.LookupFile("big.r00", record));
    EXPECT_EQ(record.size, big);
    EXPECT_EQ(record.checkState, kChecked);
    EXPECT_EQ(disk.TotalSize(), big);
}

TEST(CVDisk, EmptyOrVanishedFolderHasNoRecords) {
    CTempDir dir;
    CFolderDocument<CDiskDocument> empty(dir.Path());
    empty.RefreshDisk();
    EXPECT_EQ(empty.FileCount(), 0u);
    EXPECT_FALSE(empty.GetFileStartPosition());

    dir.MakeFolder("x");
    dir.Write("x/a", "123");
    CFolderDocument<CDiskDocument> disk(dir.PathOf("x/"));
    disk.RefreshDisk();
    EXPECT_EQ(disk.FileCount(), 1u);
    dir.Remove("x/a");
    dir.Remove("x");
    // The folder itself is gone now. The scan must drop the old record and bring the total back to
    // zero, not keep what it last saw.
    disk.RefreshDisk();
    EXPECT_EQ(disk.FileCount(), 0u);
    EXPECT_EQ(disk.TotalSize(), 0u);
}

TEST(CVDisk, ConvertDiskSelectionAddsNamesAsGiven) {
    CTempDir dir;
    dir.Write("Movie.rar", "x");
    CFolderDocument<CDiskDocument> disk(dir.Path());
    disk.RefreshDisk();
    CNameSet selection;
    EXPECT_FALSE(disk.ConvertDiskSelection({"other.rar"}, selection));
    // One known name is enough for a true result, and the unknown one is skipped. Lookup ignores
    // case but the set does not, so both spellings of the one file stay in it.
    EXPECT_TRUE(disk.ConvertDiskSelection({"MOVIE.RAR", "other.rar", "movie.rar"}, selection));
    EXPECT_EQ(selection, (CNameSet{"MOVIE.RAR", "movie.rar"}));
}

TEST(CVDisk, RemoveAllFilesEmptiesTheRecords) {
    CTempDir dir;
    dir.Write("a", "1234");
    CFolderDocument<CDiskDocument> disk(dir.Path());
    disk.RefreshDisk();
    // The total has to be reset together with the records, or it would no longer equal the sum of
    // their sizes.
    disk.RemoveAllFiles();
    EXPECT_EQ(disk.FileCount(), 0u);
    EXPECT_EQ(disk.TotalSize(), 0u);
}

TEST(CSortableStringArray, SortsIgnoringCase) {
    // In plain byte order the upper-case names would come first. Ignoring case, "a.r00" goes
    // before "A.rar" because "0" sorts before "a" at the first difference.
    CSortableStringArray names{"b.r01", "A.rar", "a.r00", "B.R00", "c"};
    names.Sort();
    EXPECT_EQ(names, (CSortableStringArray{"a.r00", "A.rar", "B.R00", "b.r01", "c"}));
}

}  // namespace
}  // namespace fh
