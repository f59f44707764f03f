#pragma once

#include <string>
#include <vector>

namespace fh {

// The part numbers of one archive's missing volumes as one request line: ascending,
// each run of consecutive numbers written first-last, runs separated by ", ", ended by
// "\n". Empties the list.
std::string FormatPartList(std::vector<int>& parts);

// The number a request line shows for a volume extension: N for partN.rar, the volume
// index for rar (-1) and rNN..uNN.
int RequestPartValue(const std::string& ext);

}  // namespace fh
