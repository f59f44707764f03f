// The whole refresh chain over a large folder, beside `find -printf` over the same folder:
// FERNHOLLOW_BENCH_ARCHIVES archives (200 unless set) of 100 volumes each (half in each
// naming scheme), each with an SFV file and a five-volume PAR1 set: 106 files an archive,
// 21,200 in all by default, 107,060 for 1010 archives. The volumes are sparse, so building
// the folder writes almost nothing. The folder is FERNHOLLOW_BENCH_FOLDER when that is set
// (it is built there when empty), else a temporary folder removed at the end.

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "model/CVRarInfo.h"
#include "platform/Text.h"

namespace {

int Archives() {
    static const int archives = [] {
        const char* given = std::getenv("FERNHOLLOW_BENCH_ARCHIVES");
        const int count = given ? std::atoi(given) : 0;
        return count > 0 ? count : 200;
    }();
    return archives;
}
constexpr int kVolumes = 100;
constexpr int kParVolumes = 5;

void PutLe64(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

std::string Digest(std::uint32_t seed) {
    std::string out(16, '\0');
    for (int i = 0; i < 16; ++i) out[i] = static_cast<char>((seed * 2654435761u) >> (i % 4 * 8));
    return out;
}

// A PAR1 volume naming the files; its control hash is not computed (the refresh does not
// read it), the parity data is a sparse tail.
void WriteParVolume(const std::string& path, int archive, int number,
                    const std::vector<std::string>& files, std::uint64_t fileSize) {
    std::string list;
    for (std::size_t i = 0; i < files.size(); ++i) {
        PutLe64(list, 56 + 2 * files[i].size());
        PutLe64(list, 1);
        PutLe64(list, fileSize);
        list += Digest(archive * 1000 + int(i));
        list += Digest(archive * 1000 + int(i) + 7);
        for (char c : files[i]) {
            list.push_back(c);
            list.push_back('\0');
        }
    }
    std::string out("PAR\0\0\0\0\0", 8);
    PutLe64(out, 0x00010000);
    out += Digest(archive * 100 + number);  // control hash
    out += Digest(archive);                 // set hash
    PutLe64(out, number);
    PutLe64(out, files.size());
    PutLe64(out, 96);
    PutLe64(out, list.size());
    PutLe64(out, number ? 96 + list.size() : 0);
    PutLe64(out, number ? fileSize : 0);
    out += list;
    std::ofstream(path, std::ios::binary).write(out.data(), std::streamsize(out.size()));
    if (number && ::truncate(path.c_str(), off_t(out.size() + fileSize)) != 0) std::abort();
}

void BuildFolder(const std::string& folder) {
    constexpr std::uint64_t kVolumeSize = 15'000'000;
    for (int a = 0; a < Archives(); ++a) {
        const std::string base = fh::Format("Some.Show.S%02dE%02d.720p", a / 20, a % 20);
        std::vector<std::string> volumes;
        for (int v = 0; v < kVolumes; ++v) {
            if (a % 2 == 0)
                volumes.push_back(v == 0 ? base + ".rar"
                                         : fh::Format("%s.r%02d", base.c_str(), v - 1));
            else
                volumes.push_back(fh::Format("%s.part%03d.rar", base.c_str(), v + 1));
        }
        std::string sfv = "; made for the refresh benchmark\n";
        for (std::size_t v = 0; v < volumes.size(); ++v) {
            const std::string path = folder + volumes[v];
            std::ofstream(path, std::ios::binary).close();
            const std::uint64_t size = v + 1 == volumes.size() ? kVolumeSize / 3 : kVolumeSize;
            if (::truncate(path.c_str(), off_t(size)) != 0) std::abort();
            sfv += fh::Format("%s %08X\n", volumes[v].c_str(), unsigned(a * 7919 + v));
        }
        std::ofstream(folder + base + ".sfv", std::ios::binary) << sfv;
        for (int p = 0; p < kParVolumes; ++p) {
            const std::string name = p ? fh::Format("%s.p%02d", base.c_str(), p) : base + ".par";
            WriteParVolume(folder + name, a, p, volumes, kVolumeSize);
        }
    }
}

// Notes when each layer reports its progress, so that a run can tell where the time goes:
// the time from one report to the next is the work of the layer that reported first.
class CBenchDocument : public fh::CVRarInfo {
public:
    explicit CBenchDocument(std::string path) : folder(std::move(path)) {}
    bool BeginProgress() override { return true; }
    bool EndProgress() override { return true; }
    bool SetProgress(const std::string&, int position) override {
        marks.emplace_back(position, std::chrono::steady_clock::now());
        return true;
    }
    // Refreshes and adds each layer's share of the time to the counters.
    void TimedRefresh(bool quick, benchmark::State& state) {
        marks.clear();
        RefreshRarInfo(quick);
        marks.emplace_back(101, std::chrono::steady_clock::now());
        for (std::size_t i = 0; i + 1 < marks.size(); ++i) {
            const double ms =
                std::chrono::duration<double, std::milli>(marks[i + 1].second - marks[i].second)
                    .count();
            state.counters[LayerName(marks[i].first)] += ms;
        }
    }
    static const char* LayerName(int position) {
        switch (position) {
            case 15:
                return "ms.cache";
            case 30:
                return "ms.disk";
            case 45:
                return "ms.descr";
            case 50:
                return "ms.sfv";
            case 55:
                return "ms.par";
            case 65:
                return "ms.highest";
            case 80:
                return "ms.gap";
            default:
                return "ms.rarinfo";
        }
    }
    std::vector<std::pair<int, std::chrono::steady_clock::time_point>> marks;
    std::string GetFolder() override { return folder; }

private:
    std::string folder;
};

struct CFolder {
    CFolder() {
        const char* given = std::getenv("FERNHOLLOW_BENCH_FOLDER");
        if (given && *given) {
            path = given;
            if (path.back() != '/') path += '/';
            std::filesystem::create_directories(path);
        } else {
            const char* base = std::getenv("TMPDIR");
            std::string pattern =
                std::string(base && *base ? base : "/tmp") + "/fernhollow-refresh-XXXXXX";
            if (!::mkdtemp(pattern.data())) std::abort();
            path = pattern + "/";
            temporary = true;
        }
        if (std::filesystem::is_empty(path)) BuildFolder(path);
    }
    ~CFolder() {
        if (temporary) std::filesystem::remove_all(path);
    }
    std::string path;
    bool temporary = false;
};

const std::string& Folder() {
    static CFolder folder;
    return folder.path;
}

void FindPrintf(benchmark::State& state) {
    std::string quoted = "'";
    for (char c : Folder()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    const std::string command = "find " + quoted + " -maxdepth 1 -printf '%s %T@\\n' >/dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("find failed");
}

// The first refresh of a new document: every file is new.
void FirstRefresh(benchmark::State& state) {
    const std::string& folder = Folder();
    for (auto _ : state) {
        auto document = std::make_unique<fh::CFolderDocument<CBenchDocument>>(folder);
        document->RefreshRarInfo(false);
        benchmark::DoNotOptimize(document->RarInfoCount());
        state.PauseTiming();  // the document's destruction is not part of a refresh
        document.reset();
        state.ResumeTiming();
    }
}

// A full refresh of an open folder: the files are known, every layer above is rebuilt.
void FullRefresh(benchmark::State& state) {
    fh::CFolderDocument<CBenchDocument> document(Folder());
    document.RefreshRarInfo(false);
    if (document.RarInfoCount() != std::size_t(Archives()) || document.GapCount() != 0)
        state.SkipWithError("the folder is not what the benchmark built");
    for (auto _ : state) document.TimedRefresh(false, state);
    for (auto& [name, counter] : state.counters)
        counter = counter.value / double(state.iterations());
    state.counters["files"] = double(document.FileCount());
}

// The refresh after a Delete: descript.ion is not read and the SFV layer only prunes.
void QuickRefresh(benchmark::State& state) {
    fh::CFolderDocument<CBenchDocument> document(Folder());
    document.RefreshRarInfo(false);
    for (auto _ : state) document.TimedRefresh(true, state);
    for (auto& [name, counter] : state.counters)
        counter = counter.value / double(state.iterations());
}

BENCHMARK(FindPrintf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FirstRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FullRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QuickRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
