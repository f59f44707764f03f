#pragma once
// The highest-part layer: for every RAR archive the folder mentions (on disk, in an SFV
// list or in a PAR file list), how far it goes, how large its volumes are on disk, and
// how its volumes are named.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/CVPar.h"
#include "model/NameRules.h"

namespace fh {

struct CVHighestCont {
    std::string baseName;     // as displayed: the case of the name that made the record
    std::uint8_t scheme = 0;  // kSchemeRarOld ... kSchemeZipSplit (NameRules.h)
    // Lowest non-zero part number among the volumes on disk; 0 while none has set it. A
    // plain .rar (part 0) never sets it, so the result does not depend on the order in
    // which the files are met.
    std::uint32_t lowestPart = 0;
    std::int32_t highestPart = 0;
    // Size of the disk volume numbered highestPart; of a split zip, of its .zip (the last).
    std::uint64_t highestPartSize = 0;
    std::uint64_t maxPartSize = 0;  // largest volume on disk
    bool fromList = false;          // made from an SFV or PAR list
    // Second scheme: digits in the part numbers of the archive's own names (the fewest
    // any name shows: part01.rar gives 2, part1.rar 1); 0 when no name shows a width.
    std::uint8_t partWidth = 0;

    bool operator==(const CVHighestCont&) const = default;
};

// The name of part `part` of the archive with base `base`: first scheme, part 0 is
// base.rar and part p is base.r00 ... (index p - 1); second scheme, base.partN.rar with
// N in the archive's width, three digits when it shows none; numbered, base.001 ...; a
// split zip, base.z01 ... and part 0 its last volume, base.zip. Empty when the archive has
// no such volume.
std::string ArchiveVolumeName(const std::string& base, const CVHighestCont& highest, unsigned part);
// The names of all the archive's volumes in order, up to its highest part: first scheme
// base.rar, base.r00, ...; the others from part 1, and a split zip's base.zip last.
std::vector<std::string> ArchiveVolumeNames(const std::string& base, const CVHighestCont& highest);

// The same result as SplitArchiveName without running the pattern: the highest-part
// passes split every name of the folder three times.
bool SplitArchiveNameFast(const std::string& name, std::string& base, std::string& ext);

// The digits between "part" and ".rar" of a second-scheme name; 0 for any other name.
unsigned PartDigitWidth(const std::string& name);

using CHighestPosition = std::optional<std::string>;

class CVHighest : public CVPar {
public:
    bool RefreshHighest(bool quick);
    // Rebuilds highestMap from the PAR lists, the SFV lists and the files on disk.
    bool EstimatePartCounts();

    // key: a lower-case archive base.
    bool LookupHighest(const std::string& key, CVHighestCont& highest) const;
    // Whether a name is a volume of an archive, by the name rules of every scheme: the
    // archive's key (its lower-case base) and what the suffix says. name.zip is a volume
    // only of a split zip, one that has .zNN volumes.
    bool ArchiveOfVolume(const std::string& name, std::string& key, CVolumeSuffix& suffix) const;
    // Walks all records in key order.
    CHighestPosition GetHighestStartPosition() const;
    void GetNextHighest(CHighestPosition& position, std::string& key, CVHighestCont& highest) const;
    auto Highests() const {
        return CRecordRange<const CVHighest, std::string, CVHighestCont,
                            &CVHighest::GetHighestStartPosition, &CVHighest::GetNextHighest>(this);
    }
    std::size_t HighestCount() const { return highestMap.size(); }

protected:
    // Keyed by the lower-case archive base.
    std::map<std::string, CVHighestCont> highestMap;

private:
    // The archive of the last name a rule took, with its places in highestMap and in the
    // widths (CVHighest.cpp): each rule walks names in key order, where the volumes of an
    // archive are neighbours, so most names need no search of either map.
    struct CArchiveCursor;
    void ApplyListRule(const std::string& lowerName, const std::string& listedName,
                       CArchiveCursor& cursor);
    void ApplyDiskRule(const std::string& key, const CVDiskCont& record, CArchiveCursor& cursor,
                       std::vector<std::pair<std::string, std::uint64_t>>& zipFiles);
};

}  // namespace fh
