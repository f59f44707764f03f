/*
 * Sorts the array in place by CompareNoCase.
 */
#include "model/CSortableStringArray.h"

#include <algorithm>

#include "platform/Text.h"

namespace fh {

void CSortableStringArray::Sort() {
    // Must stay strictly below 0: std::sort needs equal names to compare false.
    std::sort(begin(), end(),
              [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; });
}

}  // namespace fh
