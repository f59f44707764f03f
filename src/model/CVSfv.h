#pragma once
// The third layer of the folder model: every file that the folder's SFV files name
// (the SFV children), with the CRC-32 each SFV line gives.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/CVDescr.h"
#include "model/RecordRange.h"

namespace fh {

// One file listed in an SFV file.
struct CVSfvCont {
    std::string name;  // as the SFV line gives it, trailing white space removed, case kept
    std::uint32_t crc = 0;
    std::string sfvName;  // the listing SFV file, spelled as on disk

    bool operator==(const CVSfvCont&) const = default;
};

// A child as the layer keeps it: the listing SFV file by its place in the layer's list of
// them, so that the children of a big file do not each carry its name.
struct CVSfvEntry {
    std::string name;
    std::uint32_t crc = 0;
    std::uint32_t sfvIndex = 0;
};

// Longest name field an SFV line may give (bytes); a longer one gives no record.
inline constexpr std::size_t kMaxSfvName = 1024;

// One line of an SFV file (without its line end): the last 8 characters are the CRC,
// read like "%x" (leading blanks, an optional sign and 0x, hex digits up to the first
// other character; 0 when there are none); the rest, trailing white space removed, is
// the name. False for comments (';' first), lines of 8 characters or fewer and name
// fields longer than kMaxSfvName. The line ends at its first NUL, as a C string would.
bool ParseSfvLine(std::string_view line, std::string& name, std::uint32_t& crc);

// How a child stands, from its disk record (nullptr when the file is not on disk).
enum class ESfvVerdict { virtualChild, pending, openError, good, bad };
ESfvVerdict SfvVerdictOf(const CVSfvCont& child, const CVDiskCont* disk);

// Iteration position over the children: the key of the next record, none after the last.
using CSfvPosition = std::optional<std::string>;

class CVSfv : public CVDescr {
public:
    // The layer's refresh step: a full one reads every SFV file again; a quick one (after
    // a Delete) only drops the children of SFV files that have nothing left on disk.
    bool RefreshSfv(bool quick);
    bool ScanSfvFiles();
    // Reads one SFV file of the folder by name; false when it cannot be opened. A file
    // larger than kMaxListFileBytes, or one that is not text, is damaged: it gives no
    // children and takes none away.
    bool ReadSfvFile(const std::string& sfvName);
    bool RemoveEmptySfvChildren();
    // Adds the selected names that are children and, for a selected SFV file, the names
    // of all its children; true if any name matched.
    bool ConvertSfvSelection(const std::vector<std::string>& names, CNameSet& selection);

    // By name in any case (the key is its lower-case form).
    bool LookupSfv(const std::string& name, CVSfvCont& record) const;
    bool IsSfvChild(const std::string& name) const;
    // The verdict on a child; false when the name is no child.
    bool GetSfvVerdict(const std::string& name, ESfvVerdict& verdict);
    // Walks all children in key order.
    CSfvPosition GetSfvStartPosition() const;
    void GetNextSfv(CSfvPosition& position, std::string& key, CVSfvCont& record) const;
    // Every listed file in key order, copied out.
    auto SfvEntries() const {
        return CRecordRange<const CVSfv, std::string, CVSfvCont, &CVSfv::GetSfvStartPosition,
                            &CVSfv::GetNextSfv>(this);
    }
    std::size_t SfvCount() const { return sfvMap.size(); }

    // Whether a list file of the folder (an SFV file or descript.ion) was found damaged
    // when the last full refresh read it; its entries were ignored.
    bool IsDamagedListFile(const std::string& name) const;

protected:
    // Keyed by the lower-case child name; one record per key, from the SFV file read last.
    // Only the thread that runs refreshes and the view touches it, so it has no lock.
    std::map<std::string, CVSfvEntry> sfvMap;

private:
    CVSfvCont RecordOf(const CVSfvEntry& entry) const;
    std::uint32_t SfvIndexOf(const std::string& sfvName);

    // The SFV files the children name, spelled as on disk; an entry's sfvIndex is a place
    // here.
    std::vector<std::string> sfvFiles;
    std::map<std::string, std::uint32_t> sfvFileIndexes;  // the other way round
    // The SFV files found damaged, by lower-case name.
    std::set<std::string> damagedSfvFiles;
};

}  // namespace fh
