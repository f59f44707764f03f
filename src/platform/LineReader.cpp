/*
 * Cuts a byte stream into lines through pending, a window on the unread bytes that Refill renews
 * from the file. ReadLine gathers the pieces of a line into a buffer it reuses, so its result
 * holds only until the next call.
 */
#include "platform/LineReader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Files.h"

namespace fh {

namespace {
constexpr std::size_t kBlockSize = 64 * 1024;
}

CLineReader::CLineReader(std::size_t maxLineBytes) : maxLine(maxLineBytes) {}

CLineReader::~CLineReader() {
    if (fd >= 0) ::close(fd);
}

bool CLineReader::Open(const std::string& path) {
    if (fd >= 0) ::close(fd);
    fd = -1;
    pending = {};
    // Set before the open, so that after a failed one ReadLine returns false instead of reading
    // from no descriptor.
    atEnd = true;
    const int opened = OpenRegularFile(path);
    if (opened < 0) return false;
    fd = opened;
    atEnd = false;
    block.resize(kBlockSize);
    return true;
}

void CLineReader::OpenMemory(std::string_view data) {
    if (fd >= 0) ::close(fd);
    fd = -1;
    pending = data;
    atEnd = true;  // nothing to refill from
}

bool CLineReader::Refill() {
    if (atEnd) return false;
    for (;;) {
        const ssize_t n = ::read(fd, block.data(), block.size());
        if (n > 0) {
            pending = std::string_view(block.data(), std::size_t(n));
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        atEnd = true;
        return false;
    }
}

bool CLineReader::ReadLine(std::string_view& result, bool& overlong) {
    line.clear();
    // One byte more than the limit, so that a line of maxLine bytes plus its CR fits.
    const std::size_t keep = maxLine + 1;
    std::size_t total = 0;  // bytes of the line as it stands in the file, without the LF
    char last = 0;
    bool any = false;
    for (;;) {
        if (pending.empty() && !Refill()) break;
        any = true;
        const void* lf = std::memchr(pending.data(), '\n', pending.size());
        const std::size_t length =
            lf ? std::size_t(static_cast<const char*>(lf) - pending.data()) : pending.size();
        // An LF that starts a block leaves last alone, so a CR ending the previous block is still
        // seen.
        if (length > 0) last = pending[length - 1];
        total += length;
        if (line.size() < keep) line.append(pending.data(), std::min(length, keep - line.size()));
        if (lf) {
            pending.remove_prefix(length + 1);
            break;
        }
        pending = {};
    }
    if (!any) return false;
    std::size_t length = total;
    // With maxLine 4, "abcd" and a CR give total 5: the CR is popped and the line is whole.
    // "abcdef" and a CR give total 7 with "abcde" stored: the CR was never kept, length is 6, and
    // the line is cut to "abcd".
    if (last == '\r') {
        --length;
        if (total <= keep) line.pop_back();
    }
    overlong = length > maxLine;
    if (line.size() > maxLine) line.resize(maxLine);
    result = line;
    return true;
}

}  // namespace fh
