#pragma once
// The file-name rules that every layer shares (RAR volume names in both schemes, PAR
// volume names, volume numbering) and the text helpers of the list and status bar.

#include <cstdint>
#include <string>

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

// Through the desktop of the document the text is about.
bool CopyTextToClipboard(CDesktop& desktop, const std::string& text);
// Shows message + "\n\nCause: %s\n" with the text of the thread's last error.
void ShowLastError(CDesktop& desktop, const std::string& message);
std::string LastErrorText();

}  // namespace fh
