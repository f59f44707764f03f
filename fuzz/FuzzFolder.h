#pragma once
// A folder document for the fuzz targets: a temporary folder made once per process with
// a few files that inputs can name, and the five callbacks doing nothing.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "model/CVDisk.h"

namespace fh::fuzz {

// Made on first use, removed with what the inputs left in it when the fuzzer exits.
struct CFuzzFolder {
    CFuzzFolder() {
        const char* base = getenv("TMPDIR");
        path = std::string(base && *base ? base : "/tmp") + "/fernhollow-fuzz-XXXXXX";
        if (!mkdtemp(path.data())) abort();
        path += '/';
        for (const char* name : {"a.txt", "B.rar", "movie.r00", "Part One.rar"}) {
            if (FILE* f = fopen((path + name).c_str(), "wb")) fclose(f);
        }
    }
    ~CFuzzFolder() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    std::string path;
};

inline const std::string& FuzzFolder() {
    static const CFuzzFolder folder;
    return folder.path;
}

inline void WriteFuzzFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
    FILE* f = fopen((FuzzFolder() + name).c_str(), "wb");
    if (!f) abort();
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
}

inline std::string ReadFuzzFile(const std::string& name) {
    std::string contents;
    if (FILE* f = fopen((FuzzFolder() + name).c_str(), "rb")) {
        char block[4096];
        std::size_t n;
        while ((n = fread(block, 1, sizeof block, f)) > 0) contents.append(block, n);
        fclose(f);
    }
    return contents;
}

template <class Layer>
class CFuzzDocumentBase : public Layer {
public:
    // The folder first, so that it outlives the document.
    CFuzzDocumentBase() { FuzzFolder(); }
    bool BeginProgress() override { return true; }
    bool EndProgress() override { return true; }
    bool SetProgress(const std::string&, int) override { return true; }
    std::string GetFolder() override { return FuzzFolder(); }
};

template <class Layer>
using CFuzzDocument = CFolderDocument<CFuzzDocumentBase<Layer>>;

}  // namespace fh::fuzz
