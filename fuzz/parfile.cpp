// Feeds arbitrary bytes to the PAR version 1 volume reader, from memory and as a file in
// the fuzz folder, checks that both roads agree, and has the PAR layer read the file as
// one of its volumes. Seeds: volumes made by parchive and by make-hostile-par.py (which
// keeps their control hashes valid).

#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzFolder.h"
#include "model/CVPar.h"
#include "model/ParVolume.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fh::CParVolume fromMemory;
    const bool parsed = fh::ParseParVolume({data, size}, true, fromMemory);

    fh::fuzz::WriteFuzzFile("volume.par", data, size);
    const std::string path = fh::fuzz::FuzzFolder() + "volume.par";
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

    static fh::fuzz::CFuzzDocument<fh::CVPar> document;
    document.FreeParItems();
    if (!document.ReadParFile("volume.par")) std::abort();
    // A second read of the same volume is a copy: known by name only.
    if (document.ReadParFile("volume.par")) std::abort();
    if (document.ParChildCount() > fromFile.entries.size()) std::abort();
    fh::CNameSet selection;
    document.ConvertParSelection({"volume.par"}, selection);
    return 0;
}
