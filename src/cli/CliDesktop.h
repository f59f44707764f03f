#pragma once
// The desktop services as the command line has them: "the clipboard" is standard
// output, so that Copy and Requests print their text, and message boxes are lines on
// standard error.

#include "platform/Desktop.h"

namespace fh::cli {

class CCliDesktop final : public CDesktop {
public:
    void ShowMessage(const std::string& text, EMessageIcon icon) override;
    EClipboardResult SetClipboardText(const std::string& text) override;
};

}  // namespace fh::cli
