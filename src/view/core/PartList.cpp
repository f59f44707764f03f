#include "view/core/PartList.h"

#include <algorithm>

#include "model/NameRules.h"
#include "platform/Text.h"

namespace fh {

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
    // The three-character rule of VolumeIndexOf would read "part07.rar" as a
    // meaningless number; the second scheme carries its own.
    if (ArchiveSchemeOf(ext) == 2) return static_cast<int>(PartNumberOf(ext));
    return VolumeIndexOf(ext);
}

}  // namespace fh
