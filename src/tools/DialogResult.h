#pragma once
// What a confirmation dialog's DoModal answers: IDOK lets the tool go ahead (shown or
// skipped), anything else stops it.

namespace fh {

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

}  // namespace fh
