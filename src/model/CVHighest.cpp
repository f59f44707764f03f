#include "model/CVHighest.h"

#include <algorithm>
#include <climits>

#include "model/MapPosition.h"
#include "model/NameRules.h"
#include "platform/Text.h"

namespace fh {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A quick test that every RAR volume name passes (it ends in rar or in r, s, t or u and
// two digits, in any case), so that the patterns run only on likely names.
bool MayBeVolumeName(const std::string& name) {
    const std::size_t n = name.size();
    if (n < 4) return false;
    const char a = FoldAscii(name[n - 3]);
    if (a == 'r' && FoldAscii(name[n - 2]) == 'a' && FoldAscii(name[n - 1]) == 'r') return true;
    return a >= 'r' && a <= 'u' && IsDigit(name[n - 2]) && IsDigit(name[n - 1]);
}

// What PartNumberOf and ArchiveSchemeOf give for a suffix as SplitArchiveName returns it
// (rar, r05, part07.rar), and the digits of a second-scheme suffix; read off the suffix,
// which the split has already matched, instead of matching again.
CVolumeSuffix ClassifySuffix(const std::string& ext) {
    if (ext == "rar") return {kSchemeRarOld, 0, 0};
    if (ext.size() == 3)  // [rstu]\d\d
        return {
            kSchemeRarOld,
            unsigned(ext[0] - 'r') * 100 + unsigned(ext[1] - '0') * 10 + unsigned(ext[2] - '0') + 1,
            0};
    // part\d{1,4}.rar: the digits end before the character that precedes rar, which may
    // be a digit itself.
    CVolumeSuffix suffix{kSchemeRarNew, 0, unsigned(ext.size() - 8)};
    for (std::size_t i = 4; i < ext.size() - 4; ++i)
        suffix.part = suffix.part * 10 + unsigned(ext[i] - '0');
    return suffix;
}

// A lower-case volume name of any scheme: its archive's key, its suffix and what that
// says. RAR names first, as the layer has always split them.
bool SplitLowerVolumeName(const std::string& lowerName, std::string& key, std::string& ext,
                          CVolumeSuffix& suffix) {
    if (MayBeVolumeName(lowerName) && SplitArchiveNameFast(lowerName, key, ext)) {
        suffix = ClassifySuffix(ext);
        return true;
    }
    return SplitOtherVolumeName(lowerName, key, ext, suffix);
}

// The display spelling of a base split from a lower-case name.
std::string DisplayBase(const std::string& displayName, const std::string& lowerName,
                        const std::string& base) {
    if (EqualNoCase(displayName, lowerName)) return displayName.substr(0, base.size());
    std::string displayBase, ext;
    CVolumeSuffix suffix;
    return SplitVolumeName(displayName, displayBase, ext, suffix) ? displayBase : base;
}

// The entry of the last key looked up in a map, kept while that key is asked for again.
// The map is changed only through Put, so a key found missing stays missing.
template <class Map>
class CLastFind {
public:
    explicit CLastFind(Map& searched) : map(searched) {}
    typename Map::iterator Find(const std::string& key) {
        if (!valid || key != last) {
            last = key;
            found = map.find(key);
            valid = true;
        }
        return found;
    }
    // After key went in at it.
    void Put(const std::string& key, typename Map::iterator it) {
        last = key;
        found = it;
        valid = true;
    }
    typename Map::iterator End() const { return map.end(); }

private:
    Map& map;
    std::string last;
    typename Map::iterator found{};
    bool valid = false;
};

}  // namespace

struct CVHighest::CArchiveCursor {
    CLastFind<std::map<std::string, unsigned>> widths;
    CLastFind<std::map<std::string, CVHighestCont>> highest;
    std::map<std::string, unsigned>& widthMap;

    // Keeps the fewest digits any name of the archive shows.
    void NoteWidth(const std::string& key, unsigned width) {
        if (width == 0) return;
        auto it = widths.Find(key);
        if (it != widths.End())
            it->second = std::min(it->second, width);
        else
            widths.Put(key, widthMap.emplace(key, width).first);
    }
};

bool SplitArchiveNameFast(const std::string& name, std::string& base, std::string& ext) {
    // The pattern's lazy base ends at the first dot after which the rest is a whole
    // suffix: part, 1 to 4 digits, any character and rar (9 to 12 characters), or
    // [rstu] and two digits, or rar (3 characters). Longer rests mean earlier dots.
    const std::size_t n = name.size();
    auto isPartSuffix = [&](std::size_t from) {
        if (!EqualNoCase(std::string_view(name).substr(from, 4), "part")) return false;
        for (std::size_t i = from + 4; i < n - 4; ++i)
            if (!IsDigit(name[i])) return false;
        return EqualNoCase(std::string_view(name).substr(n - 3), "rar");
    };
    auto split = [&](std::size_t dot) {
        base.assign(name, 0, dot);
        ext = MakeLower(std::string_view(name).substr(dot + 1));
        return true;
    };
    for (std::size_t length = 12; length >= 9; --length) {
        if (length + 1 > n) continue;
        const std::size_t dot = n - length - 1;
        if (name[dot] == '.' && isPartSuffix(dot + 1)) return split(dot);
    }
    if (n >= 4 && name[n - 4] == '.') {
        const char a = FoldAscii(name[n - 3]);
        if ((a >= 'r' && a <= 'u' && IsDigit(name[n - 2]) && IsDigit(name[n - 1])) ||
            EqualNoCase(std::string_view(name).substr(n - 3), "rar"))
            return split(n - 4);
    }
    return false;
}

unsigned PartDigitWidth(const std::string& name) {
    // ...part<1 to 4 digits><any character>rar, as the second-scheme pattern has it.
    const std::size_t n = name.size();
    if (n < 9 || !EndsWithNoCase(name, "rar")) return 0;
    std::size_t digits = 0;
    while (digits < 4 && digits + 4 < n && IsDigit(name[n - 5 - digits])) ++digits;
    if (digits == 0 || n < 8 + digits) return 0;
    return EqualNoCase(std::string_view(name).substr(n - 8 - digits, 4), "part") ? digits : 0;
}

std::string ArchiveVolumeName(const std::string& base, const CVHighestCont& highest,
                              unsigned part) {
    if (highest.scheme == kSchemeNumbered) {
        if (part == 0 || part > 999) return {};
        return base + Format(".%03u", part);
    }
    if (highest.scheme == kSchemeZipSplit) {
        if (part == 0) return base + ".zip";
        if (part > 999) return {};
        return base + Format(".z%02u", part);
    }
    if (highest.scheme == 1) {
        if (part == 0) return base + ".rar";
        if (part > 400) return {};
        return base + "." + PartName(part - 1, 1);
    }
    if (highest.scheme == 2 && part > 0) {
        char digits[16];
        int count = 0;
        for (unsigned rest = part; rest; rest /= 10) digits[count++] = char('0' + rest % 10);
        const int width = highest.partWidth ? highest.partWidth : 3;
        std::string name;
        name.reserve(base.size() + 10 + std::max(width, count));
        name.append(base).append(".part");
        if (count < width) name.append(std::size_t(width - count), '0');
        while (count) name.push_back(digits[--count]);
        return name.append(".rar");
    }
    return {};
}

std::vector<std::string> ArchiveVolumeNames(const std::string& base, const CVHighestCont& highest) {
    std::vector<std::string> names;
    if (highest.scheme == kSchemeRarOld) {
        // Volume indexes -1 (the .rar) to highestPart - 1.
        const std::int32_t last = std::min<std::int32_t>(highest.highestPart, 400) - 1;
        if (last >= -1) names.reserve(static_cast<std::size_t>(last + 2));
        for (std::int32_t index = -1; index <= last; ++index)
            names.push_back(base + "." + VolumeExtension(index));
        return names;
    }
    // Parts 1 to highestPart; an archive that only shows a part 0 still wants part 1. A
    // split zip ends in its .zip.
    const std::int32_t last =
        std::min<std::int32_t>(std::max<std::int32_t>(highest.highestPart, 1),
                               highest.scheme == kSchemeRarNew ? INT32_MAX : 999);
    names.reserve(static_cast<std::size_t>(last) + 1);
    for (std::int32_t part = 1; part <= last; ++part)
        names.push_back(ArchiveVolumeName(base, highest, static_cast<unsigned>(part)));
    if (highest.scheme == kSchemeZipSplit) names.push_back(ArchiveVolumeName(base, highest, 0));
    return names;
}

bool CVHighest::RefreshHighest(bool quick) {
    if (!RefreshPar(quick) || !ReportStep("Estimating RAR part counts...", 65)) return false;
    EstimatePartCounts();
    return true;
}

void CVHighest::ApplyListRule(const std::string& lowerName, const std::string& listedName,
                              CArchiveCursor& cursor) {
    std::string key, ext;
    CVolumeSuffix suffix;
    if (!SplitLowerVolumeName(lowerName, key, ext, suffix)) return;
    if (ext == "rar") {
        // The whole name may still end in partN?rar (as "xpart07.rar" does).
        suffix.part = PartNumberOf(lowerName);
        suffix.scheme = static_cast<std::uint8_t>(ArchiveSchemeOf(lowerName));
        suffix.width = PartDigitWidth(lowerName);
    }
    if (suffix.part == 0) return;
    cursor.NoteWidth(key, suffix.width);
    auto it = cursor.highest.Find(key);
    if (it != highestMap.end() && it->second.highestPart > std::int64_t(suffix.part)) return;

    CVHighestCont record;
    record.baseName = DisplayBase(listedName, lowerName, key);
    record.scheme = suffix.scheme;
    record.highestPart = static_cast<std::int32_t>(suffix.part);
    record.fromList = true;
    cursor.highest.Put(key, highestMap.insert_or_assign(it, key, std::move(record)));
}

void CVHighest::ApplyDiskRule(const std::string& lowerName, const CVDiskCont& file,
                              CArchiveCursor& cursor,
                              std::vector<std::pair<std::string, std::uint64_t>>& zipFiles) {
    std::string key, ext;
    CVolumeSuffix suffix;
    if (!SplitLowerVolumeName(lowerName, key, ext, suffix)) return;
    const std::uint64_t s = file.size;
    if (suffix.scheme == kSchemeZipSplit && suffix.part == 0) {
        // name.zip is the last volume of a split zip only: it joins the record that .zNN
        // volumes make, once they all are known.
        zipFiles.emplace_back(key, s);
        return;
    }
    cursor.NoteWidth(key, suffix.width);
    const unsigned n = suffix.part;

    auto it = cursor.highest.Find(key);
    if (it == highestMap.end()) {
        CVHighestCont record;
        record.baseName = DisplayBase(file.TrueName(), lowerName, key);
        record.scheme = suffix.scheme;
        record.lowestPart = n;
        record.highestPart = static_cast<std::int32_t>(n);
        record.highestPartSize = s;
        record.maxPartSize = s;
        cursor.highest.Put(key, highestMap.emplace(key, std::move(record)).first);
        return;
    }
    CVHighestCont& record = it->second;
    record.maxPartSize = std::max(record.maxPartSize, s);
    if (std::int64_t(n) >= record.highestPart) {
        record.highestPart = static_cast<std::int32_t>(n);
        record.highestPartSize = s;
    }
    if (n != 0 && (record.lowestPart == 0 || n < record.lowestPart)) record.lowestPart = n;
}

bool CVHighest::EstimatePartCounts() {
    highestMap.clear();
    std::map<std::string, unsigned> widths;
    CArchiveCursor cursor{CLastFind(widths), CLastFind(highestMap), widths};

    // Each pass walks its map in key order, so which display name survives among equal
    // part numbers (the later one) never depends on hashing.
    for (const auto& [key, child] : childNameMap) ApplyListRule(key, child.child->name, cursor);
    for (const auto& [key, record] : sfvMap) ApplyListRule(key, record.name, cursor);
    std::vector<std::pair<std::string, std::uint64_t>> zipFiles;
    {
        // Names and sizes only, which the worker never changes; one lock for the walk.
        std::lock_guard lock(filesLock);
        for (const auto& [key, record] : files)
            ApplyDiskRule(ModelKeyOf(key, record), record, cursor, zipFiles);
    }
    for (const auto& [key, size] : zipFiles) {
        auto it = highestMap.find(key);
        if (it == highestMap.end() || it->second.scheme != kSchemeZipSplit) continue;
        it->second.maxPartSize = std::max(it->second.maxPartSize, size);
        it->second.highestPartSize = size;
    }

    for (const auto& [key, width] : widths) {
        auto it = highestMap.find(key);
        if (it != highestMap.end() && it->second.scheme == 2)
            it->second.partWidth = static_cast<std::uint8_t>(width);
    }
    return true;
}

bool CVHighest::LookupHighest(const std::string& key, CVHighestCont& highest) const {
    auto it = highestMap.find(key);
    if (it == highestMap.end()) return false;
    highest = it->second;
    return true;
}

bool CVHighest::ArchiveOfVolume(const std::string& name, std::string& key,
                                CVolumeSuffix& suffix) const {
    std::string base, ext;
    if (!SplitVolumeName(name, base, ext, suffix)) return false;
    key = MakeLower(base);
    if (suffix.scheme != kSchemeZipSplit || suffix.part != 0) return true;
    auto it = highestMap.find(key);
    return it != highestMap.end() && it->second.scheme == kSchemeZipSplit;
}

CHighestPosition CVHighest::GetHighestStartPosition() const {
    return StartPosition(highestMap);
}

void CVHighest::GetNextHighest(CHighestPosition& position, std::string& key,
                               CVHighestCont& highest) const {
    NextPosition(highestMap, position, key, highest);
}

}  // namespace fh
