#pragma once
// A desktop for tests: it keeps every message and the clipboard text instead of showing
// them. Locked, since the worker and operation threads call it while a test reads.

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Desktop.h"

namespace fh::test {

class CRecordingDesktop final : public CDesktop {
public:
    using CMessage = std::pair<std::string, EMessageIcon>;

    void ShowMessage(const std::string& text, EMessageIcon icon) override {
        std::lock_guard lock(mutex);
        messages.emplace_back(text, icon);
    }
    // Keeps the text whatever it answers.
    EClipboardResult SetClipboardText(const std::string& text) override {
        std::lock_guard lock(mutex);
        clipboard = text;
        return clipboardResult;
    }

    std::vector<CMessage> Messages() const {
        std::lock_guard lock(mutex);
        return messages;
    }
    std::optional<std::string> Clipboard() const {
        std::lock_guard lock(mutex);
        return clipboard;
    }
    // Forgets the messages and the clipboard text.
    void Clear() {
        std::lock_guard lock(mutex);
        messages.clear();
        clipboard.reset();
    }
    // What the clipboard answers from now on.
    void AnswerClipboard(EClipboardResult result) {
        std::lock_guard lock(mutex);
        clipboardResult = result;
    }

private:
    mutable std::mutex mutex;
    std::vector<CMessage> messages;
    std::optional<std::string> clipboard;
    EClipboardResult clipboardResult = EClipboardResult::ok;
};

}  // namespace fh::test
