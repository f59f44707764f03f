/*
 * Runs the file helpers on real files: a file replaced through a temporary that takes the target's
 * place only on commit, a rename that will not overwrite, and status, folder listings and free
 * space. Each test works in its own CTempDir, so tests share no paths. The one state they could
 * share is the process's file mode mask, which the threaded test changes and puts back. Where a
 * failure must carry its cause, LastErrorCode is read straight after the failing call.
 */
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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

}  // namespace
}  // namespace fh
