#pragma once
// A temporary folder that the test fills with files of given names, contents, sizes and
// times; removed with everything in it when the fixture goes.

#include <cstdint>
#include <string>
#include <string_view>

namespace fh::test {

class CTempDir {
public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    // The folder path, ending in '/'.
    const std::string& Path() const { return path; }
    std::string PathOf(std::string_view name) const { return path + std::string(name); }

    void Write(std::string_view name, std::string_view contents) const;
    // size bytes of a repeatable pattern seeded by seed.
    void WritePattern(std::string_view name, std::uint64_t size, std::uint32_t seed = 1) const;
    // A file of the given size with no data blocks (reads as zeros).
    void WriteSparse(std::string_view name, std::uint64_t size) const;
    std::string Read(std::string_view name) const;
    void SetTime(std::string_view name, std::int64_t secondsSince1970) const;
    void Remove(std::string_view name) const;
    void Rename(std::string_view from, std::string_view to) const;
    void MakeFolder(std::string_view name) const;
    bool Exists(std::string_view name) const;

private:
    std::string path;
};

// Runs a shell command; returns its exit status (-1 when it could not run).
int Run(const std::string& command);
// Runs a command and returns what it printed on standard output.
std::string Capture(const std::string& command, int* status = nullptr);
// True when the program is on PATH (peer tools such as parchive and cksfv).
bool HaveTool(const std::string& program);
std::string ShellQuote(std::string_view text);

}  // namespace fh::test
