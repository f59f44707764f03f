#pragma once
// Message boxes and the clipboard, which the core reaches only through this interface:
// the desktop program shows real boxes, the CLI writes to its streams, tests record.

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

// The process's desktop; without one set, messages go to standard error and the
// clipboard cannot be opened.
CDesktop& Desktop();
// Not owned; pass nullptr to go back to the default. Safe to call while other threads
// use the desktop only if the old one outlives them.
void SetDesktop(CDesktop* desktop);

}  // namespace fh
