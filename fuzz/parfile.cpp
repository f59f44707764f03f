// Feeds arbitrary bytes to the PAR version 1 volume reader, from memory and as a file in
// a scratch folder, and checks that both roads agree. Seeds: volumes made by parchive and
// by make-hostile-par.py (which keeps their control hashes valid).

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/ParVolume.h"

namespace {

const std::string& ScratchFolder() {
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/fuzz-parfile-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        return pattern + "/";
    }();
    return folder;
}

void WriteWhole(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) std::abort();
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fh::CParVolume fromMemory;
    const bool parsed = fh::ParseParVolume({data, size}, true, fromMemory);

    const std::string path = ScratchFolder() + "volume.par";
    WriteWhole(path, data, size);
    fh::CParVolume fromFile;
    const fh::EParRead read = fh::ReadParVolume(path, true, fromFile);

    if (parsed != (read == fh::EParRead::ok)) std::abort();
    if (!parsed) return 0;
    if (fromMemory.listEnd != fromFile.listEnd) std::abort();
    if (fromMemory.entries.size() != fromFile.entries.size()) std::abort();
    // Every entry takes at least its fixed fields from the list.
    if (fromMemory.entries.size() > size / fh::kParEntryFixedSize) std::abort();
    for (std::size_t i = 0; i < fromMemory.entries.size(); ++i) {
        if (fromMemory.entries[i].name != fromFile.entries[i].name) std::abort();
        if (!(fromMemory.entries[i].md5 == fromFile.entries[i].md5)) std::abort();
    }
    return 0;
}
