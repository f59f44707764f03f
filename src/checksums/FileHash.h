#pragma once
// One read of a file gives its CRC-32 and its MD5 (for the model, a PAR volume's MD5 from
// byte 32 on; a PAR2 file's the digest of its intact packets, Par2Packet.h).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "checksums/CMd5.h"

namespace fh {

struct CFileStatus;

enum class EHashResult {
    ok,
    openFailed,   // missing, no access, or held open for writing by another program
    allocFailed,  // the read buffer could not be allocated
    readFailed,   // a read failed part-way: the checksums would be those of a prefix
    stopped,      // the progress callback said stop
};

// Told the bytes hashed so far and the file's size after every full block (4 MiB; a file
// of one block is never told), on the hashing thread; false stops the read. Rate limiting
// is the caller's.
using CHashProgress = std::function<bool(std::uint64_t bytesDone, std::uint64_t fileSize)>;

// What the MD5 covers: what the model compares (a PAR volume's bytes from 32 on, a PAR2
// file's packet digest), or every byte of the file (what md5sum prints).
enum class EMd5Range { parVolumeBody, wholeFile };

// crc and md5 are written only on ok, and so is status when given: the size and the
// modification time of the file as it was opened, so that they describe the file hashed
// even when the name is given another file meanwhile. errno of the failing call is saved
// (LastError.h). Safe to call from several threads at once; each thread keeps one 4 MiB
// buffer for the files it hashes.
EHashResult HashFile(const std::string& path, std::uint32_t& crc, CMd5& md5,
                     const CHashProgress& progress = {}, EMd5Range range = EMd5Range::parVolumeBody,
                     CFileStatus* status = nullptr);
// The same for a file this program has written and still holds open for writing, which
// HashFile would refuse as one being written.
EHashResult HashOwnFile(const std::string& path, std::uint32_t& crc, CMd5& md5, EMd5Range range);

// Feeds the same bytes to a running CRC-32 (Crc32.h convention: a finished CRC, 0 to
// start) and to an MD5 computation, in one pass over memory: the CRC folding runs inside
// the MD5 block loop, where it costs next to nothing. Same results as Crc32Update and
// CMd5::ProcessBytes.
void UpdateCrc32AndMd5(const void* data, std::size_t length, std::uint32_t& crc,
                       Md5Context& context);

}  // namespace fh
