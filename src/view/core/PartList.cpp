/*
 * Splits volume names into an archive's base and a part number, and writes a list of such numbers
 * as one line of ranges.
 */
#include "view/core/PartList.h"

#include <algorithm>

#include "model/NameRules.h"
#include "platform/Text.h"

namespace fh {

// Duplicates go before the runs are sought, since a repeated number would break a run: 7, 3, 5, 4,
// 3 becomes 3, 4, 5, 7 and then "3-5, 7". An empty list gives just the line end.
std::string FormatPartList(std::vector<int>& parts) {
    std::sort(parts.begin(), parts.end());
    parts.erase(std::unique(parts.begin(), parts.end()), parts.end());
    std::string line;
    for (std::size_t i = 0; i < parts.size();) {
        std::size_t last = i;
        while (last + 1 < parts.size() && parts[last + 1] == parts[last] + 1) ++last;
        if (!line.empty()) line += ", ";
        line += Format("%d", parts[i]);
        if (last > i) line += Format("-%d", parts[last]);
        i = last + 1;
    }
    parts.clear();
    return line + "\n";
}

int RequestPartValue(const std::string& ext) {
    // The three-character rule of VolumeIndexOf would read "part07.rar" or "001" as a
    // meaningless number; the other schemes carry their own.
    const CVolumeSuffix suffix = ClassifyVolumeSuffix(ext);
    if (suffix.scheme != kSchemeRarOld) return static_cast<int>(suffix.part);
    return VolumeIndexOf(ext);
}

bool SplitRequestedVolume(const std::string& name, std::string& base, int& part) {
    std::string ext;
    CVolumeSuffix suffix;
    if (!SplitVolumeName(name, base, ext, suffix)) return false;
    // SplitVolumeName has already been given base by now, so callers may use base and part only
    // after true.
    if (suffix.scheme == kSchemeZipSplit && suffix.part == 0) return false;
    part = RequestPartValue(ext);
    return true;
}

}  // namespace fh
