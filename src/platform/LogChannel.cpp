/*
 * Both posts call their sink while holding the one mutex, so a sink that called back into the
 * channel would deadlock; a false from either stops both for good.
 */
#include "platform/LogChannel.h"

namespace fh {

void CLogChannel::PostLogText(const std::string& text) {
    std::lock_guard guard(lock);
    if (open && sink && !sink(text)) open = false;
}

void CLogChannel::PostProgress(std::uint64_t done, std::uint64_t total) {
    std::lock_guard guard(lock);
    if (open && progressSink && !progressSink(done, total)) open = false;
}

void CLogChannel::Close() {
    std::lock_guard guard(lock);
    open = false;
}

bool CLogChannel::IsOpen() const {
    std::lock_guard guard(lock);
    return open;
}

}  // namespace fh
