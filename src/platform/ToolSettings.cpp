#include "platform/ToolSettings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <utility>

#include "platform/Files.h"
#include "platform/LastError.h"
#include "platform/LineReader.h"
#include "platform/Text.h"

namespace fh {

namespace {

constexpr std::string_view kToolSection = "ToolSettings";
constexpr std::string_view kRecentSection = "RecentFolders";
constexpr std::string_view kRecentKey = "File";
constexpr std::string_view kWindowSection = "Window";
constexpr std::string_view kLibrarySection = "Libraries";
constexpr std::string_view kLibraryKey = "Root";
// The file holds a few dozen short lines; anything much larger is not ours.
constexpr std::size_t kMaxLine = 64 * 1024;
constexpr std::size_t kMaxLines = 10000;

struct CSection {
    std::string name;  // empty for the lines before the first section
    std::vector<std::string> lines;
};

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// "[name]" gives the section name.
bool ParseHeader(std::string_view line, std::string_view& name) {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
    name = Trim(line.substr(1, line.size() - 2));
    return true;
}

bool ParseEntry(std::string_view line, std::string_view& key, std::string_view& value) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    key = Trim(line.substr(0, equals));
    value = Trim(line.substr(equals + 1));
    return !key.empty();
}

std::optional<std::uint32_t> ParseNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
    if (text.size() > 10) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + std::uint64_t(c - '0');
    }
    if (value > 0xFFFFFFFFu) return std::nullopt;
    return std::uint32_t(value);
}

// Lines of the file by section. A file that cannot be read, or does not look like a
// settings file (overlong lines, too many lines), counts as empty.
std::vector<CSection> Load(const std::string& path) {
    std::vector<CSection> sections(1);
    CLineReader reader(kMaxLine);
    if (!reader.Open(path)) return sections;
    std::string_view line;
    bool overlong = false;
    std::size_t count = 0;
    while (reader.ReadLine(line, overlong)) {
        if (overlong || ++count > kMaxLines || line.find('\0') != std::string_view::npos)
            return std::vector<CSection>(1);
        std::string_view name;
        if (ParseHeader(line, name))
            sections.push_back({std::string(name), {}});
        else if (!Trim(line).empty())
            sections.back().lines.emplace_back(line);
    }
    return sections;
}

bool IsSection(const CSection& section, std::string_view name) {
    return !section.name.empty() && EqualNoCase(section.name, name);
}

bool IsStorable(std::string_view text) {
    return text.find_first_of(std::string_view("=[\r\n\0", 5)) == std::string_view::npos;
}

bool MakeFolders(const std::string& filePath) {
    for (std::size_t slash = filePath.find('/', 1); slash != std::string::npos;
         slash = filePath.find('/', slash + 1)) {
        const std::string folder = filePath.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return FailWithErrno();
    }
    return true;
}

bool Save(const std::string& path, const std::vector<CSection>& sections) {
    std::string text;
    for (const CSection& section : sections) {
        if (section.name.empty() && section.lines.empty()) continue;
        if (!section.name.empty()) {
            if (!text.empty()) text += '\n';
            text += '[' + section.name + "]\n";
        }
        for (const std::string& line : section.lines) text += line + '\n';
    }
    // A settings file kept elsewhere and linked here stays a link.
    std::string target = path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    } else if (!MakeFolders(path)) {
        return false;
    }
    CAtomicFile file;
    return file.Open(target) && file.Write(text.data(), text.size()) && file.Commit();
}

// Holds an exclusive flock on "<settings file>.lock" for as long as it lives, so that the
// desktop program and a CLI run that change the settings at the same time each read the
// other's change before they write: a change is read, made and written in one locked
// step. A lock file beside the settings, not the settings file itself, since every write
// replaces that file by a new one. Without a lock (a read-only folder) the change is
// made all the same, as it was before there was a lock.
class CChangeLock {
public:
    explicit CChangeLock(const std::string& settingsPath) {
        const std::string lockPath = settingsPath + ".lock";
        if (!MakeFolders(lockPath)) return;
        fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return;
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~CChangeLock() {
        if (fd >= 0) ::close(fd);  // gives up the lock
    }
    CChangeLock(const CChangeLock&) = delete;
    CChangeLock& operator=(const CChangeLock&) = delete;

private:
    int fd = -1;
};

// Removes every entry of key from the sections called sectionName and returns the first
// such section, created at the end when there is none.
CSection& ClearEntries(std::vector<CSection>& sections, std::string_view sectionName,
                       const std::function<bool(std::string_view key)>& matches) {
    CSection* first = nullptr;
    for (CSection& section : sections) {
        if (!IsSection(section, sectionName)) continue;
        if (!first) first = &section;
        std::erase_if(section.lines, [&](const std::string& line) {
            std::string_view key, value;
            return ParseEntry(line, key, value) && matches(key);
        });
    }
    if (first) return *first;
    sections.push_back({std::string(sectionName), {}});
    return sections.back();
}

}  // namespace

std::string CToolSettings::DefaultPath() {
    std::string base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : ".") + "/.config";
    }
    if (base.back() != '/') base += '/';
    return base + "orbelin/Fernhollow.conf";
}

CToolSettings::CToolSettings() : path(DefaultPath()) {}

CToolSettings::CToolSettings(std::string filePath) : path(std::move(filePath)) {}

namespace {

// The value of name in the file's sections called sectionName, none when absent. Names
// compare without case, as they did in the registry; a later line for the same name
// overrides an earlier one.
std::optional<std::string> LastValue(const std::string& path, std::string_view sectionName,
                                     const std::string& name) {
    std::optional<std::string> found;
    for (const CSection& section : Load(path)) {
        if (!IsSection(section, sectionName)) continue;
        for (const std::string& line : section.lines) {
            std::string_view key, value;
            if (ParseEntry(line, key, value) && EqualNoCase(key, name)) found = std::string(value);
        }
    }
    return found;
}

}  // namespace

std::optional<std::uint32_t> CToolSettings::Read(const std::string& name) const {
    const std::optional<std::string> value = LastValue(path, kToolSection, name);
    return value ? ParseNumber(*value) : std::nullopt;
}

namespace {

// Replaces name's lines in the sections called sectionName by one with value, under the
// change lock. False (error saved) for a name or a value a line cannot hold.
bool WriteValue(const std::string& path, std::string_view sectionName, const std::string& name,
                const std::string& value) {
    if (name.empty() || !IsStorable(name) || Trim(name) != name ||
        value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        SetLastErrorCode(EINVAL);
        return false;
    }
    const CChangeLock lock(path);
    std::vector<CSection> sections = Load(path);
    CSection& section = ClearEntries(sections, sectionName,
                                     [&](std::string_view key) { return EqualNoCase(key, name); });
    section.lines.push_back(name + '=' + value);
    return Save(path, sections);
}

}  // namespace

bool CToolSettings::Write(const std::string& name, std::uint32_t value) {
    return WriteValue(path, kToolSection, name, std::to_string(value));
}

bool CToolSettings::DeleteAll() {
    const CChangeLock lock(path);
    std::vector<CSection> sections = Load(path);
    std::erase_if(sections, [](const CSection& s) { return IsSection(s, kToolSection); });
    return Save(path, sections);
}

namespace {

// A numbered list of paths (key1=..., key2=...) in a section of its own, in its numbers'
// order.
std::vector<std::string> ReadPathList(const std::string& path, std::string_view sectionName,
                                      std::string_view keyName) {
    std::vector<std::pair<std::uint32_t, std::string>> numbered;
    for (const CSection& section : Load(path)) {
        if (!IsSection(section, sectionName)) continue;
        for (const std::string& line : section.lines) {
            std::string_view key, value;
            if (!ParseEntry(line, key, value) || key.size() <= keyName.size() ||
                !EqualNoCase(key.substr(0, keyName.size()), keyName) || value.empty())
                continue;
            if (auto number = ParseNumber(key.substr(keyName.size())))
                // Paths are kept as written: a folder name may end in a blank.
                numbered.emplace_back(*number, line.substr(line.find('=') + 1));
        }
    }
    std::stable_sort(numbered.begin(), numbered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> folders;
    for (auto& entry : numbered) folders.push_back(std::move(entry.second));
    return folders;
}

bool WritePathList(const std::string& path, std::string_view sectionName, std::string_view keyName,
                   const std::vector<std::string>& folders) {
    const CChangeLock lock(path);
    std::vector<CSection> sections = Load(path);
    CSection& section = ClearEntries(sections, sectionName, [](std::string_view) { return true; });
    std::uint32_t number = 0;
    for (const std::string& folder : folders) {
        // A path with a line end cannot be stored in a line; such a folder is not kept.
        if (folder.empty() ||
            folder.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            continue;
        section.lines.push_back(std::string(keyName) + std::to_string(++number) + '=' + folder);
    }
    return Save(path, sections);
}

}  // namespace

std::vector<std::string> CToolSettings::RecentFolders() const {
    return ReadPathList(path, kRecentSection, kRecentKey);
}

bool CToolSettings::WriteRecentFolders(const std::vector<std::string>& folders) {
    return WritePathList(path, kRecentSection, kRecentKey, folders);
}

std::vector<std::string> CToolSettings::LibraryRoots() const {
    return ReadPathList(path, kLibrarySection, kLibraryKey);
}

bool CToolSettings::WriteLibraryRoots(const std::vector<std::string>& roots) {
    return WritePathList(path, kLibrarySection, kLibraryKey, roots);
}

std::string CToolSettings::ReadWindowState(const std::string& name) const {
    return LastValue(path, kWindowSection, name).value_or(std::string());
}

bool CToolSettings::WriteWindowState(const std::string& name, const std::string& value) {
    return WriteValue(path, kWindowSection, name, value);
}

}  // namespace fh
