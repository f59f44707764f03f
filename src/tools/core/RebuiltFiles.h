#pragma once
// After the PAR Resolver: the files it rebuilt join the disk records and are checked, so
// that their rows and their archives' rows show the new verdict without a full refresh.

#include <vector>

#include "model/CFolderModel.h"
#include "model/CParResolver.h"

namespace fh {

// Rescans the folder's files, then rechecks every rebuilt file (CFolderModel::StartRecheck:
// a check under way goes on with them). True when nothing was rebuilt or the worker
// started.
bool QueueRebuiltFilesForCheck(CFolderModel& model, const std::vector<CParSetOutcome>& outcomes);

}  // namespace fh
