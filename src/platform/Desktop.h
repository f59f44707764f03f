#pragma once
// Message boxes and the clipboard, which the core reaches only through this interface:
// the desktop program shows real boxes, the CLI writes to its streams, tests record.
// Each folder document has its own (CVDisk::SetDesktop), so that a message lands on the
// window of the folder it is about; there is no process-wide desktop.

#include <string>

namespace fh {

enum class EMessageIcon { information, warning, error };

enum class EClipboardResult { ok, cannotOpen, cannotEmpty, cannotSet };

class CDesktop {
public:
    virtual ~CDesktop() = default;
    // Must not wait for another thread: the CRC worker calls it while the user
    // interface may be waiting for the worker.
    virtual void ShowMessage(const std::string& text, EMessageIcon icon) = 0;
    virtual EClipboardResult SetClipboardText(const std::string& text) = 0;
};

// A document's desktop until it is given one: messages go to standard error, one line
// each, and the clipboard cannot be opened.
class CStderrDesktop final : public CDesktop {
public:
    void ShowMessage(const std::string& text, EMessageIcon icon) override;
    EClipboardResult SetClipboardText(const std::string& text) override;
};

}  // namespace fh
