// The CRC worker over a folder of many files against hashing the same bytes as one file.
// The folder comes from FERNHOLLOW_BENCH_FOLDER (bench/worker-vs-peers.sh makes one of
// 200 files of 10 MiB and, in FERNHOLLOW_BENCH_BIGFILE, one file of all their bytes);
// without it the benchmarks are skipped. Run under taskset to give the worker c cores.

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

#include "checksums/FileHash.h"
#include "model/CVDisk.h"
#include "platform/Files.h"

namespace {

class CBenchDocument : public fh::CVDisk, public fh::CCheckObserver {
public:
    explicit CBenchDocument(std::string path) : folder(std::move(path)) {
        // Every run must read the files, not the cache an earlier run left.
        SetSfvDbEnabled(false);
        SetCheckObserver(this);
    }

    bool BeginProgress() override { return true; }
    bool EndProgress() override { return true; }
    bool SetProgress(const std::string&, int) override { return true; }
    void FilesChecked(std::vector<fh::CCheckedFile>) override {}
    void AllFilesChecked() override {
        std::lock_guard lock(mutex);
        ++runsEnded;
        ended.notify_all();
    }
    std::string GetFolder() override { return folder; }
    bool CRCFile(const std::string& path, std::uint32_t& crc, fh::CMd5& md5) override {
        ++hashCalls;
        return fh::CVDisk::CRCFile(path, crc, md5);
    }

    // Checks every file of the folder, to the end of the queue.
    void CheckAll() {
        auto queue = std::make_unique<fh::CSortableStringArray>();
        for (fh::CFilePosition pos = GetFileStartPosition(); pos;) {
            std::string key;
            fh::CVDiskCont record;
            GetNextFile(pos, key, record);
            queue->push_back(record.name);
        }
        queue->Sort();
        std::unique_lock lock(mutex);
        const int target = runsEnded + 1;
        lock.unlock();
        StartCrcWorker(std::move(queue));
        lock.lock();
        ended.wait(lock, [&] { return runsEnded >= target; });
        lock.unlock();
        StopCrcWorker();
    }

    std::atomic<int> hashCalls{0};

private:
    std::string folder;
    std::mutex mutex;
    std::condition_variable ended;
    int runsEnded = 0;
};

const char* Folder() {
    const char* folder = std::getenv("FERNHOLLOW_BENCH_FOLDER");
    return folder && *folder ? folder : nullptr;
}

// Bytes this process has read from files: rchar of /proc/self/io.
std::uint64_t BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string field;
    std::uint64_t value = 0;
    while (io >> field >> value)
        if (field == "rchar:") return value;
    return 0;
}

void WorkerCheck(benchmark::State& state) {
    if (!Folder()) return state.SkipWithError("FERNHOLLOW_BENCH_FOLDER is not set");
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fh::CFolderDocument<CBenchDocument> doc(std::string(Folder()) + "/");
        doc.RefreshDisk();
        bytes += doc.TotalSize();
        state.ResumeTiming();
        doc.CheckAll();
    }
    state.SetBytesProcessed(std::int64_t(bytes));
}

void OneBigFile(benchmark::State& state) {
    const char* path = std::getenv("FERNHOLLOW_BENCH_BIGFILE");
    if (!path || !*path) return state.SkipWithError("FERNHOLLOW_BENCH_BIGFILE is not set");
    fh::CFileStatus status;
    fh::GetFileStatus(path, status);
    for (auto _ : state) {
        std::uint32_t crc = 0;
        fh::CMd5 md5;
        if (fh::HashFile(path, crc, md5) != fh::EHashResult::ok)
            return state.SkipWithError("cannot hash the big file");
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * status.size));
}

// A second check of the unchanged folder: the records say every file is checked.
void SecondCheck(benchmark::State& state) {
    if (!Folder()) return state.SkipWithError("FERNHOLLOW_BENCH_FOLDER is not set");
    fh::CFolderDocument<CBenchDocument> doc(std::string(Folder()) + "/");
    doc.RefreshDisk();
    doc.CheckAll();
    doc.hashCalls = 0;
    const std::uint64_t before = BytesRead();
    for (auto _ : state) doc.CheckAll();
    state.counters["files_hashed"] = double(doc.hashCalls);
    state.counters["bytes_read"] = double(BytesRead() - before);
}

BENCHMARK(WorkerCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(OneBigFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(SecondCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
