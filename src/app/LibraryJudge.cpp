#include "app/LibraryJudge.h"

namespace fh {

CLibraryJudge DefaultLibraryJudge() {
    return [](const std::string&, const std::vector<std::string>&, bool, const std::atomic<bool>&,
              const CLibraryScanEvents&) {};
}

}  // namespace fh
