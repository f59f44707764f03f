/*
 * Opens a folder for a command and reads it into the document, clearing away abandoned temporary
 * files on the way.
 */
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
    RefreshWithoutTemporaries(document);
    return true;
}

bool RefreshWithoutTemporaries(CFolderDocument<CCliDocument>& document) {
    if (!document.Refresh()) return false;
    // The first refresh read the folder with those files still in it, so after a removal it is
    // read again.
    if (RemoveAbandonedTemporaries(document, false).empty()) return true;
    return document.Refresh();
}

}  // namespace fh::cli
