// The PAR layer's reading of PAR version 2 files.
#include "model/CVPar.h"
#include "model/NameRules.h"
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
    std::vector<CMd5> order;  // sets in the order their first file was read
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
                MergePar2Set(info.packets, std::move(packets->second));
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
            // A name is matched to the disk by its bytes first: one that is not UTF-8 (a
            // Latin-1 name written on Linux) is converted only when no file has it as it is.
            const CPar2FileDescription& file = description->second;
            CVDiskCont record;
            child.name = file.storedName != file.name && IsPlainFileName(file.storedName) &&
                                 LookupFile(file.storedName, record) &&
                                 record.name == file.storedName
                             ? file.storedName
                             : file.name;
            child.md5 = file.md5;
            child.md5First16k = file.md5First16k;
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
    }
}

}  // namespace fh
