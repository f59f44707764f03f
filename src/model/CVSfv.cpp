#include "model/CVSfv.h"

#include <set>
#include <utility>

#include "model/ListFileLimit.h"
#include "model/MapPosition.h"
#include "platform/Files.h"
#include "platform/LineReader.h"
#include "platform/Text.h"

namespace fh {

namespace {

constexpr std::size_t kCrcField = 8;
// A line longer than this cannot be a name of kMaxSfvName bytes and its CRC, whatever
// blanks it holds; it is skipped, since its CRC field would be cut off.
constexpr std::size_t kMaxSfvLine = 64 * 1024;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The field read the way "%x" reads it; 0 when it holds no number.
std::uint32_t ReadHex(std::string_view field) {
    std::size_t i = 0;
    while (i < field.size() && IsSpace(field[i])) ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
    if (i + 1 < field.size() && field[i] == '0' && (field[i + 1] == 'x' || field[i + 1] == 'X'))
        i += 2;
    std::uint32_t value = 0;
    for (; i < field.size(); ++i) {
        const int digit = HexValue(field[i]);
        if (digit < 0) break;
        value = (value << 4) | std::uint32_t(digit);
    }
    return negative ? std::uint32_t(0u - value) : value;
}

}  // namespace

bool ParseSfvLine(std::string_view line, std::string& name, std::uint32_t& crc) {
    line = line.substr(0, line.find('\0'));
    if (line.size() <= kCrcField || line.front() == ';') return false;
    std::string_view field = line.substr(0, line.size() - kCrcField);
    while (!field.empty() && IsSpace(field.back())) field.remove_suffix(1);
    // A line of blanks and a CRC names no file.
    if (field.empty() || field.size() > kMaxSfvName) return false;
    name.assign(field);
    crc = ReadHex(line.substr(line.size() - kCrcField));
    return true;
}

ESfvVerdict SfvVerdictOf(const CVSfvCont& child, const CVDiskCont* disk) {
    if (!disk) return ESfvVerdict::virtualChild;
    switch (disk->checkState) {
        case kCheckOpenError:
            return ESfvVerdict::openError;
        case kChecked:
            return disk->crc == child.crc ? ESfvVerdict::good : ESfvVerdict::bad;
        default:
            return ESfvVerdict::pending;
    }
}

bool CVSfv::RefreshSfv(bool quick) {
    if (!RefreshDescr(quick)) return false;
    if (!quick) {
        if (!ReportStep("Scanning SFV parents and mapping SFV children...", 50)) return false;
        ScanSfvFiles();
    } else {
        if (!ReportStep("Removing SFV children from empty SFV parents...", 50)) return false;
        RemoveEmptySfvChildren();
    }
    return true;
}

bool CVSfv::ScanSfvFiles() {
    sfvMap.clear();
    sfvFiles.clear();
    sfvFileIndexes.clear();
    damagedSfvFiles.clear();
    // The SFV files are those among the files just scanned, read in key order: when two
    // list one name, the record is always that of the same one. Of two files whose names
    // differ only in case, the one the disk layer keeps is read.
    std::vector<std::string> parents;
    {
        // One pass under the lock, no record copied: only the names of the lists are taken.
        std::lock_guard lock(filesLock);
        for (const auto& [diskKey, record] : files) {
            const bool isList = record.trueName.empty()
                                    ? diskKey.ends_with(".sfv")
                                    : ModelKeyOf(diskKey, record).ends_with(".sfv");
            if (isList) parents.push_back(record.name);
        }
    }
    for (const std::string& parent : parents) ReadSfvFile(parent);
    return true;
}

bool CVSfv::ReadSfvFile(const std::string& sfvName) {
    CVDiskCont record;
    const std::string spelled = LookupFile(sfvName, record) ? record.name : sfvName;
    if (!IsPlainFileName(spelled)) return false;
    CLineReader reader(kMaxSfvLine, kMaxListFileBytes);
    if (!reader.Open(JoinPath(GetFolder(), spelled))) return false;
    const std::string sfvKey = MakeLower(spelled);
    damagedSfvFiles.erase(sfvKey);

    // The file's children are gathered apart and join the map only once the whole file
    // has been read: a file found damaged half-way gives none.
    std::map<std::string, CVSfvEntry> children;
    bool anyOnDisk = false;
    std::string_view line;
    bool overlong = false;
    CVSfvEntry child;
    child.sfvIndex = SfvIndexOf(spelled);
    while (reader.ReadLine(line, overlong)) {
        if (overlong || !ParseSfvLine(line, child.name, child.crc)) continue;
        std::string key = MakeLower(child.name);
        if (!anyOnDisk && LookupFile(key, record)) anyOnDisk = true;
        // Lists are mostly in name order: a name after the last goes in at the end, with
        // no search from the root.
        if (children.empty() || children.rbegin()->first < key)
            children.emplace_hint(children.end(), std::move(key), child);
        else
            children.insert_or_assign(std::move(key), child);
    }
    if (reader.Damage() != ETextDamage::none) {
        damagedSfvFiles.insert(sfvKey);
        return true;
    }
    if (!anyOnDisk) {
        // A file none of whose children is on disk leaves none behind, and takes away the
        // record an earlier file stored under a name it lists too.
        for (const auto& [key, gone] : children) sfvMap.erase(key);
        return true;
    }
    // The first list's nodes move over as they are.
    if (sfvMap.empty()) {
        sfvMap.swap(children);
        return true;
    }
    // Both maps are in key order: a name's place is just after the name before it, unless
    // a key of the map lies between them (then it is searched for). A name an earlier
    // file listed takes this file's record.
    auto at = sfvMap.lower_bound(children.begin()->first);
    for (auto& [key, later] : children) {
        if (at != sfvMap.end() && at->first < key) at = sfvMap.lower_bound(key);
        if (at != sfvMap.end() && at->first == key) {
            at->second = std::move(later);
            ++at;
        } else {
            at = std::next(sfvMap.emplace_hint(at, key, std::move(later)));
        }
    }
    return true;
}

std::uint32_t CVSfv::SfvIndexOf(const std::string& sfvName) {
    const auto [it, added] =
        sfvFileIndexes.try_emplace(sfvName, static_cast<std::uint32_t>(sfvFiles.size()));
    if (added) sfvFiles.push_back(sfvName);
    return it->second;
}

CVSfvCont CVSfv::RecordOf(const CVSfvEntry& entry) const {
    return CVSfvCont{entry.name, entry.crc, sfvFiles[entry.sfvIndex]};
}

bool CVSfv::IsDamagedListFile(const std::string& name) const {
    const std::string key = MakeLower(name);
    return damagedSfvFiles.count(key) != 0 || (key == kDescrFileName && DescriptionsDamaged());
}

bool CVSfv::RemoveEmptySfvChildren() {
    std::map<std::uint32_t, std::size_t> onDisk;  // per SFV file: children still on disk
    CVDiskCont record;
    for (const auto& [key, child] : sfvMap) {
        std::size_t& count = onDisk[child.sfvIndex];
        if (LookupFile(key, record)) ++count;
    }
    std::set<std::uint32_t> empty;
    for (const auto& [parent, count] : onDisk) {
        if (count == 0) empty.insert(parent);
    }
    if (!empty.empty())
        std::erase_if(sfvMap,
                      [&](const auto& entry) { return empty.count(entry.second.sfvIndex); });
    return true;
}

bool CVSfv::ConvertSfvSelection(const std::vector<std::string>& names, CNameSet& selection) {
    bool added = false;
    for (const std::string& name : names) {
        const std::string key = MakeLower(name);
        if (sfvMap.count(key)) {
            selection.insert(name);
            added = true;
        }
        // An SFV file stands for all of its children, real or virtual.
        if (key.ends_with(".sfv")) {
            for (const auto& [childKey, child] : sfvMap) {
                if (sfvFiles[child.sfvIndex] == name) {
                    selection.insert(child.name);
                    added = true;
                }
            }
        }
    }
    return added;
}

bool CVSfv::LookupSfv(const std::string& name, CVSfvCont& record) const {
    const auto it = sfvMap.find(MakeLower(name));
    if (it == sfvMap.end()) return false;
    record = RecordOf(it->second);
    return true;
}

bool CVSfv::IsSfvChild(const std::string& name) const {
    return sfvMap.count(MakeLower(name)) != 0;
}

bool CVSfv::GetSfvVerdict(const std::string& name, ESfvVerdict& verdict) {
    CVSfvCont child;
    if (!LookupSfv(name, child)) return false;
    CVDiskCont disk;
    verdict = SfvVerdictOf(child, LookupFile(name, disk) ? &disk : nullptr);
    return true;
}

CSfvPosition CVSfv::GetSfvStartPosition() const {
    return StartPosition(sfvMap);
}

void CVSfv::GetNextSfv(CSfvPosition& position, std::string& key, CVSfvCont& record) const {
    if (position && sfvMap.lower_bound(*position) == sfvMap.end()) position.reset();
    if (!position) return;
    CVSfvEntry entry;
    NextPosition(sfvMap, position, key, entry);
    record = RecordOf(entry);
}

}  // namespace fh
