// CVDisk's part for files whose names lie: after each scan, the files that no name rule
// claims are known by their first bytes and given the names their content says they have
// (TrueNames.h); the lookups by name find a file under its true name too.
#include <unistd.h>

#include <algorithm>
#include <set>

#include "model/CVDisk.h"
#include "model/MapPosition.h"
#include "model/NameRules.h"
#include "model/Par2Volume.h"
#include "model/ParVolume.h"
#include "model/SfvDb.h"
#include "platform/Cores.h"
#include "platform/Files.h"
#include "platform/WorkCrew.h"

namespace fh {

struct CDiskReadFacts {
    std::int64_t modified = 0;
    std::uint64_t size = 0;
    bool headRead = false;  // read, or tried and the file could not be read
    EFileContent content = EFileContent::unknown;
    std::optional<CMd5> head;  // of the first 16 KiB, when they could be read
    CRarVolumeInfo rar;
    bool listRead = false;
    std::vector<CListedEntry> entries;  // a PAR file's list
    std::optional<CPar2NamingFacts> par2;
    std::optional<CPar1NamingFacts> par1;
};

namespace {

// Whether a name rule claims the file (a lower-case name): a RAR, PAR or split volume name,
// a PAR2, SFV or 7z file, one of the folder's own files. Such a file is known by its name
// and never read to be known; cheap tests only, since every file of every refresh meets it.
bool IsClaimedByName(const std::string& lower) {
    for (std::string_view suffix : {".rar", ".par", ".par2", ".sfv", ".7z"})
        if (lower.ends_with(suffix)) return true;
    if (EndsInLetterAndTwoDigits(lower, "rstu") || EndsInLetterAndTwoDigits(lower, "pq"))
        return true;
    std::string base, ext;
    CVolumeSuffix suffix;
    if (SplitOtherVolumeName(lower, base, ext, suffix)) return true;
    return lower == kSfvDbName || lower == "descript.ion" || IsTemporaryName(lower);
}

bool IsPar1VolumeName(const std::string& lower) {
    std::string base, ext;
    return (lower.ends_with(".par") || EndsInLetterAndTwoDigits(lower, "pq")) &&
           SplitParName(lower, base, ext);
}

// A RAR volume that its name says comes first: name.rar, name.part1.rar (any width).
bool IsFirstRarVolumeName(const std::string& lower) {
    std::string base, ext;
    return lower.ends_with(".rar") && SplitArchiveName(lower, base, ext) && PartNumberOf(ext) <= 1;
}

// The first 16 KiB of a file: what it is, their MD5, and for a RAR 4 volume the number its
// end-of-archive block records.
void ReadHead(const std::string& path, CDiskReadFacts& read) {
    read.headRead = true;
    std::uint64_t size = 0;
    const int fd = OpenRegularFile(path, &size);
    if (fd < 0) return;
    std::vector<std::uint8_t> head(std::size_t(std::min<std::uint64_t>(size, kContentHeadSize)));
    if (ReadFullyAt(fd, head.data(), head.size(), 0)) {
        read.head = CMd5::Of(head.data(), head.size());
        read.content = SniffContent(head, size, read.rar);
        CRarVolumeInfo& rar = read.rar;
        if (rar.format == ERarFormat::rar4 && rar.volume && !rar.volumeNumber &&
            !rar.encryptedHeaders) {
            std::uint8_t tail[kRar4TailSize];
            const std::size_t length = std::size_t(std::min<std::uint64_t>(size, sizeof tail));
            std::uint32_t number = 0;
            if (ReadFullyAt(fd, tail, length, size - length) &&
                ParseRar4EndOfArchive({tail, length}, number))
                rar.volumeNumber = number;
        }
    }
    ::close(fd);
}

void ReadPar2List(const std::string& path, CDiskReadFacts& read) {
    CPar2FileScan scan;
    if (ScanPar2File(path, scan) != EPar2Read::ok) return;
    std::set<std::array<std::uint8_t, 16>> setIds;
    for (const auto& [id, packets] : scan.sets) {
        setIds.insert(id.Digest());
        for (const auto& [fileId, file] : packets.files)
            read.entries.push_back({file.name, file.size, file.md5First16k,
                                    file.storedName != file.name ? file.storedName : ""});
    }
    for (const auto& [id, blocks] : scan.recovery) setIds.insert(id.Digest());
    CPar2NamingFacts facts;
    if (setIds.size() == 1) {
        const CMd5 id(setIds.begin()->data());
        facts.setId = id;
        if (auto blocks = scan.recovery.find(id); blocks != scan.recovery.end()) {
            facts.blocks = std::uint32_t(blocks->second.size());
            facts.firstExponent = UINT32_MAX;
            for (const CPar2RecoveryBlock& block : blocks->second)
                facts.firstExponent = std::min(facts.firstExponent, block.exponent);
        }
        if (auto packets = scan.sets.find(id); packets != scan.sets.end())
            for (const auto& [fileId, file] : packets->second.files)
                facts.protectedNames.push_back(file.name);
    }
    read.par2 = std::move(facts);
}

void ReadPar1List(const std::string& path, CDiskReadFacts& read) {
    CParVolume volume;
    if (ReadParVolume(path, true, volume) != EParRead::ok) return;
    CPar1NamingFacts facts;
    facts.setHash = volume.header.setHash;
    facts.volume = volume.header.volume;
    for (const CParEntry& entry : volume.entries) {
        read.entries.push_back({entry.name,
                                std::uint64_t(std::max<std::int64_t>(entry.size, 0)),
                                entry.md5First16k,
                                {}});
        facts.listedNames.push_back(entry.name);
    }
    read.par1 = std::move(facts);
}

}  // namespace

void CVDisk::IdentifyByContent() {
    // An empty file says nothing of what it is.
    const auto isCandidate = [](const std::string& key, const CVDiskCont& record) {
        return record.size > 0 && !IsClaimedByName(key);
    };
    {
        std::lock_guard lock(filesLock);
        // What was read of files gone or changed is forgotten.
        std::erase_if(readFacts, [&](const auto& item) {
            auto it = files.find(item.first);
            return it == files.end() || it->second.modified != item.second->modified ||
                   it->second.size != item.second->size;
        });
        // A folder of known names: nothing to read.
        if (std::none_of(files.begin(), files.end(),
                         [&](const auto& file) { return isCandidate(file.first, file.second); })) {
            if (!trueNameKeys.empty() || !trueNameConflicts.empty() || !readFacts.empty()) {
                for (auto& [key, record] : files) {
                    record.trueName.clear();
                    record.content = EFileContent::unknown;
                }
                trueNameKeys.clear();
                trueNameConflicts.clear();
            }
            return;
        }
    }
    std::vector<CFolderFileFacts> facts;
    std::vector<std::int64_t> times;
    {
        std::lock_guard lock(filesLock);
        facts.reserve(files.size());
        for (const auto& [key, record] : files) {
            CFolderFileFacts file;
            file.key = key;
            file.name = record.name;
            file.size = record.size;
            file.candidate = isCandidate(key, record);
            facts.push_back(std::move(file));
            times.push_back(record.modified);
        }
    }
    CTrueNameResult result;
    {
        const std::string folder = GetFolder();
        // The read facts of file i, made when missing; false when the refresh is to stop.
        // The reading belongs to the scan's step, whose text the refresh has shown.
        const auto factsOf = [&](std::size_t i, bool needHead, bool needList,
                                 CDiskReadFacts*& out) {
            std::shared_ptr<CDiskReadFacts>& read = readFacts[facts[i].key];
            if (!read) {
                read = std::make_shared<CDiskReadFacts>();
                read->modified = times[i];
                read->size = facts[i].size;
            }
            const bool headMissing = needHead && !read->headRead;
            const bool listMissing = needList && !read->listRead;
            if (StopRequested()) return false;
            const std::string path = JoinPath(folder, facts[i].name);
            if (headMissing) ReadHead(path, *read);
            if (listMissing) {
                read->listRead = true;
                if (needHead ? read->content == EFileContent::par2
                             : facts[i].key.ends_with(".par2"))
                    ReadPar2List(path, *read);
                else
                    ReadPar1List(path, *read);
            }
            out = read.get();
            return true;
        };

        // The lists of the PAR files that have their names: a file one names by its own
        // name is known by it.
        std::vector<CListedEntry> entries;
        const auto takeList = [&](CFolderFileFacts& file, const CDiskReadFacts& read) {
            entries.insert(entries.end(), read.entries.begin(), read.entries.end());
            file.par2 = read.par2;
            file.par1 = read.par1;
        };
        for (std::size_t i = 0; i < facts.size(); ++i) {
            const std::string& key = facts[i].key;
            if (facts[i].candidate || !(key.ends_with(".par2") || IsPar1VolumeName(key))) continue;
            CDiskReadFacts* read = nullptr;
            if (!factsOf(i, false, true, read)) return;
            takeList(facts[i], *read);
        }
        std::set<std::string> listed;
        for (const CListedEntry& entry : entries) {
            listed.insert(MakeLower(entry.name));
            if (!entry.storedName.empty()) listed.insert(MakeLower(entry.storedName));
        }

        // The first bytes of the others, read side by side first: each read waits on the
        // device or the page cache far longer than what is done with its bytes, and a
        // folder of many small unnamed files would otherwise spend its whole scan here.
        {
            std::vector<CDiskReadFacts*> heads;
            std::vector<std::string> paths;
            for (std::size_t i = 0; i < facts.size(); ++i) {
                const CFolderFileFacts& file = facts[i];
                if (!file.candidate || listed.count(file.key)) continue;
                std::shared_ptr<CDiskReadFacts>& read = readFacts[file.key];
                if (!read) {
                    read = std::make_shared<CDiskReadFacts>();
                    read->modified = times[i];
                    read->size = file.size;
                }
                if (read->headRead) continue;
                heads.push_back(read.get());
                paths.push_back(JoinPath(folder, file.name));
            }
            constexpr std::size_t kHeadsForCrew = 32;
            const auto readOne = [&](std::size_t k) {
                if (!StopRequested()) ReadHead(paths[k], *heads[k]);
            };
            if (heads.size() >= kHeadsForCrew) {
                CWorkCrew crew(std::min(UsableCores(), heads.size() / kHeadsForCrew) - 1);
                crew.ForEach(heads.size(), readOne);
            } else {
                for (std::size_t k = 0; k < heads.size(); ++k) readOne(k);
            }
        }
        // What they are, and the lists of the PAR files among them.
        bool unnamedRar = false;
        for (std::size_t i = 0; i < facts.size(); ++i) {
            CFolderFileFacts& file = facts[i];
            if (!file.candidate) continue;
            if (listed.count(file.key)) {
                file.candidate = false;
                continue;
            }
            CDiskReadFacts* read = nullptr;
            if (!factsOf(i, true, false, read)) return;
            const bool isPar =
                read->content == EFileContent::par2 || read->content == EFileContent::par1;
            if (isPar && !factsOf(i, true, true, read)) return;
            file.content = read->content;
            file.head = read->head;
            file.rar = read->rar;
            if (isPar) takeList(file, *read);
            unnamedRar = unnamedRar || read->content == EFileContent::rar;
        }
        // Unnamed RAR volumes may belong with a first volume that has its name.
        if (unnamedRar) {
            for (std::size_t i = 0; i < facts.size(); ++i) {
                if (facts[i].candidate || !IsFirstRarVolumeName(facts[i].key)) continue;
                CDiskReadFacts* read = nullptr;
                if (!factsOf(i, true, false, read)) return;
                facts[i].rar = read->rar;
            }
        }
        result = AssignTrueNames(facts, entries);
    }

    std::lock_guard lock(filesLock);
    trueNameKeys.clear();
    std::size_t i = 0;
    for (auto& [key, record] : files) {
        // The walk meets the keys of the snapshot in the same order: only this thread
        // adds or removes them.
        while (i < facts.size() && facts[i].key < key) ++i;
        const bool known = i < facts.size() && facts[i].key == key;
        record.content = known && facts[i].candidate ? facts[i].content : EFileContent::unknown;
        auto name = result.names.find(key);
        record.trueName = name == result.names.end() ? std::string() : name->second;
        if (!record.trueName.empty()) trueNameKeys.emplace(MakeLower(record.trueName), key);
    }
    trueNameConflicts = std::move(result.conflicts);
}

CVDiskCont* CVDisk::FindFileRecord(const std::string& key) {
    auto it = files.find(key);
    if (it != files.end()) return &it->second;
    return FindTrueNameRecord(key);
}

CVDiskCont* CVDisk::FindFileRecordNear(const std::string& key, CFileIterator& near) {
    if (auto it = FindNear(files, near, key); it != files.end()) return &it->second;
    return FindTrueNameRecord(key);
}

CVDiskCont* CVDisk::FindTrueNameRecord(const std::string& key) {
    auto alias = trueNameKeys.find(key);
    if (alias == trueNameKeys.end()) return nullptr;
    auto it = files.find(alias->second);
    // A record the scan has since changed keeps no claim to the name.
    if (it == files.end() || MakeLower(it->second.trueName) != key) return nullptr;
    return &it->second;
}

const CVDiskCont* CVDisk::FindFileRecord(const std::string& key) const {
    return const_cast<CVDisk*>(this)->FindFileRecord(key);
}

std::string CVDisk::FilePath(const std::string& name) {
    CVDiskCont record;
    return JoinPath(GetFolder(), LookupFile(name, record) ? record.name : name);
}

std::string CVDisk::ModelNameOf(const std::string& diskName) {
    std::lock_guard lock(filesLock);
    auto it = files.find(MakeLower(diskName));
    return it == files.end() || it->second.trueName.empty() ? diskName : it->second.trueName;
}

bool CVDisk::HeadMd5Of(const std::string& diskKey, const CVDiskCont& record, bool reads,
                       CMd5& head) {
    auto it = readFacts.find(diskKey);
    if (it == readFacts.end() || it->second->modified != record.modified ||
        it->second->size != record.size) {
        if (!reads) return false;
        auto fresh = std::make_shared<CDiskReadFacts>();
        fresh->modified = record.modified;
        fresh->size = record.size;
        it = readFacts.insert_or_assign(diskKey, std::move(fresh)).first;
    }
    CDiskReadFacts& read = *it->second;
    // A head that could not be read is tried again by a call that may read.
    if (!read.head && reads) ReadHead(JoinPath(GetFolder(), record.name), read);
    if (!read.head) return false;
    head = *read.head;
    return true;
}

std::vector<CTrueNameConflict> CVDisk::TrueNameConflicts() {
    std::lock_guard lock(filesLock);
    return trueNameConflicts;
}

bool CVDisk::MoveFileRecord(const std::string& fromName, const std::string& toName) {
    std::lock_guard lock(filesLock);
    const std::string toKey = MakeLower(toName);
    auto from = files.find(MakeLower(fromName));
    if (from == files.end() || files.count(toKey)) return false;
    auto node = files.extract(from);
    node.key() = toKey;
    CVDiskCont& record = node.mapped();
    record.name = toName;
    if (MakeLower(record.trueName) == toKey) {
        trueNameKeys.erase(toKey);
        record.trueName.clear();
    }
    files.insert(std::move(node));
    MarkRecordsChanged();
    return true;
}

}  // namespace fh
