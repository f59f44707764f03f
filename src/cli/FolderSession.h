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

    // Opens the folder and runs the full refresh, without the temporary files a killed run
    // left behind; false after the one-line message.
    bool OpenAndRefresh(const std::string& folder);
};

}  // namespace fh::cli
