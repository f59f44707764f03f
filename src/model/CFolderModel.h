#pragma once
// The folder document's logic that every front end shares: the refresh cycle, the
// queue of the CRC checks, and the automation question. The desktop document and the
// CLI's document derive from it and supply the callbacks.

#include <memory>
#include <string>

#include "model/CVRarInfo.h"

namespace fh {

class CFolderModel : public CVRarInfo {
public:
    // The refresh chain between BeginProgress and EndProgress. False when it stopped at a
    // layer's step (StopRequested, or SetProgress said false): the layers below it are
    // new, the ones above as they were, so the model needs a whole refresh before its
    // verdicts are trusted again.
    bool RefreshModel(bool quick);
    // Queues every SFV or PAR child not yet checked and every PAR volume, sorted by
    // name, and starts the worker on them.
    bool StartCrcChecks();
    // The queue StartCrcChecks hands over, for front ends that report its size.
    std::unique_ptr<CSortableStringArray> BuildCrcQueue();
    // Whether the name, exactly as given, is a missing volume of an archive.
    bool GetFileWanted(const std::string& name) const;
};

}  // namespace fh
