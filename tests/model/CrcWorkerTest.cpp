// The background CRC worker: what it stores and reports, pause and stop, the per-device
// lock, and how many files it hashes at once. Hashing is stood in for by a fake so that a
// test can hold a file "in the middle of its read" for as long as it needs.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "TestDocument.h"
#include "model/CVDisk.h"
#include "model/HashWidth.h"
#include "model/SfvDb.h"
#include "platform/DeviceLock.h"
#include "platform/Event.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace fh {
namespace {

using namespace std::chrono_literals;

// Only a guard against a hang: no test waits this long when the code is right.
constexpr auto kGuard = 60s;

// A latch the test opens once; waits end at the guard at the latest.
class CGate {
public:
    void Open() { event.Set(); }
    bool Wait() { return event.WaitFor(kGuard); }

private:
    CManualResetEvent event{false};
};

std::uint32_t Fnv1a(const std::string& data) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : data) h = (h ^ c) * 16777619u;
    return h;
}

// A stand-in for CRCFile: the "CRC" is an FNV-1a of the contents, false when unreadable.
bool FakeHash(const std::string& path, std::uint32_t& crc, CMd5& md5) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    crc = Fnv1a(data);
    std::uint8_t digest[16] = {};
    digest[0] = static_cast<std::uint8_t>(data.size());
    md5.Set(digest);
    return true;
}

std::unique_ptr<CSortableStringArray> Queue(std::vector<std::string> names) {
    return std::make_unique<CSortableStringArray>(std::make_move_iterator(names.begin()),
                                                  std::make_move_iterator(names.end()));
}

// The records of the folder's ".sfvdb".
bool ReadCache(const test::CTempDir& dir, CSfvDbRecords& records) {
    const std::string bytes = dir.Read(kSfvDbName);
    return ParseSfvDb(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                      records);
}

using CHashHook = std::function<bool(const std::string& name, std::uint32_t&, CMd5&)>;

class CWorkerDocument : public test::CTestDocument<CVDisk> {
public:
    using test::CTestDocument<CVDisk>::CTestDocument;

    bool CRCFile(const std::string& path, std::uint32_t& crc, CMd5& md5) override {
        ++hashCalls;
        const std::string name = path.substr(path.rfind('/') + 1);
        if (realHash) return CVDisk::CRCFile(path, crc, md5);
        return hook ? hook(name, crc, md5) : FakeHash(path, crc, md5);
    }
    void FilesChecked(std::vector<CCheckedFile> checked) override {
        if (probeLocks) ProbeLocks();
        CTestDocument::FilesChecked(std::move(checked));
    }
    void AllFilesChecked() override {
        if (probeLocks) ProbeLocks();
        CTestDocument::AllFilesChecked();
    }

    // Every run ends with one AllFilesChecked: waits for that of the next run not yet
    // waited for.
    bool WaitForAllDone() {
        const bool ended = WaitFor(
            [this](const auto& messages) {
                int count = 0;
                for (const auto& m : messages) count += m.kind == test::ECheckEvent::allChecked;
                return count > runsEnded;
            },
            kGuard);
        ++runsEnded;
        return ended;
    }
    bool WaitForFileDone(const std::string& name) {
        return WaitFor(
            [&](const auto& messages) {
                for (const auto& m : messages)
                    if (m.kind == test::ECheckEvent::fileChecked && m.name == name) return true;
                return false;
            },
            kGuard);
    }
    // Runs the queue to its end.
    void Check(std::vector<std::string> names) {
        ASSERT_TRUE(StartCrcWorker(Queue(std::move(names))));
        ASSERT_TRUE(WaitForAllDone());
        StopCrcWorker();
    }
    std::uint8_t StateOf(const std::string& name) {
        CVDiskCont record;
        EXPECT_TRUE(LookupFile(name, record)) << name;
        return record.checkState;
    }

    void FileProgress(const std::string& name, std::uint64_t done, std::uint64_t size) override {
        {
            std::lock_guard lock(progressLock);
            progress.push_back({name, done, size, std::chrono::steady_clock::now()});
        }
        if (probeLocks) ProbeLocks();
        if (onProgress) onProgress();
    }

    // What a front end that answers on another thread would do: that thread reads the
    // model while this callback waits for it. A lock of the model held here would hang it.
    void ProbeLocks() {
        auto reader = std::async(std::launch::async, [this] {
            CVDiskCont record;
            LookupFile("x", record);
            TotalSize();
        });
        if (reader.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            lockHeldInCallback = true;
    }

    struct CProgressEvent {
        std::string name;
        std::uint64_t done, size;
        std::chrono::steady_clock::time_point at;
    };
    std::vector<CProgressEvent> Progress() {
        std::lock_guard lock(progressLock);
        return progress;
    }

    CHashHook hook;
    bool realHash = false;
    std::atomic<int> hashCalls{0};
    bool probeLocks = false;
    std::atomic<bool> lockHeldInCallback{false};
    std::function<void()> onProgress;
    std::mutex progressLock;
    std::vector<CProgressEvent> progress;

private:
    int runsEnded = 0;
};

// Each test gets lock files of its own, so that tests running side by side in other
// processes never hold its device lock.
class CrcWorkerTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("XDG_RUNTIME_DIR", locks.Path().c_str(), 1); }
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }

    test::CTempDir locks;
    test::CTempDir dir;
};

TEST_F(CrcWorkerTest, ChecksTheQueueReportsEachFileAndRetriesFailures) {
    dir.Write("A.rar", "aaa");
    dir.Write("b.r00", "bb");
    dir.Write("bad.r01", "unreadable for now");
    dir.Write("other.sfv", "not queued");
    // Written well before the check, so that its results prove something.
    for (const char* name : {"A.rar", "b.r00", "bad.r01"}) dir.SetTime(name, 1000);
    CFolderDocument<CWorkerDocument> doc(dir.Path());
    ASSERT_TRUE(doc.RefreshDisk());
    bool failBad = true;
    doc.hook = [&](const std::string& name, std::uint32_t& crc, CMd5& md5) {
        if (name == "bad.r01" && failBad) return false;
        return FakeHash(dir.PathOf(name), crc, md5);
    };

    doc.Check({"A.rar", "b.r00", "bad.r01", "missing.r02"});
    const auto posted = doc.Events();
    ASSERT_EQ(posted.size(), 4u);
    EXPECT_EQ(posted[0].kind, test::ECheckEvent::fileChecked);
    EXPECT_EQ(posted[0].name, "A.rar");
    EXPECT_EQ(posted[0].checkState, kChecked);
    EXPECT_EQ(posted[1].name, "b.r00");
    EXPECT_EQ(posted[2].name, "bad.r01");
    EXPECT_EQ(posted[2].checkState, kCheckOpenError);
    EXPECT_EQ(posted[3].kind, test::ECheckEvent::allChecked);
    EXPECT_EQ(posted[3].name, "");
    EXPECT_FALSE(doc.IsCrcWorkerActive());

    CVDiskCont record;
    ASSERT_TRUE(doc.LookupFile("a.rar", record));
    EXPECT_EQ(record.checkState, kChecked);
    EXPECT_EQ(record.crc, Fnv1a("aaa"));
    EXPECT_EQ(doc.StateOf("bad.r01"), kCheckOpenError);
    EXPECT_EQ(doc.StateOf("other.sfv"), kCheckPending);

    // The next run skips what is checked and unchanged, and retries the failure.
    failBad = false;
    doc.hashCalls = 0;
    doc.Check({"A.rar", "b.r00", "bad.r01"});
    EXPECT_EQ(doc.hashCalls, 1);
    EXPECT_EQ(doc.StateOf("bad.r01"), kChecked);

    // Finishing the queue wrote the cache; a new document of the folder reads no file.
    CSfvDbRecords cache;
    ASSERT_TRUE(ReadCache(dir, cache));
    EXPECT_EQ(cache.at("bad.r01").checkState, kChecked);
    CFolderDocument<CWorkerDocument> reopened(dir.Path());
    ASSERT_TRUE(reopened.RefreshDisk());
    reopened.Check({"A.rar", "b.r00", "bad.r01"});
    EXPECT_EQ(reopened.hashCalls, 0);
}

// A file written again within the second in which it was checked keeps its time; a
// result taken in that second or before the file's time proves nothing. It is taken
// again by the next run, queued or not, and goes to the cache as pending.
TEST_F(CrcWorkerTest, ResultNotOlderThanTheFileTimeIsTakenAgain) {
    dir.Write("a.rar", "same");
    dir.Write("b.rar", "good");
    dir.SetTime("b.rar", 1000);
    const std::int64_t later = std::time(nullptr) + 100;
    dir.SetTime("a.rar", later);
    CFolderDocument<CWorkerDocument> doc(dir.Path());
    ASSERT_TRUE(doc.RefreshDisk());
    doc.Check({"a.rar", "b.rar"});
    ASSERT_EQ(doc.StateOf("a.rar"), kChecked);

    CSfvDbRecords cache;
    ASSERT_TRUE(ReadCache(dir, cache));
    EXPECT_EQ(cache.at("a.rar").checkState, kCheckPending);
    EXPECT_EQ(cache.at("b.rar").checkState, kChecked);

    dir.Write("a.rar", "diff");
    dir.SetTime("a.rar", later);
    ASSERT_TRUE(doc.RefreshDisk());
    doc.hashCalls = 0;
    doc.Check({});
    EXPECT_EQ(doc.hashCalls, 1);
    CVDiskCont record;
    ASSERT_TRUE(doc.LookupFile("a.rar", record));
    EXPECT_EQ(record.crc, Fnv1a("diff"));
}

TEST_F(CrcWorkerTest, EmptyQueueResetsFailedRecordsAndEnds) {
    dir.Write("a.rar", "a");
    CFolderDocument<CWorkerDocument> doc(dir.Path());
    ASSERT_TRUE(doc.RefreshDisk());
    doc.hook = [](const std::string&, std::uint32_t&, CMd5&) { return false; };
    doc.Check({"a.rar"});
    ASSERT_EQ(doc.StateOf("a.rar"), kCheckOpenError);

    doc.Check({});
    EXPECT_EQ(doc.StateOf("a.rar"), kCheckPending);
    EXPECT_EQ(doc.hashCalls, 1);
    ASSERT_TRUE(doc.StartCrcWorker(nullptr));
    EXPECT_TRUE(doc.WaitForAllDone());
}

TEST_F(CrcWorkerTest, FileDeletedOrChangedAfterQueuing) {
    dir.Write("first.rar", "1");
    dir.Write("gone.r00", "2");
    dir.Write("changed.r01", "3");
    for (const char* name : {"first.rar", "gone.r00", "changed.r01"}) dir.SetTime(name, 1000);
    CFolderDocument<CWorkerDocument> doc(dir.Path());
    ASSERT_TRUE(doc.RefreshDisk());
    doc.Check({"changed.r01"});
    ASSERT_EQ(doc.StateOf("changed.r01"), kChecked);

    CGate entered, proceed;
    doc.hook = [&](const std::string& name, std::uint32_t& crc, CMd5& md5) {
        if (name == "first.rar") {
            entered.Open();
            proceed.Wait();
        }
        return FakeHash(dir.PathOf(name), crc, md5);
    };
    ASSERT_TRUE(doc.StartCrcWorker(Queue({"first.rar", "gone.r00", "changed.r01"})));
    ASSERT_TRUE(entered.Wait());
    dir.Remove("gone.r00");
    dir.Write("changed.r01", "three");
    proceed.Open();
    ASSERT_TRUE(doc.WaitForAllDone());

    std::vector<std::string> reported;
    for (const auto& m : doc.Events())
        if (m.kind == test::ECheckEvent::fileChecked) reported.push_back(m.name);
    EXPECT_EQ(reported, (std::vector<std::string>{"changed.r01", "first.rar", "changed.r01"}));
    CVDiskCont record;
    ASSERT_TRUE(doc.LookupFile("changed.r01", record));
    EXPECT_EQ(record.crc, Fnv1a("three"));
}

// A scan that finds the file changed while it is being hashed resets its record; the
// result of the read in progress belongs to the old contents and must not pass for the
// new ones.
TEST_F(CrcWorkerTest, FileReplacedAndRescannedWhileHashedStaysPending) {
    dir.Write("a.rar", "old");
    dir.SetTime("a.rar", 1000000000);
    CFolderDocument<CWorkerDocument> doc(dir.Path());
    ASSERT_TRUE(doc.RefreshDisk());
    CGate entered, proceed;
    doc.hook = [&](const std::string& name, std::uint32_t& crc, CMd5& md5) {
        const bool hashed = FakeHash(dir.PathOf(name), crc, md5);
        entered.Open();
        proceed.Wait();
        return hashed;
    };
    ASSERT_TRUE(doc.StartCrcWorker(Queue({"a.rar"})));
    ASSERT_TRUE(entered.Wait());
    dir.Write("a.rar", "the new one");
    dir.SetTime("a.rar", 1000000100);
    ASSERT_TRUE(doc.RefreshDisk());
    ASSERT_EQ(doc.StateOf("a.rar"), kCheckPending);
    proceed.Open();
    ASSERT_TRUE(doc.WaitForAllDone());

    CVDiskCont record;
    ASSERT_TRUE(doc.LookupFile("a.rar", record));
    EXPECT_EQ(record.checkState, kCheckPending);
    EXPECT_EQ(record.modified, 1000000100);
    // The next run hashes the new contents.
    doc.hook = nullptr;
    doc.Check({"a.rar"});
    ASSERT_TRUE(doc.LookupFile("a.rar", record));
    EXPECT_EQ(record.checkState, kChecked);
    EXPECT_EQ(record.crc, Fnv1a("the new one"));
}

TEST_F(CrcWorkerTest, StopWhileHashingWaitsForThatFileOnly) {
    dir.Write("one.rar", "1");
    dir.Write("two.r00", "2");
    // Written well before the check, so that the cache keeps its result.
    for (const char* name : {"one.rar", "two.r00"}) dir.SetTime(name, 1000);
    CFolderDocument<CWorkerDocument> doc(dir.Path());
    ASSERT_TRUE(doc.RefreshDisk());
    CGate entered, proceed;
    doc.hook = [&](const std::string& name, std::uint32_t& crc, CMd5& md5) {
        entered.Open();
        proceed.Wait();
        return FakeHash(dir.PathOf(name), crc, md5);
    };
    ASSERT_TRUE(doc.StartCrcWorker(Queue({"one.rar", "two.r00"})));
    ASSERT_TRUE(entered.Wait());

    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        doc.StopCrcWorker();
        stopped = true;
    });
    while (doc.IsCrcWorkerActive()) std::this_thread::yield();
    EXPECT_FALSE(stopped);  // the file in the hook holds it
    proceed.Open();
    stopper.join();

    EXPECT_EQ(doc.hashCalls, 1);
    EXPECT_EQ(doc.StateOf("one.rar"), kChecked);
    EXPECT_EQ(doc.StateOf("two.r00"), kCheckPending);
    const auto posted = doc.Events();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].name, "one.rar");
    EXPECT_EQ(posted[1].kind, test::ECheckEvent::allChecked);

    // A stopped worker keeps what it finished.
    CFolderDocument<CWorkerDocument> reopened(dir.Path());
    ASSERT_TRUE(reopened.ReadSfvDb());
    EXPECT_EQ(reopened.StateOf("one.rar"), kChecked);
    EXPECT_EQ(reopened.StateOf("two.r00"), kCheckPending);
}

TEST_F(CrcWorkerTest, PauseHoldsBetweenFilesStopEndsItAndThePauseOutlivesTheWorker) {
    dir.Write("one.rar", "1");
    dir.Write("two.r00", "2");
    CFolderDocument<CWorkerDocument> doc(dir.Path());
    ASSERT_TRUE(doc.RefreshDisk());
    EXPECT_FALSE(doc.PauseCrcWorker(true));  // no worker: refused
    EXPECT_FALSE(doc.IsCrcWorkerPaused());

    CGate entered, proceed;
    std::atomic<bool> hashedWhilePaused{false};
    doc.hook = [&](const std::string& name, std::uint32_t& crc, CMd5& md5) {
        if (doc.IsCrcWorkerPaused()) hashedWhilePaused = true;
        if (name == "one.rar") {
            entered.Open();
            proceed.Wait();
        }
        return FakeHash(dir.PathOf(name), crc, md5);
    };
    ASSERT_TRUE(doc.StartCrcWorker(Queue({"one.rar", "two.r00"})));
    ASSERT_TRUE(entered.Wait());
    ASSERT_TRUE(doc.PauseCrcWorker(true));
    EXPECT_TRUE(doc.IsCrcWorkerPaused());
    hashedWhilePaused = false;
    proceed.Open();
    // The file in progress is still reported; the next one waits.
    ASSERT_TRUE(doc.WaitForFileDone("one.rar"));

    // A paused worker does not hold the stop up.
    auto stop = std::async(std::launch::async, [&] { return doc.StopCrcWorker(); });
    ASSERT_EQ(stop.wait_for(kGuard), std::future_status::ready);
    ASSERT_TRUE(doc.WaitForAllDone());
    EXPECT_EQ(doc.hashCalls, 1);
    EXPECT_TRUE(doc.IsCrcWorkerPaused());
    EXPECT_FALSE(doc.PauseCrcWorker(false));  // stopped: refused, still paused

    // A worker started while paused waits before its first file until resumed.
    ASSERT_TRUE(doc.StartCrcWorker(Queue({"two.r00"})));
    std::this_thread::sleep_for(50ms);  // a chance to go wrong, not a proof
    EXPECT_EQ(doc.hashCalls, 1);
    ASSERT_TRUE(doc.PauseCrcWorker(false));
    ASSERT_TRUE(doc.WaitForAllDone());
    EXPECT_EQ(doc.StateOf("two.r00"), kChecked);
    EXPECT_FALSE(hashedWhilePaused);
}

// The lock a worker takes for dir, held from the test as another process would hold it.
bool HoldDeviceLock(CDeviceLock& lock, const std::string& folder) {
    std::uint64_t device = 0;
    return CDeviceLock::DeviceOf(folder, device) && lock.Open(device) && lock.TryAcquire();
}

TEST_F(CrcWorkerTest, WorkerStoppedWhileWaitingForTheDeviceLockEndsAtOnce) {
    dir.Write("a.rar", "a");
    CFolderDocument<CWorkerDocument> doc(dir.Path());
    ASSERT_TRUE(doc.RefreshDisk());
    CDeviceLock held;
    ASSERT_TRUE(HoldDeviceLock(held, dir.Path()));

    ASSERT_TRUE(doc.StartCrcWorker(Queue({"a.rar"})));
    auto stop = std::async(std::launch::async, [&] { return doc.StopCrcWorker(); });
    ASSERT_EQ(stop.wait_for(kGuard), std::future_status::ready);
    ASSERT_TRUE(doc.WaitForAllDone());
    EXPECT_EQ(doc.hashCalls, 0);
    EXPECT_TRUE(held.IsHeld());

    // Once the holder lets go, a waiting worker goes on.
    ASSERT_TRUE(doc.StartCrcWorker(Queue({"a.rar"})));
    held.Release();
    ASSERT_TRUE(doc.WaitForAllDone());
    EXPECT_EQ(doc.hashCalls, 1);
}

TEST_F(CrcWorkerTest, TwoWorkersOnOneDeviceTakeTurns) {
    test::CTempDir other;
    dir.Write("a.rar", "a");
    other.Write("b.rar", "b");
    CFolderDocument<CWorkerDocument> first(dir.Path()), second(other.Path());
    ASSERT_TRUE(first.RefreshDisk());
    ASSERT_TRUE(second.RefreshDisk());

    std::atomic<int> hashing{0};
    std::atomic<bool> overlapped{false};
    CGate entered, proceed;
    first.hook = [&](const std::string& name, std::uint32_t& crc, CMd5& md5) {
        if (hashing++ != 0) overlapped = true;
        entered.Open();
        proceed.Wait();
        --hashing;
        return FakeHash(dir.PathOf(name), crc, md5);
    };
    second.hook = [&](const std::string& name, std::uint32_t& crc, CMd5& md5) {
        if (hashing++ != 0) overlapped = true;
        --hashing;
        return FakeHash(other.PathOf(name), crc, md5);
    };
    ASSERT_TRUE(first.StartCrcWorker(Queue({"a.rar"})));
    ASSERT_TRUE(entered.Wait());
    ASSERT_TRUE(second.StartCrcWorker(Queue({"b.rar"})));
    // Another process sees the device taken, too.
    const std::string lockFile = test::ShellQuote(CDeviceLock::LockPath([&] {
        std::uint64_t device = 0;
        CDeviceLock::DeviceOf(dir.Path(), device);
        return device;
    }()));
    EXPECT_EQ(test::Run("flock -n " + lockFile + " true"), 1);
    std::this_thread::sleep_for(50ms);  // a chance for the second to go wrong
    EXPECT_EQ(second.hashCalls, 0);
    proceed.Open();
    ASSERT_TRUE(first.WaitForAllDone());
    ASSERT_TRUE(second.WaitForAllDone());
    EXPECT_EQ(second.hashCalls, 1);
    EXPECT_FALSE(overlapped);
    first.StopCrcWorker();
    second.StopCrcWorker();
    EXPECT_EQ(test::Run("flock -n " + lockFile + " true"), 0);
}

TEST_F(CrcWorkerTest, FoldersOnTwoDevicesAreCheckedAtTheSameTime) {
    // /dev/shm is a file system of its own on most machines; elsewhere there is no
    // second device to be had.
    char pattern[] = "/dev/shm/fernhollow-test-XXXXXX";
    if (!::mkdtemp(pattern)) GTEST_SKIP() << "no /dev/shm";
    const std::string shm = std::string(pattern) + "/";
    std::uint64_t deviceA = 0, deviceB = 0;
    CDeviceLock::DeviceOf(dir.Path(), deviceA);
    CDeviceLock::DeviceOf(shm, deviceB);
    if (deviceA == deviceB) {
        ::rmdir(pattern);
        GTEST_SKIP() << "/dev/shm is on the same device";
    }
    dir.Write("a.rar", "a");
    std::ofstream(shm + "b.rar") << "b";
    {
        CFolderDocument<CWorkerDocument> first(dir.Path()), second(shm);
        ASSERT_TRUE(first.RefreshDisk());
        ASSERT_TRUE(second.RefreshDisk());
        // Each waits inside its file for the other to be inside its own.
        CGate firstIn, secondIn;
        first.hook = [&](const std::string& name, std::uint32_t& crc, CMd5& md5) {
            firstIn.Open();
            const bool met = secondIn.Wait();
            return met && FakeHash(dir.PathOf(name), crc, md5);
        };
        second.hook = [&](const std::string& name, std::uint32_t& crc, CMd5& md5) {
            secondIn.Open();
            const bool met = firstIn.Wait();
            return met && FakeHash(shm + name, crc, md5);
        };
        ASSERT_TRUE(first.StartCrcWorker(Queue({"a.rar"})));
        ASSERT_TRUE(second.StartCrcWorker(Queue({"b.rar"})));
        ASSERT_TRUE(first.WaitForAllDone());
        ASSERT_TRUE(second.WaitForAllDone());
        EXPECT_EQ(first.StateOf("a.rar"), kChecked);
        EXPECT_EQ(second.StateOf("b.rar"), kChecked);
    }
    test::Run("rm -rf " + test::ShellQuote(pattern));
}

// The real CRCFile on several threads at once, against rhash as the oracle.
TEST_F(CrcWorkerTest, RealHashingMatchesRhash) {
    if (!test::HaveTool("rhash")) GTEST_SKIP() << "rhash is not installed";
    std::vector<std::string> names;
    const std::uint64_t sizes[] = {
        0, 1, 4u << 20, 10u << 20, (25u << 20) + 3, 6u << 20, (5u << 20) + 1, 8u << 20};
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        names.push_back("file" + std::to_string(i) + ".r0" + std::to_string(i));
        dir.WritePattern(names.back(), sizes[i], std::uint32_t(i + 1));
    }
    CFolderDocument<CWorkerDocument> doc(dir.Path());
    doc.realHash = true;
    ASSERT_TRUE(doc.RefreshDisk());
    doc.Check(names);
    for (const std::string& name : names) {
        const std::string line =
            test::Capture("rhash --printf='%C %M' " + test::ShellQuote(dir.PathOf(name)));
        CVDiskCont record;
        ASSERT_TRUE(doc.LookupFile(name, record));
        ASSERT_EQ(record.checkState, kChecked) << name;
        std::string md5;
        for (std::uint8_t b : record.md5.Digest()) md5 += Format("%02X", b);
        EXPECT_EQ(Format("%08X %s", record.crc, md5.c_str()), line) << name;
    }
}

struct CParallelRun {
    int maxAtOnce = 0;
    int reported = 0;
};

// Files big enough for the worker to learn from, sparse since the fake never reads them,
// each waited on the whole time, as on a slow disk.
CParallelRun RunManyFilesOnASlowDevice(test::CTempDir& dir) {
    std::vector<std::string> names;
    for (int i = 0; i < 24; ++i) {
        names.push_back("big" + std::to_string(100 + i) + ".rar");
        dir.WriteSparse(names.back(), 8u << 20);
    }
    CFolderDocument<CWorkerDocument> doc(dir.Path());
    doc.RefreshDisk();
    std::atomic<int> atOnce{0}, maxAtOnce{0};
    doc.hook = [&](const std::string&, std::uint32_t& crc, CMd5&) {
        const int now = ++atOnce;
        for (int seen = maxAtOnce; now > seen && !maxAtOnce.compare_exchange_weak(seen, now);) {
        }
        std::this_thread::sleep_for(10ms);
        crc = 1;
        --atOnce;
        return true;
    };
    doc.Check(names);
    CParallelRun run;
    run.maxAtOnce = maxAtOnce;
    for (const auto& m : doc.Events()) run.reported += m.kind == test::ECheckEvent::fileChecked;
    return run;
}

// A thread that waits for its data shows a slow device: the worker stays at one file at
// a time. (Whether a busy thread widens depends on the load of the machine; the rule is
// shown with fixed figures below.)
TEST_F(CrcWorkerTest, HashesOneFileAtATimeWhenTheDeviceIsTheLimit) {
    const CParallelRun slowDevice = RunManyFilesOnASlowDevice(dir);
    EXPECT_EQ(slowDevice.maxAtOnce, 1);
    EXPECT_EQ(slowDevice.reported, 24);
}

// The width the worker learns from its files: each row is the files hashed in turn, as
// (busy fraction, width after it), all big enough to count unless the row says otherwise.
TEST(HashWidthTest, FollowsHowBusyTheReadsKeepTheThreads) {
    struct CFile {
        double busy;
        std::size_t widthAfter;
    };
    struct CCase {
        const char* what;
        std::size_t cores;
        std::vector<CFile> files;
        std::uint64_t size = CHashWidth::kMeasuredSize;
    };
    const CCase cases[] = {
        {"a busy file widens to the cores", 8, {{0.9, 8}}},
        {"small files teach nothing", 8, {{0.9, 1}, {0.9, 1}}, CHashWidth::kMeasuredSize - 1},
        {"waiting files never widen", 8, {{0.1, 1}, {0.0, 1}, {0.2, 1}}},
        {"between the thresholds nothing changes", 8, {{0.4, 1}, {0.4, 1}}},
        {"one core stays one", 1, {{1.0, 1}}},
        {"a starved file among busy ones is noise", 8, {{0.9, 8}, {0.6, 8}, {0.2, 8}, {0.6, 8}}},
        {"a device that is the limit halves it", 8, {{0.9, 8}, {0.1, 4}, {0.1, 2}, {0.1, 1}}},
        {"and it never grows past a halving again", 8, {{0.9, 8}, {0.1, 4}, {0.9, 4}, {1.0, 4}}},
        {"a run of starved files halves it",
         8,
         {{0.9, 8}, {0.5, 8}, {0.2, 8}, {0.2, 8}, {0.2, 8}, {0.2, 4}}},
    };
    for (const CCase& c : cases) {
        CHashWidth width(c.cores);
        EXPECT_EQ(width.Width(), 1u) << c.what;
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            width.Learn(c.size, c.files[i].busy);
            EXPECT_EQ(width.Width(), c.files[i].widthAfter) << c.what << ", file " << i;
        }
    }
}

// A first large file wholly in the page cache widens at once; one that follows what a
// device taught leaves the width as the device left it.
TEST(HashWidth, WhollyCachedFileWidensOnlyUntaught) {
    CHashWidth width(8);
    EXPECT_TRUE(width.Untaught());
    width.LearnWhollyCached();
    EXPECT_EQ(width.Width(), 8u);
    EXPECT_FALSE(width.Untaught());

    CHashWidth slow(8);
    slow.Learn(CHashWidth::kMeasuredSize, 0.1);
    EXPECT_FALSE(slow.Untaught());
    EXPECT_EQ(slow.Width(), 1u);
    CHashWidth small(8);
    small.Learn(CHashWidth::kMeasuredSize - 1, 0.9);
    EXPECT_TRUE(small.Untaught());
}

// A large file reports its progress while it is read, at the bounded rate, from callbacks
// that hold no lock of the model.
// Under ThreadSanitizer hashing is many times slower: a smaller file takes as long.
#if defined(__SANITIZE_THREAD__)
constexpr std::uint64_t kLargeFile = std::uint64_t(64) << 20;
#else
constexpr std::uint64_t kLargeFile = std::uint64_t(1) << 30;
#endif

TEST_F(CrcWorkerTest, ProgressInsideALargeFileAtABoundedRateWithNoModelLockHeld) {
    constexpr std::uint64_t kSize = kLargeFile;
    dir.WriteSparse("big.r00", kSize);
    dir.Write("small.r01", "x");
    CFolderDocument<CWorkerDocument> doc(dir.Path());
    doc.realHash = true;
    doc.probeLocks = true;
    ASSERT_TRUE(doc.RefreshDisk());
    doc.Check({"big.r00", "small.r01"});

    const auto events = doc.Progress();
    ASSERT_GE(events.size(), 2u) << "reading 1 GiB took less than two intervals";
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].name, "big.r00");
        EXPECT_EQ(events[i].size, kSize);
        EXPECT_LT(events[i].done, kSize);
        if (i == 0) continue;
        EXPECT_GT(events[i].done, events[i - 1].done);
    }
    // The bound, over the whole read: a single call may be held up behind another file's
    // callback, so pairs of calls can come closer than the interval, but never more calls.
    const auto span = events.back().at - events.front().at;
    EXPECT_LE(events.size() - 1, std::size_t(span / kFileProgressInterval) + 1);
    EXPECT_FALSE(doc.lockHeldInCallback);
    EXPECT_EQ(doc.StateOf("big.r00"), kChecked);
}

// A stop in the middle of a file drops that file's result and keeps the finished ones,
// in the records and in ".sfvdb"; no temporary file stays, the files are untouched.
TEST_F(CrcWorkerTest, StopDuringTheChecksKeepsWhatWasFinished) {
    constexpr std::uint64_t kSize = kLargeFile;
    dir.Write("a.r00", "first");
    dir.WriteSparse("b.r01", kSize);
    dir.Write("c.r02", "never reached");
    for (const char* name : {"a.r00", "b.r01", "c.r02"}) dir.SetTime(name, 1000);
    CFolderDocument<CWorkerDocument> doc(dir.Path());
    doc.realHash = true;
    doc.onProgress = [&] { doc.RequestStop(); };
    ASSERT_TRUE(doc.RefreshDisk());
    ASSERT_TRUE(doc.StartCrcWorker(Queue({"a.r00", "b.r01", "c.r02"})));
    ASSERT_TRUE(doc.WaitForAllDone());
    doc.StopCrcWorker();
    ASSERT_FALSE(doc.Progress().empty());
    EXPECT_LT(doc.Progress().back().done, kSize);

    EXPECT_EQ(doc.StateOf("a.r00"), kChecked);
    EXPECT_EQ(doc.StateOf("b.r01"), kCheckPending);
    EXPECT_EQ(doc.StateOf("c.r02"), kCheckPending);
    std::vector<std::string> reported;
    for (const auto& m : doc.Events())
        if (m.kind == test::ECheckEvent::fileChecked) reported.push_back(m.name);
    EXPECT_EQ(reported, std::vector<std::string>{"a.r00"});

    CFolderDocument<CWorkerDocument> reopened(dir.Path());
    ASSERT_TRUE(reopened.ReadSfvDb());
    EXPECT_EQ(reopened.StateOf("a.r00"), kChecked);
    EXPECT_EQ(reopened.StateOf("b.r01"), kCheckPending);
    EXPECT_EQ(dir.Read("a.r00"), "first");
    std::vector<std::string> names;
    ListFolder(dir.Path(),
               [&](std::string_view name, const CFileStatus&) { names.emplace_back(name); });
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".sfvdb", "a.r00", "b.r01", "c.r02"}));

    // The flag holds until cleared: no new worker does anything before that.
    ASSERT_TRUE(doc.StartCrcWorker(Queue({"c.r02"})));
    ASSERT_TRUE(doc.WaitForAllDone());
    doc.StopCrcWorker();
    EXPECT_EQ(doc.StateOf("c.r02"), kCheckPending);
    doc.ClearStop();
    doc.Check({"c.r02"});
    EXPECT_EQ(doc.StateOf("c.r02"), kChecked);
}

}  // namespace
}  // namespace fh
