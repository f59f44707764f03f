// The PAR Resolver's restore step alone, over a folder whose files have been checked: the
// figure bench/repair-vs-parchive.sh sets beside parchive. The folder is named by the
// environment variable FERNHOLLOW_BENCH_PAR_FOLDER and is changed by the run (its damaged
// files are rebuilt), so the script hands it a fresh copy and the benchmark runs once.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "model/CFolderModel.h"
#include "model/CParResolver.h"

namespace {

using namespace fh;

class CBenchDocument : public CFolderModel, public CCheckObserver {
public:
    explicit CBenchDocument(std::string folderPath) : folder(std::move(folderPath)) {
        SetCheckObserver(this);
    }
    bool BeginProgress() override { return true; }
    bool EndProgress() override { return true; }
    bool SetProgress(const std::string&, int) override { return true; }
    void FilesChecked(std::vector<CCheckedFile>) override {}
    void AllFilesChecked() override { allDone = true; }
    std::string GetFolder() override { return folder; }

    std::atomic<bool> allDone{false};

private:
    std::string folder;
};

struct CCountingLog final : CLog {
    std::size_t texts = 0;
    void PostLogText(const std::string&) override { ++texts; }
};

void BM_ResolveParFolder(benchmark::State& state) {
    const char* folderVariable = std::getenv("FERNHOLLOW_BENCH_PAR_FOLDER");
    if (!folderVariable || !*folderVariable) {
        state.SkipWithError("set FERNHOLLOW_BENCH_PAR_FOLDER to a folder with a damaged PAR set");
        return;
    }
    std::string folder = folderVariable;
    if (folder.back() != '/') folder += '/';
    for (auto _ : state) {
        CFolderDocument<CBenchDocument> doc(folder);
        doc.SetSfvDbEnabled(false);
        doc.RefreshModel(false);
        doc.StartCrcChecks();
        while (!doc.allDone) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        doc.StopCrcWorker();

        CCountingLog log;
        CSilentPrompt prompt;
        CParResolver resolver(doc, log, prompt);
        const auto start = std::chrono::steady_clock::now();
        resolver.ResolvePar();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        for (const CParSetOutcome& outcome : resolver.Outcomes())
            if (outcome.result != EParSetResult::restored)
                state.SkipWithError("a set was not restored");
    }
}
BENCHMARK(BM_ResolveParFolder)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
