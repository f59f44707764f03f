// fernhollow-cli repair: check the folder, rebuild what the PAR sets can rebuild, check the
// rebuilt files again, print the resolver's log and the archive rows.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "cli/CliDesktop.h"
#include "cli/CliDocument.h"
#include "cli/CliPrompt.h"
#include "cli/Commands.h"
#include "cli/Options.h"
#include "cli/RowFormat.h"
#include "cli/Terminal.h"
#include "model/CParResolver.h"
#include "platform/LastError.h"
#include "platform/Text.h"
#include "view/core/CFolderView.h"

namespace fh::cli {

namespace {

// The log window of the command line: standard output, each text as it comes. The
// resolver shows every name in its texts escaped already.
class CStdoutLog final : public CLog {
public:
    void PostLogText(const std::string& text) override { WriteText(stdout, text); }
};

// The CLI document, able to check a few named files once more.
class CRepairDocument final : public CCliDocument {
public:
    ~CRepairDocument() override { StopCrcWorker(); }

    // Checks the files again whatever their records say: a rebuilt file that replaced one of
    // the same size within the same second would otherwise keep the old file's result.
    bool Recheck(const std::vector<std::string>& names) {
        auto queue = std::make_unique<CSortableStringArray>();
        {
            std::lock_guard lock(filesLock);
            for (const std::string& name : names) {
                auto record = files.find(MakeLower(name));
                if (record == files.end()) continue;
                if (record->second.checkState != kCheckPending) MarkRecordsChanged();
                record->second.checkState = kCheckPending;
                queue->push_back(record->second.name);
            }
        }
        if (queue->empty()) return true;
        {
            std::lock_guard lock(doneLock);
            recheckDone = false;
        }
        if (!StartCrcWorker(std::move(queue))) return false;
        std::unique_lock lock(doneLock);
        doneChanged.wait(lock, [this] { return recheckDone; });
        lock.unlock();
        StopCrcWorker();
        return true;
    }

    int PostToView(unsigned message, std::string text, std::intptr_t value) override {
        const int result = CCliDocument::PostToView(message, std::move(text), value);
        if (message == UWM_CRC_ALL_DONE) {
            {
                std::lock_guard lock(doneLock);
                recheckDone = true;
            }
            doneChanged.notify_all();
        }
        return result;
    }

private:
    std::mutex doneLock;
    std::condition_variable doneChanged;
    bool recheckDone = false;
};

}  // namespace

int RunRepair(const std::vector<std::string>& args) {
    COptions options;
    std::string error;
    if (!ParseOptions(args, COptionSpec{{"--no-cache", "--no-wait"}, {}}, options, error))
        return UsageError("repair: " + error);
    if (options.positional.size() != 1) return UsageError("repair needs one FOLDER");
    const std::string& folder = options.positional[0];

    CToolSettings settings;
    CCliPrompt prompt{settings};
    CCliDesktop desktop;
    CRepairDocument document;
    document.SetPrompt(&prompt);
    if (options.Has("--no-cache")) document.SetSfvDbEnabled(false);
    if (!document.Open(folder, error)) return UsageError(error);

    CStdoutLog log;
    CParResolver resolver(document, log, prompt);
    // One repair of a folder at a time, held over the check too: another repair's
    // rebuilt files would make the check's verdicts stale.
    CFolderLock& lock = resolver.FolderLock();
    if (!lock.Open(document.GetFolder()))
        return UsageError("cannot lock folder " + EscapeName(folder) + ": " +
                          SystemErrorText(LastErrorCode()));
    if (!lock.TryAcquire()) {
        if (options.Has("--no-wait"))
            return UsageError("another repair of " + EscapeName(folder) +
                              " is running (--no-wait given)");
        if (document.ProgressLine().Enabled())
            WriteText(stderr, "fernhollow-cli: waiting for another repair of " +
                                  EscapeName(folder) + " to finish\n");
        if (!lock.Acquire([](std::chrono::milliseconds time) {
                std::this_thread::sleep_for(time);
                return false;
            }))
            return UsageError("cannot lock folder " + EscapeName(folder) + ": " +
                              SystemErrorText(LastErrorCode()));
    }

    // The check first, so that the intact files are known.
    document.Refresh();
    if (!document.RunCrcChecks()) {
        std::fprintf(stderr, "fernhollow-cli: cannot start the CRC worker\n");
        return kExitProblem;
    }

    resolver.ResolvePar();

    std::vector<std::string> rebuilt;
    bool good = resolver.Ran();
    for (const CParSetOutcome& outcome : resolver.Outcomes()) {
        good = good && outcome.leftAlone.empty() &&
               (outcome.result == EParSetResult::noErrors ||
                outcome.result == EParSetResult::restored);
        rebuilt.insert(rebuilt.end(), outcome.rebuiltFiles.begin(), outcome.rebuiltFiles.end());
    }
    // Rebuilt files join the records, are read once more, and the layers see the results.
    document.Refresh();
    if (!document.Recheck(rebuilt)) {
        std::fprintf(stderr, "fernhollow-cli: cannot start the CRC worker\n");
        return kExitProblem;
    }
    document.Refresh();
    for (const std::string& name : rebuilt) {
        EParRole role;
        EParVerdict verdict;
        if (!document.GetParVerdict(name, role, verdict) || verdict != EParVerdict::md5Ok) {
            WriteText(stderr,
                      "fernhollow-cli: rebuilt " + EscapeName(name) + " does not check good\n");
            good = false;
        }
    }

    CFolderView view{document, settings};
    view.SynchronizeDisplay();
    const std::string rows = FormatRows(view.Rows(), ERowFormat::table);
    std::fwrite(rows.data(), 1, rows.size(), stdout);
    return good ? kExitOk : kExitProblem;
}

}  // namespace fh::cli
