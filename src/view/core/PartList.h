#pragma once

#include <string>
#include <vector>

namespace fh {

// The part numbers of one archive's missing volumes as one request line: ascending,
// each run of consecutive numbers written first-last, runs separated by ", ", ended by
// "\n". Empties the list.
std::string FormatPartList(std::vector<int>& parts);

// The number a request line shows for a volume extension: N for partN.rar, 001 and zNN,
// the volume index for rar (-1) and rNN..uNN.
int RequestPartValue(const std::string& ext);

// A name a request line counts as a part of an archive: its base and its part's number.
// A split zip's .zip, whose number depends on the volumes before it, is a name of its own.
bool SplitRequestedVolume(const std::string& name, std::string& base, int& part);

}  // namespace fh
