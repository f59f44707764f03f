/*
 * Sends messages to standard error as one escaped line and copied text to standard output
 * unchanged.
 */
#include "cli/CliDesktop.h"

#include <cstdio>
#include <string>

#include "cli/Terminal.h"
#include "platform/Text.h"

namespace fh::cli {

void CCliDesktop::ShowMessage(const std::string& text, EMessageIcon) {
    WriteText(stderr, "fernhollow-cli: " + EscapeControls(OneLine(text), false) + "\n");
}

EClipboardResult CCliDesktop::SetClipboardText(const std::string& text) {
    // The flush brings out write errors that buffering would hide.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        return EClipboardResult::cannotSet;
    return EClipboardResult::ok;
}

}  // namespace fh::cli
