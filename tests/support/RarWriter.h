#pragma once
// RAR archives for tests, written byte by byte from the published format descriptions:
// RAR 4 (marker block, main, file and end-of-archive blocks, each with its 16-bit header
// CRC) and RAR 5 (signature, then main, file and end-of-archive headers with CRC32 and
// variable-length integers). Files are stored, not compressed, and split across volumes
// of a given size, as rar makes them (every volume but the last exactly that long), so
// that lsar, unar and bsdtar list and unpack them; the tests check our reading of the
// headers against theirs.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "LittleEndian.h"
#include "checksums/Crc32.h"

namespace fh::test {

struct CRarInput {
    std::string name;  // the path inside the archive
    std::string data;
    std::uint32_t time = 0x5A2E6C00;  // RAR 4: MS-DOS date and time; RAR 5: Unix time
};

struct CRarLayout {
    bool rar5 = false;
    bool newNumbering = true;     // RAR 4's flag for name.partN.rar (RAR 5 always)
    std::size_t volumeSize = 0;   // bytes of every volume but the last; 0: no volumes
    bool firstVolumeFlag = true;  // RAR 4: MHD_FIRSTVOLUME on the first volume
    bool endVolumeNumber = true;  // RAR 4: the end-of-archive block records the number
};

namespace rar_writer {

inline std::uint32_t Crc(const std::string& bytes) {
    return Crc32Update(0, bytes.data(), bytes.size());
}

// A RAR 4 block: HEAD_CRC over everything from HEAD_TYPE on.
inline std::string Block4(std::uint8_t type, std::uint16_t flags, const std::string& fields) {
    std::string rest;
    rest.push_back(char(type));
    PutLe(rest, flags, 2);
    PutLe(rest, 7 + fields.size(), 2);
    rest += fields;
    std::string block;
    PutLe(block, Crc(rest) & 0xFFFF, 2);
    return block + rest;
}

inline void PutVint(std::string& out, std::uint64_t value) {
    do {
        std::uint8_t byte = value & 0x7F;
        value >>= 7;
        if (value) byte |= 0x80;
        out.push_back(char(byte));
    } while (value);
}

// A RAR 5 header: CRC32 of the size field and what follows it.
inline std::string Header5(const std::string& body) {
    std::string sized;
    PutVint(sized, body.size());
    sized += body;
    std::string header;
    PutLe(header, Crc(sized), 4);
    return header + sized;
}

struct CPiece {
    const CRarInput* file;
    std::size_t from, length;
    bool splitBefore, splitAfter;
};

inline std::string FileHeader4(const CPiece& piece) {
    const CRarInput& file = *piece.file;
    std::uint16_t flags = 0x8000;
    if (piece.splitBefore) flags |= 0x0001;
    if (piece.splitAfter) flags |= 0x0002;
    const std::string chunk = file.data.substr(piece.from, piece.length);
    std::string fields;
    PutLe(fields, chunk.size(), 4);      // PACK_SIZE
    PutLe(fields, file.data.size(), 4);  // UNP_SIZE
    fields.push_back(3);                 // HOST_OS: Unix
    // A part before the last carries the CRC of its own data, the last that of the file.
    PutLe(fields, piece.splitAfter ? Crc(chunk) : Crc(file.data), 4);
    PutLe(fields, file.time, 4);
    fields.push_back(29);    // UNP_VER 2.9
    fields.push_back(0x30);  // METHOD: store
    PutLe(fields, file.name.size(), 2);
    PutLe(fields, 0100644, 4);  // ATTR: a Unix mode
    fields += file.name;
    return Block4(0x74, flags, fields) + chunk;
}

inline std::string FileHeader5(const CPiece& piece) {
    const CRarInput& file = *piece.file;
    const std::string chunk = file.data.substr(piece.from, piece.length);
    std::uint64_t flags = 0x0002;  // data area
    if (piece.splitBefore) flags |= 0x0008;
    if (piece.splitAfter) flags |= 0x0010;
    std::string body;
    PutVint(body, 2);  // file header
    PutVint(body, flags);
    PutVint(body, chunk.size());
    PutVint(body, 0x0002 | 0x0004);  // file flags: time, CRC
    PutVint(body, file.data.size());
    PutVint(body, 0100644);  // attributes: a Unix mode
    PutLe(body, file.time, 4);
    PutLe(body, piece.splitAfter ? Crc(chunk) : Crc(file.data), 4);
    PutVint(body, 0);  // compression: version 0, stored
    PutVint(body, 1);  // host OS: Unix
    PutVint(body, file.name.size());
    body += file.name;
    return Header5(body) + chunk;
}

}  // namespace rar_writer

// The archive's volumes in order (one file when layout.volumeSize is 0).
inline std::vector<std::string> BuildRar(const std::vector<CRarInput>& files,
                                         const CRarLayout& layout) {
    using namespace rar_writer;
    const bool multi = layout.volumeSize != 0;
    const auto head = [&](std::size_t v) {
        std::string bytes;
        if (layout.rar5) {
            bytes = std::string("Rar!\x1A\x07\x01\x00", 8);
            std::string main;
            PutVint(main, 1);  // main header
            PutVint(main, 0);
            std::uint64_t archiveFlags = multi ? 0x0001 : 0;
            if (multi && v > 0) archiveFlags |= 0x0002;
            PutVint(main, archiveFlags);
            if (multi && v > 0) PutVint(main, v);
            return bytes + Header5(main);
        }
        bytes = std::string("Rar!\x1A\x07\x00", 7);
        std::uint16_t mainFlags = 0;
        if (multi) mainFlags |= 0x0001;
        if (multi && layout.newNumbering) mainFlags |= 0x0010;
        if (multi && v == 0 && layout.firstVolumeFlag) mainFlags |= 0x0100;
        return bytes + Block4(0x73, mainFlags, std::string(6, '\0'));
    };
    const auto end = [&](std::size_t v, bool last) {
        if (layout.rar5) {
            std::string body;
            PutVint(body, 5);
            PutVint(body, 0);
            PutVint(body, multi && !last ? 1 : 0);
            return Header5(body);
        }
        std::uint16_t endFlags = 0;
        std::string fields;
        if (multi && !last) endFlags |= 0x0001;
        if (multi && layout.endVolumeNumber) {
            endFlags |= 0x0008;
            PutLe(fields, v, 2);
        }
        return Block4(0x7B, endFlags, fields);
    };
    const auto piece = [&](const CPiece& p) {
        return layout.rar5 ? FileHeader5(p) : FileHeader4(p);
    };

    std::vector<std::string> out;
    std::string bytes = head(0);
    // Room left in the volume being written, its end block kept free.
    const auto room = [&] {
        const std::size_t used = bytes.size() + end(out.size(), false).size();
        return used < layout.volumeSize ? layout.volumeSize - used : 0;
    };
    for (const CRarInput& file : files) {
        std::size_t from = 0;
        do {
            const std::size_t left = file.data.size() - from;
            std::size_t length = left;
            if (multi) {
                // A header's size depends a little on the length it gives: from the most
                // the room could take, down to what its own header leaves.
                const std::size_t free = room();
                length = std::min(left, free);
                for (int step = 0; step < 3; ++step) {
                    const std::size_t header =
                        piece({&file, from, length, from > 0, true}).size() - length;
                    length = std::min(left, free > header ? free - header : 0);
                }
                if (length == 0 && left > 0) {
                    // A volume too small for any data makes no archive.
                    if (bytes == head(out.size())) return {};
                    bytes += end(out.size(), false);
                    out.push_back(std::move(bytes));
                    bytes = head(out.size());
                    continue;
                }
            }
            bytes += piece({&file, from, length, from > 0, from + length < file.data.size()});
            from += length;
        } while (from < file.data.size());
    }
    bytes += end(out.size(), true);
    out.push_back(std::move(bytes));
    return out;
}

}  // namespace fh::test
