#include "model/CFolderModel.h"

namespace fh {

bool CFolderModel::RefreshModel(bool quick) {
    BeginProgress();
    const bool whole = RefreshRarInfo(quick);
    EndProgress();
    return whole;
}

std::unique_ptr<CSortableStringArray> CFolderModel::BuildCrcQueue() {
    auto queue = std::make_unique<CSortableStringArray>();
    CFilePosition position = GetFileStartPosition();
    while (position) {
        std::string key;
        CVDiskCont record;
        GetNextFile(position, key, record);
        const bool unchecked = record.checkState != kChecked;
        if ((unchecked && (IsSfvChild(key) || IsParChild(key))) || IsParParent(key))
            queue->push_back(record.name);
    }
    queue->Sort();
    return queue;
}

bool CFolderModel::StartCrcChecks() {
    return StartCrcWorker(BuildCrcQueue());
}

bool CFolderModel::GetFileWanted(const std::string& name) const {
    CVGapCont gap;
    return LookupGap(name, gap);
}

}  // namespace fh
