#include "model/CVHighest.h"

#include <algorithm>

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

// Keeps the fewest digits any name of the archive shows.
void NoteWidth(std::map<std::string, unsigned>& widths, const std::string& key,
               const std::string& name) {
    const unsigned width = PartDigitWidth(name);
    if (width == 0) return;
    auto [it, inserted] = widths.try_emplace(key, width);
    if (!inserted) it->second = std::min(it->second, width);
}

}  // namespace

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
    if (highest.scheme == 1) {
        if (part == 0) return base + ".rar";
        if (part > 400) return {};
        return base + "." + PartName(part - 1, 1);
    }
    if (highest.scheme == 2 && part > 0) {
        const int width = highest.partWidth ? highest.partWidth : 3;
        return base + Format(".part%0*u.rar", width, part);
    }
    return {};
}

bool CVHighest::RefreshHighest(bool quick) {
    RefreshPar(quick);
    SetProgress("Estimating RAR part counts...", 65);
    EstimatePartCounts();
    return true;
}

void CVHighest::ApplyListRule(const std::string& lowerName, const std::string& listedName,
                              std::map<std::string, unsigned>& widths) {
    if (!MayBeVolumeName(lowerName)) return;
    const unsigned n = PartNumberOf(lowerName);
    if (n == 0) return;
    std::string key, ext;
    if (!SplitArchiveName(lowerName, key, ext)) return;
    NoteWidth(widths, key, lowerName);
    auto it = highestMap.find(key);
    if (it != highestMap.end() && it->second.highestPart > std::int64_t(n)) return;

    CVHighestCont record;
    std::string displayBase;
    record.baseName = SplitArchiveName(listedName, displayBase, ext) ? displayBase : key;
    record.scheme = static_cast<std::uint8_t>(ArchiveSchemeOf(lowerName));
    record.highestPart = static_cast<std::int32_t>(n);
    record.fromList = true;
    highestMap[key] = std::move(record);
}

void CVHighest::ApplyDiskRule(const std::string& lowerName, const CVDiskCont& file,
                              std::map<std::string, unsigned>& widths) {
    if (!MayBeVolumeName(lowerName)) return;
    std::string key, ext;
    if (!SplitArchiveName(lowerName, key, ext)) return;
    NoteWidth(widths, key, lowerName);
    const unsigned n = PartNumberOf(ext);
    const std::uint64_t s = file.size;

    auto it = highestMap.find(key);
    if (it == highestMap.end()) {
        CVHighestCont record;
        std::string displayBase, displayExt;
        record.baseName = SplitArchiveName(file.name, displayBase, displayExt) ? displayBase : key;
        record.scheme = static_cast<std::uint8_t>(ArchiveSchemeOf(ext));
        record.lowestPart = n;
        record.highestPart = static_cast<std::int32_t>(n);
        record.highestPartSize = s;
        record.maxPartSize = s;
        highestMap.emplace(key, std::move(record));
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

    // Each pass walks its map in key order, so which display name survives among equal
    // part numbers (the later one) never depends on hashing.
    for (const auto& [key, child] : childNameMap) ApplyListRule(key, child->name, widths);
    for (auto position = GetSfvStartPosition(); position;) {
        std::string key;
        CVSfvCont record;
        GetNextSfv(position, key, record);
        ApplyListRule(key, record.name, widths);
    }
    for (CFilePosition position = GetFileStartPosition(); position;) {
        std::string key;
        CVDiskCont record;
        GetNextFile(position, key, record);
        ApplyDiskRule(key, record, widths);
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

CHighestPosition CVHighest::GetHighestStartPosition() const {
    return StartPosition(highestMap);
}

void CVHighest::GetNextHighest(CHighestPosition& position, std::string& key,
                               CVHighestCont& highest) const {
    NextPosition(highestMap, position, key, highest);
}

}  // namespace fh
