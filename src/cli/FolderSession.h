#pragma once
// Everything a folder command works with, built in the order each part needs: the tool
// settings, the terminal's prompt and desktop, the folder's document, a list view of it,
// and Ctrl+C stopping the document's work.

#include <string>

#include "cli/CliDesktop.h"
#include "cli/CliDocument.h"
#include "cli/CliPrompt.h"
#include "cli/Interrupt.h"
#include "platform/ToolSettings.h"
#include "view/core/CFolderView.h"

namespace fh::cli {

struct CFolderSession {
    CToolSettings settings;
    CCliPrompt prompt{settings};
    CCliDesktop desktop;
    CFolderDocument<CCliDocument> document;
    CFolderView view{document, settings};
    const CStopTarget stopTarget{document};

    CFolderSession();

    // Opens the folder and runs the full refresh (RefreshWithoutTemporaries); false after
    // the one-line message when the folder cannot be opened. A stopped refresh leaves what
    // it read, for a command that shows what was finished.
    bool OpenAndRefresh(const std::string& folder);
};

// The full refresh of an open folder, without the temporary files a killed run left
// behind, which would show as files of the folder; false when a stop cut it short.
bool RefreshWithoutTemporaries(CFolderDocument<CCliDocument>& document);

}  // namespace fh::cli
