#include "tools/core/RebuiltFiles.h"

#include <set>

#include "platform/Text.h"

namespace fh {

bool QueueRebuiltFilesForCheck(CFolderModel& model, const std::vector<CParSetOutcome>& outcomes) {
    std::vector<std::string> rebuilt;
    for (const CParSetOutcome& outcome : outcomes)
        rebuilt.insert(rebuilt.end(), outcome.rebuiltFiles.begin(), outcome.rebuiltFiles.end());
    if (rebuilt.empty()) return true;

    // Records for the files the restore created; the layers above are not rebuilt.
    model.DetectNewAndRemovedFiles();
    // The recheck proper makes the rebuilt records pending whatever they said before.
    if (!model.IsCrcWorkerActive()) return model.StartRecheck(rebuilt);
    // Starting the worker ends the one that runs: its queue is taken in again here.
    auto queue = model.BuildCrcQueue();
    std::set<std::string> queued;
    for (const std::string& name : *queue) queued.insert(MakeLower(name));
    for (const std::string& name : rebuilt)
        if (queued.insert(MakeLower(name)).second) queue->push_back(name);
    queue->Sort();
    return model.StartCrcWorker(std::move(queue));
}

}  // namespace fh
