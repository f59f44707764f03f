#pragma once
// The sender's end of a log window that lives on another thread: each text is handed to the
// window in the order posted; once a hand-over fails because the window has closed, or the
// window said it closed, later texts are dropped and the tool goes on to its end.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/Prompt.h"

namespace fh {

class CLogChannel final : public CLog {
public:
    // Delivers one text to the window without waiting for it; false when the window is gone.
    // Called with the channel's lock held, so texts arrive in order from any thread.
    using CSink = std::function<bool(std::string text)>;
    // Delivers the numbers of PostProgress the same way, in order with the texts.
    using CProgressSink = std::function<bool(std::uint64_t done, std::uint64_t total)>;

    explicit CLogChannel(CSink onText, CProgressSink onProgress = {})
        : sink(std::move(onText)), progressSink(std::move(onProgress)) {}

    void PostLogText(const std::string& text) override;
    void PostProgress(std::uint64_t done, std::uint64_t total) override;
    // The window has closed: nothing more is handed over. Any thread.
    void Close();
    bool IsOpen() const;

private:
    mutable std::mutex lock;
    CSink sink;
    CProgressSink progressSink;
    bool open = true;
};

}  // namespace fh
