// descript.ion files from the internet: the line parser from memory, then the whole
// layer over a file in a temporary folder. When the input asks for it the cleaning is
// answered "Clean", and the rewritten file must read back to the same descriptions; a
// file with a NUL byte is damaged, gives nothing and is left as it is.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzFolder.h"
#include "model/CVDescr.h"
#include "platform/LineReader.h"

using namespace fh;

namespace {

class CAnswer final : public CPrompt {
public:
    bool Ask(const CQuestion&) override { return answer; }
    void Warn(const std::string&) override {}
    bool answer = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CLineReader reader(64 * 1024);
    reader.OpenMemory(input);
    std::string_view line;
    bool overlong = false;
    std::string name, description;
    while (reader.ReadLine(line, overlong)) {
        if (!ParseDescriptionLine(line, name, description)) continue;
        if (name.empty() || name.size() > kMaxDescrName || description.size() > kMaxDescription ||
            name.find_first_of(std::string_view("\"\0", 2)) != std::string::npos ||
            description.find('\0') != std::string::npos)
            std::abort();
    }

    static CAnswer answer;
    static fuzz::CFuzzDocument<CVDescr> doc;
    doc.SetPrompt(&answer);
    answer.answer = size > 0 && (data[0] & 1);
    fuzz::WriteFuzzFile("descript.ion", data, size);
    doc.RefreshDescr(false);
    // A file that is not text is damaged: it gives nothing and is never rewritten.
    if (input.find('\0') != std::string_view::npos) {
        if (!doc.DescriptionsDamaged() || !doc.Descriptions().empty() ||
            fuzz::ReadFuzzFile("descript.ion") != input)
            std::abort();
    } else if (doc.DescriptionsDamaged()) {
        std::abort();
    }
    if (answer.answer) {
        // Whatever was written (cleaned or not) must read back to what was read.
        fuzz::CFuzzDocument<CVDescr> again;
        again.RefreshDescr(false);
        if (again.Descriptions() != doc.Descriptions()) std::abort();
    }
    return 0;
}
