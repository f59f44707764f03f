#pragma once
// The fourth layer of the folder model: what the folder's PAR version 1 volumes say
// about the files they protect. A PAR parent is a volume read here, a PAR set the
// volumes with one set hash, a PAR child a file that a set's file list names.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "checksums/CMd5.h"
#include "model/CVSfv.h"
#include "model/ParPlan.h"
#include "model/ParVolume.h"

namespace fh {

// Orders digests byte-wise, so that every walk over a digest-keyed map is deterministic.
struct CMd5Less {
    bool operator()(const CMd5& a, const CMd5& b) const { return a.Digest() < b.Digest(); }
};

// One file of a set's file list.
struct CVParChildItem {
    std::string name;  // UTF-8, converted from the list's UTF-16LE
    CMd5 md5;          // of the whole file
    CMd5 md5First16k;  // of its first 16 KiB (all of it when shorter)
    std::int64_t size = 0;
    bool inParity = false;   // the file's data is part of the set's parity data
    std::int32_t index = 0;  // 1-based position in the file list: the parity file number

    bool operator==(const CVParChildItem&) const = default;
};

// One volume file read. A PAR2 file's control hash is the digest its packets give when
// all of them are intact (Par2Packet.h), which is what the CRC worker stores as its MD5.
struct CVParParentItem {
    std::string name;  // spelled as on disk
    CMd5 controlHash;
    std::uint32_t volume = 0;  // 0: the main PAR file, which carries no parity data
    std::uint64_t dataOffset = 0;
    std::uint64_t dataLength = 0;
    // PAR2: the recovery blocks of the set this file holds; 0 for an index file.
    std::uint32_t recoveryBlocks = 0;

    bool operator==(const CVParParentItem&) const = default;
};

// What a PAR2 set needs beyond its children and parents: the slice size, the slices'
// checksums and where the recovery blocks lie (Par2Volume.h). Null for a PAR1 set.
struct CPar2SetInfo;
struct CPar2WantedSlice;

struct CVParSetItem {
    // Base name of the first volume read (case as on disk), or its whole name when it
    // has no PAR volume suffix.
    std::string name;
    CMd5 setHash;
    // The set's volumes, one per control hash.
    std::map<CMd5, CVParParentItem, CMd5Less> parents;
    // The protected files, one per MD5: of two entries with one MD5 the first stays.
    std::map<CMd5, CVParChildItem, CMd5Less> children;
    // Every entry of the file list, in list order (index 1, 2, ...), also those that a
    // shared MD5 kept out of children.
    std::vector<CVParChildItem> fileList;
    // Control hash of the volume whose file list this is: the parent of every child.
    CMd5 listParent;
    std::shared_ptr<const CPar2SetInfo> par2;
    // Whether a volume's list could be read to the count its header gives. Until one
    // could, the set has no file list: a list that ends early would pass the files it
    // leaves out for files the set does not protect.
    bool listWhole = false;
    // Volumes whose list ended early, in the order read; none of them gives the list.
    std::vector<std::string> cutLists;
};

// How a PAR child or parent stands, from its disk record.
enum class EParRole { child, parent };
enum class EParVerdict { virtualFile, pending, openError, md5Ok, md5Bad };

template <class Key>
using CParPosition = std::optional<Key>;

class CVPar : public CVSfv {
public:
    // The layer's refresh step; every refresh, quick or not, scans all volumes again (a
    // PAR1 volume whose file is the version read before is not read again).
    bool RefreshPar(bool quick);
    bool ScanParFiles();
    // Reads one volume of the folder by name; false when nothing was recorded for it as a
    // parent (not readable, not a PAR1 volume, or a copy of a volume already read). The
    // first volume of a set whose file list reads whole gives the set's list.
    bool ReadParFile(const std::string& fileName);
    // Reads every PAR2 file of the folder (names ending in .par2, in the disk map's order)
    // and gathers the packets of each recovery set from all of them, whatever the files
    // are called. Children are the files of the set's main packet: those of the recovery
    // set in parity order, then the others, which are children without parity.
    void ReadPar2Files(const std::vector<std::string>& names);
    // Forgets every set with its parents and children, and empties every map. What was
    // read of the volumes stays for the next scan, which reads only new or changed ones.
    void FreeParItems();
    // How many times a PAR1 volume was opened to be read since the document was made.
    std::size_t ParVolumeFileReads() const { return parVolumeFileReads; }
    // Adds the selected names that are PAR children and, for a selected volume, the names
    // of its set's children; true if any name matched.
    bool ConvertParSelection(const std::vector<std::string>& names, CNameSet& selection);

    // Lookups by file name take any case (the keys are lower case); all copy out.
    bool IsParChild(const std::string& name) const;
    bool IsParParent(const std::string& name) const;
    bool LookupParChild(const std::string& name, CVParChildItem& child) const;
    // The set that first listed the name.
    bool LookupParChildSet(const std::string& name, CMd5& setHash) const;
    // The volume whose file list made the child.
    bool LookupParChildParent(const std::string& name, CVParParentItem& parent) const;
    bool LookupParParent(const std::string& name, CVParParentItem& parent) const;
    // Every volume whose header was accepted, copies of a known volume included.
    bool LookupParParentSet(const std::string& name, CMd5& setHash) const;
    bool LookupParSetOfControlHash(const CMd5& controlHash, CMd5& setHash) const;
    bool LookupParSet(const CMd5& setHash, CVParSetItem& set) const;
    // The verdict on a name that is a PAR child or parent; false for any other name.
    bool GetParVerdict(const std::string& name, EParRole& role, EParVerdict& verdict);

    // Walks in key order: sets by set hash, children and parents by lower-case name.
    CParPosition<CMd5> GetParSetStartPosition() const;
    void GetNextParSet(CParPosition<CMd5>& position, CMd5& setHash, CVParSetItem& set) const;
    CParPosition<std::string> GetParChildStartPosition() const;
    void GetNextParChild(CParPosition<std::string>& position, std::string& key,
                         CVParChildItem& child) const;
    CParPosition<std::string> GetParParentStartPosition() const;
    void GetNextParParent(CParPosition<std::string>& position, std::string& key,
                          CVParParentItem& parent) const;
    // The sets by set hash, the children and the volumes by lower-case name, copied out.
    auto ParSets() const {
        return CRecordRange<const CVPar, CMd5, CVParSetItem, &CVPar::GetParSetStartPosition,
                            &CVPar::GetNextParSet>(this);
    }
    auto ParChildren() const {
        return CRecordRange<const CVPar, std::string, CVParChildItem,
                            &CVPar::GetParChildStartPosition, &CVPar::GetNextParChild>(this);
    }
    auto ParParents() const {
        return CRecordRange<const CVPar, std::string, CVParParentItem,
                            &CVPar::GetParParentStartPosition, &CVPar::GetNextParParent>(this);
    }
    std::size_t ParSetCount() const { return setMap.size(); }
    std::size_t ParChildCount() const { return childNameMap.size(); }
    std::size_t ParParentCount() const { return parentNameMap.size(); }
    // The plans of the sets (ParPlan.h), made anew by every refresh once the volumes are
    // read (PlanParSets) and for one set by RefreshParPlan; in the order of the set map.
    // A set of the set map always has one.
    bool LookupParPlan(const CMd5& setHash, CParSetPlan& plan) const;
    std::vector<CParSetPlan> ParPlans() const;
    // Makes every set's plan again. reads: the plan may read files (the damaged files of a
    // set whose files are all checked, for their intact slices; files of the folder that
    // hold a lost file's bytes); without it, or while a file of the set is unchecked, it
    // is made from the records and what earlier reads found (provisional).
    void PlanParSets(bool reads);
    // The same for the set that protects or holds the file called name, from the records;
    // false when no set does.
    bool RefreshParPlanOf(const std::string& name);
    // One set's plan, made now; unreadable names files found unreadable after the plan
    // was made (a restore that could not open them; lower-case names on disk), which count
    // as lost.
    CParSetPlan PlanParSet(const CVParSetItem& set, bool reads,
                           const std::set<std::string>& unreadable = {});
    // The files of the folder that may hold an entry of a file list whole under another
    // name, found by content whatever they are called: of its size, with the MD5 of its
    // first 16 KiB (read for each file of that size), and named by no list as a file of
    // its own. In the order of the records; the keys of exclude are passed over. Without
    // reads, only files whose first 16 KiB an earlier call read (and that have not changed
    // since) are found.
    std::vector<std::string> FindFilesByContent(std::uint64_t size, const CMd5& md5First16k,
                                                const std::set<std::string>& exclude,
                                                bool reads = true);

protected:
    // The items live in setMap; the other maps point into it. std::map never moves its
    // nodes and a set's fileList is complete before anything points into it, so the
    // pointers hold until the next scan clears everything at once.
    std::map<CMd5, CVParSetItem, CMd5Less> setMap;
    std::map<CMd5, CMd5, CMd5Less> parentSetHashMap;  // control hash -> set hash
    std::map<std::string, CMd5> parentNameSetMap;     // volume name -> set hash
    std::map<std::string, const CVParParentItem*> parentNameMap;
    // By child name: the first child item of that name and the set that listed it first
    // (the one map serves as both the name-to-child and the name-to-set map).
    struct CChildRef {
        const CVParChildItem* child;
        const CVParSetItem* set;
    };
    std::map<std::string, CChildRef> childNameMap;
    std::map<CMd5, CParSetPlan, CMd5Less> planMap;
    // What the plans' reads found, kept while a file's time and size stay, so that a
    // damaged file is read once for its slices (CVParPlan.cpp).
    struct CFileStamp {
        std::int64_t modified = 0;
        std::uint64_t size = 0;
        bool operator==(const CFileStamp&) const = default;
    };
    struct CSliceFinds {  // slices of one set in one file: the set's slice number, offset
        CFileStamp stamp;
        std::vector<std::pair<std::size_t, std::uint64_t>> found;
    };
    std::map<CMd5, std::map<std::string, CSliceFinds>, CMd5Less> sliceFinds;
    struct CPacketChecks {  // of a damaged PAR2 file: which recovery packets are intact
        CFileStamp stamp;
        std::vector<bool> intact;
    };
    std::map<std::string, CPacketChecks> packetChecks;
    // The MD5 of all of a file, by its key on disk, once read (that of its first 16 KiB is
    // the disk layer's, HeadMd5Of).
    struct CWholeMd5 {
        CFileStamp stamp;
        CMd5 md5;
    };
    std::map<std::string, CWholeMd5> wholeMd5s;

private:
    // What was read of a PAR1 volume, by its key on disk, while its file stays the version
    // read (Files.h): a volume is opened again only when it is new or its file changed.
    struct CParVolumeRead {
        CFileVersion version;
        EParRead result = EParRead::notPar;
        CParHeader header;
        // The file list is read only of a volume that gives its set's list.
        bool listRead = false;
        EParListEnd listEnd = EParListEnd::complete;
        std::vector<CParEntry> entries;
        std::uint64_t lastScan = 0;  // volumes no scan has seen since are forgotten
    };
    std::map<std::string, CParVolumeRead> parVolumeReads;
    std::uint64_t parScans = 0;
    std::size_t parVolumeFileReads = 0;

    const CVParSetItem* ChildSet(const std::string& key) const;
    // The plan's parts (CVParPlan.cpp).
    CParSetPlan PlanPar1(const CVParSetItem& set, CParSetPlan plan, bool reads,
                         const std::set<std::string>& unreadable);
    CParSetPlan PlanPar2(const CVParSetItem& set, CParSetPlan plan, bool reads,
                         const std::set<std::string>& unreadable);
    // Why the set may not write the file of this lower-case name; empty when it may.
    // record: the file's record, null when it has none.
    // nearChild: where a walk over a list's names stands in childNameMap (FindNear).
    std::string TargetRefusal(const CVParSetItem& set, const std::string& key,
                              const CVDiskCont* record, const std::set<std::string>& unreadable,
                              std::map<std::string, CChildRef>::const_iterator& nearChild);
    bool WholeMd5Of(const std::string& key, const CVDiskCont& record, bool reads, CMd5& whole);
    // Where a file of the folder holds each slice looked for, read whole; none when it could
    // not be read or a stop cut the search short. threads: how many it may use, 0 for the
    // usable cores.
    using CSliceSearch = std::optional<std::vector<std::optional<std::uint64_t>>>;
    CSliceSearch SearchSlicesIn(const std::string& path, std::uint64_t size,
                                std::uint64_t sliceSize,
                                const std::vector<CPar2WantedSlice>& wanted,
                                std::size_t threads = 0) const;
    // What the file holds of wanted: kept from an earlier read while its time and size stay,
    // else ahead (the file's search made already, for the record's time and size) or a
    // search now.
    const CSliceFinds* SliceFindsIn(const CVParSetItem& set, const std::string& key,
                                    const CVDiskCont& record,
                                    const std::vector<CPar2WantedSlice>& wanted,
                                    const CSliceSearch* ahead = nullptr);
    const std::vector<bool>* IntactPacketsOf(const CPar2SetInfo& info, std::size_t volume,
                                             const CVDiskCont& record);
};

}  // namespace fh
