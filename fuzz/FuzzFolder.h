#pragma once
// A folder document for the fuzz targets: a temporary folder made once per process with
// a few files that inputs can name, and the five callbacks doing nothing.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "model/CVDisk.h"

namespace fh::fuzz {

inline const std::string& FuzzFolder() {
    static const std::string folder = [] {
        const char* base = getenv("TMPDIR");
        std::string pattern =
            std::string(base && *base ? base : "/tmp") + "/fernhollow-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) abort();
        pattern += '/';
        for (const char* name : {"a.txt", "B.rar", "movie.r00", "Part One.rar"}) {
            if (FILE* f = fopen((pattern + name).c_str(), "wb")) fclose(f);
        }
        return pattern;
    }();
    return folder;
}

inline void WriteFuzzFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
    FILE* f = fopen((FuzzFolder() + name).c_str(), "wb");
    if (!f) abort();
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
}

template <class Layer>
class CFuzzDocumentBase : public Layer {
public:
    bool BeginProgress() override { return true; }
    bool EndProgress() override { return true; }
    bool SetProgress(const std::string&, int) override { return true; }
    int PostToView(unsigned, std::string, std::intptr_t) override { return 1; }
    std::string GetFolder() override { return FuzzFolder(); }
};

template <class Layer>
using CFuzzDocument = CFolderDocument<CFuzzDocumentBase<Layer>>;

}  // namespace fh::fuzz
