// The background CRC worker of CVDisk, and the ".sfvdb" cache it keeps.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "model/CVDisk.h"
#include "model/HashWidth.h"
#include "model/SfvDb.h"
#include "platform/Cores.h"
#include "platform/DeviceLock.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace fh {

namespace {

constexpr std::chrono::milliseconds kPausePoll{1000};

// One step below normal. Threads inherit the nice value of the thread that creates them,
// so the worker's hashing threads need no call of their own.
void LowerThisThreadPriority() {
    const id_t self = static_cast<id_t>(::gettid());
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, self);
    if (nice == -1 && errno != 0) return;
    ::setpriority(PRIO_PROCESS, self, nice + 1);
}

double ThreadCpuSeconds() {
    timespec now;
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Now, in whole seconds, on the clock the kernel stamps file times with: a write that
// comes after this call never gets an earlier time.
std::int64_t FileClockNow() {
    timespec now;
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return static_cast<std::int64_t>(now.tv_sec);
}

struct CHashJob {
    std::string name;  // as queued
    std::string path;
    std::uint64_t size = 0;  // of the file, as it was before the read
    // The record's time and size before the read: a scan that changes them meanwhile has
    // seen other contents than the ones read.
    std::int64_t recordModified = 0;
    std::uint64_t recordSize = 0;
    // When the read began (FileClockNow): the moment the result is taken.
    std::int64_t started = 0;
};

// Hashes queued files on as many threads at once as CHashWidth allows.
class CHashPool {
public:
    using CDone = std::function<void(const CHashJob&, bool ok, std::uint32_t crc, const CMd5&)>;
    using CHash = std::function<bool(const std::string& path, std::uint32_t&, CMd5&)>;

    CHashPool(std::size_t maxWidth, CHash hashFile, CDone fileDone)
        : maxWidth(maxWidth),
          widthRule(maxWidth),
          hash(std::move(hashFile)),
          done(std::move(fileDone)) {}
    ~CHashPool() { WaitForAll(); }
    CHashPool(const CHashPool&) = delete;
    CHashPool& operator=(const CHashPool&) = delete;

    // Blocks while as many files as the width allows are being hashed.
    void WaitForSlot() {
        std::unique_lock lock(mutex);
        slotFree.wait(lock, [this] { return inProgress < widthRule.Width(); });
    }

    // False when no thread could be started for the file; the caller hashes it itself.
    bool Submit(CHashJob job) {
        std::lock_guard lock(mutex);
        if (idle == 0 && threads.size() < maxWidth) {
            try {
                threads.emplace_back([this] { Run(); });
            } catch (const std::system_error&) {
                if (threads.empty()) return false;
            }
        }
        pending.push_back(std::move(job));
        ++inProgress;
        jobReady.notify_one();
        return true;
    }

    // Waits for the files in progress, then ends the threads.
    void WaitForAll() {
        std::unique_lock lock(mutex);
        slotFree.wait(lock, [this] { return inProgress == 0; });
        closing = true;
        jobReady.notify_all();
        lock.unlock();
        for (std::thread& thread : threads) thread.join();
        threads.clear();
    }

private:
    void Run() {
        std::unique_lock lock(mutex);
        for (;;) {
            ++idle;
            jobReady.wait(lock, [this] { return closing || !pending.empty(); });
            --idle;
            if (pending.empty()) return;
            CHashJob job = std::move(pending.front());
            pending.pop_front();
            lock.unlock();

            std::uint32_t crc = 0;
            CMd5 md5;
            job.started = FileClockNow();
            const auto wallStart = std::chrono::steady_clock::now();
            const double cpuStart = ThreadCpuSeconds();
            const bool ok = hash(job.path, crc, md5);
            const double cpu = ThreadCpuSeconds() - cpuStart;
            const double wall =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
            done(job, ok, crc, md5);

            lock.lock();
            if (ok && wall > 0) widthRule.Learn(job.size, cpu / wall);
            --inProgress;
            slotFree.notify_all();
        }
    }

    const std::size_t maxWidth;
    CHashWidth widthRule;  // under mutex
    const CHash hash;
    const CDone done;
    std::mutex mutex;
    std::condition_variable jobReady;
    std::condition_variable slotFree;
    std::deque<CHashJob> pending;
    std::vector<std::thread> threads;
    std::size_t inProgress = 0;  // submitted and not yet reported
    std::size_t idle = 0;
    bool closing = false;
};

// The whole file and its time, or false when it is not a regular file that can be read
// to its end within limit bytes.
bool ReadWholeFile(const std::string& path,
                   const std::function<std::uint64_t(std::uint64_t size)>& limitOf,
                   std::vector<std::uint8_t>& bytes, std::int64_t& modified) {
    // A FIFO or device planted under the name is refused unopened.
    std::uint64_t size = 0;
    const int fd = OpenRegularFile(path, &size);
    if (fd < 0) return false;
    struct stat status;
    const std::uint64_t limit = limitOf(size);
    bool ok = size <= limit && ::fstat(fd, &status) == 0;
    if (ok) modified = static_cast<std::int64_t>(status.st_mtim.tv_sec);
    while (ok) {
        constexpr std::size_t kChunk = 1 << 16;
        const std::size_t used = bytes.size();
        // A file that grows while it is read may not pass the limit either.
        if (used > limit) {
            ok = false;
            break;
        }
        bytes.resize(used + kChunk);
        const ssize_t n = ::read(fd, bytes.data() + used, kChunk);
        if (n < 0 && errno == EINTR) {
            bytes.resize(used);
            continue;
        }
        if (n < 0) ok = false;
        bytes.resize(used + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n <= 0) break;
    }
    ::close(fd);
    return ok;
}

}  // namespace

bool CVDisk::StartCrcWorker(std::unique_ptr<CSortableStringArray> queue) {
    StopCrcWorker();
    std::lock_guard lock(workerLock);
    // Still active only if stopping failed; the queue then goes back to the caller's scope.
    if (workerActive || closing) return false;
    workQueue = queue ? std::move(queue) : std::make_unique<CSortableStringArray>();
    workerActive = true;
    workerStarted = true;
    stopEvent.Reset();
    try {
        workerThread = std::thread(&CVDisk::CrcWorker, this);
    } catch (const std::system_error&) {
        workerActive = false;
        workerStarted = false;
        workQueue.reset();
        return false;
    }
    return true;
}

bool CVDisk::StopCrcWorker() {
    std::lock_guard lock(workerLock);
    if (workerStarted) {
        workerStarted = false;
        workerActive = false;
        // Wakes a worker that waits for the device lock or for the user to resume.
        stopEvent.Set();
        pauseEvent.Set();
        if (workerThread.joinable()) workerThread.join();
        // The pause outlives the worker: the next one waits before its first file.
        if (paused) pauseEvent.Reset();
    }
    return true;
}

bool CVDisk::PauseCrcWorker(bool pause) {
    std::lock_guard lock(workerLock);
    if (!workerActive) return false;
    if (pause) {
        paused = true;
        pauseEvent.Reset();
    } else {
        paused = false;
        pauseEvent.Set();
    }
    return true;
}

void CVDisk::CrcWorker() {
    LowerThisThreadPriority();
    const std::unique_ptr<CSortableStringArray> queue = std::move(workQueue);
    const std::string folder = GetFolder();

    // Held until the worker ends, so one device is read by one worker at a time. A lock
    // that cannot be had for any reason but another holder is done without: checking
    // unlocked beats never checking.
    CDeviceLock deviceLock;
    std::uint64_t device = 0;
    if (CDeviceLock::DeviceOf(folder, device) && deviceLock.Open(device)) {
        deviceLock.Acquire([this](std::chrono::milliseconds wait) {
            return !workerActive || StopRequested() || stopEvent.WaitFor(wait);
        });
    }

    {
        // Every result already taken is looked at again too: one that is not proven is
        // taken afresh, and a file that can no longer be opened is an open error whatever
        // its time says (a change of permissions leaves the time as it was).
        std::set<std::string> queued;
        for (const std::string& name : *queue) queued.insert(MakeLower(name));
        std::lock_guard lock(filesLock);
        for (auto& [key, record] : files) {
            if (record.checkState == kCheckOpenError) record.checkState = kCheckPending;
            if (record.checkState == kChecked && queued.insert(key).second)
                queue->push_back(record.name);
        }
    }

    // The record may have gone while its file was hashed, or a scan may have found the
    // file changed and reset it; then there is nothing to store or tell. A read cut short
    // by a stop says nothing about the file: its record stays pending.
    const auto store = [this](const CHashJob& job, bool ok, std::uint32_t crc, const CMd5& md5) {
        if (!ok && StopRequested()) return;
        std::uint8_t checkState;
        {
            std::lock_guard lock(filesLock);
            auto it = files.find(MakeLower(job.name));
            if (it == files.end()) return;
            CVDiskCont& record = it->second;
            if (record.modified != job.recordModified || record.size != job.recordSize) return;
            if (ok) {
                record.crc = crc;
                record.md5 = md5;
            }
            record.checkState = checkState = ok ? kChecked : kCheckOpenError;
            record.checkedAt = job.started;
            MarkRecordsChanged();
        }
        // Outside filesLock: a front end that answers with a call into the model, or waits
        // for a thread that does, must not find the lock held.
        PostFromWorker(UWM_CRC_FILE_DONE, job.name, checkState);
    };
    const auto hash = [this](const std::string& path, std::uint32_t& crc, CMd5& md5) {
        return CRCFile(path, crc, md5);
    };

    {
        CHashPool pool(UsableCores(), hash, store);

        std::size_t next = 0;
        while (workerActive && !StopRequested()) {
            if (paused) {
                pauseEvent.WaitFor(kPausePoll);
                continue;
            }
            if (next >= queue->size()) break;
            pool.WaitForSlot();
            // A slot may take a whole file to free up; the user may have acted meanwhile.
            if (!workerActive || paused || StopRequested()) continue;

            const std::string& name = (*queue)[next++];
            CHashJob job{name, JoinPath(folder, name)};
            CFileStatus status;
            CVDiskCont record;
            if (!GetFileStatus(job.path, status) || status.isDirectory || !LookupFile(name, record))
                continue;
            job.size = status.size;
            job.recordModified = record.modified;
            job.recordSize = record.size;
            if (record.IsProven() && record.modified == status.modified &&
                record.size == status.size) {
                // Up to date; an open costs nothing next to a hash.
                if (!status.isRegular || !CanOpenForReading(job.path)) store(job, false, 0, CMd5());
                continue;
            }
            if (!pool.Submit(job)) {
                // No thread to be had: this thread does the file itself.
                std::uint32_t crc = 0;
                CMd5 md5;
                job.started = FileClockNow();
                const bool ok = hash(job.path, crc, md5);
                store(job, ok, crc, md5);
            }
        }
        // Stopping waits for the files being hashed, and no more.
        pool.WaitForAll();
    }

    // Stopped or not, the results that were finished are kept.
    WriteSfvDb();
    deviceLock.Close();
    PostFromWorker(UWM_CRC_ALL_DONE, std::string(), 0);
    workerActive = false;
}

bool CVDisk::ReadSfvDb() {
    if (!sfvDbEnabled) return false;
    const std::string folder = GetFolder();
    // No cache needs more bytes than the folder's files can fill; a bigger one is damaged,
    // and reading it whole could take all memory.
    const auto limitOf = [&folder](std::uint64_t size) {
        return size <= kSfvDbSmallSize ? kSfvDbSmallSize
                                       : SfvDbSizeLimit(CountFolderEntries(folder));
    };
    std::vector<std::uint8_t> bytes;
    std::int64_t written = 0;
    if (!ReadWholeFile(JoinPath(folder, kSfvDbName), limitOf, bytes, written)) return false;
    CSfvDbRecords loaded;
    if (!ParseSfvDb(bytes, loaded)) return false;

    std::lock_guard lock(filesLock);
    RemoveAllFiles();
    files = std::move(loaded);
    for (auto& [key, record] : files) {
        // Every result in the file was taken before the file was written.
        record.checkedAt = written;
        totalSize += record.size;
    }
    recordsChanged = false;
    return true;
}

bool CVDisk::WriteSfvDb() {
    if (!sfvDbEnabled) return false;
    std::lock_guard writeLock(sfvDbWriteLock);
    CSfvDbRecords records;
    {
        std::lock_guard lock(filesLock);
        if (!recordsChanged) return true;
        records = files;
        recordsChanged = false;
    }
    // A result that is not proven goes out as pending: a reader could not tell it from
    // one taken before a write within the second of the file's time.
    for (auto& [key, record] : records)
        if (record.checkState == kChecked && !record.IsProven()) record.checkState = kCheckPending;
    const std::string bytes = SerializeSfvDb(records);
    CAtomicFile file;
    if (file.Open(JoinPath(GetFolder(), kSfvDbName)) && file.Write(bytes.data(), bytes.size()) &&
        file.Commit())
        return true;
    // Not written: the next call tries again.
    std::lock_guard lock(filesLock);
    recordsChanged = true;
    return false;
}

}  // namespace fh
