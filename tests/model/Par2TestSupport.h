#pragma once
// PAR version 2 sets for tests: made by par2 (par2cmdline) where the peer's output is the
// point, and single packets built byte by byte (with a valid packet MD5) where a test
// needs a packet no peer would write.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "LittleEndian.h"
#include "TempDir.h"
#include "checksums/CMd5.h"
#include "checksums/Par2Packet.h"

namespace fh::test {

// par2 c with the given options (for example "-s16384 -r10 -n3") over files in dir; the
// index file is named set. True when it worked.
inline bool MakePar2Set(const CTempDir& dir, const std::string& set, const std::string& options,
                        const std::vector<std::string>& files) {
    std::string command =
        "cd " + ShellQuote(dir.Path()) + " && par2 c -q -q " + options + " " + ShellQuote(set);
    for (const std::string& file : files) command += " " + ShellQuote(file);
    return Run(command + " >/dev/null 2>&1") == 0;
}

// par2 v on the set's index file: true when par2 says all files are correct.
inline bool Par2SaysIntact(const CTempDir& dir, const std::string& set) {
    return Run("cd " + ShellQuote(dir.Path()) + " && par2 v -q -q " + ShellQuote(set) +
               " >/dev/null 2>&1") == 0;
}

inline CMd5 Md5OfBytes(const std::string& bytes) {
    return CMd5::Of(bytes.data(), bytes.size());
}

inline std::string DigestBytes(const CMd5& md5) {
    return std::string(reinterpret_cast<const char*>(md5.Digest().data()), 16);
}

// A packet of the given 16-byte type and body (padded to a multiple of 4), its MD5 valid.
inline std::string BuildPar2Packet(const CMd5& setId, const std::string& type, std::string body) {
    while (body.size() % 4) body.push_back('\0');
    std::string hashed = DigestBytes(setId) + type + body;
    std::string out(reinterpret_cast<const char*>(kPar2Magic), 8);
    PutLe(out, 64 + body.size(), 8);
    return out + DigestBytes(Md5OfBytes(hashed)) + hashed;
}

inline const std::string kPar2MainType("PAR 2.0\0Main\0\0\0\0", 16);
inline const std::string kPar2FileDescType("PAR 2.0\0FileDesc", 16);
inline const std::string kPar2SliceType("PAR 2.0\0IFSC\0\0\0\0", 16);
inline const std::string kPar2RecoveryType("PAR 2.0\0RecvSlic", 16);

// A main packet body: slice size, the count of recovery set files, then the file IDs.
inline std::string Par2MainBody(std::uint64_t sliceSize, std::uint32_t recoveryCount,
                                const std::vector<CMd5>& fileIds) {
    std::string body;
    PutLe(body, sliceSize, 8);
    PutLe(body, recoveryCount, 4);
    for (const CMd5& id : fileIds) body += DigestBytes(id);
    return body;
}

inline std::string Par2FileDescBody(const CMd5& fileId, const CMd5& md5, const CMd5& md5First16k,
                                    std::uint64_t size, const std::string& name) {
    std::string body = DigestBytes(fileId) + DigestBytes(md5) + DigestBytes(md5First16k);
    PutLe(body, size, 8);
    return body + name;
}

}  // namespace fh::test

namespace fh::test {

// par2 v's word for each target file of the set: "found", "missing" or "damaged".
inline std::map<std::string, std::string> Par2Targets(const CTempDir& dir, const std::string& set) {
    const std::string out = Capture("cd " + ShellQuote(dir.Path()) + " && par2 v " +
                                    ShellQuote(set) + " 2>&1 | tr '\\r' '\\n' | grep '^Target: '");
    std::map<std::string, std::string> targets;
    std::size_t at = 0;
    while ((at = out.find("Target: \"", at)) != std::string::npos) {
        const std::size_t nameEnd = out.find("\" - ", at + 9);
        if (nameEnd == std::string::npos) break;
        const std::size_t wordEnd = out.find_first_of(".\n", nameEnd + 4);
        targets[out.substr(at + 9, nameEnd - at - 9)] =
            out.substr(nameEnd + 4, wordEnd - nameEnd - 4);
        at = nameEnd;
    }
    return targets;
}

}  // namespace fh::test
