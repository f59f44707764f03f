#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "../model/ParTestSupport.h"
#include "HashTestData.h"
#include "TempDir.h"
#include "checksums/Crc32.h"
#include "checksums/FileHash.h"
#include "platform/LastError.h"

namespace fh {
namespace {

using test::Hex;
using test::Noise;

// The read block on file systems with a 512-byte or 4 KiB transfer unit.
constexpr std::size_t kBlock = 10485760;

// md5sum of the file from byte `from` on, as the shell computes it.
std::string Md5sumFrom(const std::string& path, std::size_t from) {
    const std::string command =
        "tail -c +" + std::to_string(from + 1) + " " + test::ShellQuote(path) + " | md5sum";
    return test::Capture(command).substr(0, 32);
}

struct CHashed {
    EHashResult result;
    std::uint32_t crc;
    CMd5 md5;
};

CHashed Hash(const std::string& path) {
    CHashed hashed{EHashResult::ok, 0xDEADBEEF, CMd5()};
    hashed.result = HashFile(path, hashed.crc, hashed.md5);
    return hashed;
}

// Sizes around the read block and the PAR rule's 32 bytes: the CRC always covers the
// whole file; the MD5 starts at byte 32 only where the first block begins "PAR\0".
TEST(HashFile, ChecksumsOfFilesAndParVolumes) {
    const std::string par("PAR\0", 4);
    const struct {
        const char* name;
        std::string contents;
        std::size_t md5From;
    } cases[] = {
        {"empty", "", 0},
        {"abc", "abc", 0},
        {"one block", Noise(kBlock, 1), 0},
        {"one block and a byte", Noise(kBlock + 1, 2), 0},
        {"two blocks and a bit", Noise(2 * kBlock + 77, 3), 0},
        {"PAR volume", par + Noise(100000, 4), 32},
        {"PAR volume of several blocks", par + Noise(2 * kBlock + 5, 5), 32},
        {"PAR magic and exactly 32 bytes", par + Noise(28, 6), 32},
        {"PAR magic, shorter than 32 bytes", par + "xyz", 0},
        {"PAR magic, 31 bytes", par + Noise(27, 7), 0},
        {"text beginning PARTS", "PARTS of a longer text that goes on past byte 32\n", 0},
        {"PAR magic at the second block", Noise(kBlock, 8) + par + Noise(100, 9), 0},
    };
    test::CTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("file", c.contents);
        const CHashed hashed = Hash(dir.PathOf("file"));
        ASSERT_EQ(hashed.result, EHashResult::ok);
        EXPECT_EQ(hashed.crc, Crc32UpdatePortable(0, c.contents.data(), c.contents.size()));
        EXPECT_EQ(Hex(hashed.md5), Md5sumFrom(dir.PathOf("file"), c.md5From));
    }
}

// A volume made by parchive carries, at byte 16, the MD5 of itself from byte 32 on.
TEST(HashFile, ParchiveVolumeHashMatchesItsControlHash) {
    if (!test::HaveTool("parchive")) GTEST_SKIP() << "parchive not installed";
    test::CTempDir dir;
    dir.Write("a.bin", Noise(30000, 10));
    dir.Write("b.bin", Noise(12345, 11));
    ASSERT_TRUE(test::MakeParSet(dir, "set.par", 2, {"a.bin", "b.bin"}));
    for (const char* volume : {"set.par", "set.p01", "set.p02"}) {
        const std::string contents = dir.Read(volume);
        ASSERT_GE(contents.size(), 32u) << volume;
        const CHashed hashed = Hash(dir.PathOf(volume));
        ASSERT_EQ(hashed.result, EHashResult::ok) << volume;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(hashed.md5.Digest().data()), 16),
                  contents.substr(16, 16))
            << volume;
    }
}

TEST(HashFile, WhatCannotBeOpenedIsRefusedAndLeavesTheOutputs) {
    test::CTempDir dir;
    dir.MakeFolder("folder");
    ASSERT_EQ(::mkfifo(dir.PathOf("fifo").c_str(), 0600), 0);
    const struct {
        const char* name;
        int error;
    } cases[] = {{"missing", ENOENT}, {"folder", EISDIR}, {"fifo", EINVAL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CHashed hashed = Hash(dir.PathOf(c.name));
        EXPECT_EQ(hashed.result, EHashResult::openFailed);
        EXPECT_EQ(LastErrorCode(), c.error);
        EXPECT_EQ(hashed.crc, 0xDEADBEEF);
    }
}

// Reading this process's own memory at address 0 fails with EIO: a regular file whose
// read fails. The checksums of what was read before must not pass for the file's.
TEST(HashFile, ReadErrorIsAFailureNotAShortFile) {
    const int probe = ::open("/proc/self/mem", O_RDONLY);
    if (probe < 0) GTEST_SKIP() << "no /proc/self/mem here";
    ::close(probe);
    const CHashed hashed = Hash("/proc/self/mem");
    EXPECT_EQ(hashed.result, EHashResult::readFailed);
    EXPECT_EQ(LastErrorCode(), EIO);
    EXPECT_EQ(hashed.crc, 0xDEADBEEF);
}

bool LeasesWorkIn(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    const bool granted = ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
    if (granted) ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
    return granted;
}

// A child process holds the file open (as a download in progress would) until told to go.
class CHolder {
public:
    CHolder(const std::string& path, int flags) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
        child = ::fork();
        if (child == 0) {
            ::close(release[1]);  // else the parent's close would not end the read below
            const int fd = ::open(path.c_str(), flags);
            char byte = fd >= 0 ? 'y' : 'n';
            (void)!::write(ready[1], &byte, 1);
            (void)!::read(release[0], &byte, 1);
            ::_exit(0);
        }
        char byte = 'n';
        (void)!::read(ready[0], &byte, 1);
        opened = byte == 'y';
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~CHolder() {
        if (child > 0) {
            ::close(release[1]);
            ::waitpid(child, nullptr, 0);
        }
        ::close(release[0]);
    }
    bool opened = false;

private:
    pid_t child = -1;
    int release[2] = {-1, -1};
};

TEST(HashFile, FileHeldOpenForWritingIsRefused) {
    test::CTempDir dir;
    dir.Write("download.rar", Noise(5000, 12));
    if (!LeasesWorkIn(dir.PathOf("download.rar")))
        GTEST_SKIP() << "this file system grants no leases";
    {
        CHolder writer(dir.PathOf("download.rar"), O_WRONLY);
        ASSERT_TRUE(writer.opened);
        const CHashed hashed = Hash(dir.PathOf("download.rar"));
        EXPECT_EQ(hashed.result, EHashResult::openFailed);
        EXPECT_EQ(hashed.crc, 0xDEADBEEF);
    }
    {
        CHolder reader(dir.PathOf("download.rar"), O_RDONLY);
        ASSERT_TRUE(reader.opened);
        EXPECT_EQ(Hash(dir.PathOf("download.rar")).result, EHashResult::ok);
    }
    EXPECT_EQ(Hash(dir.PathOf("download.rar")).result, EHashResult::ok);
}

// A file the program has just written and still holds is read whole, from byte 0 even
// where it begins as a PAR volume does.
TEST(HashFile, OwnFileHeldOpenForWritingIsHashed) {
    test::CTempDir dir;
    const std::string contents = std::string("PAR\0", 4) + Noise(5000, 13);
    dir.Write("rebuilt", contents);
    CHolder writer(dir.PathOf("rebuilt"), O_WRONLY);
    ASSERT_TRUE(writer.opened);
    std::uint32_t crc = 0xDEADBEEF;
    CMd5 md5;
    EXPECT_EQ(HashOwnFile(dir.PathOf("rebuilt"), crc, md5, EMd5Range::wholeFile), EHashResult::ok);
    EXPECT_EQ(crc, Crc32Update(0, contents.data(), contents.size()));
    EXPECT_EQ(Hex(md5), Md5sumFrom(dir.PathOf("rebuilt"), 0));
    EXPECT_EQ(HashOwnFile(dir.PathOf("missing"), crc, md5, EMd5Range::wholeFile),
              EHashResult::openFailed);
}

std::size_t CachedPages(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size == 0) return 0;
    const std::size_t length = std::size_t(st.st_size);
    void* map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return 0;
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> pages((length + page - 1) / page);
    std::size_t cached = 0;
    if (::mincore(map, length, pages.data()) == 0)
        for (unsigned char p : pages) cached += p & 1;
    ::munmap(map, length);
    return cached;
}

bool DropFromCache(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
    return CachedPages(path) == 0;
}

// Hashing leaves the page cache as it found it: a file that was not cached is not left
// cached (archive data read once must not push out what others use), and a cached one
// stays cached.
TEST(HashFile, LeavesThePageCacheAsFound) {
    test::CTempDir dir;
    const std::string path = dir.PathOf("big.r00");
    dir.WritePattern("big.r00", 2 * kBlock + 4096 * 3 + 100, 13);
    if (!DropFromCache(path)) GTEST_SKIP() << "this file system keeps every page cached";
    const std::size_t pages = (2 * kBlock + 4096 * 3 + 100 + 4095) / 4096;

    ASSERT_EQ(Hash(path).result, EHashResult::ok);
    EXPECT_EQ(CachedPages(path), 0u);

    test::Capture("cat " + test::ShellQuote(path) + " >/dev/null");
    ASSERT_EQ(CachedPages(path), pages);
    ASSERT_EQ(Hash(path).result, EHashResult::ok);
    EXPECT_EQ(CachedPages(path), pages);
}

// The worker hashes several files at once; each call has its own buffers and reader.
TEST(HashFile, SeveralThreadsAtOnce) {
    test::CTempDir dir;
    const std::size_t sizes[] = {0, 100, kBlock + 5, 2 * kBlock + 3, 3 * kBlock / 2};
    std::vector<CHashed> alone;
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        dir.WritePattern("f" + std::to_string(i), sizes[i], std::uint32_t(i + 20));
        alone.push_back(Hash(dir.PathOf("f" + std::to_string(i))));
        ASSERT_EQ(alone.back().result, EHashResult::ok);
    }
    std::vector<CHashed> together(std::size(sizes));
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < std::size(sizes); ++i)
        threads.emplace_back([&, i] { together[i] = Hash(dir.PathOf("f" + std::to_string(i))); });
    for (auto& thread : threads) thread.join();
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        EXPECT_EQ(together[i].result, EHashResult::ok);
        EXPECT_EQ(together[i].crc, alone[i].crc) << "file " << i;
        EXPECT_EQ(together[i].md5, alone[i].md5) << "file " << i;
    }
}

}  // namespace
}  // namespace fh
