#pragma once
// The file-name rules that every layer shares (RAR volume names in both schemes, PAR
// volume names, volume numbering) and the text helpers of the list and status bar.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Desktop.h"

namespace fh {

// name -> base + lower-case ext, e.g. Movie.CD1.part07.rar -> Movie.CD1 + part07.rar.
bool SplitArchiveName(const std::string& name, std::string& base, std::string& ext);
// name -> base + lower-case ext at the last dot, e.g. set.vol.P01 -> set.vol + p01.
bool SplitParName(const std::string& name, std::string& base, std::string& ext);
// 1 for an old-scheme extension or name (rar, r05, movie.r05), 2 for partN.rar, else 0.
int ArchiveSchemeOf(const std::string& text);
// partN.rar -> N; ...[rstu]NN -> (letter - 'r') * 100 + NN + 1; else 0.
unsigned PartNumberOf(const std::string& text);
// rar -> -1, r00 -> 0, s00 -> 100; the inverse of VolumeExtension.
int VolumeIndexOf(const std::string& ext);
std::string VolumeExtension(int index);
// Scheme 1: "r00".."u99"; scheme 2: "part007.rar"; else "".
std::string PartName(unsigned number, std::uint8_t scheme);
std::string FormatSize(std::int64_t bytes);

// The naming schemes of multi-volume archives: RAR's two, and the splits of other
// archivers, which an archive's record (CVHighestCont::scheme) says.
inline constexpr std::uint8_t kSchemeRarOld = 1;    // name.rar, name.r00, name.r01, ...
inline constexpr std::uint8_t kSchemeRarNew = 2;    // name.part1.rar, name.part2.rar, ...
inline constexpr std::uint8_t kSchemeNumbered = 3;  // name.7z.001, name.zip.001, name.001, ...
inline constexpr std::uint8_t kSchemeZipSplit = 4;  // name.z01, name.z02, ..., name.zip last

// What a volume suffix says: its scheme, its part number, the digits it is written with.
struct CVolumeSuffix {
    std::uint8_t scheme = 0;
    unsigned part = 0;   // rar and zip: 0 (the .rar comes first, the .zip last)
    unsigned width = 0;  // digits of a second-scheme part number; 0 for the other schemes
};

// A volume name of the numbered scheme (three digits from 001: name.7z.001 -> name.7z and
// 001, part 1) or of a split zip (name.z01 -> name and z01, part 1; name.zip -> name and
// zip, part 0, which is the last volume only of an archive that has .zNN volumes), with
// the extension in lower case. False for every other name, RAR's included.
bool SplitOtherVolumeName(std::string_view name, std::string& base, std::string& ext,
                          CVolumeSuffix& suffix);
// A volume name of any scheme: RAR's (SplitArchiveName), then the others.
bool SplitVolumeName(const std::string& name, std::string& base, std::string& ext,
                     CVolumeSuffix& suffix);
// What an extension as the splits give it (rar, r05, part07.rar, 001, z01, zip) says.
CVolumeSuffix ClassifyVolumeSuffix(const std::string& ext);

// Ends in a dot, one of the (lower-case) letters and two digits (.r00, .p01), in any case:
// the cheap test before a name's pattern is matched.
bool EndsInLetterAndTwoDigits(std::string_view name, std::string_view letters);

// Through the desktop of the document the text is about.
bool CopyTextToClipboard(CDesktop& desktop, const std::string& text);
// Shows message + "\n\nCause: %s\n" with the text of the thread's last error.
void ShowLastError(CDesktop& desktop, const std::string& message);
std::string LastErrorText();

}  // namespace fh
