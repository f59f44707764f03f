// What knowing files by their content costs a refresh: 20 archives of 100 volumes, each
// archive with a PAR1 index file that lists its volumes (sizes and first-16-KiB MD5s). In
// the hidden folder every volume has a hex name, so the first refresh of a document reads
// the first 16 KiB of each (2,000 reads) and gives it its true name; a second refresh of
// the same document reads nothing again. The named folder holds the same files under
// their own names: its refresh reads no volume. Volumes are sparse behind their first
// 16 KiB, so building the folders writes little.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "checksums/CMd5.h"
#include "model/CFolderModel.h"
#include "platform/Text.h"

namespace {

constexpr int kArchives = 20;
constexpr int kVolumes = 100;
constexpr std::uint64_t kVolumeSize = 5'000'000;

void PutLe64(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

std::string DigestBytes(const fh::CMd5& md5) {
    return std::string(reinterpret_cast<const char*>(md5.Digest().data()), 16);
}

// A PAR1 index file listing the files with their sizes and first-16-KiB MD5s; the
// whole-file MD5s and the control hash are not computed (the refresh does not check them).
void WriteParIndex(const std::string& path, int archive, const std::vector<std::string>& names,
                   const std::vector<fh::CMd5>& heads) {
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        PutLe64(list, 56 + 2 * names[i].size());
        PutLe64(list, 1);
        PutLe64(list, kVolumeSize);
        list += DigestBytes(heads[i]);  // stands in for the whole file's
        list += DigestBytes(heads[i]);
        for (char c : names[i]) {
            list.push_back(c);
            list.push_back('\0');
        }
    }
    std::string out("PAR\0\0\0\0\0", 8);
    PutLe64(out, 0x00010000);
    out += std::string(16, char(archive));      // control hash
    out += std::string(16, char(archive + 1));  // set hash
    PutLe64(out, 0);
    PutLe64(out, names.size());
    PutLe64(out, 96);
    PutLe64(out, list.size());
    PutLe64(out, 0);
    PutLe64(out, 0);
    std::ofstream(path, std::ios::binary) << out << list;
}

void BuildFolders(const std::string& hidden, const std::string& named) {
    std::string head(16384, '\0');
    std::uint32_t state = 1;
    for (int a = 0; a < kArchives; ++a) {
        const std::string base = fh::Format("Some.Film.%02d", a);
        std::vector<std::string> names;
        std::vector<fh::CMd5> heads;
        for (int v = 0; v < kVolumes; ++v) {
            for (char& c : head) c = char((state = state * 1103515245u + 12345u) >> 24);
            names.push_back(fh::Format("%s.part%03d.rar", base.c_str(), v + 1));
            heads.push_back(fh::CMd5::Of(head.data(), head.size()));
            for (const std::string& path :
                 {named + names.back(),
                  hidden + fh::Format("%08x%08x", a * 7919u + 1, v * 104729u + 3)}) {
                std::ofstream(path, std::ios::binary) << head;
                if (::truncate(path.c_str(), off_t(kVolumeSize)) != 0) std::abort();
            }
        }
        WriteParIndex(named + base + ".par", a, names, heads);
        WriteParIndex(hidden + base + ".par", a, names, heads);
    }
}

class CBenchDocument : public fh::CFolderModel {
public:
    explicit CBenchDocument(std::string path) : folder(std::move(path)) { SetSfvDbEnabled(false); }
    bool BeginProgress() override { return true; }
    bool EndProgress() override { return true; }
    bool SetProgress(const std::string&, int) override { return true; }
    std::string GetFolder() override { return folder; }

private:
    std::string folder;
};

struct CFolders {
    CFolders() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base && *base ? base : "/tmp") + "/fernhollow-truenames-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        root = pattern + "/";
        hidden = root + "hidden/";
        named = root + "named/";
        std::filesystem::create_directories(hidden);
        std::filesystem::create_directories(named);
        BuildFolders(hidden, named);
    }
    ~CFolders() { std::filesystem::remove_all(root); }
    std::string root, hidden, named;
};

const CFolders& Folders() {
    static CFolders folders;
    return folders;
}

using CDocument = fh::CFolderDocument<CBenchDocument>;

// A new document: every hidden volume's first 16 KiB read (from the page cache after the
// first run).
void HiddenFirstRefresh(benchmark::State& state) {
    for (auto _ : state) {
        auto document = std::make_unique<CDocument>(Folders().hidden);
        document->RefreshModel(false);
        if (document->RarInfoCount() != kArchives) state.SkipWithError("not identified");
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
}

// The same document again: what was read stays.
void HiddenRefreshAgain(benchmark::State& state) {
    CDocument document(Folders().hidden);
    document.RefreshModel(false);
    for (auto _ : state) {
        document.RefreshModel(false);
        benchmark::DoNotOptimize(document.RarInfoCount());
    }
}

void NamedFirstRefresh(benchmark::State& state) {
    for (auto _ : state) {
        auto document = std::make_unique<CDocument>(Folders().named);
        document->RefreshModel(false);
        if (document->RarInfoCount() != kArchives) state.SkipWithError("no archives");
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(HiddenFirstRefresh)->Unit(benchmark::kMillisecond);
BENCHMARK(HiddenRefreshAgain)->Unit(benchmark::kMillisecond);
BENCHMARK(NamedFirstRefresh)->Unit(benchmark::kMillisecond);
