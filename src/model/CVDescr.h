#pragma once
// The second layer of the folder model: the descriptions that the folder's
// "descript.ion" file gives for the files on disk, and the offer to clean that file
// when most of it describes files that are gone.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "model/CVDisk.h"
#include "platform/Prompt.h"

namespace fh {

inline constexpr char kDescrFileName[] = "descript.ion";

// Longest name and description a line of "descript.ion" may give (bytes).
inline constexpr std::size_t kMaxDescrName = 259;
inline constexpr std::size_t kMaxDescription = 10239;

// One line of "descript.ion": '"', a name of non-quote characters, '"', the description.
// The name and the description come back trimmed at both ends; the name keeps its case.
// False when the line gives no name: no leading quote, nothing before the closing quote,
// no closing quote, or a name longer than kMaxDescrName. A description longer than
// kMaxDescription is cut at the last whole UTF-8 character within the limit. The line
// ends at its first NUL, as a C string would.
bool ParseDescriptionLine(std::string_view line, std::string& name, std::string& description);

// What the cleaning question asks, with the hide value that answers it unasked.
CQuestion DescrCleanQuestion();

class CVDescr : public CVDisk {
public:
    // The layer's refresh step; with quick set (after a Delete) the file is not re-read.
    bool RefreshDescr(bool quick);
    // Reads GetFolder() + "descript.ion"; false when there is no such file to read, and
    // then the descriptions stay as they were. A file larger than kMaxListFileBytes, or
    // one that is not text, is damaged: it gives no descriptions and is never cleaned.
    bool ReadDescriptions();
    // The file read last was damaged.
    bool DescriptionsDamaged() const { return descriptionsDamaged; }

    // The description of a file, by name in any case; false when it has none.
    bool LookupDescription(const std::string& name, std::string& description) const;
    // Keyed by the lower-case file name; only files that were on disk when read.
    const std::map<std::string, std::string>& Descriptions() const { return descriptions; }

protected:
    // Ordered by key, so that the cleaned file lists its lines in a fixed order.
    std::map<std::string, std::string> descriptions;

private:
    bool descriptionsDamaged = false;
    bool WriteCleanedDescriptions(const std::string& path,
                                  const std::map<std::string, std::string>& diskNames);
};

}  // namespace fh
