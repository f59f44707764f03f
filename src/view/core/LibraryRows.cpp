/*
 * Turns a library folder's judgement into what its list row shows, and sums up all folders for the
 * status bar. The functions work on their arguments alone, with the current time passed in, except
 * that LibraryFreePaneText asks for the free space. Text, colour, order and problem filter treat a
 * waiting folder apart, because its other fields may still hold their defaults.
 */
#include "view/core/LibraryRows.h"

#include <tuple>

#include "model/NameRules.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace fh {

// The prefix ends in '/', so under root "/a" the folder "/a/b/c" becomes "b/c" while "/ab" does
// not match and comes back whole. A root of "/" already ends that way; a second slash would match
// nothing below it.
std::string LibraryFolderName(const std::string& root, const std::string& folder) {
    if (folder == root) return ".";
    const std::string prefix = root == "/" ? root : root + '/';
    if (folder.compare(0, prefix.size(), prefix) == 0) return folder.substr(prefix.size());
    return folder;
}

std::string OneLineSummary(const std::string& summary) {
    // Lines become "; ", and the blanks that line the names up in columns one blank.
    std::string line;
    // A line end or blank is only remembered, and written before the next visible character, so
    // none leads or trails and empty lines vanish: "a  b\n  c\n" gives "a b; c".
    bool blank = false, lineEnd = false;
    for (const char c : summary) {
        if (c == '\n') {
            lineEnd = !line.empty();
            blank = false;
        } else if (c == ' ' || c == '\t') {
            blank = !line.empty() && !lineEnd;
        } else {
            if (lineEnd)
                line += "; ";
            else if (blank)
                line += ' ';
            line += c;
            blank = lineEnd = false;
        }
    }
    return line;
}

std::int64_t LibraryDays(const CLibraryFolder& folder, std::int64_t now) {
    return (now - folder.newest) / 86400;
}

std::string LibraryColumnText(const CLibraryFolder& folder, const std::string& root, int column,
                              std::int64_t now) {
    const bool judged = folder.state != ELibraryState::waiting;
    switch (column) {
        case folderColumn:
            return LibraryFolderName(root, folder.folder);
        case verdictColumn:
            return folder.verdict;
        case archivesColumn:
            return judged ? Format("%zu", folder.archives) : std::string();
        case daysColumn:
            // Without the test on newest, a folder with 0 there would show the days since 1970.
            return judged && folder.newest > 0
                       ? Format("%lld", static_cast<long long>(LibraryDays(folder, now)))
                       : std::string();
        case sizeColumn:
            return judged ? FormatSize(folder.size) : std::string();
        case summaryColumn:
            return OneLineSummary(folder.summary);
        default:
            return {};
    }
}

EColour LibraryColour(const CLibraryFolder& folder) {
    // Asked first: a waiting folder whose problem flag is still false would come out green.
    if (folder.state == ELibraryState::waiting) return EColour::grey;
    if (!folder.problem) return EColour::green;
    return folder.pending ? EColour::orange : EColour::red;
}

bool LibraryLess(const CLibraryFolder& a, const CLibraryFolder& b, int column) {
    const int byName = CompareNoCase(a.folder, b.folder);
    // Compares the column's values, then the names without case, then their bytes, so names equal
    // but for case keep a fixed order. A folder against itself gives false, as a sort's comparison
    // must.
    const auto tie = [&](auto x, auto y) {
        if (x != y) return x < y;
        return byName != 0 ? byName < 0 : a.folder < b.folder;
    };
    switch (column) {
        case verdictColumn: {
            const auto rank = [](const CLibraryFolder& folder) {
                return folder.state == ELibraryState::waiting ? -1 : folder.severity;
            };
            // The swapped arguments put the highest rank first: severities 3 and 0 and a waiting
            // folder (-1) come in the order 3, 0, waiting.
            return tie(rank(b), rank(a));
        }
        case archivesColumn:
            return tie(a.archives, b.archives);
        case daysColumn:
            // Ascending days: the newest folder first.
            return tie(b.newest, a.newest);
        case sizeColumn:
            return tie(a.size, b.size);
        default:
            return tie(0, 0);
    }
}

bool ShowsAsProblem(const CLibraryFolder& folder) {
    return folder.state != ELibraryState::waiting && folder.problem;
}

std::string LibraryProblemsPaneText(const std::vector<CLibraryFolder>& folders) {
    std::size_t problems = 0;
    // Waiting folders count in the total but not as problems.
    for (const CLibraryFolder& folder : folders) problems += ShowsAsProblem(folder) ? 1 : 0;
    return Format("Problems: %zu / %zu", problems, folders.size());
}

std::string LibrarySizePaneText(const std::vector<CLibraryFolder>& folders) {
    std::int64_t bytes = 0;
    for (const CLibraryFolder& folder : folders) bytes += folder.size;
    return "Library: " + FormatSize(bytes);
}

std::string LibraryFreePaneText(const std::string& root) {
    std::uint64_t bytes = 0;
    // When the query fails the label stands without a number.
    if (!GetFreeSpace(root, bytes)) return "Free: ";
    return "Free: " + FormatSize(static_cast<std::int64_t>(bytes));
}

}  // namespace fh
