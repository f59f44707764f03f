#include "tools/ToolCommands.h"

namespace fh {

// Not built yet: the commands do nothing.
void RunAutoSelect(const CToolContext&) {}
void RunDuplicates(const CToolContext&) {}
void RunParResolver(const CToolContext&) {}

}  // namespace fh
