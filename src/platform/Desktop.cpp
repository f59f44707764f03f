#include "platform/Desktop.h"

#include <atomic>
#include <cstdio>

namespace fh {

namespace {

class CStderrDesktop final : public CDesktop {
public:
    void ShowMessage(const std::string& text, EMessageIcon) override {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    EClipboardResult SetClipboardText(const std::string&) override {
        return EClipboardResult::cannotOpen;
    }
};

CStderrDesktop stderrDesktop;
std::atomic<CDesktop*> current{nullptr};

}  // namespace

CDesktop& Desktop() {
    CDesktop* desktop = current.load(std::memory_order_acquire);
    return desktop ? *desktop : stderrDesktop;
}

void SetDesktop(CDesktop* desktop) {
    current.store(desktop, std::memory_order_release);
}

}  // namespace fh
