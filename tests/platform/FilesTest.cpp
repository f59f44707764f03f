#include "platform/Files.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "TempDir.h"
#include "platform/LastError.h"

namespace fh {
namespace {

using test::CTempDir;

TEST(Files, AtomicFileReplacesOnlyOnCommit) {
    CTempDir dir;
    dir.Write("target", "old");
    {
        CAtomicFile file;
        ASSERT_TRUE(file.Open(dir.PathOf("target")));
        ASSERT_TRUE(file.Write("new contents", 12));
        EXPECT_EQ(dir.Read("target"), "old");
        // Dropped without Commit: the temporary goes, the target stays.
    }
    EXPECT_EQ(dir.Read("target"), "old");
    int entries = 0;
    ListFolder(dir.Path(), [&](std::string_view, const CFileStatus&) { ++entries; });
    EXPECT_EQ(entries, 1);

    CAtomicFile file;
    ASSERT_TRUE(file.Open(dir.PathOf("target")));
    ASSERT_TRUE(file.Write("new", 3));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(dir.Read("target"), "new");
}

TEST(Files, AtomicFileInAMissingFolderFailsWithTheCause) {
    CTempDir dir;
    CAtomicFile file;
    EXPECT_FALSE(file.Open(dir.PathOf("nowhere/target")));
    EXPECT_EQ(LastErrorCode(), ENOENT);
}

TEST(Files, RenameNoReplaceRefusesAnExistingTarget) {
    CTempDir dir;
    dir.Write("a", "A");
    dir.Write("b", "B");
    EXPECT_FALSE(RenameNoReplace(dir.PathOf("a"), dir.PathOf("b")));
    EXPECT_EQ(LastErrorCode(), EEXIST);
    EXPECT_EQ(dir.Read("b"), "B");
    EXPECT_TRUE(RenameNoReplace(dir.PathOf("a"), dir.PathOf("c")));
    EXPECT_EQ(dir.Read("c"), "A");
    EXPECT_FALSE(dir.Exists("a"));
}

TEST(Files, StatusAndListing) {
    CTempDir dir;
    dir.Write("f", "12345");
    dir.SetTime("f", 1234567890);
    dir.MakeFolder("d");
    CFileStatus status;
    ASSERT_TRUE(GetFileStatus(dir.PathOf("f"), status));
    EXPECT_EQ(status.size, 5u);
    EXPECT_EQ(status.modified, 1234567890);
    EXPECT_FALSE(status.isDirectory);
    EXPECT_FALSE(GetFileStatus(dir.PathOf("missing"), status));

    int files = 0, folders = 0;
    EXPECT_TRUE(ListFolder(dir.Path(), [&](std::string_view, const CFileStatus& s) {
        (s.isDirectory ? folders : files)++;
    }));
    EXPECT_EQ(files, 1);
    EXPECT_EQ(folders, 1);
    EXPECT_FALSE(ListFolder(dir.PathOf("missing/"), [](std::string_view, const CFileStatus&) {}));
    std::uint64_t free = 0;
    EXPECT_TRUE(GetFreeSpace(dir.Path(), free));
}

}  // namespace
}  // namespace fh
