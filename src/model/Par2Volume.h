#pragma once
// The packets of one PAR version 2 file, read from memory or from a file. Files come from
// the internet, so a packet's length is held against the bytes really there and its MD5
// checked before its body is used; a damaged or truncated packet is skipped and the search
// goes on at the next packet magic. Unknown packet types are passed over. No count in a
// packet makes the reader allocate more than the packet's checked bytes hold.
//
// The source decides how many packets a file holds, so the scan is one pass through large
// reads whatever their number, and keeps only what is new: a set's main packet once, a
// file's description and checksums once, a recovery exponent once, within the bounds
// below. A packet passed over still counts in the file's digest.
//
// Recovery slice packets are the bulk of a file: the scan notes where their data lies but
// leaves their MD5 to the CRC worker's one read of the file (CPar2PacketCheck) and to the
// repair, which reads the data anyway.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "checksums/CMd5.h"
#include "checksums/Par2Packet.h"
#include "model/CVPar.h"

namespace fh {

// The largest body of any packet but a recovery slice that is read into memory. par2
// files hold at most 32768 slices, so a slice checksum packet needs under 1 MiB.
inline constexpr std::uint64_t kPar2MaxReadPacket = 16u << 20;

// What one file's scan holds at most: the packets of this many recovery sets (par2 writes
// one set a file), and this many bytes of what they give (descriptions, checksums, main
// packets and recovery blocks, counted as they lie in memory). The largest set par2 makes,
// 32768 files of 255-byte names and 32768 slices with 65535 recovery blocks, needs about
// 29 MiB. Packets past either bound are passed over (counted): a set lists what fitted.
inline constexpr std::size_t kPar2MaxSetsInFile = 16;
inline constexpr std::size_t kPar2MaxHeldBytes = 32u << 20;

struct CPar2Main {
    std::uint64_t sliceSize = 0;         // a multiple of 4, not 0
    std::vector<CMd5> recoveryFiles;     // file IDs, in the order of the slices
    std::vector<CMd5> nonRecoveryFiles;  // listed, not protected
};

struct CPar2FileDescription {
    CMd5 fileId;
    CMd5 md5;          // of the whole file
    CMd5 md5First16k;  // of its first 16 KiB (all of it when shorter)
    std::uint64_t size = 0;
    std::string name;        // as stored, trailing NULs removed; UTF-8 (see Par2NameToUtf8)
    std::string storedName;  // the bytes as stored, trailing NULs removed
};

// The slices of a file of `size` bytes, the last one padded; the slice size is not 0.
inline std::uint64_t Par2SliceCount(std::uint64_t size, std::uint64_t sliceSize) {
    return size / sliceSize + (size % sliceSize != 0);
}

struct CPar2SliceChecksum {
    CMd5 md5;  // of the slice, the last one padded with zeros
    std::uint32_t crc = 0;
};

struct CPar2RecoveryBlock {
    std::uint32_t exponent = 0;
    std::uint64_t packetOffset = 0;  // in its file
    std::uint64_t packetLength = 0;
    CMd5 packetHash;  // not yet checked by the scan
    std::uint64_t dataOffset() const { return packetOffset + kPar2HeaderSize + 4; }
    std::uint64_t dataLength() const { return packetLength - kPar2HeaderSize - 4; }
};

// What the files read so far say about one recovery set.
struct CPar2SetPackets {
    std::optional<CPar2Main> main;
    std::map<CMd5, CPar2FileDescription, CMd5Less> files;
    std::map<CMd5, std::vector<CPar2SliceChecksum>, CMd5Less> slices;
};

struct CPar2FileScan {
    // The hashes of every packet whose header and length held (damaged ones included),
    // in file order.
    CPar2PacketDigest packets;
    // No packet found damaged, no bytes between or after the packets.
    bool clean = true;
    std::size_t damagedPackets = 0;
    // Intact packets that gave something new, and those passed over at the bounds.
    std::size_t heldPackets = 0;
    std::size_t passedOver = 0;
    std::size_t heldBytes = 0;  // against kPar2MaxHeldBytes
    std::map<CMd5, CPar2SetPackets, CMd5Less> sets;
    // Recovery blocks by set, in file order, each exponent (modulo 65535) once.
    std::map<CMd5, std::vector<CPar2RecoveryBlock>, CMd5Less> recovery;
    // The digest the CRC worker's read of an intact file gives (CPar2PacketCheck); for a
    // file that is not clean, one it never gives.
    CMd5 ExpectedDigest() const { return clean ? packets.Intact() : packets.Damaged(); }
};

// A name from a file description: UTF-8 as it stands when it is valid UTF-8, else read as
// Latin-1 (the 8-bit names of older Windows programs).
std::string Par2NameToUtf8(std::span<const std::uint8_t> bytes);

// Whole file in memory.
void ScanPar2Bytes(std::span<const std::uint8_t> file, CPar2FileScan& scan);

enum class EPar2Read { ok, openFailed, notPar2 };

// A file of the folder: notPar2 when it does not start with a packet magic (nothing is
// read past the first bytes then).
EPar2Read ScanPar2File(const std::string& path, CPar2FileScan& scan);

struct CPar2SetInfo {
    CPar2SetPackets packets;
    // The files read that hold packets of the set, in the order read.
    struct CVolume {
        std::string name;  // spelled as on disk
        CMd5 controlHash;  // CPar2FileScan::ExpectedDigest
        std::vector<CPar2RecoveryBlock> blocks;
    };
    std::vector<CVolume> volumes;
};

// Adds a file's set packets to what earlier files gave: the first intact main packet and
// the first description and checksums of each file stay. What is new moves, uncopied.
void MergePar2Set(CPar2SetPackets& into, CPar2SetPackets&& from);

}  // namespace fh
