/*
 * Makes a fresh folder for a test, fills it with files of chosen contents, sizes and times, and
 * deletes the whole tree when the object goes. The members join each name to path through PathOf,
 * so path has to keep its trailing slash. A failure seen while making a file or setting its time
 * throws, which stops the test before it runs on wrong input; Read gives an empty string for a
 * file it can't open. Run and Capture go through the shell and report a command that didn't exit
 * normally as -1.
 */
#include "TempDir.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace fh::test {

CTempDir::CTempDir() {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/fernhollow-test-XXXXXX";
    // mkdtemp overwrites the six X in place, so it needs the writable buffer of pattern.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern + "/";
}

CTempDir::~CTempDir() {
    std::error_code ignored;
    // A test may have made the folder read-only; give it back before removing it.
    ::chmod(path.c_str(), 0700);
    // The error_code form reports a failure instead of throwing; an exception leaving a destructor
    // would end the test program.
    std::filesystem::remove_all(path, ignored);
}

void CTempDir::Write(std::string_view name, std::string_view contents) const {
    std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
    out.write(contents.data(), std::streamsize(contents.size()));
    if (!out) throw std::runtime_error("cannot write " + PathOf(name));
}

void CTempDir::WritePattern(std::string_view name, std::uint64_t size, std::uint32_t seed) const {
    std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
    std::vector<char> block(1 << 16);
    // A zero state would stay zero through the shifts below; the + 1 makes seed 0 start at 1.
    std::uint32_t x = seed * 2654435761u + 1;
    while (size > 0) {
        // The last block may be short: 70000 bytes go out as 65536 and then 4464.
        const std::size_t n = size < block.size() ? std::size_t(size) : block.size();
        for (std::size_t i = 0; i < n; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            block[i] = char(x);
        }
        out.write(block.data(), std::streamsize(n));
        size -= n;
    }
    if (!out) throw std::runtime_error("cannot write " + PathOf(name));
}

void CTempDir::WriteSparse(std::string_view name, std::uint64_t size) const {
    // truncate needs an existing file, and emptying it first drops old contents that would
    // otherwise stay at the front.
    std::ofstream(PathOf(name), std::ios::binary | std::ios::trunc).close();
    if (::truncate(PathOf(name).c_str(), off_t(size)) != 0)
        throw std::runtime_error("cannot truncate " + PathOf(name));
}

std::string CTempDir::Read(std::string_view name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void CTempDir::SetTime(std::string_view name, std::int64_t seconds) const {
    // Access time first, then modification time, both in whole seconds.
    struct timeval times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    if (::utimes(PathOf(name).c_str(), times) != 0)
        throw std::runtime_error("cannot set time of " + PathOf(name));
}

void CTempDir::Remove(std::string_view name) const {
    std::filesystem::remove(PathOf(name));
}

void CTempDir::Rename(std::string_view from, std::string_view to) const {
    std::filesystem::rename(PathOf(from), PathOf(to));
}

void CTempDir::MakeFolder(std::string_view name) const {
    std::filesystem::create_directory(PathOf(name));
}

bool CTempDir::Exists(std::string_view name) const {
    return std::filesystem::exists(PathOf(name));
}

int Run(const std::string& command) {
    const int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string Capture(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        if (status) *status = -1;
        return out;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // Gives the raw wait status, which has to be decoded as in Run.
    const int raw = ::pclose(pipe);
    if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

bool HaveTool(const std::string& program) {
    return Run("command -v " + ShellQuote(program) + " >/dev/null 2>&1") == 0;
}

// Inside single quotes only the quote itself is special, so it is written as close, escaped quote,
// reopen: it's becomes 'it'\''s'.
std::string ShellQuote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += "'";
    return out;
}

}  // namespace fh::test
