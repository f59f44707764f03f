#include "model/CVGap.h"

#include "model/MapPosition.h"
#include "platform/Text.h"

namespace fh {

bool CVGap::RefreshGap(bool quick) {
    if (!RefreshHighest(quick) || !ReportStep("Finding RAR sequence gaps...", 80)) return false;
    FindGaps();
    return true;
}

bool CVGap::FindGaps() {
    gapMap.clear();
    std::lock_guard lock(filesLock);
    // An archive's names ascend with its parts, so each map is searched from the entry before.
    CFileIterator nearFile = files.end();
    auto nearSfv = sfvMap.cend();
    for (const auto& [key, highest] : highestMap) {
        for (std::int32_t part = 1; part <= highest.highestPart; ++part) {
            // Second-scheme names take the archive's own digit width, so that part01.rar
            // and part1.rar archives find their volumes.
            std::string candidate =
                ArchiveVolumeName(highest.baseName, highest, static_cast<unsigned>(part));
            if (candidate.empty()) break;
            const std::string lower = MakeLower(candidate);
            if (FindFileRecordNear(lower, nearFile) ||
                FindNear(sfvMap, nearSfv, lower) != sfvMap.end())
                continue;
            gapMap.try_emplace(candidate, CVGapCont{candidate});
            if (gapMap.size() >= kMaxGaps) return true;
        }
        // A split zip always ends in its .zip.
        if (highest.scheme == kSchemeZipSplit && highest.highestPart > 0) {
            const std::string last = ArchiveVolumeName(highest.baseName, highest, 0);
            const std::string lower = MakeLower(last);
            if (!FindFileRecord(lower) && !sfvMap.count(lower))
                gapMap.try_emplace(last, CVGapCont{last});
        }
    }
    return true;
}

bool CVGap::LookupGap(const std::string& name, CVGapCont& gap) const {
    auto it = gapMap.find(name);
    if (it == gapMap.end()) return false;
    gap = it->second;
    return true;
}

bool CVGap::ConvertGapSelection(const std::vector<std::string>& names, CNameSet& selection) {
    bool added = false;
    for (const std::string& name : names) {
        if (!gapMap.count(name)) continue;
        selection.insert(name);
        added = true;
    }
    return added;
}

CGapPosition CVGap::GetGapStartPosition() const {
    return StartPosition(gapMap);
}

void CVGap::GetNextGap(CGapPosition& position, std::string& key, CVGapCont& gap) const {
    NextPosition(gapMap, position, key, gap);
}

}  // namespace fh
