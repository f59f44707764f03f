#pragma once
// How the desktop program's libraries judge their folders: the core's tree walk and
// folder judgement, the same that `fernhollow-cli scan` prints.

#include "app/CLibraryScanner.h"

namespace fh {

CLibraryJudge DefaultLibraryJudge();

}  // namespace fh
