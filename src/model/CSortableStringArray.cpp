#include "model/CSortableStringArray.h"

#include <algorithm>

#include "platform/Text.h"

namespace fh {

void CSortableStringArray::Sort() {
    const auto less = [](const std::string& a, const std::string& b) {
        return CompareNoCase(a, b) < 0;
    };
    // Most arrays are made by a walk of a layer in key order and are in order already: one
    // pass finds that, where the sort would compare n log n times.
    if (!std::is_sorted(begin(), end(), less)) std::sort(begin(), end(), less);
}

}  // namespace fh
