#include "cli/FolderSession.h"

#include "cli/Commands.h"
#include "model/CParResolver.h"

namespace fh::cli {

CFolderSession::CFolderSession() {
    document.SetPrompt(&prompt);
    document.SetDesktop(&desktop);
}

bool CFolderSession::OpenAndRefresh(const std::string& folder) {
    std::string error;
    if (!document.Open(folder, error)) {
        UsageError(error);
        return false;
    }
    document.Refresh();
    // Temporary files a killed run left behind would show as files of the folder.
    if (!RemoveAbandonedTemporaries(document, false).empty()) document.Refresh();
    return true;
}

}  // namespace fh::cli
