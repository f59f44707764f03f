// Feeds arbitrary bytes to the PAR version 1 volume reader, from memory and as a file in
// a scratch folder, checks that both roads agree, and has the PAR layer read the file as
// one of its volumes. Seeds: volumes made by parchive and by make-hostile-par.py (which
// keeps their control hashes valid).

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/CVPar.h"
#include "model/ParVolume.h"

namespace {

// Made on first use, removed when the fuzzer exits.
struct CScratchFolder {
    CScratchFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/fuzz-parfile-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        path = pattern + "/";
    }
    ~CScratchFolder() {
        ::unlink((path + "volume.par").c_str());
        ::rmdir(path.c_str());
    }
    std::string path;
};

const std::string& ScratchFolder() {
    static const CScratchFolder folder;
    return folder.path;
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

// The PAR layer over the scratch folder, with callbacks that do nothing.
class CFuzzDocument : public fh::CVPar {
public:
    bool BeginProgress() override { return true; }
    bool EndProgress() override { return true; }
    bool SetProgress(const std::string&, int) override { return true; }
    int PostToView(unsigned, std::string, std::intptr_t) override { return 0; }
    std::string GetFolder() override { return ScratchFolder(); }
};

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

    static fh::CFolderDocument<CFuzzDocument> document;
    document.FreeParItems();
    if (!document.ReadParFile("volume.par")) std::abort();
    // A second read of the same volume is a copy: known by name only.
    if (document.ReadParFile("volume.par")) std::abort();
    if (document.ParChildCount() > fromFile.entries.size()) std::abort();
    fh::CNameSet selection;
    document.ConvertParSelection({"volume.par"}, selection);
    return 0;
}
