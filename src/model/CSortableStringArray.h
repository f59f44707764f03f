#pragma once

#include <string>
#include <vector>

namespace fh {

// A string array that sorts itself ignoring ASCII case; the order of names that differ
// only in case is unspecified.
class CSortableStringArray : public std::vector<std::string> {
public:
    using std::vector<std::string>::vector;
    void Sort();
};

}  // namespace fh
