#include "model/CVDescr.h"

#include <sys/stat.h>

#include "model/ListFileLimit.h"
#include "platform/Files.h"
#include "platform/LineReader.h"
#include "platform/Text.h"

namespace fh {

namespace {

// Room for the longest name and description with quotes and generous blanks; a longer
// line is read up to here and the rest skipped.
constexpr std::size_t kMaxDescrLine = 64 * 1024;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

bool ParseDescriptionLine(std::string_view line, std::string& name, std::string& description) {
    line = line.substr(0, line.find('\0'));
    if (line.empty() || line.front() != '"') return false;
    const std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos || close == 1) return false;
    const std::string_view rawName = TrimBlanks(line.substr(1, close - 1));
    if (rawName.empty() || rawName.size() > kMaxDescrName) return false;
    std::string_view text = TrimBlanks(line.substr(close + 1));
    if (text.size() > kMaxDescription) {
        std::size_t cut = kMaxDescription;
        // Back up over continuation bytes so that no character is cut in two.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text = TrimBlanks(text.substr(0, cut));
    }
    name.assign(rawName);
    description.assign(text);
    return true;
}

CQuestion DescrCleanQuestion() {
    return CQuestion{
        "CDescrCleanConfirmDlg",
        "Fernhollow - Descript.ion Spring Cleaning",
        "More than 50% of the information in the Descript.ion database is unused. Would you "
        "like to remove the unused information?  The unused information is descriptions of "
        "files that no longer exist.\n\n"
        "Letting the Descript.ion database grow too big will slow Fernhollow down.",
        "chk_hide_description_confirmation",
    };
}

bool CVDescr::RefreshDescr(bool quick) {
    if (!RefreshDisk()) return false;
    // After a Delete the descriptions of the deleted files may stay until the next full
    // refresh; re-reading would only cost time.
    if (quick) return true;
    if (!ReportStep("Reading Descript.ion database...", 45)) return false;
    ReadDescriptions();
    return true;
}

bool CVDescr::ReadDescriptions() {
    // The file system tells case apart: open the file as the folder spells it.
    CVDiskCont record;
    const std::string fileName = LookupFile(kDescrFileName, record) ? record.name : kDescrFileName;
    const std::string path = JoinPath(GetFolder(), fileName);

    CLineReader reader(kMaxDescrLine, kMaxListFileBytes);
    descriptionsDamaged = false;
    if (!reader.Open(path)) return false;

    descriptions.clear();
    // The disk spelling of every described file, for the rewrite.
    std::map<std::string, std::string> diskNames;
    std::size_t lines = 0;
    std::size_t used = 0;
    std::string_view line;
    bool overlong = false;
    std::string name;
    std::string description;
    while (reader.ReadLine(line, overlong)) {
        ++lines;
        if (!ParseDescriptionLine(line, name, description)) continue;
        if (!LookupFile(name, record)) continue;
        std::string key = MakeLower(name);
        diskNames[key] = record.name;
        descriptions[std::move(key)] = description;
        ++used;
    }
    if (reader.Damage() != ETextDamage::none) {
        // Nothing in it can be trusted, and a cleaned copy would throw away what could
        // not be read.
        descriptionsDamaged = true;
        descriptions.clear();
        return true;
    }

    if (used < lines / 2 && Prompt().Ask(DescrCleanQuestion()))
        WriteCleanedDescriptions(path, diskNames);
    return true;
}

bool CVDescr::WriteCleanedDescriptions(const std::string& path,
                                       const std::map<std::string, std::string>& diskNames) {
    std::string text;
    for (const auto& [key, description] : descriptions) {
        const auto spelled = diskNames.find(key);
        text += '"';
        text += spelled != diskNames.end() ? spelled->second : key;
        text += "\" ";
        text += description;
        text += "\r\n";
    }
    // Written beside the old file and renamed over it, so that a failure leaves the old
    // file whole.
    CAtomicFile file;
    const bool opened = file.Open(path);
    // The new file keeps the old one's permissions: a private file stays private.
    struct stat old;
    if (opened && ::stat(path.c_str(), &old) == 0) ::fchmod(file.Descriptor(), old.st_mode & 07777);
    if (!opened || !file.Write(text.data(), text.size()) || !file.Commit()) {
        Prompt().Warn("Descript.ion Cleaning\n\nCould not write new Descript.ion file");
        return false;
    }
    return true;
}

bool CVDescr::LookupDescription(const std::string& name, std::string& description) const {
    const auto it = descriptions.find(MakeLower(name));
    if (it == descriptions.end()) return false;
    description = it->second;
    return true;
}

}  // namespace fh
