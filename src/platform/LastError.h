#pragma once
// The calling thread's last system error, saved where a platform call failed, so that
// it survives whatever the caller does before reporting it.

#include <string>

namespace fh {

void SetLastErrorCode(int code);
// Saves the current errno; returns false so that failure paths can `return FailWithErrno();`.
bool FailWithErrno();
int LastErrorCode();
// strerror of the saved code; empty when there is none.
std::string SystemErrorText(int code);

}  // namespace fh
