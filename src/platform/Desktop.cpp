/*
 * Prints each message to standard error without its icon and answers every clipboard request with
 * cannotOpen.
 */
#include "platform/Desktop.h"

#include <cstdio>

namespace fh {

void CStderrDesktop::ShowMessage(const std::string& text, EMessageIcon) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

EClipboardResult CStderrDesktop::SetClipboardText(const std::string&) {
    return EClipboardResult::cannotOpen;
}

}  // namespace fh
