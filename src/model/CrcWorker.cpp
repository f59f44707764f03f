// The background CRC worker of CVDisk, and the ".sfvdb" cache it keeps.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "model/CVDisk.h"
#include "model/HashWidth.h"
#include "model/SfvDb.h"
#include "platform/Cores.h"
#include "platform/DeviceLock.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/WorkCrew.h"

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

// Files smaller than this are hashed in batches by one task: they cost their few system
// calls and no wake-up of their own. Larger ones are a task each, so that a thread reading
// one spends no time waiting for the others.
constexpr std::uint64_t kSmallFile = 1u << 20;
// What one task of small files may hold: many of them, but not so many bytes that the
// other threads run dry while one thread reads them.
constexpr std::size_t kBatchFiles = 64;
constexpr std::uint64_t kBatchBytes = 8u << 20;

struct CHashJob {
    std::string name;  // as queued
    std::string path;
    // The record's time and size before the read: a scan that changes them meanwhile has
    // seen other contents than the ones read.
    std::int64_t recordModified = 0;
    std::uint64_t recordSize = 0;
    // Checked, unchanged and proven: the file only needs to be opened once, since a change
    // of its permissions leaves its time as it was.
    bool upToDate = false;
};

struct CHashResult {
    bool ok = false;
    bool skip = false;  // gone, or a folder now, or the read stopped: nothing to store
    std::uint32_t crc = 0;
    CMd5 md5;
    // When the read began (FileClockNow): the moment the result is taken.
    std::int64_t started = 0;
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
    if (CDeviceLock::DeviceOf(folder, device) && deviceLock.Open(device) &&
        !deviceLock.TryAcquire()) {
        const std::string lockPath = CDeviceLock::LockPath(device);
        Notify([&](CCheckObserver& o) { o.WaitingForDevice(lockPath); });
        deviceLock.Acquire([this](std::chrono::milliseconds wait) {
            return !workerActive || StopRequested() || stopEvent.WaitFor(wait);
        });
        Notify([](CCheckObserver& o) { o.DeviceWaitOver(); });
    }

    {
        // Every result already taken is looked at again too: one that is not proven is
        // taken afresh, and a file that can no longer be opened is an open error whatever
        // its time says (a change of permissions leaves the time as it was). What is no
        // regular file stays an open error: nothing reads it.
        std::set<std::string> queued;
        for (const std::string& name : *queue) queued.insert(MakeLower(name));
        std::lock_guard lock(filesLock);
        for (auto& [key, record] : files) {
            if (record.checkState == kCheckOpenError && record.isRegular)
                record.checkState = kCheckPending;
            if (record.checkState == kChecked && queued.insert(key).second)
                queue->push_back(record.name);
        }
    }

    // Before each file on a crew thread: false when the worker is to stop; a pause holds
    // the file back until the user resumes.
    const auto waitWhilePaused = [this] {
        while (paused && workerActive && !StopRequested()) pauseEvent.WaitFor(kPausePoll);
        return workerActive && !StopRequested();
    };
    // One file: hashed, or for one that is up to date only opened. On a crew thread.
    const auto check = [this](const CHashJob& job) {
        CHashResult result;
        result.started = FileClockNow();
        CFileStatus status;
        if (job.upToDate) {
            if (!GetFileStatus(job.path, status) || status.isDirectory) {
                result.skip = true;
                return result;
            }
            if (status.modified == job.recordModified && status.size == job.recordSize) {
                // An open costs nothing next to a hash.
                result.skip = status.isRegular && CanOpenForReading(job.path);
                return result;
            }
            // Changed since the scan: read again, as any pending file.
        }
        result.ok = CRCFile(job.path, result.crc, result.md5);
        // A read cut short by a stop says nothing about the file; one that is gone or has
        // become a folder is left to the next scan.
        if (!result.ok)
            result.skip = StopRequested() || !GetFileStatus(job.path, status) || status.isDirectory;
        return result;
    };
    // The results of one task, stored under one hold of filesLock and told in one call.
    // The record may have gone while its file was hashed, or a scan may have found the
    // file changed and reset it; then there is nothing to store or tell.
    const auto store = [this](std::span<const CHashJob> jobs,
                              std::span<const CHashResult> results) {
        std::vector<CCheckedFile> told;
        {
            std::lock_guard lock(filesLock);
            for (std::size_t i = 0; i < results.size(); ++i) {
                const CHashJob& job = jobs[i];
                const CHashResult& result = results[i];
                if (result.skip) continue;
                auto it = files.find(MakeLower(job.name));
                if (it == files.end()) continue;
                CVDiskCont& record = it->second;
                if (record.modified != job.recordModified || record.size != job.recordSize)
                    continue;
                if (result.ok) {
                    record.crc = result.crc;
                    record.md5 = result.md5;
                }
                record.checkState = result.ok ? kChecked : kCheckOpenError;
                record.checkedAt = result.started;
                MarkRecordsChanged();
                // Told by the name the model knows the file by, as the front ends' rows are.
                told.push_back({record.TrueName(), record.checkState});
            }
        }
        // Outside filesLock: a front end that answers with a call into the model, or waits
        // for a thread that does, must not find the lock held.
        if (!told.empty()) Notify([&](CCheckObserver& o) { o.FilesChecked(std::move(told)); });
    };

    {
        const std::size_t cores = UsableCores();
        CWorkCrew crew(cores);
        CWorkCrew::CGroup inFlight(crew);
        std::mutex widthLock;
        CHashWidth widthRule(cores);  // under widthLock
        std::atomic<std::size_t> largeInFlight{0};
        const auto width = [&] {
            std::lock_guard lock(widthLock);
            return widthRule.Width();
        };

        // Small files in queue order, on one thread; between files it looks for a stop, and
        // leaves the rest pending. What is done is told before a pause holds the rest back,
        // and a few times a second on a slow device.
        const auto smallFiles = [&](std::vector<CHashJob> jobs) {
            return [&, jobs = std::move(jobs)] {
                std::vector<CHashResult> results;
                results.reserve(jobs.size());
                std::size_t told = 0;
                auto lastTold = std::chrono::steady_clock::now();
                const auto tell = [&] {
                    store(std::span(jobs).subspan(told, results.size() - told),
                          std::span(results).subspan(told));
                    told = results.size();
                    lastTold = std::chrono::steady_clock::now();
                };
                for (const CHashJob& job : jobs) {
                    if (paused ||
                        std::chrono::steady_clock::now() - lastTold >= kFileProgressInterval)
                        tell();
                    if (!waitWhilePaused()) break;
                    results.push_back(check(job));
                }
                tell();
            };
        };
        // A large file: its thread's busy time tells the width rule whether reading or
        // hashing is the limit.
        const auto largeFile = [&](CHashJob job) {
            return [&, job = std::move(job)] {
                // Counted down however the task ends.
                const struct CDone {
                    std::atomic<std::size_t>& count;
                    ~CDone() { --count; }
                } done{largeInFlight};
                if (!waitWhilePaused()) return;
                const auto wallStart = std::chrono::steady_clock::now();
                const double cpuStart = ThreadCpuSeconds();
                const CHashResult result = check(job);
                const double cpu = ThreadCpuSeconds() - cpuStart;
                const double wall =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart)
                        .count();
                store(std::span(&job, 1), std::span(&result, 1));
                if (result.ok && wall > 0) {
                    std::lock_guard lock(widthLock);
                    widthRule.Learn(job.recordSize, cpu / wall);
                }
            };
        };

        std::vector<CHashJob> batch;
        std::uint64_t batchBytes = 0;
        // Small files go at the crew's full width, their reads too short for the device to
        // care how many run at once; beside a large file, at the width the large files
        // have shown the device to bear.
        const auto postBatch = [&] {
            if (batch.empty()) return;
            inFlight.WaitUntilAtMost((largeInFlight > 0 ? width() : cores) - 1);
            inFlight.Post(smallFiles(std::move(batch)));
            batch.clear();
            batchBytes = 0;
        };

        std::size_t next = 0;
        while (workerActive && !StopRequested()) {
            if (paused) {
                postBatch();
                pauseEvent.WaitFor(kPausePoll);
                continue;
            }
            if (next >= queue->size()) break;
            // The records of the next names, under one hold of the lock.
            std::vector<CHashJob> jobs;
            {
                std::lock_guard lock(filesLock);
                for (; next < queue->size() && jobs.size() < kBatchFiles; ++next) {
                    const std::string& name = (*queue)[next];
                    auto it = files.find(MakeLower(name));
                    if (it == files.end()) continue;
                    const CVDiskCont& record = it->second;
                    jobs.push_back({name, JoinPath(folder, name), record.modified, record.size,
                                    record.IsProven()});
                }
            }
            for (CHashJob& job : jobs) {
                if (job.recordSize < kSmallFile || job.upToDate) {
                    batchBytes += job.upToDate ? 0 : job.recordSize;
                    batch.push_back(std::move(job));
                    if (batch.size() >= kBatchFiles || batchBytes >= kBatchBytes) postBatch();
                    continue;
                }
                // The small files before it go first, in the queue's order.
                postBatch();
                if (std::lock_guard lock(widthLock);
                    widthRule.Untaught() && IsWhollyInPageCache(job.path))
                    widthRule.LearnWhollyCached();
                // A slot may take a whole file to free up; the user may have acted
                // meanwhile, which the file's task sees before it starts.
                inFlight.WaitUntilAtMost(width() - 1);
                ++largeInFlight;
                inFlight.Post(largeFile(std::move(job)));
            }
        }
        postBatch();
        // Stopping waits for the files being hashed, and no more.
        inFlight.Wait();
    }

    // Stopped or not, the results that were finished are kept.
    WriteSfvDb();
    deviceLock.Close();
    // No longer active by the time the end is told, so that whoever hears it may start
    // the next run at once (a watched folder's checks wait for this one to end).
    workerActive = false;
    Notify([](CCheckObserver& o) { o.AllFilesChecked(); });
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
