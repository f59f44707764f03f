#include "checksums/FileHash.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "checksums/Crc32.h"
#include "checksums/Crc32Fold.h"
#include "checksums/Md5Rounds.h"
#include "checksums/Par2Packet.h"
#include "platform/Files.h"
#include "platform/LastError.h"

namespace fh {

namespace {

// About 10 MiB a read: large enough that per-read costs vanish, small enough that two
// buffers per hashing thread stay modest.
constexpr std::size_t kTargetBlock = 10485760;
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
    explicit CFd(int fd) : fd(fd) {}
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

    bool Allocate(std::size_t alignment, std::size_t size) {
        Release();
        void* memory = nullptr;
        if (const int rc = ::posix_memalign(&memory, alignment, size); rc != 0) {
            SetLastErrorCode(rc);
            return false;
        }
        data = static_cast<std::uint8_t*>(memory);
        return true;
    }
    std::uint8_t* Get() const { return data; }
    void Release() {
        std::free(data);
        data = nullptr;
    }

private:
    std::uint8_t* data = nullptr;
};

// The two full-size buffers stay with the thread for its next file: fresh ones cost a
// page fault every 4 KiB, a tenth of the time for volumes of a few blocks. They go when
// the thread ends.
struct CFullBlockBuffers {
    CAlignedBuffer pair[2];
    std::size_t alignment = 0, size = 0;

    bool Fit(std::size_t wantAlignment, std::size_t wantSize) {
        if (alignment == wantAlignment && size == wantSize) return true;
        pair[0].Release();
        pair[1].Release();
        alignment = size = 0;
        if (!pair[0].Allocate(wantAlignment, wantSize) ||
            !pair[1].Allocate(wantAlignment, wantSize)) {
            pair[0].Release();
            pair[1].Release();
            return false;
        }
        alignment = wantAlignment;
        size = wantSize;
        return true;
    }
};

CFullBlockBuffers& FullBlockBuffers() {
    thread_local CFullBlockBuffers buffers;
    return buffers;
}

struct CFileFacts {
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // whole seconds since 1970 UTC
    std::size_t unit = 0;       // the transfer unit reads are aligned to
};

// Regular files only: a directory, a FIFO or a device is no file of the folder's.
EHashResult LearnFacts(int fd, CFileFacts& facts) {
    mode_t mode = 0;
#ifdef STATX_DIOALIGN
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_DIOALIGN,
                &sx) == 0) {
        mode = sx.stx_mode;
        facts.size = sx.stx_size;
        facts.modified = sx.stx_mtime.tv_sec;
        if ((sx.stx_mask & STATX_DIOALIGN) && sx.stx_dio_offset_align != 0)
            facts.unit = sx.stx_dio_offset_align;
        else
            facts.unit = sx.stx_blksize;
    } else if (errno != ENOSYS) {
        FailWithErrno();
        return EHashResult::alignmentFailed;
    }
#endif
    if (mode == 0) {
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            FailWithErrno();
            return EHashResult::alignmentFailed;
        }
        mode = st.st_mode;
        facts.size = std::uint64_t(st.st_size);
        facts.modified = st.st_mtim.tv_sec;
        facts.unit = std::size_t(st.st_blksize);
    }
    if (facts.unit == 0) facts.unit = 4096;
    if (!S_ISREG(mode)) {
        SetLastErrorCode(S_ISDIR(mode) ? EISDIR : EINVAL);
        return EHashResult::openFailed;
    }
    return EHashResult::ok;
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

// Reads a file block by block, once, and leaves the page cache as it found it: which
// pages were cached is noted before the first read (read-ahead can run more than a block
// ahead of the reader), and the pages a block brought in are dropped right after it.
class CBlockReader {
public:
    CBlockReader(int fd, std::size_t blockSize, std::uint64_t sizeHint)
        : fd(fd), blockSize(blockSize), pageSize(std::size_t(::sysconf(_SC_PAGESIZE))) {
        NoteCachedPages(sizeHint);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }

    // Fills buffer with up to blockSize bytes; fewer only at the end of the file.
    bool Next(std::uint8_t* buffer, std::size_t& delivered, int& error) {
        delivered = 0;
        while (delivered < blockSize) {
            const ssize_t n =
                ::pread(fd, buffer + delivered, blockSize - delivered, off_t(offset + delivered));
            if (n < 0) {
                if (errno == EINTR) continue;
                error = errno;
                return false;
            }
            if (n == 0) break;
            delivered += std::size_t(n);
        }
        DropUncached(offset, delivered);
        offset += delivered;
        return true;
    }

private:
    void NoteCachedPages(std::uint64_t size) {
        if (size == 0 || size > std::uint64_t(SIZE_MAX / 2)) return;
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

    int fd;
    std::size_t blockSize;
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
    CProgressCount(const CHashProgress& progress, std::uint64_t size)
        : progress(progress), size(size) {}
    bool Add(std::size_t bytes) {
        done += bytes;
        return !progress || progress(done, std::max(size, done));
    }

private:
    const CHashProgress& progress;
    std::uint64_t size;
    std::uint64_t done = 0;
};

EHashResult HashSequentially(CBlockReader& reader, std::uint8_t* buffer, std::size_t blockSize,
                             CHashState& state, CProgressCount& count) {
    for (;;) {
        std::size_t delivered = 0;
        int error = 0;
        if (!reader.Next(buffer, delivered, error)) {
            SetLastErrorCode(error);
            return EHashResult::readFailed;
        }
        state.Feed(buffer, delivered);
        if (delivered < blockSize) return EHashResult::ok;
        if (!count.Add(delivered)) return EHashResult::stopped;
    }
}

// Double buffering: a reader thread fills one buffer while this thread hashes the other.
class CPipelinedHash {
public:
    CPipelinedHash(CBlockReader& reader, std::uint8_t* first, std::uint8_t* second,
                   std::size_t blockSize)
        : reader(reader), blockSize(blockSize) {
        slots[0].data = first;
        slots[1].data = second;
    }

    // Throws std::system_error when the reader thread cannot be started, before any read.
    EHashResult Run(CHashState& state, CProgressCount& count) {
        std::thread thread([this] { ReadAll(); });
        EHashResult result = EHashResult::ok;
        for (std::size_t i = 0;; ++i) {
            CSlot& slot = slots[i & 1];
            {
                std::unique_lock lock(mutex);
                filled.wait(lock, [&] { return slot.ready; });
            }
            if (slot.error != 0) {
                SetLastErrorCode(slot.error);
                result = EHashResult::readFailed;
                break;
            }
            state.Feed(slot.data, slot.length);
            const bool last = slot.length < blockSize;
            const bool goOn = last || count.Add(slot.length);
            {
                std::lock_guard lock(mutex);
                slot.ready = false;
                stop = !goOn;
            }
            emptied.notify_one();
            if (last) break;
            if (!goOn) {
                result = EHashResult::stopped;
                break;
            }
        }
        thread.join();
        return result;
    }

private:
    struct CSlot {
        std::uint8_t* data = nullptr;
        std::size_t length = 0;
        int error = 0;
        bool ready = false;
    };

    void ReadAll() {
        for (std::size_t i = 0;; ++i) {
            CSlot& slot = slots[i & 1];
            {
                std::unique_lock lock(mutex);
                emptied.wait(lock, [&] { return !slot.ready || stop; });
                if (stop) return;
            }
            std::size_t delivered = 0;
            int error = 0;
            const bool ok = reader.Next(slot.data, delivered, error);
            {
                std::lock_guard lock(mutex);
                slot.length = delivered;
                slot.error = ok ? 0 : error;
                slot.ready = true;
            }
            filled.notify_one();
            if (!ok || delivered < blockSize) return;
        }
    }

    CBlockReader& reader;
    std::size_t blockSize;
    CSlot slots[2];
    bool stop = false;  // the hashing side said stop: no more reads
    std::mutex mutex;
    std::condition_variable filled, emptied;
};

std::size_t RoundUp(std::uint64_t value, std::size_t unit) {
    return std::size_t((value + unit - 1) / unit * unit);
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
    CFd fd(OpenRegularFile(path));
    if (fd.Get() < 0) return EHashResult::openFailed;
    CFileFacts facts;
    if (const EHashResult result = LearnFacts(fd.Get(), facts); result != EHashResult::ok)
        return result;
    if (askWriters && !NobodyIsWriting(fd.Get())) {
        SetLastErrorCode(EBUSY);
        return EHashResult::openFailed;
    }

    const std::size_t pageSize = std::size_t(::sysconf(_SC_PAGESIZE));
    const bool powerOfTwo = (facts.unit & (facts.unit - 1)) == 0;
    const std::size_t alignment = powerOfTwo ? std::max(facts.unit, pageSize) : pageSize;
    const std::size_t step = powerOfTwo ? alignment : facts.unit;
    const std::size_t fullBlock = std::max(step, kTargetBlock / step * step);
    // A file that fits in one block needs only a buffer of its size (and one more byte,
    // so that its one read comes back short and ends the loop).
    const bool oneBlock = facts.size < fullBlock;
    const std::size_t blockSize = oneBlock ? RoundUp(facts.size + 1, step) : fullBlock;

    CAlignedBuffer small;
    std::uint8_t* first = nullptr;
    std::uint8_t* second = nullptr;
    if (oneBlock) {
        if (!small.Allocate(alignment, blockSize)) return EHashResult::allocFailed;
        first = small.Get();
    } else {
        CFullBlockBuffers& buffers = FullBlockBuffers();
        if (!buffers.Fit(alignment, blockSize)) return EHashResult::allocFailed;
        first = buffers.pair[0].Get();
        second = buffers.pair[1].Get();
    }

    CBlockReader reader(fd.Get(), blockSize, facts.size);
    CHashState state(range);
    CProgressCount count(progress, facts.size);
    EHashResult result;
    if (oneBlock) {
        result = HashSequentially(reader, first, blockSize, state, count);
    } else {
        try {
            CPipelinedHash pipeline(reader, first, second, blockSize);
            result = pipeline.Run(state, count);
        } catch (const std::system_error&) {
            // No thread to be had: the same reads, one after the other.
            result = HashSequentially(reader, first, blockSize, state, count);
        }
    }
    if (result != EHashResult::ok) return result;
    state.Finish(crc, md5);
    if (status) {
        *status = CFileStatus();
        status->modified = facts.modified;
        status->size = facts.size;
        status->isRegular = true;
    }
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
