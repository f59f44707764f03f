#include "tools/core/RebuiltFiles.h"

namespace fh {

bool QueueRebuiltFilesForCheck(CFolderModel& model, const std::vector<CParSetOutcome>& outcomes) {
    std::vector<std::string> rebuilt;
    for (const CParSetOutcome& outcome : outcomes)
        rebuilt.insert(rebuilt.end(), outcome.rebuiltFiles.begin(), outcome.rebuiltFiles.end());
    if (rebuilt.empty()) return true;

    // Records for the files the restore created; the layers above are not rebuilt.
    model.DetectNewAndRemovedFiles();
    return model.StartRecheck(rebuilt);
}

}  // namespace fh
