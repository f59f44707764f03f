#include "checksums/FileHash.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "checksums/Crc32.h"
#include "checksums/Crc32Fold.h"
#include "checksums/Md5Rounds.h"
#include "checksums/Par2Packet.h"
#include "platform/Files.h"
#include "platform/LastError.h"

namespace fh {

namespace {

// 4 MiB a read: large enough that per-read costs vanish, small enough that a hashing
// thread's one buffer stays modest.
constexpr std::size_t kBlock = 4u << 20;
// Files this small are read in one go and leave the page cache alone: noting which of
// their pages were cached and dropping the others would cost more system calls than the
// file itself, for next to no memory.
constexpr std::uint64_t kProbedSize = 4u << 20;
// A PAR version 1 volume lists the MD5 of itself from byte 32 on.
constexpr std::uint8_t kParMagic[4] = {'P', 'A', 'R', 0};
constexpr std::size_t kParHashStart = 32;

#ifdef FH_CRC32_HAVE_FOLD

// Folds every block but the first (which starts the fold) while MD5 compresses it.
struct CFoldEachBlock {
    crc32::Crc32FoldState* state;
    const std::uint8_t* first;
    FH_CLMUL_TARGET void operator()(const std::uint8_t* block) const {
        if (block != first) crc32::Fold64(*state, block);
    }
};

// flatten: the fold must be inlined into the MD5 loop, where the chaining words live in
// registers; a call per block would spill them.
FH_CLMUL_TARGET __attribute__((flatten)) void FoldAndCompress(const std::uint8_t* p,
                                                              std::size_t blocks,
                                                              std::uint32_t& crc,
                                                              Md5Context& context) {
    crc32::Crc32FoldState state;
    crc32::FoldBegin(state, crc, p);
    md5::Compress(context, p, blocks, CFoldEachBlock{&state, p});
    crc = crc32::FoldEnd(state, nullptr, 0);
    md5::AddToTotal(context, blocks * 64);
}

#endif

class CFd {
public:
    explicit CFd(int descriptor) : fd(descriptor) {}
    ~CFd() {
        if (fd >= 0) ::close(fd);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return fd; }

private:
    int fd;
};

class CAlignedBuffer {
public:
    CAlignedBuffer() = default;
    ~CAlignedBuffer() { std::free(data); }
    CAlignedBuffer(const CAlignedBuffer&) = delete;
    CAlignedBuffer& operator=(const CAlignedBuffer&) = delete;

    // Once: the buffer then stays as it is until it goes.
    bool Allocate(std::size_t alignment, std::size_t size) {
        if (data) return true;
        void* memory = nullptr;
        if (const int rc = ::posix_memalign(&memory, alignment, size); rc != 0) {
            SetLastErrorCode(rc);
            return false;
        }
        data = static_cast<std::uint8_t*>(memory);
        return true;
    }
    // clang-analyzer 14 takes a thread_local's destructor to run when the function that
    // declares it returns (ThreadBuffer), and so calls every later use a use after free.
    std::uint8_t* Get() const { return data; }  // NOLINT(clang-analyzer-unix.Malloc)

private:
    std::uint8_t* data = nullptr;
};

// The buffer stays with the thread for its next file: a fresh one costs a page fault every
// 4 KiB, a tenth of the time for volumes of a few blocks, and an allocation per small
// file. It goes when the thread ends.
CAlignedBuffer* ThreadBuffer() {
    thread_local CAlignedBuffer buffer;
    thread_local bool allocated = false;
    if (!allocated) allocated = buffer.Allocate(std::size_t(::sysconf(_SC_PAGESIZE)), kBlock);
    return allocated ? &buffer : nullptr;
}

// A file another program holds open for writing (a download in progress) is refused: a
// read lease is granted only while nobody has the file open for writing. The lease is
// dropped at once, since a held lease would make the next writer wait. Where no lease
// can be asked for (not the owner, a file system without leases) the file is hashed.
bool NobodyIsWriting(int fd) {
    // A writer opening the file in the instant the lease is held signals the holder; the
    // default SIGIO would end the program, SIGURG is ignored unless someone handles it.
    ::fcntl(fd, F_SETSIG, SIGURG);
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return true;
    }
    return errno != EAGAIN;
}

// Reads a file block by block, once. A large file leaves the page cache as it found it:
// which pages were cached is noted before the first read (read-ahead can run more than a
// block ahead of the reader), and the pages a block brought in are dropped right after
// it; the reading of the next block that is not cached is started before this one is
// hashed.
class CBlockReader {
public:
    CBlockReader(int file, std::uint64_t fileSize)
        : fd(file),
          size(fileSize),
          probed(fileSize >= kProbedSize),
          pageSize(std::size_t(::sysconf(_SC_PAGESIZE))) {
        if (!probed) return;
        NoteCachedPages();
        ::posix_fadvise(file, 0, 0, POSIX_FADV_SEQUENTIAL);
    }

    // Fills buffer with up to kBlock bytes; fewer only at the end of the file. A file
    // that grew since its size was learned is read on to its new end.
    bool Next(std::uint8_t* buffer, std::size_t& delivered, int& error) {
        delivered = 0;
        while (delivered < kBlock) {
            const ssize_t n =
                ::pread(fd, buffer + delivered, kBlock - delivered, off_t(offset + delivered));
            if (n < 0) {
                if (errno == EINTR) continue;
                error = errno;
                return false;
            }
            if (n == 0) break;
            delivered += std::size_t(n);
            // A regular file's read comes back short only at its end: no read of nothing to
            // make sure.
            if (offset + delivered >= size && delivered < kBlock) break;
        }
        if (probed) {
            DropUncached(offset, delivered);
            if (delivered == kBlock) AskForNext(offset + kBlock);
        }
        offset += delivered;
        return true;
    }

private:
    void NoteCachedPages() {
        if (size > std::uint64_t(SIZE_MAX / 2)) return;
        const std::size_t length = std::size_t(size);
        void* map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) return;  // then nothing counts as cached: all is dropped
        const std::size_t pages = (length + pageSize - 1) / pageSize;
        cached.assign((pages + 63) / 64, 0);
        // mincore gives a byte a page; asked for in slices so that it needs little memory.
        constexpr std::size_t kSlicePages = 4096;
        std::vector<unsigned char> slice(kSlicePages);
        for (std::size_t first = 0; first < pages; first += kSlicePages) {
            const std::size_t count = std::min(kSlicePages, pages - first);
            if (::mincore(static_cast<char*>(map) + first * pageSize, count * pageSize,
                          slice.data()) != 0) {
                cached.clear();
                break;
            }
            for (std::size_t i = 0; i < count; ++i)
                if (slice[i] & 1)
                    cached[(first + i) / 64] |= std::uint64_t(1) << ((first + i) % 64);
        }
        ::munmap(map, length);
    }

    bool WasCached(std::uint64_t page) const {
        return page / 64 < cached.size() && (cached[page / 64] >> (page % 64) & 1);
    }

    void DropUncached(std::uint64_t from, std::size_t length) const {
        const std::uint64_t end = (from + length + pageSize - 1) / pageSize;
        for (std::uint64_t page = from / pageSize; page < end;) {
            if (WasCached(page)) {
                ++page;
                continue;
            }
            const std::uint64_t runStart = page;
            while (page < end && !WasCached(page)) ++page;
            ::posix_fadvise(fd, off_t(runStart * pageSize), off_t((page - runStart) * pageSize),
                            POSIX_FADV_DONTNEED);
        }
    }

    // The device reads the next block while this one is hashed: the one thread of the file
    // then waits for its data no more than two threads would.
    void AskForNext(std::uint64_t from) const {
        if (from >= size) return;
        const std::uint64_t first = from / pageSize, last = (from + kBlock) / pageSize;
        for (std::uint64_t page = first; page < last; ++page)
            if (!WasCached(page)) {
                ::posix_fadvise(fd, off_t(from), off_t(kBlock), POSIX_FADV_WILLNEED);
                return;
            }
    }

    int fd;
    std::uint64_t size;
    bool probed;
    std::size_t pageSize;
    std::uint64_t offset = 0;
    std::vector<std::uint64_t> cached;  // a bit a page, as found before the first read
};

class CHashState {
public:
    explicit CHashState(EMd5Range range) : first(range == EMd5Range::parVolumeBody) {
        CMd5::InitContext(context);
    }

    void Feed(const std::uint8_t* block, std::size_t length) {
        if (first && length >= kParHashStart && std::memcmp(block, kParMagic, 4) == 0) {
            crc = Crc32Update(crc, block, kParHashStart);
            block += kParHashStart;
            length -= kParHashStart;
        }
        // A PAR2 file's MD5 is the digest of its packets' own MD5s, checked as they pass:
        // it equals what the PAR layer expects exactly when every packet is intact.
        if (first && StartsWithPar2Magic({block, length})) par2.emplace();
        first = false;
        if (par2) {
            crc = Crc32Update(crc, block, length);
            par2->Feed(block, length);
            return;
        }
        UpdateCrc32AndMd5(block, length, crc, context);
    }

    void Finish(std::uint32_t& crcOut, CMd5& md5Out) {
        std::uint8_t digest[16];
        CMd5::FinishContext(context, digest);
        md5Out.Set(digest);
        if (par2) md5Out = par2->Finish();
        crcOut = crc;
    }

private:
    std::uint32_t crc = 0;
    Md5Context context;
    // The first block is still to come and may be a PAR volume's or a PAR2 file's header;
    // false from the start when the whole file's MD5 is wanted.
    bool first;
    std::optional<CPar2PacketCheck> par2;
};

// Counts the bytes hashed and asks the caller's callback whether to go on.
class CProgressCount {
public:
    CProgressCount(const CHashProgress& report, std::uint64_t total)
        : progress(report), size(total) {}
    bool Add(std::size_t bytes) {
        done += bytes;
        return !progress || progress(done, std::max(size, done));
    }

private:
    const CHashProgress& progress;
    std::uint64_t size;
    std::uint64_t done = 0;
};

EHashResult HashBlocks(CBlockReader& reader, std::uint8_t* buffer, CHashState& state,
                       CProgressCount& count) {
    for (;;) {
        std::size_t delivered = 0;
        int error = 0;
        if (!reader.Next(buffer, delivered, error)) {
            SetLastErrorCode(error);
            return EHashResult::readFailed;
        }
        state.Feed(buffer, delivered);
        if (delivered < kBlock) return EHashResult::ok;
        if (!count.Add(delivered)) return EHashResult::stopped;
    }
}

}  // namespace

void UpdateCrc32AndMd5(const void* data, std::size_t length, std::uint32_t& crc,
                       Md5Context& context) {
    const auto* p = static_cast<const std::uint8_t*>(data);
#ifdef FH_CRC32_HAVE_FOLD
    if (length >= 256 && Crc32HaveClmul()) {
        // Complete the block waiting in the MD5 buffer, so that the rest is compressed
        // straight from the input.
        if (context.bufferLength != 0) {
            const std::size_t head = (64 - context.bufferLength % 64) % 64;
            crc = Crc32Update(crc, p, head);
            std::memcpy(context.buffer + context.bufferLength, p, head);
            CMd5::ProcessBlock(context.buffer, context.bufferLength + head, context);
            context.bufferLength = 0;
            p += head;
            length -= head;
        }
        const std::size_t blocks = length / 64;
        FoldAndCompress(p, blocks, crc, context);
        p += blocks * 64;
        length -= blocks * 64;
        crc = Crc32Update(crc, p, length);
        std::memcpy(context.buffer, p, length);
        context.bufferLength = std::uint32_t(length);
        return;
    }
#endif
    crc = Crc32Update(crc, p, length);
    CMd5::ProcessBytes(p, length, context);
}

namespace {

// askWriters: whether a file someone holds open for writing is refused.
EHashResult HashPath(const std::string& path, bool askWriters, std::uint32_t& crc, CMd5& md5,
                     const CHashProgress& progress, EMd5Range range, CFileStatus* status) {
    // A device or FIFO planted under a volume's name is refused before it is opened.
    CFileStatus opened;
    CFd fd(OpenRegularFile(path, opened));
    if (fd.Get() < 0) return EHashResult::openFailed;
    if (askWriters && !NobodyIsWriting(fd.Get())) {
        SetLastErrorCode(EBUSY);
        return EHashResult::openFailed;
    }
    CAlignedBuffer* buffer = ThreadBuffer();
    if (!buffer) return EHashResult::allocFailed;

    CBlockReader reader(fd.Get(), opened.size);
    CHashState state(range);
    CProgressCount count(progress, opened.size);
    const EHashResult result = HashBlocks(reader, buffer->Get(), state, count);
    if (result != EHashResult::ok) return result;
    state.Finish(crc, md5);
    if (status) *status = opened;
    return result;
}

}  // namespace

EHashResult HashFile(const std::string& path, std::uint32_t& crc, CMd5& md5,
                     const CHashProgress& progress, EMd5Range range, CFileStatus* status) {
    return HashPath(path, true, crc, md5, progress, range, status);
}

EHashResult HashOwnFile(const std::string& path, std::uint32_t& crc, CMd5& md5, EMd5Range range) {
    return HashPath(path, false, crc, md5, {}, range, nullptr);
}

}  // namespace fh
