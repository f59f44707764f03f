#pragma once
// File system services of the model: listing, status, delete, rename and the atomic
// replacement of a file. Failures save errno (LastError.h) and return false.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fh {

// Which file a name stood for, and which of its writes: what a status call tells that
// changes whenever the content may have. A write moves the change time even when the
// write time is set back after it, and a file put in place by a rename has another inode,
// so two equal versions of one name mean the same bytes (SettledAt). A change time of
// zero: not known.
struct CFileVersion {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modifiedNs = 0;  // last write, nanoseconds since 1970 UTC
    std::int64_t changedNs = 0;   // last change of content or status, likewise
    std::uint64_t size = 0;

    bool Known() const { return changedNs != 0; }
    // Whether what was read of the file at nowNs (on the clock of file times) may stand
    // for this version: a file system keeps times in steps (of a clock tick, of two seconds
    // on FAT), so a write within the step of the last change may leave every field as it
    // was. Once the last change is older than the largest step, a write moves the change
    // time.
    bool SettledAt(std::int64_t nowNs) const {
        return Known() && changedNs < nowNs - 2'000'000'000;
    }
    bool operator==(const CFileVersion&) const = default;
};

struct CFileStatus {
    std::int64_t modified = 0;  // last write, whole seconds since 1970 UTC
    std::uint64_t size = 0;
    bool isDirectory = false;
    bool isRegular = false;
    CFileVersion version;
};

bool GetFileStatus(const std::string& path, CFileStatus& status);

// Calls visit for every entry of folder except "." and ".."; the status is that of the
// entry itself (a link to a folder counts as a folder). Entries whose status cannot be
// read are passed over. False when the folder cannot be opened. The status calls of a
// large folder run on the usable cores; visit is called on the caller's thread, in the
// listing's order.
bool ListFolder(const std::string& folder,
                const std::function<void(std::string_view name, const CFileStatus&)>& visit);

// What an entry of a folder is by its own entry: a folder, a symbolic link (to anything),
// or anything else.
enum class EEntryKind { folder, link, other };

// Calls visit for every entry of folder except "." and "..", with its kind, which the
// listing tells on most file systems without a status call per entry. Entries whose kind
// cannot be had are passed over. False when the folder cannot be opened; a folder that is
// a symbolic link is refused (ELOOP), so that a walk goes only where its listings lead.
bool ListFolderKinds(const std::string& folder,
                     const std::function<void(std::string_view name, EEntryKind kind)>& visit);

// Which folder a path leads to (through links), for telling one folder from another.
struct CFolderIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const CFolderIdentity&) const = default;
    bool operator<(const CFolderIdentity& other) const {
        return device != other.device ? device < other.device : inode < other.inode;
    }
};
// False when the path leads to no folder (ENOTDIR) or has no status.
bool GetFolderIdentity(const std::string& path, CFolderIdentity& identity);

// The absolute path without links, "." or ".." that path leads to; false when it leads
// nowhere.
bool CanonicalPath(const std::string& path, std::string& canonical);

// Opens path for reading when it names a regular file (through links too) and gives the
// descriptor, with its size in size when given. Anything else is refused unopened, since
// opening a device can act on its own (a watchdog arms, a tape rewinds) and a FIFO can
// block: -1 with the error saved, EISDIR for a folder and EINVAL for the rest.
int OpenRegularFile(const std::string& path, std::uint64_t* size = nullptr);
// The same, with the status of the file opened (its own fstat, so it describes the file
// the descriptor reads even when the name is given another file meanwhile).
int OpenRegularFile(const std::string& path, CFileStatus& status);

// Exactly length bytes at offset of an open file; false, with the error saved, on a failed
// read or an early end of the file.
bool ReadFullyAt(int fd, void* out, std::size_t length, std::uint64_t offset);
// All length bytes at offset; false with the error saved when a write fails.
bool WriteFullyAt(int fd, const void* data, std::size_t length, std::uint64_t offset);

// Whether the file at path, known to be a regular file, can be opened for reading now:
// what a change of its permissions since its check decides, and its time does not show.
bool CanOpenForReading(const std::string& path);

// Whether every page of the regular file at path is in the page cache, so that reading it
// waits for no device. False when it cannot be told (not a regular file, no mapping).
bool IsWhollyInPageCache(const std::string& path);

// Whether the folder can be opened for listing: as ListFolder would, without reading it.
bool CanListFolder(const std::string& folder);

// How many entries the folder has, "." and ".." not counted; 0 when it cannot be listed.
// Reads the listing only, so it costs far less than ListFolder.
std::uint64_t CountFolderEntries(const std::string& folder);

bool DeleteFile(const std::string& path);
// Fails when `to` exists.
bool RenameNoReplace(const std::string& from, const std::string& to);
// Replaces `to` (which need not exist) by `from` in one step.
bool RenameReplace(const std::string& from, const std::string& to);

// Free bytes for an unprivileged user on the file system that holds path.
bool GetFreeSpace(const std::string& path, std::uint64_t& bytes);

// The prefix of every temporary file we create beside a file we replace, followed by ten
// letters or digits.
inline constexpr std::string_view kTemporaryPrefix = ".fernhollow-tmp-";
inline constexpr std::size_t kTemporaryRandomLength = 10;

// Whether name is that of one of our temporary files, in full.
bool IsTemporaryName(std::string_view name);

// Removes folder + name when it is one of our temporary files that nobody holds: a
// regular file whose own lock (see CAtomicFile) is free, so that the run that made it has
// ended without removing it. False when it is not removed.
bool RemoveAbandonedTemporary(const std::string& folder, const std::string& name);

// A file written whole beside its target and renamed over it by Commit, so that the
// target is either the old file or the complete new one; after the rename the folder
// is synced too, so that the new name survives a crash. Destroying an uncommitted file
// deletes the temporary. The temporary is locked (flock) for as long as it exists, which
// tells a run that finds it whether its maker is still at work.
class CAtomicFile {
public:
    CAtomicFile() = default;
    ~CAtomicFile();
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    // Creates a new temporary file in the folder of target (mode 0666 less the umask).
    bool Open(const std::string& target);
    // The permission bits the file will have (those of a file it replaces, say).
    bool SetMode(unsigned mode);
    bool Write(const void* data, std::size_t length);
    // fsync, then rename over the target.
    bool Commit();
    // Deletes the temporary file; the target is untouched.
    void Discard();

    int Descriptor() const { return fd; }
    const std::string& TemporaryPath() const { return temporaryPath; }

private:
    int fd = -1;
    std::string targetPath;
    std::string temporaryPath;
};

// Files opened for reading by OpenRegularFile, all closed when it goes, however the work
// that reads them ends.
class COpenFiles {
public:
    // sequential: each file is read once, from its start, so the kernel may read ahead.
    explicit COpenFiles(bool sequential = false) : frontToBack(sequential) {}
    ~COpenFiles();
    COpenFiles(const COpenFiles&) = delete;
    COpenFiles& operator=(const COpenFiles&) = delete;

    // As OpenRegularFile: -1 with the error saved when the file cannot be opened.
    int Open(const std::string& path, std::uint64_t* size = nullptr);

private:
    bool frontToBack;
    std::vector<int> descriptors;
};

// Deletes the temporary file of every CAtomicFile of the process not yet committed or
// discarded: for a program that is about to end at once (a second Ctrl+C), so that it
// leaves none behind. From then on no CAtomicFile opens or commits (ECANCELED). Any
// thread.
void RemoveOpenTemporaries();

// The permission bits of the file at path (following links); false when it has no status.
bool GetFileMode(const std::string& path, unsigned& mode);

// Joins a folder path (ending in '/') and a name.
inline std::string JoinPath(const std::string& folder, std::string_view name) {
    std::string path = folder;
    path += name;
    return path;
}

}  // namespace fh
