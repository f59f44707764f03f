/*
 * Reads PAR 2 packet headers and reduces a file's packets to one MD5 that can be compared.
 * CPar2PacketDigest sums packet hashes it is handed, while CPar2PacketCheck recomputes each hash
 * from the raw bytes and sums it only on a match. Both begin with the same tag and add hashes in
 * file order, so for an undamaged file Finish equals Intact over the same packets.
 */
#include "checksums/Par2Packet.h"

#include <algorithm>
#include <cstring>

#include "platform/ByteOrder.h"

namespace fh {

namespace {

struct CTypeName {
    const char* bytes;  // 16 bytes, NUL padded
    EPar2Type kind;
};

// The names hold NULs inside, so they are compared as 16 raw bytes, never as C strings.
constexpr CTypeName kTypes[] = {
    {"PAR 2.0\0Main\0\0\0\0", EPar2Type::main},
    {"PAR 2.0\0FileDesc", EPar2Type::fileDescription},
    {"PAR 2.0\0IFSC\0\0\0\0", EPar2Type::sliceChecksums},
    {"PAR 2.0\0RecvSlic", EPar2Type::recoverySlice},
    {"PAR 2.0\0Creator\0", EPar2Type::creator},
};

// The summary starts with a tag, so that no other digest of ours is mistaken for one.
constexpr char kSummaryTag[] = "fernhollow par2 packets";

void StartSummary(Md5Context& context) {
    CMd5::InitContext(context);
    CMd5::ProcessBytes(kSummaryTag, sizeof kSummaryTag - 1, context);
}

CMd5 FinishSummary(Md5Context& context) {
    std::uint8_t digest[16];
    CMd5::FinishContext(context, digest);
    return CMd5(digest);
}

// The marker after the hashes of a file found damaged by the scan; a marker makes the
// summed length no multiple of 16, so no run of hashes gives it.
constexpr std::uint8_t kScanned = 0xFE;
}  // namespace

CPar2PacketDigest::CPar2PacketDigest() : context() {
    StartSummary(context);
}

void CPar2PacketDigest::Add(const CMd5& packetHash) {
    CMd5::ProcessBytes(packetHash.Digest().data(), 16, context);
    ++count;
}

CMd5 CPar2PacketDigest::Intact() const {
    // Finishing alters a context, so a copy is finished and more packets can still be added
    // afterwards.
    Md5Context copy = context;
    return FinishSummary(copy);
}

CMd5 CPar2PacketDigest::Damaged() const {
    Md5Context copy = context;
    CMd5::ProcessBytes(&kScanned, 1, copy);
    return FinishSummary(copy);
}

bool StartsWithPar2Magic(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= sizeof kPar2Magic &&
           std::memcmp(bytes.data(), kPar2Magic, sizeof kPar2Magic) == 0;
}

bool ParsePar2Header(std::span<const std::uint8_t> bytes, CPar2Header& header) {
    if (bytes.size() < kPar2HeaderSize || !StartsWithPar2Magic(bytes)) return false;
    const std::uint8_t* p = bytes.data();
    header.length = LoadLe64(p + 8);
    // The lower bound also protects Feed, which subtracts the header size: a length of 60 would
    // wrap to a huge body.
    if (header.length < kPar2HeaderSize || header.length % 4 != 0) return false;
    header.packetHash = CMd5(p + 16);
    header.setId = CMd5(p + 32);
    std::copy(p + 48, p + 64, header.type.begin());
    header.kind = EPar2Type::unknown;
    for (const CTypeName& type : kTypes)
        if (std::memcmp(p + 48, type.bytes, 16) == 0) header.kind = type.kind;
    return true;
}

CPar2PacketCheck::CPar2PacketCheck() {
    StartSummary(summary);
}

void CPar2PacketCheck::StartPacket() {
    state = EState::header;
    headerFill = 0;
}

void CPar2PacketCheck::Feed(const std::uint8_t* data, std::size_t length) {
    while (length > 0 && state != EState::stopped) {
        if (state == EState::header) {
            // A header may arrive in parts: with pieces of 40 and 100 bytes, the first gives 40,
            // the second 24, and its other 76 go on to the body.
            const std::size_t take = std::min(length, kPar2HeaderSize - headerFill);
            std::memcpy(header + headerFill, data, take);
            headerFill += take;
            data += take;
            length -= take;
            if (headerFill < kPar2HeaderSize) return;
            if (!ParsePar2Header(header, current)) {
                // Past a broken header nothing says where the next packet starts; the
                // verdict is made.
                damaged = true;
                state = EState::stopped;
                return;
            }
            CMd5::InitContext(packet);
            CMd5::ProcessBytes(header + kPar2HashedFrom, kPar2HeaderSize - kPar2HashedFrom, packet);
            bodyLeft = current.length - kPar2HeaderSize;
            state = EState::body;
        }
        // The minimum is taken in 64 bits, since bodyLeft may exceed size_t. A packet of length 64
        // has no body: take is 0 and the hash is checked at once.
        const std::size_t take = std::size_t(std::min<std::uint64_t>(length, bodyLeft));
        if (take > 0) CMd5::ProcessBytes(data, take, packet);
        data += take;
        length -= take;
        bodyLeft -= take;
        if (bodyLeft > 0) return;
        std::uint8_t digest[16];
        CMd5::FinishContext(packet, digest);
        if (CMd5(digest) == current.packetHash) {
            // Adds the same 16 bytes as CPar2PacketDigest::Add; the two must stay alike or intact
            // files would no longer match.
            CMd5::ProcessBytes(current.packetHash.Digest().data(), 16, summary);
        } else {
            damaged = true;
            state = EState::stopped;
            return;
        }
        StartPacket();
    }
}

CMd5 CPar2PacketCheck::Finish() {
    // A file that ends inside a packet is truncated.
    if (state == EState::body || headerFill != 0) damaged = true;
    // 0xFF differs from the kScanned marker, so this result does not equal Damaged() either. The
    // summary itself is finished here, not a copy, so call this once, after the last Feed.
    if (damaged) {
        static constexpr std::uint8_t kRead = 0xFF;
        CMd5::ProcessBytes(&kRead, 1, summary);
    }
    return FinishSummary(summary);
}

}  // namespace fh
