#include "platform/Files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <string>
#include <thread>
#include <vector>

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
    // Counting entries finds a leftover temporary whatever its name is.
    int entries = 0;
    ListFolder(dir.Path(), [&](std::string_view, const CFileStatus&) { ++entries; });
    EXPECT_EQ(entries, 1);

    CAtomicFile file;
    ASSERT_TRUE(file.Open(dir.PathOf("target")));
    ASSERT_TRUE(file.Write("new", 3));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(dir.Read("target"), "new");
}

// The process's file mode mask is shared by every thread. Opening temporary files on
// several threads at once (the worker writing ".sfvdb" while a tool rewrites a file)
// must neither change it for good nor let another thread create a file without it.
TEST(Files, AtomicFilesOnSeveralThreadsLeaveTheUmaskAlone) {
    CTempDir dir;
    // With mask 027, a file created with mode 0666 comes out as 0640 (0666 & ~0027), the mode both
    // kinds of thread look for below.
    const mode_t mask = ::umask(027);
    std::atomic<bool> unmasked{false};
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < 3000 && !unmasked; ++i) {
                CAtomicFile file;
                // Each writer has its own target name, so the threads share only the mask. The
                // file is dropped uncommitted at the end of each pass.
                ASSERT_TRUE(file.Open(dir.PathOf("target" + std::to_string(t))));
                struct stat st;
                ASSERT_EQ(::fstat(file.Descriptor(), &st), 0);
                if ((st.st_mode & 0777) != 0640) unmasked = true;
            }
        });
    // A plain file creation elsewhere in the program, meanwhile.
    std::thread other([&] {
        const std::string path = dir.PathOf("plain");
        while (!stop && !unmasked) {
            // The mask applies only when a file is created, so O_EXCL makes sure each descriptor
            // checked here belongs to a new file.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) continue;
            struct stat st;
            if (::fstat(fd, &st) == 0 && (st.st_mode & 0777) != 0640) unmasked = true;
            ::close(fd);
            ::unlink(path.c_str());
        }
    });
    for (std::thread& writer : writers) writer.join();
    // Set only after the writers are joined, so that plain creations go on beside them for their
    // whole run.
    stop = true;
    other.join();
    // umask returns the mask it replaces, so one call both restores the old mask and shows that
    // 027 was still in force.
    EXPECT_EQ(::umask(mask), mode_t(027));
    EXPECT_FALSE(unmasked);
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
    // A folder count of one also means that "." and ".." are not reported.
    EXPECT_TRUE(ListFolder(dir.Path(), [&](std::string_view, const CFileStatus& s) {
        (s.isDirectory ? folders : files)++;
    }));
    EXPECT_EQ(files, 1);
    EXPECT_EQ(folders, 1);
    EXPECT_FALSE(ListFolder(dir.PathOf("missing/"), [](std::string_view, const CFileStatus&) {}));
    std::uint64_t free = 0;
    EXPECT_TRUE(GetFreeSpace(dir.Path(), free));
}

// A folder large enough that the status calls are shared out over the cores: every entry
// comes once, with its own status, on the caller's thread.
TEST(Files, LargeFolderListsEveryEntryOnceWithItsStatus) {
    CTempDir dir;
    constexpr int kFiles = 1500;
    for (int i = 0; i < kFiles; ++i) dir.Write("f" + std::to_string(i), std::string(i % 7, 'x'));
    dir.MakeFolder("d");
    std::map<std::string, std::uint64_t> seen;
    int folders = 0;
    const std::thread::id caller = std::this_thread::get_id();
    bool otherThread = false;
    EXPECT_TRUE(ListFolder(dir.Path(), [&](std::string_view name, const CFileStatus& status) {
        otherThread = otherThread || std::this_thread::get_id() != caller;
        if (status.isDirectory) {
            ++folders;
            return;
        }
        EXPECT_TRUE(seen.emplace(std::string(name), status.size).second) << name;
    }));
    EXPECT_FALSE(otherThread);
    EXPECT_EQ(folders, 1);
    ASSERT_EQ(seen.size(), std::size_t(kFiles));
    for (int i = 0; i < kFiles; ++i) EXPECT_EQ(seen["f" + std::to_string(i)], std::uint64_t(i % 7));
}

TEST(Files, WhollyInPageCache) {
    CTempDir dir;
    // Just written: every page is in the cache.
    dir.Write("written", std::string(100000, 'x'));
    EXPECT_TRUE(IsWhollyInPageCache(dir.PathOf("written")));
    // Nothing to tell: no pages, no file, no regular file.
    dir.Write("empty", "");
    EXPECT_FALSE(IsWhollyInPageCache(dir.PathOf("empty")));
    EXPECT_FALSE(IsWhollyInPageCache(dir.PathOf("missing")));
    ASSERT_EQ(::mkfifo(dir.PathOf("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(IsWhollyInPageCache(dir.PathOf("fifo")));
}

}  // namespace
}  // namespace fh
