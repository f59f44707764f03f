#include "model/CVPar.h"

#include <chrono>

#include "model/MapPosition.h"
#include "model/NameRules.h"
#include "model/ParVolume.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace fh {

namespace {

// A quick test that every PAR volume name passes (it ends in .par, .pNN or .qNN in any
// case), so that the pattern runs only on likely names.
bool MayBeParName(const std::string& name) {
    const std::size_t n = name.size();
    // The length is tested first because n - 4 would wrap round for a shorter name.
    if (n < 4 || name[n - 4] != '.') return false;
    const char a = FoldAscii(name[n - 3]), b = FoldAscii(name[n - 2]), c = FoldAscii(name[n - 1]);
    if (a == 'p' && b == 'a' && c == 'r') return true;
    return (a == 'p' || a == 'q') && b >= '0' && b <= '9' && c >= '0' && c <= '9';
}

bool IsParVolumeName(const std::string& name) {
    std::string base, ext;
    return MayBeParName(name) && SplitParName(name, base, ext);
}

}  // namespace

bool CVPar::RefreshPar(bool quick) {
    if (!RefreshSfv(quick) || !ReportStep("Scanning PAR parents and mapping PAR children...", 55))
        return false;
    ScanParFiles();
    PlanParSets(true);
    return true;
}

void CVPar::FreeParItems() {
    planMap.clear();
    childNameMap.clear();
    parentNameMap.clear();
    parentNameSetMap.clear();
    parentSetHashMap.clear();
    setMap.clear();
}

bool CVPar::ScanParFiles() {
    FreeParItems();
    // The names first, in the disk map's order, so that no file is read under the lock.
    // Files are known by their true names, and a PAR file also by its first bytes.
    std::vector<std::string> volumes, par2Files;
    {
        std::lock_guard lock(filesLock);
        for (const auto& [diskKey, record] : files) {
            const std::string& name = record.TrueName();
            if (IsParVolumeName(name) || record.content == EFileContent::par1)
                volumes.push_back(name);
            if (ModelKeyOf(diskKey, record).ends_with(".par2") ||
                record.content == EFileContent::par2)
                par2Files.push_back(name);
        }
    }
    ++parScans;
    for (const std::string& name : volumes) ReadParFile(name);
    std::erase_if(parVolumeReads,
                  [&](const auto& item) { return item.second.lastScan != parScans; });
    ReadPar2Files(par2Files);
    return true;
}

bool CVPar::ReadParFile(const std::string& fileName) {
    // The file as the listing saw it: a volume read before at that version is not read
    // again (the content of most volumes never changes once they are there).
    std::string diskName = fileName;
    CFileVersion listed;
    {
        std::lock_guard lock(filesLock);
        if (const CVDiskCont* record = FindFileRecord(MakeLower(fileName))) {
            diskName = record->name;
            listed = record->version;
        }
    }
    const std::string diskKey = MakeLower(diskName);
    const std::string path = JoinPath(GetFolder(), diskName);
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    CParVolumeFile file;
    CParVolumeRead fresh;
    CParVolumeRead* read = nullptr;
    for (;;) {
        if (auto kept = parVolumeReads.find(diskKey); kept != parVolumeReads.end()) {
            if (kept->second.version == listed)
                read = &kept->second;
            else
                parVolumeReads.erase(kept);
        }
        const bool opened = !read;
        if (opened) {
            const EParRead result = file.Open(path);
            ++parVolumeFileReads;
            if (result == EParRead::openFailed) return false;
            fresh = CParVolumeRead{};
            fresh.version = file.Version();
            fresh.result = result;
            fresh.header = file.Header();
            // Kept only when the bytes read are those of the file the listing saw, and
            // a later write could not leave that version as it is.
            if (fresh.version == listed && listed.SettledAt(now))
                read = &parVolumeReads.insert_or_assign(diskKey, std::move(fresh)).first->second;
            else
                read = &fresh;
        }
        read->lastScan = parScans;
        if (read->result != EParRead::ok) return false;
        // The file list, when this volume may give it and it has not been read yet: from
        // the file just opened, or from the file opened again while it is still the
        // version the header came from. One changed since is read again from the start.
        const auto known = setMap.find(read->header.setHash);
        const bool listWanted =
            known == setMap.end() ||
            (!known->second.listWhole && !known->second.parents.count(read->header.controlHash));
        if (!listWanted || read->listRead) break;
        if (!opened) {
            ++parVolumeFileReads;
            if (file.Open(path) != EParRead::ok || file.Version() != read->version) {
                parVolumeReads.erase(diskKey);
                read = nullptr;
                listed = CFileVersion{};
                continue;
            }
        }
        read->listEnd = file.ReadFileList(read->entries);
        read->listRead = true;
        break;
    }
    const CParHeader& header = read->header;
    const std::string key = MakeLower(fileName);

    const auto [setIt, isNew] = setMap.try_emplace(header.setHash);
    CVParSetItem& set = setIt->second;
    if (isNew) {
        set.setHash = header.setHash;
        std::string base, ext;
        set.name = SplitParName(fileName, base, ext) ? base : fileName;
    }
    parentNameSetMap[key] = header.setHash;

    // A copy of a volume already read is known by name only.
    auto [parentIt, isNewParent] = set.parents.try_emplace(header.controlHash);
    if (!isNewParent) return false;
    CVParParentItem& parent = parentIt->second;
    parent.name = fileName;
    parent.controlHash = header.controlHash;
    parent.volume = header.volume;
    parent.dataOffset = header.dataOffset;
    parent.dataLength = header.dataLength;
    parentSetHashMap[header.controlHash] = header.setHash;
    parentNameMap[key] = &parent;

    // Only the first volume read of a set whose list is whole gives its file list.
    if (set.listWhole) return true;
    if (read->listEnd != EParListEnd::complete) {
        set.cutLists.push_back(fileName);
        return true;
    }
    set.listWhole = true;
    set.listParent = header.controlHash;
    set.fileList.reserve(read->entries.size());
    for (const CParEntry& entry : read->entries) {
        CVParChildItem child;
        child.name = entry.name;
        child.md5 = entry.md5;
        child.md5First16k = entry.md5First16k;
        child.size = entry.size;
        child.inParity = entry.inParity;
        child.index = static_cast<std::int32_t>(set.fileList.size() + 1);
        set.fileList.push_back(std::move(child));
    }
    // fileList is complete: from here on its elements stay where they are.
    // Lists are mostly in name order: each name is tried just after the one before.
    auto next = childNameMap.end();
    for (const CVParChildItem& child : set.fileList) {
        set.children.try_emplace(child.md5, child);
        next = std::next(
            childNameMap.try_emplace(next, MakeLower(child.name), CChildRef{&child, &set}));
    }
    return true;
}

// A listed file is added under the name as given. A volume name instead brings in the children of
// its set, in the spelling of the PAR list. The result is true even if those names were in the
// selection before.
bool CVPar::ConvertParSelection(const std::vector<std::string>& names, CNameSet& selection) {
    bool added = false;
    for (const std::string& name : names) {
        const std::string key = MakeLower(name);
        if (childNameMap.count(key)) {
            selection.insert(name);
            added = true;
        }
        if (!IsParVolumeName(key)) continue;
        auto setHash = parentNameSetMap.find(key);
        if (setHash == parentNameSetMap.end()) continue;
        // ReadParFile creates the set before it records the volume's name, so the hash it stored
        // is present in setMap.
        const CVParSetItem& set = setMap.at(setHash->second);
        for (const auto& [md5, child] : set.children) selection.insert(child.name);
        if (!set.children.empty()) added = true;
    }
    return added;
}

// The key must already be in lower case; null when no set lists the name.
const CVParSetItem* CVPar::ChildSet(const std::string& key) const {
    auto it = childNameMap.find(key);
    return it == childNameMap.end() ? nullptr : it->second.set;
}

bool CVPar::IsParChild(const std::string& name) const {
    return childNameMap.count(MakeLower(name)) != 0;
}

bool CVPar::IsParParent(const std::string& name) const {
    return parentNameMap.count(MakeLower(name)) != 0;
}

bool CVPar::LookupParChild(const std::string& name, CVParChildItem& child) const {
    auto it = childNameMap.find(MakeLower(name));
    if (it == childNameMap.end()) return false;
    child = *it->second.child;
    return true;
}

bool CVPar::LookupParChildSet(const std::string& name, CMd5& setHash) const {
    const CVParSetItem* set = ChildSet(MakeLower(name));
    if (!set) return false;
    setHash = set->setHash;
    return true;
}

// Gives the volume whose file list the set took over (listParent), whichever other volumes the set
// has.
bool CVPar::LookupParChildParent(const std::string& name, CVParParentItem& parent) const {
    const CVParSetItem* set = ChildSet(MakeLower(name));
    if (!set) return false;
    auto it = set->parents.find(set->listParent);
    if (it == set->parents.end()) return false;
    parent = it->second;
    return true;
}

bool CVPar::LookupParParent(const std::string& name, CVParParentItem& parent) const {
    auto it = parentNameMap.find(MakeLower(name));
    if (it == parentNameMap.end()) return false;
    parent = *it->second;
    return true;
}

// Unlike LookupParParent, this also succeeds for a copy of a volume already read.
bool CVPar::LookupParParentSet(const std::string& name, CMd5& setHash) const {
    auto it = parentNameSetMap.find(MakeLower(name));
    if (it == parentNameSetMap.end()) return false;
    setHash = it->second;
    return true;
}

bool CVPar::LookupParSetOfControlHash(const CMd5& controlHash, CMd5& setHash) const {
    auto it = parentSetHashMap.find(controlHash);
    if (it == parentSetHashMap.end()) return false;
    setHash = it->second;
    return true;
}

bool CVPar::LookupParSet(const CMd5& setHash, CVParSetItem& set) const {
    auto it = setMap.find(setHash);
    if (it == setMap.end()) return false;
    set = it->second;
    return true;
}

// A name that is both a listed file and a volume is judged as a child, against the MD5 in the
// list; a volume is judged against its control hash. For any other name the result is false, with
// role and verdict left untouched.
bool CVPar::GetParVerdict(const std::string& name, EParRole& role, EParVerdict& verdict) {
    const std::string key = MakeLower(name);
    CMd5 expected;
    if (auto child = childNameMap.find(key); child != childNameMap.end()) {
        role = EParRole::child;
        expected = child->second.child->md5;
    } else if (auto parent = parentNameMap.find(key); parent != parentNameMap.end()) {
        role = EParRole::parent;
        expected = parent->second->controlHash;
    } else {
        return false;
    }
    CVDiskCont record;
    // The order of the tests matters: the MD5 in the record means something only after the pending
    // and open-error states are ruled out.
    if (!LookupFile(key, record))
        verdict = EParVerdict::virtualFile;
    else if (record.checkState == kCheckPending)
        verdict = EParVerdict::pending;
    else if (record.checkState == kCheckOpenError)
        verdict = EParVerdict::openError;
    else
        verdict = record.md5 == expected ? EParVerdict::md5Ok : EParVerdict::md5Bad;
    return true;
}

CParPosition<CMd5> CVPar::GetParSetStartPosition() const {
    return StartPosition(setMap);
}

void CVPar::GetNextParSet(CParPosition<CMd5>& position, CMd5& setHash, CVParSetItem& set) const {
    NextPosition(setMap, position, setHash, set);
}

CParPosition<std::string> CVPar::GetParChildStartPosition() const {
    return StartPosition(childNameMap);
}

void CVPar::GetNextParChild(CParPosition<std::string>& position, std::string& key,
                            CVParChildItem& child) const {
    // The map's value is a pair of pointers, so the walk fetches those and then copies the child.
    // If item.child stays null, the caller's child is left as it was.
    CChildRef item{nullptr, nullptr};
    NextPosition(childNameMap, position, key, item);
    if (item.child) child = *item.child;
}

CParPosition<std::string> CVPar::GetParParentStartPosition() const {
    return StartPosition(parentNameMap);
}

void CVPar::GetNextParParent(CParPosition<std::string>& position, std::string& key,
                             CVParParentItem& parent) const {
    // As in GetNextParChild, a pointer that stays null leaves the caller's record unchanged.
    const CVParParentItem* item = nullptr;
    NextPosition(parentNameMap, position, key, item);
    if (item) parent = *item;
}

}  // namespace fh
