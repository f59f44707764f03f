#include "tools/core/RebuiltFiles.h"

#include <set>

#include "platform/Text.h"

namespace fh {

bool QueueRebuiltFilesForCheck(CFolderModel& model, const std::vector<CParSetOutcome>& outcomes) {
    std::vector<std::string> rebuilt;
    for (const CParSetOutcome& outcome : outcomes)
        rebuilt.insert(rebuilt.end(), outcome.rebuiltFiles.begin(), outcome.rebuiltFiles.end());
    if (rebuilt.empty()) return true;

    model.DetectNewAndRemovedFiles();
    // Starting the worker ends one that runs: its queue is taken in again here.
    auto queue = model.BuildCrcQueue();
    std::set<std::string> queued;
    for (const std::string& name : *queue) queued.insert(MakeLower(name));
    for (const std::string& name : rebuilt)
        if (queued.insert(MakeLower(name)).second) queue->push_back(name);
    queue->Sort();
    return model.StartCrcWorker(std::move(queue));
}

}  // namespace fh
