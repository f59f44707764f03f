// fernhollow-cli repair: check the folder, rebuild what the PAR sets can rebuild, check the
// rebuilt files again, print the resolver's log and the archive rows.

#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "cli/CliDesktop.h"
#include "cli/CliDocument.h"
#include "cli/CliPrompt.h"
#include "cli/Commands.h"
#include "cli/Options.h"
#include "cli/RowFormat.h"
#include "cli/Terminal.h"
#include "model/CParResolver.h"
#include "platform/Text.h"
#include "view/core/CFolderView.h"

namespace fh::cli {

namespace {

// The log window of the command line: standard output, each text as it comes. The texts
// carry names from PAR file lists, which must not drive the terminal.
class CStdoutLog final : public CLog {
public:
    void PostLogText(const std::string& text) override {
        WriteText(stdout, TerminalText(text, true));
    }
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
    if (!ParseOptions(args, COptionSpec{{"--no-cache"}, {}}, options, error))
        return UsageError("repair: " + error);
    if (options.positional.size() != 1) return UsageError("repair needs one FOLDER");

    CToolSettings settings;
    CCliPrompt prompt{settings};
    CCliDesktop desktop;
    CRepairDocument document;
    document.SetPrompt(&prompt);
    document.SetDesktop(&desktop);
    if (options.Has("--no-cache")) document.SetSfvDbEnabled(false);
    if (!document.Open(options.positional[0], error)) return UsageError(error);

    // The check first, so that the intact files are known.
    document.Refresh();
    if (!document.RunCrcChecks()) {
        std::fprintf(stderr, "fernhollow-cli: cannot start the CRC worker\n");
        return kExitProblem;
    }

    CStdoutLog log;
    CParResolver resolver(document, log, prompt);
    resolver.ResolvePar();

    std::vector<std::string> rebuilt;
    bool good = true;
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
            WriteText(stderr, "fernhollow-cli: rebuilt " + TerminalText(name, false) +
                                  " does not check good\n");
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
