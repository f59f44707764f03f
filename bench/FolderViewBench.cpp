// The folder list over 20,000 files: rebuilding the rows (SynchronizeDisplay with both
// filters on), painting every row (BuildRowTexts), and one check result.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "model/CFolderModel.h"
#include "platform/Text.h"
#include "view/core/CFolderView.h"

namespace {

// Times the row list against one folder built on disk when Folder() is first called and shared by
// the benchmarks after that. Each benchmark makes its own view over the shared document and
// settings before its loop, so creating files and refreshing the model stay out of the timings.
// The document class answers every progress call with true and hands over the folder's path. The
// folder is deleted when the static object is destroyed at exit.
class CBenchDocument : public fh::CFolderModel {
public:
    explicit CBenchDocument(std::string path) : folder(std::move(path)) {}
    bool BeginProgress() override { return true; }
    bool EndProgress() override { return true; }
    bool SetProgress(const std::string&, int) override { return true; }
    std::string GetFolder() override { return folder; }

private:
    std::string folder;
};

// 200 first-scheme archives of 100 volumes each, every tenth volume missing, and an SFV
// file per archive naming all of them: files on disk, SFV-only rows and archive rows.
std::string MakeTempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "fernhollow-bench-XXXXXX").string();
    // mkdtemp writes the chosen name into pattern itself; the slash is added so that file names
    // can be appended directly.
    return ::mkdtemp(pattern.data()) ? pattern + "/" : std::string();
}

struct CBenchFolder {
    CBenchFolder() {
        for (int archive = 0; archive < 200; ++archive) {
            const std::string base = fh::Format("Archive%03d", archive);
            std::string sfv;
            // -1 stands for the .rar volume and 0 to 98 for .r00 to .r98, which makes 100 names.
            for (int volume = -1; volume < 99; ++volume) {
                const std::string name =
                    base + (volume < 0 ? std::string(".rar") : fh::Format(".r%02d", volume));
                sfv += name + " 00000000\n";
                // Skipped only after its SFV line was added: Archive000.r05 is listed but never
                // created, as are .r15 and so on to .r95, ten an archive.
                if (volume % 10 == 5) continue;
                const int fd = ::open((path + name).c_str(), O_CREAT | O_WRONLY, 0644);
                if (fd >= 0) {
                    // Sets the size without writing data, so the large volumes take up almost no
                    // disk space.
                    if (::ftruncate(fd, volume == 98 ? 1000 : 50'000'000) != 0) {
                    }
                    ::close(fd);
                }
            }
            const int fd = ::open((path + base + ".sfv").c_str(), O_CREAT | O_WRONLY, 0644);
            if (fd >= 0) {
                if (::write(fd, sfv.data(), sfv.size()) < 0) {
                }
                ::close(fd);
            }
        }
        // Must come after the loop, so that the model reads the finished folder.
        document.RefreshModel(false);
    }
    ~CBenchFolder() { std::filesystem::remove_all(path); }

    // Members are initialized in this order: document and settings both use path, so it has to
    // stay first.
    std::string path = MakeTempFolder();
    fh::CFolderDocument<CBenchDocument> document{path};
    fh::CToolSettings settings{path + ".settings"};
};

CBenchFolder& Folder() {
    static CBenchFolder folder;
    return folder;
}

void SynchronizeDisplay(benchmark::State& state) {
    fh::CFolderView view(Folder().document, Folder().settings);
    view.SetShowExisting(true);
    view.SetShowMissing(true);
    for (auto _ : state) {
        view.SynchronizeDisplay();
        benchmark::DoNotOptimize(view.RowCount());
    }
    state.counters["rows"] = static_cast<double>(view.RowCount());
}
BENCHMARK(SynchronizeDisplay)->Unit(benchmark::kMillisecond);

void PaintAllRows(benchmark::State& state) {
    fh::CFolderView view(Folder().document, Folder().settings);
    view.SetShowExisting(true);
    view.SetShowMissing(true);
    for (auto _ : state) {
        for (std::size_t row = 0; row < view.RowCount(); ++row) {
            fh::CRowTexts texts;
            view.BuildRowTexts(view.KeyOf(row), texts);
            benchmark::DoNotOptimize(texts);
        }
    }
    // Makes the reported rate rows per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * view.RowCount()));
}
BENCHMARK(PaintAllRows)->Unit(benchmark::kMillisecond);

void CheckResult(benchmark::State& state) {
    fh::CFolderView view(Folder().document, Folder().settings);
    view.SetShowExisting(true);
    // Volume 97 is not one of those left out, so the name belongs to a file on disk.
    for (auto _ : state) view.OnCrcFileDone("Archive199.r97");
}
BENCHMARK(CheckResult);

}  // namespace
