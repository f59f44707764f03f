#pragma once
// The per-user tool settings: one small INI file shared by the desktop program and the
// CLI. The [ToolSettings] section holds one "name=value" line per value, every value a
// 32-bit unsigned number; the recent-folder list and the library roots have sections of
// their own. A missing or damaged file reads as empty, and every write replaces the file
// in one step. A change is read, made and written under a lock shared with every other
// process (a flock on "Fernhollow.conf.lock" beside the file), so that none is lost to
// another's.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fh {

class CToolSettings {
public:
    // $XDG_CONFIG_HOME/orbelin/Fernhollow.conf, with ~/.config when the variable is
    // unset or empty.
    static std::string DefaultPath();

    CToolSettings();
    explicit CToolSettings(std::string filePath);

    const std::string& Path() const { return path; }

    // Absent when the file, the value or a 32-bit number in it is missing.
    std::optional<std::uint32_t> Read(const std::string& name) const;
    // The test of the hide values: whatever number is stored, presence counts.
    bool Has(const std::string& name) const { return Read(name).has_value(); }
    // Creates the folder and the file as needed. False (error saved) when the file cannot
    // be written or the name cannot be stored (empty, or holding '=', '[', a line end or
    // NUL); callers that follow the store's contract ignore the result.
    bool Write(const std::string& name, std::uint32_t value);
    // Reset Tool Settings: every tool value goes, the recent-folder list stays.
    bool DeleteAll();

    // The recent-folder list, most recent first.
    std::vector<std::string> RecentFolders() const;
    bool WriteRecentFolders(const std::vector<std::string>& folders);

    // The roots of the library windows open when the desktop program last changed them,
    // in the order they were opened; a section of their own, kept by a reset as the
    // recent folders are.
    std::vector<std::string> LibraryRoots() const;
    bool WriteLibraryRoots(const std::vector<std::string>& roots);

    // What the desktop program keeps of its windows between runs (size, place, bars), one
    // line of text per name in a section of its own: not a tool setting, so Reset Tool
    // Settings leaves it. Empty when absent. A value holding a line end is not stored.
    std::string ReadWindowState(const std::string& name) const;
    bool WriteWindowState(const std::string& name, const std::string& value);

private:
    std::string path;
};

}  // namespace fh
