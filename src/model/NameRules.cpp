/*
 * Takes file names apart into a base and a volume extension, and turns extensions into part
 * numbers and back. The RAR and PAR splits go through patterns compiled once, while numbered and
 * split zip names are read by hand from their last dot. SplitVolumeName joins both ways, and
 * ClassifyVolumeSuffix tells the scheme of an extension already split off. Apart from these rules
 * it formats sizes and shows clipboard and system errors on the desktop it is given.
 */
#include "model/NameRules.h"

#include <boost/regex.hpp>
#include <mutex>

#include "platform/Desktop.h"
#include "platform/LastError.h"
#include "platform/Text.h"

namespace fh {

namespace {

// Compiled on first use; a function-local static is initialised once, thread-safely.
struct CPatterns {
    // The base is matched as short as possible, so Movie.part07.rar gives Movie and part07.rar; a
    // greedy base would take the last dot and give Movie.part07 and rar.
    const boost::regex archive{R"(^(.*?)\.((part\d{1,4}.rar)|([rstu]\d\d|rar))$)",
                               boost::regex::perl | boost::regex::icase};
    const boost::regex par{R"(^(.*)\.([pq]\d\d|par)$)", boost::regex::perl | boost::regex::icase};
    // The alternation divides the whole pattern and regex_match needs the whole text: it fits any
    // text ending in such a letter and two digits, or exactly rar. A name like movie.rar fits
    // neither half.
    const boost::regex schemeOld{R"(^.*[rstu]\d\d|rar$)", boost::regex::perl | boost::regex::icase};
    const boost::regex schemeNew{R"(^.*part\d{1,4}.rar$)",
                                 boost::regex::perl | boost::regex::icase};
    const boost::regex partNumber{R"(^.*part(\d{1,4}).rar$)",
                                  boost::regex::perl | boost::regex::icase};
};

const CPatterns& Patterns() {
    static const CPatterns patterns;
    return patterns;
}

// Boost.Regex hands matcher state blocks between threads through a cache inside its
// shared library, whose atomics ThreadSanitizer cannot see; under it, one lock around each
// match makes that hand-over visible. Elsewhere the cache is safe as it stands, and a lock
// would make every thread that judges a folder wait for the others' matches.
#if defined(__SANITIZE_THREAD__)
#define FH_ORDER_MATCHES 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FH_ORDER_MATCHES 1
#endif
#endif

// Held for one match: the lock under ThreadSanitizer, nothing elsewhere.
std::unique_lock<std::mutex> OrderMatch() {
#ifdef FH_ORDER_MATCHES
    static std::mutex matchLock;
    return std::unique_lock(matchLock);
#else
    // A lock object without a mutex, which does nothing when it is destroyed.
    return {};
#endif
}

bool Match(const std::string& text, const boost::regex& pattern) {
    const auto lock = OrderMatch();
    return boost::regex_match(text, pattern);
}

bool Match(const std::string& text, boost::smatch& match, const boost::regex& pattern) {
    const auto lock = OrderMatch();
    return boost::regex_match(text, match, pattern);
}

// Compares with the ASCII digits directly, so the answer depends on no locale and a negative char
// is simply no digit.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Leaves base and ext untouched when the pattern does not fit. The base keeps its case; only the
// extension is lowered.
bool SplitWith(const boost::regex& pattern, const std::string& name, std::string& base,
               std::string& ext) {
    boost::smatch match;
    if (!Match(name, match, pattern)) return false;
    base = match.str(1);
    ext = MakeLower(match.str(2));
    return true;
}

}  // namespace

bool EndsInLetterAndTwoDigits(std::string_view name, std::string_view letters) {
    const std::size_t n = name.size();
    return n >= 4 && name[n - 4] == '.' &&
           letters.find(FoldAscii(name[n - 3])) != std::string_view::npos && IsDigit(name[n - 2]) &&
           IsDigit(name[n - 1]);
}

bool SplitArchiveName(const std::string& name, std::string& base, std::string& ext) {
    return SplitWith(Patterns().archive, name, base, ext);
}

bool SplitParName(const std::string& name, std::string& base, std::string& ext) {
    return SplitWith(Patterns().par, name, base, ext);
}

// No text fits both patterns, since the second needs more than a bare rar and ends in no digit, so
// the order of the tests does not matter.
int ArchiveSchemeOf(const std::string& text) {
    if (Match(text, Patterns().schemeOld)) return 1;
    if (Match(text, Patterns().schemeNew)) return 2;
    return 0;
}

// For old-scheme names the result is one more than VolumeIndexOf gives, which leaves 0 for the
// .rar that comes first: r05 gives 6 and s00 gives 101. A plain .rar and a name of no scheme both
// give 0.
unsigned PartNumberOf(const std::string& text) {
    // Kept in a variable because the match refers to the characters of the text it was made from.
    const std::string lower = MakeLower(text);
    boost::smatch match;
    if (Match(lower, match, Patterns().partNumber)) {
        unsigned value = 0;
        for (char c : match.str(1)) value = value * 10 + unsigned(c - '0');
        return value;
    }
    const std::size_t n = lower.size();
    if (n >= 3 && lower[n - 3] >= 'r' && lower[n - 3] <= 'u' && IsDigit(lower[n - 2]) &&
        IsDigit(lower[n - 1])) {
        return unsigned(lower[n - 3] - 'r') * 100 + unsigned(lower[n - 2] - '0') * 10 +
               unsigned(lower[n - 1] - '0') + 1;
    }
    return 0;
}

// The .rar sorts before r00 by its -1. For s05 the sum is 1 * 100 + 0 * 10 + 5 = 105.
int VolumeIndexOf(const std::string& ext) {
    const std::string lower = MakeLower(ext);
    if (lower == "rar") return -1;
    if (lower.size() < 3) return 0;  // not an old-scheme extension; callers never pass one
    return (lower[0] - 'r') * 100 + (lower[1] - '0') * 10 + (lower[2] - '0');
}

// Index 105 gives the letter r + 1 = s, then 0 and 5: s05. The letters r to u cover the indexes 0
// to 399.
std::string VolumeExtension(int index) {
    if (index == -1) return "rar";
    std::string ext(3, '0');
    ext[0] = char('r' + index / 100);
    ext[1] = char('0' + (index % 100) / 10);
    ext[2] = char('0' + index % 10);
    return ext;
}

// For scheme 1 the number is the index of VolumeIndexOf, from 0 for r00, not the result of
// PartNumberOf, which is one higher. For scheme 2 it is the part number itself, padded to at least
// three digits.
std::string PartName(unsigned number, std::uint8_t scheme) {
    if (scheme == 1) return Format("%c%02u", int('r' + number / 100), number % 100);
    if (scheme == 2) return Format("part%03u.rar", number);
    return {};
}

// Each larger unit starts well before a full one is reached, so that the figure stays short:
// 512000 bytes is shown as 0.5 MB and 1000 bytes as 1.0 KB. A negative size fails all the larger
// tests and is told as Unknown.
std::string FormatSize(std::int64_t n) {
    const double value = static_cast<double>(n);
    if (n >= 1073741824000LL) return Format("%.1f TB", value * (1.0 / 1099511627776.0));
    if (n >= 1048576000LL) return Format("%0.1f GB", value * (1.0 / 1073741824.0));
    if (n >= 512000LL) return Format("%.1f MB", value * (1.0 / 1048576.0));
    if (n >= 1000) return Format("%.1f KB", value * (1.0 / 1024.0));
    if (n < 0) return "Unknown";
    return Format("%d Bytes", static_cast<int>(n));
}

bool SplitOtherVolumeName(std::string_view name, std::string& base, std::string& ext,
                          CVolumeSuffix& suffix) {
    const std::size_t dot = name.rfind('.');
    // A dot at the very start would leave an empty base, so such a name is no volume.
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view tail = name.substr(dot + 1);
    const auto allDigits = [](std::string_view text) {
        if (text.empty()) return false;
        for (char c : text)
            if (!IsDigit(c)) return false;
        return true;
    };
    // Called only with two or three characters that allDigits has passed, so the value cannot
    // overflow.
    const auto number = [](std::string_view digits) {
        unsigned value = 0;
        for (char c : digits) value = value * 10 + unsigned(c - '0');
        return value;
    };
    CVolumeSuffix found;
    if (tail.size() == 3 && allDigits(tail)) {
        found = {kSchemeNumbered, number(tail), 0};
    } else if ((tail.size() == 3 || tail.size() == 4) && FoldAscii(tail[0]) == 'z' &&
               allDigits(tail.substr(1))) {
        // Takes z01 as well as the longer z100. The extension zip also has three characters and a
        // z, but fails the digit test and reaches the next branch.
        found = {kSchemeZipSplit, number(tail.substr(1)), 0};
    } else if (EqualNoCase(tail, "zip")) {
        found = {kSchemeZipSplit, 0, 0};
    } else {
        return false;
    }
    // Numbering starts at 1: a .000 or .z00 is no volume.
    if (found.part == 0 && !EqualNoCase(tail, "zip")) return false;
    // The results are written only once the name is accepted; a caller's variables keep their
    // values on false.
    base.assign(name.substr(0, dot));
    ext = MakeLower(tail);
    suffix = found;
    return true;
}

CVolumeSuffix ClassifyVolumeSuffix(const std::string& ext) {
    CVolumeSuffix suffix;
    std::string base, rest;
    // The split needs a base before the dot, so a dummy one is put in front of the bare extension.
    if (SplitOtherVolumeName("x." + ext, base, rest, suffix)) return suffix;
    const int scheme = ArchiveSchemeOf(ext);
    if (scheme == 0) return suffix;
    suffix.scheme = static_cast<std::uint8_t>(scheme);
    suffix.part = PartNumberOf(ext);
    // The text around the digits, part and .rar, takes 8 characters: part07.rar has 10, so its
    // width is 2. This holds only for an extension without its base.
    if (scheme == kSchemeRarNew) suffix.width = unsigned(ext.size() - 8);
    return suffix;
}

bool SplitVolumeName(const std::string& name, std::string& base, std::string& ext,
                     CVolumeSuffix& suffix) {
    if (SplitArchiveName(name, base, ext)) {
        suffix = ClassifyVolumeSuffix(ext);
        return true;
    }
    return SplitOtherVolumeName(name, base, ext, suffix);
}

// A failure has been shown to the user by the time false is returned, so the caller need not
// report it again.
bool CopyTextToClipboard(CDesktop& desktop, const std::string& text) {
    switch (desktop.SetClipboardText(text)) {
        case EClipboardResult::ok:
            return true;
        case EClipboardResult::cannotOpen:
            desktop.ShowMessage("Cannot open the Clipboard", EMessageIcon::warning);
            return false;
        case EClipboardResult::cannotEmpty:
            desktop.ShowMessage("Cannot empty the Clipboard", EMessageIcon::warning);
            return false;
        case EClipboardResult::cannotSet:
            desktop.ShowMessage("Unable to set Clipboard data", EMessageIcon::warning);
            return false;
    }
    return false;
}

// Must be called before anything else can change the thread's last error. The text is fetched
// while the message is built, before the desktop is asked to show it.
void ShowLastError(CDesktop& desktop, const std::string& message) {
    desktop.ShowMessage(message + Format("\n\nCause: %s\n", LastErrorText().c_str()),
                        EMessageIcon::warning);
}

std::string LastErrorText() {
    return SystemErrorText(LastErrorCode());
}

}  // namespace fh
