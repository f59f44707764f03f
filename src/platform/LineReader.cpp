#include "platform/LineReader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Files.h"

namespace fh {

namespace {
constexpr std::size_t kBlockSize = 64 * 1024;
// A file that grows while it is read is read in blocks of at least this.
constexpr std::size_t kSmallestBlock = 4 * 1024;
}  // namespace

CLineReader::CLineReader(std::size_t maxLineBytes) : maxLine(maxLineBytes) {}

CLineReader::CLineReader(std::size_t maxLineBytes, std::uint64_t maxFileBytes)
    : maxLine(maxLineBytes), bounded(true), maxBytes(maxFileBytes) {}

CLineReader::~CLineReader() {
    if (fd >= 0) ::close(fd);
}

bool CLineReader::Open(const std::string& path) {
    if (fd >= 0) ::close(fd);
    fd = -1;
    pending = {};
    atEnd = true;
    bytesSeen = 0;
    damage = ETextDamage::none;
    std::uint64_t size = 0;
    const int opened = OpenRegularFile(path, &size);
    if (opened < 0) return false;
    fd = opened;
    // Not a byte of a file past the bound is read: its size alone is damage.
    if (bounded && size > maxBytes) {
        damage = ETextDamage::tooLarge;
        return true;
    }
    atEnd = false;
    const std::size_t wanted =
        std::size_t(std::clamp<std::uint64_t>(size + 1, kSmallestBlock, kBlockSize));
    if (blockSize != wanted) {
        block = std::make_unique_for_overwrite<char[]>(wanted);
        blockSize = wanted;
    }
    return true;
}

void CLineReader::OpenMemory(std::string_view data) {
    if (fd >= 0) ::close(fd);
    fd = -1;
    pending = {};
    atEnd = true;  // nothing to refill from
    bytesSeen = 0;
    damage = ETextDamage::none;
    if (!FindDamage(data)) pending = data;
}

bool CLineReader::FindDamage(std::string_view bytes) {
    if (!bounded) return false;
    // Counted as read, so that a file that grows while it is read stops at the bound too.
    bytesSeen += bytes.size();
    if (bytesSeen > maxBytes)
        damage = ETextDamage::tooLarge;
    else if (std::memchr(bytes.data(), '\0', bytes.size()))
        damage = ETextDamage::notText;
    else
        return false;
    atEnd = true;
    return true;
}

bool CLineReader::Refill() {
    if (atEnd) return false;
    for (;;) {
        const ssize_t n = ::read(fd, block.get(), blockSize);
        if (n > 0) {
            const std::string_view bytes(block.get(), std::size_t(n));
            if (FindDamage(bytes)) return false;
            pending = bytes;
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
        if (length > 0) last = pending[length - 1];
        total += length;
        if (line.size() < keep) line.append(pending.data(), std::min(length, keep - line.size()));
        if (lf) {
            pending.remove_prefix(length + 1);
            break;
        }
        pending = {};
    }
    // A damaged file's last line may be cut anywhere: it is not given.
    if (!any || damage != ETextDamage::none) return false;
    std::size_t length = total;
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
