#pragma once
// Which name a file whose name lies really has, decided from what the folder's files say
// about themselves (gathered by CVDisk's identification, CVDiskIdentify.cpp); nothing is
// read here. In order:
//   1. A file whose size and first-16-KiB MD5 match an entry of a PAR1 or PAR2 file list
//      is that entry.
//   2. A PAR2 file is named after its set (the base of a .par2 file of the same set that
//      has its name, else of the files the set protects) and its recovery blocks, as par2
//      names them: base.par2, base.vol07+08.par2. A PAR1 volume: base.par, base.p01, ...
//   3. RAR volumes are grouped by the files they carry split across volumes and named by
//      their volume numbers; the base is that of the group's first volume when it has a
//      plain name (or an entry's), else that of the largest file the group carries. A
//      whole archive of its own is named after its largest file only when its own name
//      looks made up (LooksObfuscated): comic.cbr keeps its name.
// A name is given only when it is plain (no path), is none of the folder's own files, is
// no file's name on disk, and no other file claims it; a name two files claim goes to
// neither, and is reported.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "checksums/CMd5.h"
#include "model/FileContent.h"

namespace fh {

// An entry of a PAR file list: what identifies a file whose name is unknown.
struct CListedEntry {
    std::string name;
    std::uint64_t size = 0;
    CMd5 md5First16k;
    // PAR2: the name's bytes as stored when they are not UTF-8 (a Latin-1 name), else empty.
    // The PAR layer takes a file of the folder with that name for the entry as it is.
    std::string storedName;
};

// A PAR2 file's packets, as far as naming it goes.
struct CPar2NamingFacts {
    std::optional<CMd5> setId;  // the one recovery set it holds packets of; none for several
    std::uint32_t firstExponent = 0;
    std::uint32_t blocks = 0;                 // recovery blocks; 0 for an index file
    std::vector<std::string> protectedNames;  // names its file descriptions give
};

// A PAR1 volume's header, as far as naming it goes.
struct CPar1NamingFacts {
    CMd5 setHash;
    std::uint32_t volume = 0;
    std::vector<std::string> listedNames;
};

// One file of the folder as the identification saw it.
struct CFolderFileFacts {
    std::string key;   // the lower-case name on disk
    std::string name;  // on disk
    std::uint64_t size = 0;
    // No name rule and no list knows the file by its own name: its content decides.
    bool candidate = false;
    EFileContent content = EFileContent::unknown;
    std::optional<CMd5> head;  // MD5 of its first 16 KiB, when they were read
    CRarVolumeInfo rar;        // of a RAR file whose headers were read
    std::optional<CPar2NamingFacts> par2;
    std::optional<CPar1NamingFacts> par1;
};

// A name more than one file claims, or one a file claims that another has on disk: the
// claimants do not get it.
struct CTrueNameConflict {
    std::string trueName;
    std::vector<std::string> diskNames;  // the claimants, in the order of their names on disk
    bool taken = false;                  // a file of that name is there; it is not among diskNames

    bool operator==(const CTrueNameConflict&) const = default;
};

struct CTrueNameResult {
    std::map<std::string, std::string> names;  // the lower-case name on disk -> true name
    std::vector<CTrueNameConflict> conflicts;
};

CTrueNameResult AssignTrueNames(const std::vector<CFolderFileFacts>& files,
                                const std::vector<CListedEntry>& entries);

// The base an archive's name gives a set made for it: show.part01.rar, show.r00,
// show.7z.001 and show.mkv all give show.
std::string ArchiveBaseForSet(const std::string& name);

// The base of a .par2 name: name.par2 and name.vol07+08.par2 (any case) give name.
std::string Par2SetName(const std::string& fileName);

// Whether a name looks made up to hide what a file is (a run of hex digits, or of mixed
// letters and digits with no separator), rather than a name a person gave.
bool LooksObfuscated(const std::string& name);

}  // namespace fh
