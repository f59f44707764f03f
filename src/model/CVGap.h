#pragma once
// The gap layer: the volumes of each archive, up to its highest part, that are neither
// on disk nor named in an SFV list. They are what a downloader still has to fetch.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/CVHighest.h"

namespace fh {

struct CVGapCont {
    std::string fileName;  // the volume name as built: the archive's display base and suffix

    bool operator==(const CVGapCont&) const = default;
};

using CGapPosition = std::optional<std::string>;

// A list can name part 9999 of any number of archives in one short line each, and every
// part below it is then a gap: the map stops here so that a few kilobytes of a hostile
// SFV or PAR file cannot take all memory. No real folder misses this many volumes.
inline constexpr std::size_t kMaxGaps = 1000000;

class CVGap : public CVHighest {
public:
    bool RefreshGap(bool quick);
    bool FindGaps();

    // By the name exactly as given: gap names keep the archive's display case.
    bool LookupGap(const std::string& name, CVGapCont& gap) const;
    // Adds every selected name that is a gap; true if any was.
    bool ConvertGapSelection(const std::vector<std::string>& names, CNameSet& selection);
    // Walks all gaps in key order.
    CGapPosition GetGapStartPosition() const;
    void GetNextGap(CGapPosition& position, std::string& key, CVGapCont& gap) const;
    auto Gaps() const {
        return CRecordRange<const CVGap, std::string, CVGapCont, &CVGap::GetGapStartPosition,
                            &CVGap::GetNextGap>(this);
    }
    std::size_t GapCount() const { return gapMap.size(); }

protected:
    // Keyed by the built volume name, case kept.
    std::map<std::string, CVGapCont> gapMap;
};

}  // namespace fh
