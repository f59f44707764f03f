#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/Cores.h"
#include "platform/LastError.h"
#include "platform/WorkCrew.h"

namespace fh {

namespace {

// The temporaries of the CAtomicFiles that are open, for RemoveOpenTemporaries.
std::mutex& TemporariesLock() {
    static std::mutex lock;
    return lock;
}
std::set<std::string>& OpenTemporaries() {
    static std::set<std::string> paths;
    return paths;
}
// Set by RemoveOpenTemporaries: the process is ending, no temporary may appear any more.
bool temporariesClosed = false;

// Makes a rename in the folder of path durable. Some file systems refuse to sync a
// folder; the rename has happened all the same, so that is no failure.
void SyncFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::int64_t Nanoseconds(std::int64_t seconds, std::int64_t nanoseconds) {
    return seconds * 1'000'000'000 + nanoseconds;
}

void FillStatus(const struct stat& st, CFileStatus& status) {
    status.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    status.size = static_cast<std::uint64_t>(st.st_size);
    status.isDirectory = S_ISDIR(st.st_mode);
    status.isRegular = S_ISREG(st.st_mode);
    status.version =
        CFileVersion{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     Nanoseconds(st.st_mtim.tv_sec, st.st_mtim.tv_nsec),
                     Nanoseconds(st.st_ctim.tv_sec, st.st_ctim.tv_nsec), status.size};
}

}  // namespace

bool GetFileStatus(const std::string& path, CFileStatus& status) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return FailWithErrno();
    FillStatus(st, status);
    return true;
}

int OpenRegularFile(const std::string& path, CFileStatus& status) {
    const auto refuse = [](const struct stat& st) {
        SetLastErrorCode(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        return -1;
    };
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return FailWithErrno(), -1;
    if (!S_ISREG(st.st_mode)) return refuse(st);
    // Not blocking and tested again, for a name swapped for a FIFO after the test above.
    // The flag stays: it means nothing for a regular file's reads and writes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return FailWithErrno(), -1;
    if (::fstat(fd, &st) != 0) {
        FailWithErrno();
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(st);
    }
    FillStatus(st, status);
    return fd;
}

int OpenRegularFile(const std::string& path, std::uint64_t* size) {
    CFileStatus status;
    const int fd = OpenRegularFile(path, status);
    if (fd >= 0 && size) *size = status.size;
    return fd;
}

namespace {

// The status of a folder's entry, relative to the folder's descriptor: no walk of the
// folder's path again for each name. haveStatx turns false on an old kernel, which then
// gets fstatat.
bool EntryStatus(int dirFd, const char* name, std::atomic<bool>& haveStatx, CFileStatus& status) {
    if (haveStatx.load(std::memory_order_relaxed)) {
        struct statx sx;
        constexpr unsigned kMask = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_INO;
        if (::statx(dirFd, name, AT_STATX_SYNC_AS_STAT, kMask, &sx) == 0) {
            status.modified = static_cast<std::int64_t>(sx.stx_mtime.tv_sec);
            status.size = static_cast<std::uint64_t>(sx.stx_size);
            status.isDirectory = S_ISDIR(sx.stx_mode);
            status.isRegular = S_ISREG(sx.stx_mode);
            // The same numbers fstat gives, so that a version from the listing and one
            // from an open file compare. A file system that leaves a field out leaves the
            // version unknown.
            if ((sx.stx_mask & (STATX_CTIME | STATX_INO | STATX_MTIME)) ==
                (STATX_CTIME | STATX_INO | STATX_MTIME))
                status.version = CFileVersion{
                    static_cast<std::uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor)),
                    sx.stx_ino, Nanoseconds(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec),
                    Nanoseconds(sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec), status.size};
            return true;
        }
        if (errno != ENOSYS) return false;
        haveStatx = false;
    }
    struct stat st;
    if (::fstatat(dirFd, name, &st, 0) != 0) return false;
    FillStatus(st, status);
    return true;
}

}  // namespace

bool IsWhollyInPageCache(const std::string& path) {
    std::uint64_t size = 0;
    const int fd = OpenRegularFile(path, &size);
    if (fd < 0) return false;
    bool cached = size > 0 && size <= std::uint64_t(SIZE_MAX / 2);
    void* map =
        cached ? ::mmap(nullptr, std::size_t(size), PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    ::close(fd);
    if (map == MAP_FAILED) return false;
    const std::size_t pageSize = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t pages = (std::size_t(size) + pageSize - 1) / pageSize;
    // mincore gives a byte a page; asked for in slices so that it needs little memory.
    constexpr std::size_t kSlicePages = 4096;
    std::vector<unsigned char> slice(kSlicePages);
    for (std::size_t first = 0; cached && first < pages; first += kSlicePages) {
        const std::size_t count = std::min(kSlicePages, pages - first);
        cached = ::mincore(static_cast<char*>(map) + first * pageSize, count * pageSize,
                           slice.data()) == 0 &&
                 std::all_of(slice.begin(), slice.begin() + std::ptrdiff_t(count),
                             [](unsigned char page) { return (page & 1) != 0; });
    }
    ::munmap(map, std::size_t(size));
    return cached;
}

namespace {

// The listing of a folder ("" is the current one), its descriptor at ::dirfd for status
// calls by name; null with the error saved when it cannot be opened.
DIR* OpenListing(const std::string& folder, int extraFlags) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | extraFlags);
    if (fd < 0) return FailWithErrno(), nullptr;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        FailWithErrno();
        ::close(fd);
    }
    return dir;
}

}  // namespace

bool ListFolder(const std::string& folder,
                const std::function<void(std::string_view name, const CFileStatus&)>& visit) {
    DIR* dir = OpenListing(folder, 0);
    if (!dir) return false;
    const int dirFd = ::dirfd(dir);
    // The names first, in one pass over the listing; then one status call per entry. In a
    // large folder those calls are most of the time and independent of each other, so
    // they are spread over the usable cores.
    std::vector<std::string> names;
    while (struct dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
    }
    constexpr std::size_t kSlice = 512;
    const std::size_t slices = (names.size() + kSlice - 1) / kSlice;
    std::vector<CFileStatus> statuses(names.size());
    // One byte an entry, not vector<bool>'s bits: threads write neighbouring entries.
    std::vector<std::uint8_t> found(names.size(), 0);
    std::atomic<bool> haveStatx{true};
    const auto statusOfSlice = [&](std::size_t slice) {
        const std::size_t end = std::min(names.size(), (slice + 1) * kSlice);
        for (std::size_t i = slice * kSlice; i < end; ++i)
            found[i] = EntryStatus(dirFd, names[i].c_str(), haveStatx, statuses[i]) ? 1 : 0;
    };
    if (slices > 1) {
        CWorkCrew crew(std::min(UsableCores(), slices) - 1);
        crew.ForEach(slices, statusOfSlice);
    } else if (slices == 1) {
        statusOfSlice(0);
    }
    ::closedir(dir);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (found[i]) visit(names[i], statuses[i]);
    return true;
}

bool ReadFullyAt(int fd, void* out, std::size_t length, std::uint64_t offset) {
    auto* bytes = static_cast<std::uint8_t*>(out);
    while (length > 0) {
        const ssize_t n = ::pread(fd, bytes, length, off_t(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return FailWithErrno();
        }
        if (n == 0) return false;
        bytes += n;
        length -= std::size_t(n);
        offset += std::uint64_t(n);
    }
    return true;
}

bool WriteFullyAt(int fd, const void* data, std::size_t length, std::uint64_t offset) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (length > 0) {
        const ssize_t n = ::pwrite(fd, bytes, length, off_t(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return FailWithErrno();
        }
        bytes += n;
        length -= std::size_t(n);
        offset += std::uint64_t(n);
    }
    return true;
}

bool CanOpenForReading(const std::string& path) {
    // Not blocking, should the name have become a FIFO since its status was read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return FailWithErrno();
    ::close(fd);
    return true;
}

bool ListFolderKinds(const std::string& folder,
                     const std::function<void(std::string_view name, EEntryKind kind)>& visit) {
    DIR* dir = OpenListing(folder, O_NOFOLLOW);
    if (!dir) return false;
    const int dirFd = ::dirfd(dir);
    while (struct dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            // Some file systems leave the type to a status call.
            struct stat st;
            if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
        }
        visit(name, type == DT_DIR   ? EEntryKind::folder
                    : type == DT_LNK ? EEntryKind::link
                                     : EEntryKind::other);
    }
    ::closedir(dir);
    return true;
}

bool GetFolderIdentity(const std::string& path, CFolderIdentity& identity) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return FailWithErrno();
    if (!S_ISDIR(st.st_mode)) {
        SetLastErrorCode(ENOTDIR);
        return false;
    }
    identity.device = static_cast<std::uint64_t>(st.st_dev);
    identity.inode = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

bool CanonicalPath(const std::string& path, std::string& canonical) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return FailWithErrno();
    canonical = resolved;
    std::free(resolved);
    return true;
}

bool CanListFolder(const std::string& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return FailWithErrno();
    ::close(fd);
    return true;
}

std::uint64_t CountFolderEntries(const std::string& folder) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return FailWithErrno(), 0;
    std::uint64_t count = 0;
    while (struct dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") ++count;
    }
    ::closedir(dir);
    return count;
}

bool DeleteFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0 || FailWithErrno();
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return FailWithErrno();
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing target too.
    if (::link(from.c_str(), to.c_str()) != 0) return FailWithErrno();
    if (::unlink(from.c_str()) != 0) return FailWithErrno();
    return true;
}

bool RenameReplace(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 || FailWithErrno();
}

bool GetFreeSpace(const std::string& path, std::uint64_t& bytes) {
    struct statvfs vfs;
    if (::statvfs(path.empty() ? "." : path.c_str(), &vfs) != 0) return FailWithErrno();
    bytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    return true;
}

bool IsTemporaryName(std::string_view name) {
    if (name.size() != kTemporaryPrefix.size() + kTemporaryRandomLength ||
        !name.starts_with(kTemporaryPrefix))
        return false;
    for (char c : name.substr(kTemporaryPrefix.size()))
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

bool RemoveAbandonedTemporary(const std::string& folder, const std::string& name) {
    if (!IsTemporaryName(name)) return false;
    const std::string path = JoinPath(folder, name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return FailWithErrno();
    struct stat opened, named;
    // Still the file opened when the lock is had: a name reused meanwhile is not touched.
    const bool abandoned = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                           ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                           ::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
                           named.st_ino == opened.st_ino;
    const bool removed = abandoned && ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

COpenFiles::~COpenFiles() {
    for (int fd : descriptors) ::close(fd);
}

int COpenFiles::Open(const std::string& path, std::uint64_t* size) {
    const int fd = OpenRegularFile(path, size);
    if (fd < 0) return -1;
    descriptors.push_back(fd);
    if (frontToBack) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

CAtomicFile::~CAtomicFile() {
    Discard();
}

bool CAtomicFile::Open(const std::string& target) {
    Discard();
    targetPath = target;
    const std::size_t slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    // Created with 0666 so that the kernel applies the umask: a replaced file looks like
    // any file the user made. (mkstemp's 0600 would need the umask read back, and umask
    // can only be read by changing it, for every thread of the process at once.)
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::uint64_t random = 0;
        if (::getrandom(&random, sizeof random, 0) != sizeof random) return FailWithErrno();
        std::string path = folder + std::string(kTemporaryPrefix);
        for (std::size_t i = 0; i < kTemporaryRandomLength; ++i, random /= 62)
            path += kLetters[random % 62];
        // Created and noted in one step, so that RemoveOpenTemporaries never misses one.
        std::lock_guard lock(TemporariesLock());
        if (temporariesClosed) {
            errno = ECANCELED;
            return FailWithErrno();
        }
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno != EEXIST) return FailWithErrno();
            continue;
        }
        // Another run that came upon the new file before it was locked takes it for
        // abandoned and removes it: then it is given up for another name. On a file
        // system without flocks nobody can take it for abandoned, and it goes unlocked.
        const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        struct stat st;
        if (!taken && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            OpenTemporaries().insert(path);
            temporaryPath = std::move(path);
            return true;
        }
        ::close(fd);
        fd = -1;
    }
    SetLastErrorCode(EEXIST);
    return false;
}

bool CAtomicFile::Write(const void* data, std::size_t length) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = ::write(fd, p, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return FailWithErrno();
        }
        p += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

bool CAtomicFile::Commit() {
    if (fd < 0) return false;
    if (::fsync(fd) != 0) return FailWithErrno();
    {
        std::lock_guard lock(TemporariesLock());
        if (temporariesClosed) {
            errno = ECANCELED;
            return FailWithErrno();
        }
        // Renamed while still open and locked, so that no other run takes it for abandoned.
        if (::rename(temporaryPath.c_str(), targetPath.c_str()) != 0) return FailWithErrno();
        OpenTemporaries().erase(temporaryPath);
    }
    temporaryPath.clear();
    // The data is on disk since the fsync; what close reports comes too late to matter.
    ::close(fd);
    fd = -1;
    SyncFolderOf(targetPath);
    return true;
}

bool CAtomicFile::SetMode(unsigned mode) {
    if (fd < 0 || ::fchmod(fd, mode_t(mode & 07777)) != 0) return FailWithErrno();
    return true;
}

void RemoveOpenTemporaries() {
    std::lock_guard lock(TemporariesLock());
    for (const std::string& path : OpenTemporaries()) ::unlink(path.c_str());
    OpenTemporaries().clear();
    temporariesClosed = true;
}

bool GetFileMode(const std::string& path, unsigned& mode) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return FailWithErrno();
    mode = unsigned(st.st_mode & 07777);
    return true;
}

void CAtomicFile::Discard() {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    if (!temporaryPath.empty()) {
        std::lock_guard lock(TemporariesLock());
        ::unlink(temporaryPath.c_str());
        OpenTemporaries().erase(temporaryPath);
        temporaryPath.clear();
    }
}

}  // namespace fh
