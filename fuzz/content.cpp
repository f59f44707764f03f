// Feeds arbitrary bytes to the reading of a file's first bytes (SniffContent, the RAR
// headers, a RAR 4 end-of-archive block) and, as files of a folder under hex names, to the
// identification of a refresh: nothing is read outside the bytes, and a file and its copy,
// which claim the same names, get none. Seeds: RAR 4 and RAR 5 volumes written by
// tests/support/RarWriter.h, heads of 7z and zip splits made by 7zz and zip, a PAR2 file
// made by par2.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzFolder.h"
#include "model/CFolderModel.h"
#include "model/FileContent.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    fh::CRarVolumeInfo rar;
    const fh::EFileContent content =
        fh::SniffContent(bytes.first(std::min(size, fh::kContentHeadSize)), size, rar);
    if ((content == fh::EFileContent::rar) != (rar.format != fh::ERarFormat::none)) std::abort();
    for (const fh::CRarCarriedFile& file : rar.files)
        if (file.name.size() > 2 * size) std::abort();  // Latin-1 names at most double
    std::uint32_t number = 0;
    fh::ParseRar4EndOfArchive(bytes.last(std::min(size, fh::kRar4TailSize)), number);

    // A document of its own for each input: what an earlier one read of a file of the same
    // name, size and time is no fact about this one.
    const char* names[] = {"0123456789abcdef", "fedcba9876543210"};
    for (const char* name : names) std::remove((fh::fuzz::FuzzFolder() + name).c_str());
    fh::fuzz::WriteFuzzFile(names[0], data, size);
    {
        fh::fuzz::CFuzzDocument<fh::CFolderModel> alone;
        alone.SetSfvDbEnabled(false);
        alone.RefreshModel(false);
    }
    fh::fuzz::WriteFuzzFile(names[1], data, size);
    fh::fuzz::CFuzzDocument<fh::CFolderModel> both;
    both.SetSfvDbEnabled(false);
    both.RefreshModel(false);
    for (const char* name : names) {
        fh::CVDiskCont record;
        if (!both.LookupFile(name, record)) std::abort();
        if (!record.trueName.empty()) std::abort();
    }
    return 0;
}
