#pragma once
// What a confirmation dialog's DoModal answers: ok lets the tool go ahead (the dialog shown
// and accepted, or hidden from now on), cancel stops it.

namespace fh {

enum class EDialogResult { ok, cancel };

}  // namespace fh
