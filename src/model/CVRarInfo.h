#pragma once
// The top layer of the folder model: every archive judged as a whole. How many volumes
// are there and good, how many it should have, whether PAR recovery volumes make up for
// the rest, how old and how large it is, and the worst problem among its volumes.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/CVGap.h"

namespace fh {

// CVRarInfoCont::status, in rising order of severity.
inline constexpr std::uint8_t kRarNothingWrong = 0;
inline constexpr std::uint8_t kRarCompleteEstimated = 1;  // "complete?"
inline constexpr std::uint8_t kRarComplete = 2;
inline constexpr std::uint8_t kRarSizeBad = 3;
inline constexpr std::uint8_t kRarCrcBad = 4;
inline constexpr std::uint8_t kRarPending = 5;
inline constexpr std::uint8_t kRarOpenError = 6;

// CVRarInfoCont::countKind: how sure expectedCount is.
inline constexpr std::uint8_t kCountExact = 0;      // from a list
inline constexpr std::uint8_t kCountEstimated = 1;  // and the archive looks complete: "?"
inline constexpr std::uint8_t kCountAtLeast = 2;    // a lower bound: "+"

struct CVRarInfoCont {
    std::string baseName;         // as displayed, from the highest-part record
    std::int64_t oldestTime = 0;  // of the counted files; 0 when none
    std::int64_t newestTime = 0;
    std::uint32_t presentCount = 0;  // volumes there and not found bad, plus parCredit
    std::uint32_t pendingCount = 0;  // volumes there that a list vouches for, not yet checked
    std::uint32_t expectedCount = 0;
    std::uint32_t parCredit = 0;       // missing or bad volumes the recovery volumes replace
    std::uint32_t parVolumeCount = 0;  // usable recovery volumes of the archive's set on disk
    std::uint64_t countedSize = 0;     // volumes and recovery volumes counted
    std::uint64_t estimatedSize = 0;   // of the complete archive
    bool fromList = false;
    std::uint8_t status = kRarNothingWrong;
    std::uint8_t countKind = kCountExact;
    std::uint32_t statusCount = 0;  // goes with the statuses kRarSizeBad and above
    bool hasPar = false;            // a volume of the archive's PAR set is on disk

    bool operator==(const CVRarInfoCont&) const = default;
};

using CRarInfoPosition = std::optional<std::string>;

class CVRarInfo : public CVGap {
public:
    bool RefreshRarInfo(bool quick);
    // plansFresh: the PAR sets' plans in planMap were made from the records as they are
    // (by the refresh just before), and are used as they stand; otherwise each archive's
    // set is planned again.
    bool BuildAllRarInfo(bool plansFresh = false);
    // Judges the archive of a lower-case base and stores the record; false (and no
    // record) when the highest-part layer does not know the archive.
    bool BuildRarInfo(const std::string& key, bool plansFresh = false);
    bool LookupRarInfo(const std::string& key, CVRarInfoCont& info) const;
    // Walks all records in key order.
    CRarInfoPosition GetRarInfoStartPosition() const;
    void GetNextRarInfo(CRarInfoPosition& position, std::string& key, CVRarInfoCont& info) const;
    auto RarInfos() const {
        return CRecordRange<const CVRarInfo, std::string, CVRarInfoCont,
                            &CVRarInfo::GetRarInfoStartPosition, &CVRarInfo::GetNextRarInfo>(this);
    }
    std::size_t RarInfoCount() const { return rarInfoMap.size(); }

    // After the worker checked a file (lower-case name): when it belongs to a judged
    // archive, judges that archive again, replaces name by the archive's key and returns
    // true; otherwise leaves name alone and returns false.
    bool OnFileChecked(std::string& name);
    // A selected archive row stands for all its volume names and its PAR set's volumes.
    bool ConvertRarInfoSelection(const std::vector<std::string>& names, CNameSet& selection);

    // The names of the archive's volumes in order, built from base in its scheme: first
    // scheme base.rar, base.r00, ... up to the highest part; second scheme base.partN.rar
    // for N from 1, in the archive's digit width.
    static std::vector<std::string> VolumeNames(const std::string& base,
                                                const CVHighestCont& highest);

protected:
    // Keyed by the lower-case archive base, like highestMap.
    std::map<std::string, CVRarInfoCont> rarInfoMap;

private:
    const CVParSetItem* ProtectingSet(const std::vector<std::string>& volumes) const;
    // How many of the archive's missing or bad volumes (at most missing) the set's plan
    // rebuilds: all that the set protects when its recovery data rebuilds every lost file
    // of its parity, since a repair solves for all of them at once; none otherwise.
    // The volumes and the plan's modelName are the model's names.
    static std::uint32_t ParCredit(const CParSetPlan& plan, const std::vector<std::string>& volumes,
                                   std::uint32_t missing);
};

}  // namespace fh
