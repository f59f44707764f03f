/*
 * Works out which name each file of a folder should have when its present one says little. Each
 * step adds claims to one shared CClaims: MatchEntries compares size and hash with listed entries,
 * NamePar2Files and NamePar1Volumes go by the recovery set a file belongs to, and NameRarVolumes
 * by the split files that volumes have in common. Resolve comes last and turns the claims into
 * names, or into conflicts where a name is taken or wanted twice. MatchEntries must run before
 * NameRarVolumes, which uses the names it found. The result is a proposal; no file is renamed
 * here.
 */
#include "model/TrueNames.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <set>
#include <utility>

#include "model/NameRules.h"
#include "model/SfvDb.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace fh {

namespace {

// Zero has one digit, as it has when printed.
unsigned Digits(std::uint64_t value) {
    unsigned digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Cuts at either kind of slash, since stored paths may use both. A path that ends in a slash gives
// an empty name.
std::string LastComponent(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A dot at the very start does not count, so .nfo stays whole rather than becoming empty.
std::string WithoutExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// A person's name for a volume, without what marks it as one: the volume suffix, or a
// short extension of digits (.01, .001) or letters (.bin); a longer one is part of the name.
std::string BaseOfPlainName(const std::string& name) {
    std::string base, ext;
    CVolumeSuffix suffix;
    if (SplitVolumeName(name, base, ext, suffix)) return base;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name;
    const std::string tail = name.substr(dot + 1);
    // all_of is true for an empty tail, so a name that ends in a dot would pass as digits; the
    // test for an empty tail below keeps such a name whole.
    const bool digits = tail.size() <= 3 && std::all_of(tail.begin(), tail.end(), IsDigit);
    const bool letters = tail.size() <= 4 && std::all_of(tail.begin(), tail.end(), IsLetter);
    if (tail.empty() || !(digits || letters)) return name;
    // movie.part01.bin: the volume's number too.
    std::string stem = name.substr(0, dot);
    // In movie.part01 the match is at 5, and 5 + 5 is less than the length 12, so there are
    // characters to test: 01 passes and movie is left. The position comes from the lower-case copy
    // but is used on stem, so both must have the same byte offsets.
    const std::size_t part = MakeLower(stem).rfind(".part");
    if (part != std::string::npos && part > 0 && part + 5 < stem.size() &&
        std::all_of(stem.begin() + std::ptrdiff_t(part) + 5, stem.end(), IsDigit))
        stem.resize(part);
    return stem;
}

// The folder's own files are never a true name.
bool IsOwnFileName(const std::string& lower) {
    return lower == kSfvDbName || lower == "descript.ion" || IsTemporaryName(lower);
}

// The name a RAR volume of number `number` (zero-based) gets in its numbering.
std::string RarVolumeName(const std::string& base, bool newNumbering, unsigned width,
                          std::uint32_t number) {
    // The stored number starts at 0 and the name at 1: number 0 with width 2 gives
    // base.part01.rar. Width is a minimum, so a longer number is not cut.
    if (newNumbering) return base + Format(".part%0*u.rar", int(width), unsigned(number + 1));
    if (number == 0) return base + ".rar";
    // An empty name means that there is none for this number; Claim ignores it.
    if (number > 400) return {};
    // The first volume has .rar, so the second one, number 1, takes the extension with index 0.
    return base + "." + VolumeExtension(int(number) - 1);
}

// The PAR1 volume suffix of a volume number: par, p01 ... p99, q00 ... q99.
std::string Par1Suffix(std::uint32_t volume) {
    if (volume == 0) return "par";
    if (volume < 100) return Format("p%02u", volume);
    if (volume < 200) return Format("q%02u", volume - 100);
    return {};
}

// The most frequent of the bases, the smallest among equals.
std::string CommonBase(const std::vector<std::string>& names) {
    std::map<std::string, int> counts;
    for (const std::string& name : names) {
        const std::string base = ArchiveBaseForSet(name);
        if (!base.empty()) ++counts[base];
    }
    std::string best;
    int most = 0;
    // The map is sorted and the test is a strict greater-than, so among equal counts the smallest
    // base stays.
    for (const auto& [base, count] : counts)
        if (count > most) best = base, most = count;
    return best;
}

// Collects the names that the steps want for files and settles them together. It keeps pointers to
// the CFolderFileFacts, so the vector they come from must stay alive and unchanged until Resolve
// is done.
class CClaims {
public:
    void Claim(const CFolderFileFacts& file, const std::string& trueName) {
        if (trueName.empty()) return;
        // Grouped by lower case, so Movie.rar and movie.rar are claims to the same name.
        byName[MakeLower(trueName)].push_back({&file, trueName});
        claimed.insert(file.key);
    }
    bool HasClaim(const std::string& key) const { return claimed.count(key) != 0; }

    // Looks names up among the file keys in lower case, so keys must be lower-case names. files
    // must be the whole folder: a name held by a file left out of it would be handed out as free.
    CTrueNameResult Resolve(const std::vector<CFolderFileFacts>& files) const {
        std::map<std::string, const CFolderFileFacts*> onDisk;
        for (const CFolderFileFacts& file : files) onDisk.emplace(file.key, &file);
        CTrueNameResult result;
        for (const auto& [lower, claims] : byName) {
            // When claims differ in case, the spelling of the first claim is used, so the order of
            // the naming steps decides it.
            const std::string& trueName = claims.front().second;
            // The names come from archives and lists, so one that is not a plain file name is
            // dropped without a conflict.
            if (!IsPlainFileName(trueName) || IsOwnFileName(lower)) continue;
            // The folder is taken as it is now. A name counts as taken even if its holder gets a
            // new name in this same result, so the renames do not depend on the order they are
            // carried out in.
            auto existing = onDisk.find(lower);
            if (existing != onDisk.end()) {
                // The file that has the name already keeps it; one already named so needs
                // nothing.
                if (claims.size() == 1 && claims.front().first == existing->second) continue;
                CTrueNameConflict conflict{trueName, {}, true};
                for (const auto& [file, name] : claims)
                    if (file != existing->second) conflict.diskNames.push_back(file->name);
                result.conflicts.push_back(std::move(conflict));
                continue;
            }
            // With several claimants there is no telling which is right, so none gets the name and
            // all are reported.
            if (claims.size() > 1) {
                CTrueNameConflict conflict{trueName, {}, false};
                for (const auto& [file, name] : claims) conflict.diskNames.push_back(file->name);
                result.conflicts.push_back(std::move(conflict));
                continue;
            }
            // emplace keeps the first name if a file has claims to several, which is the smallest
            // in lower case.
            result.names.emplace(claims.front().first->key, trueName);
        }
        return result;
    }

private:
    std::map<std::string, std::vector<std::pair<const CFolderFileFacts*, std::string>>> byName;
    std::set<std::string> claimed;
};

void MatchEntries(const std::vector<CFolderFileFacts>& files,
                  const std::vector<CListedEntry>& entries, CClaims& claims,
                  std::map<std::string, std::string>& entryNames) {
    // Entries by size and hash of the first 16 KiB. The value is a set of lower-case names, so an
    // entry listed twice, perhaps in another case, still counts as one and stays unambiguous.
    std::map<std::pair<std::uint64_t, std::array<std::uint8_t, 16>>, std::set<std::string>> index;
    std::map<std::string, std::string> spelling;  // lower-case entry name -> as listed
    for (const CListedEntry& entry : entries) {
        const std::string lower = MakeLower(entry.name);
        index[{entry.size, entry.md5First16k.Digest()}].insert(lower);
        spelling.try_emplace(lower, entry.name);
    }
    for (const CFolderFileFacts& file : files) {
        // Recovery files are left to the steps that name them by their set.
        if (!file.candidate || !file.head || file.content == EFileContent::par1 ||
            file.content == EFileContent::par2)
            continue;
        auto it = index.find({file.size, file.head->Digest()});
        // A file that could be either of two entries (the same content under two names)
        // is neither.
        if (it == index.end() || it->second.size() != 1) continue;
        const std::string& name = spelling.at(*it->second.begin());
        // Two files with the same content both claim the name here; Resolve then reports a
        // conflict.
        claims.Claim(file, name);
        entryNames.emplace(file.key, name);
    }
}

// Goes over the files twice: the widths of the numbers and the base depend on the whole set, so
// they must be known before the first claim.
void NamePar2Files(const std::vector<CFolderFileFacts>& files, CClaims& claims) {
    struct CSet {
        std::string namedBase;  // of a file of the set that has a .par2 name
        std::vector<std::string> protectedNames;
        std::uint64_t lastBlockEnd = 0;
        std::uint32_t mostBlocks = 0;
        std::vector<const CFolderFileFacts*> unnamed;
    };
    std::map<std::array<std::uint8_t, 16>, CSet> sets;
    for (const CFolderFileFacts& file : files) {
        if (!file.par2 || !file.par2->setId) continue;
        CSet& set = sets[file.par2->setId->Digest()];
        const CPar2NamingFacts& facts = *file.par2;
        // A file that already has a good name gives the base for the rest, and the first such file
        // wins. Without one, the base comes from the names the set protects.
        if (!file.candidate && EndsWithNoCase(file.name, ".par2") && set.namedBase.empty())
            set.namedBase = Par2SetName(file.name);
        set.protectedNames.insert(set.protectedNames.end(), facts.protectedNames.begin(),
                                  facts.protectedNames.end());
        if (facts.blocks > 0) {
            // Widened before the sum, so a first exponent plus a count cannot wrap at 32 bits.
            // Files that already have a name count as well, so that new names get the same widths.
            set.lastBlockEnd = std::max<std::uint64_t>(
                set.lastBlockEnd, std::uint64_t(facts.firstExponent) + facts.blocks);
            set.mostBlocks = std::max(set.mostBlocks, facts.blocks);
        }
        if (file.candidate) set.unnamed.push_back(&file);
    }
    for (const auto& [id, set] : sets) {
        const std::string base =
            set.namedBase.empty() ? CommonBase(set.protectedNames) : set.namedBase;
        if (base.empty()) continue;
        for (const CFolderFileFacts* file : set.unnamed) {
            const CPar2NamingFacts& facts = *file->par2;
            // A file without recovery blocks is the set's index file. Two of them in one set claim
            // the same name and end up as a conflict.
            if (facts.blocks == 0) {
                claims.Claim(*file, base + ".par2");
                continue;
            }
            // As par2 writes them: the first exponent in the digits the last block's end
            // needs, the count in those of the largest count.
            claims.Claim(*file, base + Format(".vol%0*u+%0*u.par2", int(Digits(set.lastBlockEnd)),
                                              facts.firstExponent, int(Digits(set.mostBlocks)),
                                              facts.blocks));
        }
    }
}

void NamePar1Volumes(const std::vector<CFolderFileFacts>& files, CClaims& claims) {
    struct CSet {
        std::string namedBase;
        std::vector<std::string> listedNames;
        std::vector<const CFolderFileFacts*> unnamed;
    };
    std::map<std::array<std::uint8_t, 16>, CSet> sets;
    for (const CFolderFileFacts& file : files) {
        if (!file.par1) continue;
        CSet& set = sets[file.par1->setHash.Digest()];
        std::string base, ext;
        if (!file.candidate && set.namedBase.empty() && SplitParName(file.name, base, ext))
            set.namedBase = base;
        // The first list that is not empty stands for the whole set, so names are not counted once
        // per volume.
        if (set.listedNames.empty()) set.listedNames = file.par1->listedNames;
        if (file.candidate) set.unnamed.push_back(&file);
    }
    for (const auto& [hash, set] : sets) {
        const std::string base =
            set.namedBase.empty() ? CommonBase(set.listedNames) : set.namedBase;
        if (base.empty()) continue;
        for (const CFolderFileFacts* file : set.unnamed) {
            const std::string suffix = Par1Suffix(file->par1->volume);
            if (!suffix.empty()) claims.Claim(*file, base + "." + suffix);
        }
    }
}

// Groups of RAR files that carry parts of one file: each joins the first that carried it.
class CRarGroups {
public:
    // Each member starts as the root of a group of its own.
    explicit CRarGroups(std::size_t count) : parent(count) {
        std::iota(parent.begin(), parent.end(), std::size_t(0));
    }
    // Whole files and directories link nothing, as unrelated archives may hold equal ones. If
    // volume 1 and 2 share the split file a, and volume 2 and 3 share b, all three end up in one
    // group, though 1 and 3 have nothing in common.
    void Carry(std::size_t member, const CRarVolumeInfo& rar) {
        for (const CRarCarriedFile& file : rar.files) {
            if (file.directory || !(file.splitBefore || file.splitAfter)) continue;
            // Format, size and time go in with the name, so that two archives that hold different
            // files of the same name are not joined.
            const std::string id =
                Format("%d|%llu|%u|", int(rar.format),
                       static_cast<unsigned long long>(file.unpackedSize), file.time) +
                MakeLower(file.name);
            auto [it, added] = firstCarrier.try_emplace(id, member);
            if (!added) Join(member, it->second);
        }
    }
    // Follows parents up to the member that is its own parent, and shortens the path on the way,
    // which keeps later calls quick.
    std::size_t Root(std::size_t member) {
        while (parent[member] != member) member = parent[member] = parent[parent[member]];
        return member;
    }

private:
    // Links root to root, so both groups merge whole. If they are one group already, the root is
    // set to itself and nothing changes.
    void Join(std::size_t a, std::size_t b) { parent[Root(a)] = Root(b); }
    std::vector<std::size_t> parent;
    std::map<std::string, std::size_t> firstCarrier;
};

void NameRarVolumes(const std::vector<CFolderFileFacts>& files,
                    const std::map<std::string, std::string>& entryNames, CClaims& claims) {
    struct CMember {
        const CFolderFileFacts* file;
        std::string givenName;  // a name it already has: its own, or an entry's
    };
    std::vector<CMember> members;
    for (const CFolderFileFacts& file : files) {
        // Without a main header it is unknown whether the file is a volume at all.
        if (file.rar.format == ERarFormat::none || !file.rar.mainRead) continue;
        if (!file.candidate) {
            members.push_back({&file, file.name});
        } else {
            auto entry = entryNames.find(file.key);
            members.push_back({&file, entry == entryNames.end() ? std::string() : entry->second});
        }
    }
    CRarGroups groups(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) groups.Carry(i, members[i].file->rar);
    std::map<std::size_t, std::vector<const CMember*>> byRoot;
    // Roots are taken after the last Carry, since a later join can change them. The pointers stay
    // good because members no longer grows.
    for (std::size_t i = 0; i < members.size(); ++i) byRoot[groups.Root(i)].push_back(&members[i]);

    for (const auto& [root, group] : byRoot) {
        const bool anyUnnamed = std::any_of(group.begin(), group.end(), [](const CMember* m) {
            return m->file->candidate && m->givenName.empty();
        });
        if (!anyUnnamed) continue;
        // The largest file the group carries, for a base when no volume gives one.
        const CRarCarriedFile* largest = nullptr;
        // The strict comparison keeps the first of equally large files, and a file of size 0 still
        // counts when there is no other.
        for (const CMember* member : group)
            for (const CRarCarriedFile& file : member->file->rar.files)
                if (!file.directory && (!largest || file.unpackedSize > largest->unpackedSize))
                    largest = &file;
        const std::string carriedBase =
            largest ? WithoutExtension(LastComponent(largest->name)) : std::string();

        if (group.size() == 1 && !group.front()->file->rar.volume) {
            // A whole archive of its own is renamed only from a made-up name: one a person
            // gave (comic.cbr) is its name.
            const CFolderFileFacts& file = *group.front()->file;
            if (LooksObfuscated(file.name) && !carriedBase.empty())
                claims.Claim(file, carriedBase + ".rar");
            continue;
        }
        // An archive that is not a volume does not belong in a split set, so a group that contains
        // one gets no names.
        if (std::any_of(group.begin(), group.end(),
                        [](const CMember* m) { return !m->file->rar.volume; }))
            continue;

        // The base and width from a volume that has its name, the first one preferred;
        // else from the first volume's plain name, else from the largest file.
        const CMember* first = nullptr;
        const CMember* named = nullptr;
        std::uint32_t highest = 0;
        bool newNumbering = false;
        for (const CMember* member : group) {
            const CRarVolumeInfo& rar = member->file->rar;
            if (rar.volumeNumber) highest = std::max(highest, *rar.volumeNumber);
            // An empty volumeNumber does not compare equal to 0, so a volume of unknown number is
            // never taken for the first. A volume 0 with a given name replaces one without.
            if (rar.volumeNumber == 0u && (!first || !member->givenName.empty())) first = member;
            if (!member->givenName.empty() && (!named || rar.volumeNumber == 0u)) named = member;
            newNumbering = newNumbering || rar.newNumbering;
        }
        std::string base;
        // Names count from 1, so a highest number of 9 stands for part 10 and needs two digits.
        unsigned width = Digits(std::uint64_t(highest) + 1);
        std::string ext;
        if (named && SplitArchiveName(named->givenName, base, ext)) {
            // A name that is already there overrules the header flags, so new names follow the
            // numbering in use beside them.
            newNumbering = ArchiveSchemeOf(ext) == kSchemeRarNew;
            // Eight is the length of part and .rar around the digits: part001.rar has 11
            // characters, which leaves a width of 3.
            if (newNumbering) width = unsigned(ext.size() - 8);
        } else if (first && !LooksObfuscated(first->file->name)) {
            base = BaseOfPlainName(first->file->name);
        } else {
            base = carriedBase;
        }
        if (base.empty()) continue;
        for (const CMember* member : group) {
            const CRarVolumeInfo& rar = member->file->rar;
            // A volume without a known number is left alone, as its place in the set would be a
            // guess.
            if (!member->file->candidate || !member->givenName.empty() || !rar.volumeNumber)
                continue;
            claims.Claim(*member->file,
                         RarVolumeName(base, newNumbering, width, *rar.volumeNumber));
        }
    }
}

}  // namespace

std::string ArchiveBaseForSet(const std::string& name) {
    std::string base, ext;
    CVolumeSuffix suffix;
    if (SplitVolumeName(name, base, ext, suffix)) {
        // show.7z.001 and show.zip.001 make sets called show.
        if (suffix.scheme == kSchemeNumbered)
            for (const char* archive : {".7z", ".zip", ".rar"})
                if (EndsWithNoCase(base, archive) && base.size() > std::string_view(archive).size())
                    return base.substr(0, base.size() - std::string_view(archive).size());
        return base;
    }
    return WithoutExtension(name);
}

// show.vol003+04.par2 gives show, while show.volume.par2 gives show.volume, because no sign with
// digits on both sides follows. A name without .par2 comes back unchanged.
std::string Par2SetName(const std::string& fileName) {
    if (!EndsWithNoCase(fileName, ".par2")) return fileName;
    std::string base = fileName.substr(0, fileName.size() - 5);
    const std::string lower = MakeLower(base);
    const std::size_t vol = lower.rfind(".vol");
    if (vol == std::string::npos) return base;
    const std::string tail = lower.substr(vol + 4);
    const std::size_t sign = tail.find_first_of("+-");
    const auto digits = [](const std::string& text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    };
    if (sign != std::string::npos && digits(tail.substr(0, sign)) && digits(tail.substr(sign + 1)))
        base.resize(vol);
    return base;
}

// True for eight or more characters that are all hex digits, such as deadbeef, or for twelve or
// more letters and digits mixed, such as x7k2m9q4z1w8. Long words without digits pass as names.
bool LooksObfuscated(const std::string& name) {
    std::string stem = name;
    // A numeric extension (a8f3e1c09b.01) says nothing of the name.
    const std::size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0 &&
        std::all_of(stem.begin() + std::ptrdiff_t(dot) + 1, stem.end(), IsDigit))
        stem.resize(dot);
    if (stem.size() < 8) return false;
    bool digits = false, letters = false, hex = true;
    for (char c : stem) {
        if (IsDigit(c)) {
            digits = true;
        } else if (IsLetter(c)) {
            letters = true;
            const char lower = FoldAscii(c);
            // One letter beyond f rules out the hex case, and the longer mixed form has to decide.
            if (lower < 'a' || lower > 'f') hex = false;
        } else {
            return false;  // a separator: a person's name
        }
    }
    return hex || (stem.size() >= 12 && digits && letters);
}

// claims holds pointers into files, so nothing may change files before Resolve returns. entryNames
// carries the names MatchEntries found to NameRarVolumes, where they count as given.
CTrueNameResult AssignTrueNames(const std::vector<CFolderFileFacts>& files,
                                const std::vector<CListedEntry>& entries) {
    CClaims claims;
    std::map<std::string, std::string> entryNames;
    MatchEntries(files, entries, claims, entryNames);
    NamePar2Files(files, claims);
    NamePar1Volumes(files, claims);
    NameRarVolumes(files, entryNames, claims);
    return claims.Resolve(files);
}

}  // namespace fh
