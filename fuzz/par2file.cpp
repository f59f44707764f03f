// Feeds arbitrary bytes to the PAR version 2 packet reader, from memory and as a file in
// the fuzz folder, checks that both roads agree and that the worker's packet check agrees
// with the scan, and has the PAR layer read the file as one of its volumes. Seeds: files
// made by par2 and by make-hostile-par2.py (which keeps the packet MD5s valid).

#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzFolder.h"
#include "checksums/Par2Packet.h"
#include "model/CVPar.h"
#include "model/Par2Volume.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fh::CPar2FileScan fromMemory;
    fh::ScanPar2Bytes({data, size}, fromMemory);

    fh::fuzz::WriteFuzzFile("volume.par2", data, size);
    fh::CPar2FileScan fromFile;
    const fh::EPar2Read read = fh::ScanPar2File(fh::fuzz::FuzzFolder() + "volume.par2", fromFile);
    const bool magic = fh::StartsWithPar2Magic({data, size}) && size >= fh::kPar2HeaderSize;
    if ((read == fh::EPar2Read::ok) != magic) std::abort();
    if (magic) {
        if (fromMemory.packets.Count() != fromFile.packets.Count()) std::abort();
        if (fromMemory.ExpectedDigest() != fromFile.ExpectedDigest()) std::abort();
        if (fromMemory.heldPackets != fromFile.heldPackets) std::abort();
        if (fromMemory.clean != fromFile.clean) std::abort();
        if (fromMemory.sets.size() != fromFile.sets.size()) std::abort();
        if (fromMemory.recovery.size() != fromFile.recovery.size()) std::abort();
    }
    // Every packet found starts with its own magic, and magics cannot overlap.
    if (fromMemory.packets.Count() > size / sizeof fh::kPar2Magic) std::abort();
    if (fromMemory.heldBytes > fh::kPar2MaxHeldBytes) std::abort();
    if (fromMemory.sets.size() > fh::kPar2MaxSetsInFile) std::abort();
    for (const auto& [id, blocks] : fromMemory.recovery)
        for (const fh::CPar2RecoveryBlock& block : blocks)
            if (block.packetOffset > size || block.packetLength > size - block.packetOffset)
                std::abort();

    // The worker's one read: a file it finds intact and the scan found clean must give
    // the digest the layer expects; one it finds damaged never does.
    fh::CPar2PacketCheck check;
    for (std::size_t i = 0; i < size; i += 4093)
        check.Feed(data + i, std::min<std::size_t>(4093, size - i));
    const bool intact = check.Intact();
    const fh::CMd5 digest = check.Finish();
    if (intact && fromMemory.clean && digest != fromMemory.ExpectedDigest()) std::abort();
    if (!intact && digest == fromMemory.ExpectedDigest()) std::abort();

    static fh::fuzz::CFuzzDocument<fh::CVPar> document;
    document.RefreshPar(false);
    return 0;
}
