#pragma once
// The packets of PAR version 2 files (Parity Volume Set 2.0): a 64-byte header (magic,
// length, the MD5 of the packet from byte 32 to its end, the recovery set ID, the type)
// and a body. Here: the header test, the packet types, and the digest that stands for "all
// packets of this file intact", which the CRC worker computes in its one read of the file
// and the PAR layer expects from the packets it found.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "checksums/CMd5.h"

namespace fh {

inline constexpr std::size_t kPar2HeaderSize = 64;
inline constexpr std::uint8_t kPar2Magic[8] = {'P', 'A', 'R', '2', 0, 'P', 'K', 'T'};
// The packet MD5 covers the packet from the recovery set ID on.
inline constexpr std::size_t kPar2HashedFrom = 32;

enum class EPar2Type {
    unknown,  // a type of a later version or of another program: ignored
    main,
    fileDescription,
    sliceChecksums,  // input file slice checksums
    recoverySlice,
    creator,
};

struct CPar2Header {
    std::uint64_t length = 0;  // of the whole packet, header included
    CMd5 packetHash;
    CMd5 setId;
    std::array<std::uint8_t, 16> type{};
    EPar2Type kind = EPar2Type::unknown;
};

// True when bytes start with the magic; says nothing of the rest.
bool StartsWithPar2Magic(std::span<const std::uint8_t> bytes);

// The 64-byte header at bytes: the magic, and a length of at least a header that is a
// multiple of 4. The length is not held against any file here.
bool ParsePar2Header(std::span<const std::uint8_t> bytes, CPar2Header& header);

// The packet hashes of a file, in file order, summed as they come: the digests below of
// any number of packets in the memory of one MD5 context.
class CPar2PacketDigest {
public:
    CPar2PacketDigest();
    void Add(const CMd5& packetHash);
    std::size_t Count() const { return count; }
    // The digest of a file that consists of exactly these packets, each intact.
    CMd5 Intact() const;
    // A digest no file's one read can give: for a file whose packets were found damaged,
    // or with bytes between or after them, when it was scanned.
    CMd5 Damaged() const;

private:
    Md5Context context;
    std::size_t count = 0;
};

// Fed the bytes of a file front to back in pieces of any size (the worker's read blocks),
// checks every packet's MD5 as the bytes pass. Finish gives Par2IntactDigest of the packet
// hashes when the file was one unbroken run of intact packets, and a digest that never
// equals it otherwise. Memory: one header, whatever the file holds.
class CPar2PacketCheck {
public:
    CPar2PacketCheck();
    void Feed(const std::uint8_t* data, std::size_t length);
    CMd5 Finish();
    bool Intact() const { return !damaged && state == EState::header && headerFill == 0; }

private:
    enum class EState { header, body, stopped };
    void StartPacket();

    EState state = EState::header;
    std::uint8_t header[kPar2HeaderSize];
    std::size_t headerFill = 0;
    CPar2Header current;
    std::uint64_t bodyLeft = 0;
    Md5Context packet;
    Md5Context summary;
    bool damaged = false;
};

}  // namespace fh
