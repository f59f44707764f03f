#pragma once
// Builds PAR version 1 volumes byte by byte for tests that need a header or an entry
// that no peer tool would write. The control hash is whatever the test puts there.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "LittleEndian.h"
#include "TempDir.h"
#include "TestDocument.h"
#include "checksums/CMd5.h"
#include "model/CVDisk.h"
#include "platform/Text.h"

namespace fh::test {

inline std::string Digest(std::uint8_t fill) {
    return std::string(16, static_cast<char>(fill));
}

struct CParEntryFields {
    std::u16string name;
    std::uint64_t fileSize = 100;
    std::uint64_t status = 1;
    std::string md5 = Digest(0x11);
    // 0: the right size for the name.
    std::uint64_t entrySize = 0;
};

inline std::string BuildParEntry(const CParEntryFields& fields) {
    std::string out;
    PutLe(out, fields.entrySize ? fields.entrySize : 56 + 2 * fields.name.size());
    PutLe(out, fields.status);
    PutLe(out, fields.fileSize);
    out += fields.md5;
    out += fields.md5;
    for (char16_t unit : fields.name) PutLe(out, unit, 2);
    return out;
}

struct CParVolumeFields {
    std::string setHash = Digest(0xA5);
    std::string controlHash = Digest(0xC0);
    std::uint64_t volume = 0;
    std::vector<std::string> entries;  // each from BuildParEntry
    // ~0: the real values.
    std::uint64_t count = ~0ull;
    std::uint64_t listOffset = ~0ull;
    std::uint64_t listLength = ~0ull;
    std::uint64_t dataOffset = 0;
    std::uint64_t dataLength = 0;
    std::string data;
};

inline std::string BuildParVolume(const CParVolumeFields& fields) {
    std::string list;
    for (const std::string& entry : fields.entries) list += entry;
    std::string out("PAR\0\0\0\0\0", 8);
    PutLe(out, 0x00010000);
    out += fields.controlHash;
    out += fields.setHash;
    PutLe(out, fields.volume);
    PutLe(out, fields.count == ~0ull ? fields.entries.size() : fields.count);
    PutLe(out, fields.listOffset == ~0ull ? 96 : fields.listOffset);
    PutLe(out, fields.listLength == ~0ull ? list.size() : fields.listLength);
    PutLe(out, fields.dataOffset ? fields.dataOffset : 96 + list.size());
    PutLe(out, fields.dataLength ? fields.dataLength : fields.data.size());
    return out + list + fields.data;
}

// A document over any layer that can set a file's check result as the CRC worker would.
template <class Layer>
class CCheckedDocument : public CTestDocument<Layer> {
public:
    using CTestDocument<Layer>::CTestDocument;

    void SetChecked(const std::string& name, std::uint8_t checkState, std::uint32_t crc = 0,
                    const CMd5& md5 = CMd5()) {
        std::lock_guard lock(this->filesLock);
        fh::CVDiskCont& record = this->files.at(MakeLower(name));
        record.checkState = checkState;
        record.crc = crc;
        record.md5 = md5;
    }
};

inline CMd5 Md5FromHex(const std::string& hex) {
    std::uint8_t bytes[16] = {};
    for (std::size_t i = 0; i < 16 && 2 * i + 1 < hex.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return CMd5(bytes);
}

// md5sum of a file, or of the file from byte 32 on (a volume's control hash).
inline CMd5 Md5Of(const CTempDir& dir, const std::string& name, bool fromByte32 = false) {
    const std::string path = ShellQuote(dir.PathOf(name));
    return Md5FromHex(
        Capture(fromByte32 ? "tail -c +33 " + path + " | md5sum" : "md5sum < " + path));
}

// parchive a -n volumes set files... in dir; true when it worked.
inline bool MakeParSet(const CTempDir& dir, const std::string& set, int volumes,
                       const std::vector<std::string>& files) {
    std::string command = "cd " + ShellQuote(dir.Path()) + " && parchive a -n " +
                          std::to_string(volumes) + " " + ShellQuote(set);
    for (const std::string& file : files) command += " " + ShellQuote(file);
    return Run(command + " >/dev/null 2>&1") == 0;
}

// cksfv over files in dir, written to sfvName; true when it worked. Files that should be
// listed but missing from the folder are made first and removed afterwards by the caller.
inline bool MakeSfv(const CTempDir& dir, const std::string& sfvName,
                    const std::vector<std::string>& files) {
    std::string command = "cd " + ShellQuote(dir.Path()) + " && cksfv";
    for (const std::string& file : files) command += " " + ShellQuote(file);
    return Run(command + " > " + ShellQuote(sfvName) + " 2>/dev/null") == 0;
}

// Old-scheme volume names base.rar, base.r00 ... up to part number last.
inline std::vector<std::string> OldVolumes(const std::string& base, int last) {
    std::vector<std::string> names{base + ".rar"};
    for (int part = 1; part <= last; ++part) {
        const int index = part - 1;
        std::string ext = "r00";
        ext[0] = static_cast<char>('r' + index / 100);
        ext[1] = static_cast<char>('0' + index % 100 / 10);
        ext[2] = static_cast<char>('0' + index % 10);
        names.push_back(base + "." + ext);
    }
    return names;
}

// New-scheme names base.partN.rar for N = 1..last, N written with width digits.
inline std::vector<std::string> NewVolumes(const std::string& base, int last, int width) {
    std::vector<std::string> names;
    for (int part = 1; part <= last; ++part) {
        std::string number = std::to_string(part);
        if (int(number.size()) < width) number.insert(0, width - number.size(), '0');
        names.push_back(base + ".part" + number + ".rar");
    }
    return names;
}

}  // namespace fh::test
