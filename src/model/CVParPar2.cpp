// The PAR layer's reading of PAR version 2 files.
#include <unistd.h>

#include "model/CVPar.h"
#include "model/Par2Repair.h"
#include "model/Par2Volume.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace fh {

void CVPar::ReadPar2Files(const std::vector<std::string>& names) {
    struct CGathered {
        std::string name;
        std::shared_ptr<CPar2SetInfo> info = std::make_shared<CPar2SetInfo>();
    };
    std::map<CMd5, CGathered, CMd5Less> gathered;
    std::set<std::string> seen;  // damaged children whose intact slices are noted
    std::vector<CMd5> order;     // sets in the order their first file was read
    for (const std::string& fileName : names) {
        CPar2FileScan scan;
        if (ScanPar2File(FilePath(fileName), scan) != EPar2Read::ok) continue;
        std::set<CMd5, CMd5Less> setIds;
        for (const auto& [id, packets] : scan.sets) setIds.insert(id);
        for (const auto& [id, blocks] : scan.recovery) setIds.insert(id);
        const CMd5 digest = scan.ExpectedDigest();
        for (const CMd5& id : setIds) {
            auto [it, isNew] = gathered.try_emplace(id);
            if (isNew) {
                it->second.name = Par2SetName(fileName);
                order.push_back(id);
            }
            CPar2SetInfo& info = *it->second.info;
            if (auto packets = scan.sets.find(id); packets != scan.sets.end())
                MergePar2Set(info.packets, packets->second);
            CPar2SetInfo::CVolume volume{fileName, digest, {}};
            if (auto blocks = scan.recovery.find(id); blocks != scan.recovery.end())
                volume.blocks = blocks->second;
            info.volumes.push_back(std::move(volume));
        }
    }

    for (const CMd5& id : order) {
        CGathered& g = gathered.at(id);
        auto [setIt, isNew] = setMap.try_emplace(id);
        // A PAR1 set with the same hash would be a forgery of one or the other: first wins.
        if (!isNew) continue;
        CVParSetItem& set = setIt->second;
        set.setHash = id;
        set.name = g.name;
        const CPar2SetInfo& info = *g.info;
        for (const CPar2SetInfo::CVolume& volume : info.volumes) {
            const std::string key = MakeLower(volume.name);
            parentNameSetMap[key] = id;
            // Two files with the same packets are one parent, known by name as the other.
            auto [parentIt, isNewParent] = set.parents.try_emplace(volume.controlHash);
            if (!isNewParent) continue;
            CVParParentItem& parent = parentIt->second;
            parent.name = volume.name;
            parent.controlHash = volume.controlHash;
            parent.recoveryBlocks = std::uint32_t(volume.blocks.size());
            parent.volume = parent.recoveryBlocks;
            parentSetHashMap[volume.controlHash] = id;
            parentNameMap[key] = &parent;
            if (set.parents.size() == 1) set.listParent = volume.controlHash;
        }
        // The files of the main packet: the recovery set in parity order, then the rest.
        // A file whose description no file held cannot be named and is left out.
        std::vector<std::pair<CMd5, bool>> listed;
        if (info.packets.main) {
            for (const CMd5& file : info.packets.main->recoveryFiles)
                listed.emplace_back(file, true);
            for (const CMd5& file : info.packets.main->nonRecoveryFiles)
                listed.emplace_back(file, false);
        }
        // The list is whole when every file of the main packet has its description.
        set.listWhole = info.packets.main.has_value();
        for (const auto& [fileId, inParity] : listed) {
            auto description = info.packets.files.find(fileId);
            if (description == info.packets.files.end()) {
                set.listWhole = false;
                continue;
            }
            CVParChildItem child;
            child.name = description->second.name;
            child.md5 = description->second.md5;
            child.size = std::int64_t(std::min<std::uint64_t>(description->second.size, INT64_MAX));
            child.inParity = inParity;
            child.index = std::int32_t(set.fileList.size() + 1);
            set.fileList.push_back(std::move(child));
        }
        for (const CVParChildItem& child : set.fileList) {
            set.children.try_emplace(child.md5, child);
            childNameMap.try_emplace(MakeLower(child.name), CChildRef{&child, &set});
        }
        set.par2 = std::move(g.info);
        NoteIntactSlices(set, seen);
    }
    // Files no longer damaged, or gone, are forgotten.
    for (auto it = par2IntactSlices.begin(); it != par2IntactSlices.end();)
        it = seen.count(it->first) ? std::next(it) : par2IntactSlices.erase(it);
}

void CVPar::NoteIntactSlices(const CVParSetItem& set, std::set<std::string>& seen) {
    const CPar2SetInfo& info = *set.par2;
    if (!info.packets.main) return;
    const std::uint64_t sliceSize = info.packets.main->sliceSize;
    std::map<std::string, const CMd5*> ids;  // lower-case name -> file ID
    for (const auto& [id, file] : info.packets.files) ids.emplace(MakeLower(file.name), &id);
    for (const CVParChildItem& child : set.fileList) {
        if (!child.inParity || !IsPlainFileName(child.name)) continue;
        const std::string key = MakeLower(child.name);
        CVDiskCont record;
        // Only a file the worker found damaged: an unchecked one may be intact.
        if (!LookupFile(key, record) || record.checkState != kChecked || record.md5 == child.md5)
            continue;
        auto id = ids.find(key);
        if (id == ids.end()) continue;
        auto sums = info.packets.slices.find(*id->second);
        if (sums == info.packets.slices.end()) continue;
        seen.insert(key);
        auto known = par2IntactSlices.find(key);
        if (known != par2IntactSlices.end() && known->second.modified == record.modified &&
            known->second.size == record.size && known->second.expected == child.md5)
            continue;
        std::uint64_t size = 0;
        const int fd = OpenRegularFile(JoinPath(GetFolder(), record.name), &size);
        if (fd < 0) continue;
        const auto found =
            FindPar2Slices(fd, size, sliceSize, std::uint64_t(child.size), sums->second);
        ::close(fd);
        CPar2IntactSlices& note = par2IntactSlices[key];
        note = {record.modified, record.size, child.md5, 0};
        for (const auto& at : found) note.intact += at.has_value();
    }
}

std::uint64_t CVPar::Par2IntactSlicesOf(const std::string& key, const CVDiskCont& record,
                                        const CMd5& expected) const {
    auto it = par2IntactSlices.find(key);
    if (it == par2IntactSlices.end() || it->second.modified != record.modified ||
        it->second.size != record.size || it->second.expected != expected)
        return 0;
    return it->second.intact;
}

}  // namespace fh
