#include "platform/LastError.h"

#include <cerrno>
#include <cstring>

namespace fh {

namespace {
thread_local int lastErrorCode = 0;
}

void SetLastErrorCode(int code) {
    lastErrorCode = code;
}

bool FailWithErrno() {
    lastErrorCode = errno;
    return false;
}

int LastErrorCode() {
    return lastErrorCode;
}

std::string SystemErrorText(int code) {
    if (code == 0) return {};
    char buffer[256];
    // GNU strerror_r returns the text, which need not be in buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    return text ? std::string(text) : std::string();
}

}  // namespace fh
