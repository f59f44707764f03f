// SFV files from the internet: the line parser from memory, then the whole layer over a
// file in a temporary folder, full and quick refresh and the selection of the SFV file. A
// file with a NUL byte is damaged and gives no children.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "model/CVSfv.h"
#include "platform/LineReader.h"
#include "platform/Text.h"

using namespace fh;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CLineReader reader(64 * 1024);
    reader.OpenMemory(input);
    std::string_view line;
    bool overlong = false;
    std::string name;
    std::uint32_t crc = 0;
    while (reader.ReadLine(line, overlong)) {
        if (!ParseSfvLine(line, name, crc)) continue;
        // The name is the line's start, never empty, never past the limit, no NUL.
        if (name.empty() || name.size() > kMaxSfvName || line.substr(0, name.size()) != name ||
            name.find('\0') != std::string::npos)
            std::abort();
    }

    static fuzz::CFuzzDocument<CVSfv> doc;
    fuzz::WriteFuzzFile("f.sfv", data, size);
    doc.RefreshSfv(false);
    // A file that is not text is damaged and gives nothing; one that is text is not.
    const bool text = input.find('\0') == std::string_view::npos;
    if (doc.IsDamagedListFile("f.sfv") == text || (!text && doc.SfvCount() != 0)) std::abort();
    CSfvPosition position = doc.GetSfvStartPosition();
    std::string key;
    CVSfvCont record;
    while (position) {
        doc.GetNextSfv(position, key, record);
        if (record.sfvName != "f.sfv" || MakeLower(record.name) != key) std::abort();
    }
    // Each selected name may add itself as spelled, and the SFV file its children: an SFV
    // file that lists itself or "A.TXT" gives names that differ from the selection in case.
    const std::vector<std::string> names = {"f.sfv", "a.txt"};
    CNameSet selection;
    doc.ConvertSfvSelection(names, selection);
    if (selection.size() > doc.SfvCount() + names.size()) std::abort();
    doc.RefreshSfv(true);
    return 0;
}
