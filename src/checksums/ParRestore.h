#pragma once
// The Reed-Solomon reconstruction of PAR version 1: rebuilds missing data files from the
// intact ones and from recovery volumes, where volume v holds, byte by byte, the sum over
// the files of the set of p^(v-1) times the data of the file at position p of the parity
// (p counted from 1, shorter files padded with zeros).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "checksums/CMd5.h"
#include "platform/Prompt.h"

namespace fh {

// The parity positions p must be distinct non-zero field elements: at most 255 files.
inline constexpr std::size_t kGfMaxParityFiles = 255;

// Whether the arithmetic can represent a set whose parity covers parityFileCount files (the
// entries of the file list whose data is part of the parity), the last of them being entry
// largestFileNumber of the list (file numbers are 16-bit).
constexpr bool ParSetRepresentable(std::size_t parityFileCount, std::size_t largestFileNumber = 0) {
    return parityFileCount <= kGfMaxParityFiles && largestFileNumber <= 0xFFFF;
}

// One file taking part in a reconstruction.
struct RestoreSlot {
    // Bytes of this file that take part: a data file's size, a volume's dataLength. Set to 0
    // by RecoverFiles for an input no output needs (it is then not read) and for an output
    // the inputs cannot rebuild (nothing is written to it).
    std::int64_t size = 0;
    // Not owned. Inputs: readable, positioned at the data (a data file at its start, a
    // volume at its dataOffset). Outputs: writable, normally CAtomicFile::Descriptor().
    int file = -1;
    // A data file's number (its 1-based position in the file list); a volume's number.
    std::uint32_t number = 0;
    // Recovery volumes only, shared by all volumes of a set: the file number of each
    // parity position, in order. Entry k is the file whose data the volume multiplies by
    // (k+1)^(v-1): the numbers of the file list entries that are part of the parity.
    // Null for data files.
    std::shared_ptr<const std::vector<std::uint16_t>> fileNumbers;

    // Outputs, after RecoverFiles returned true: whether the file was rebuilt, and the MD5
    // of the bytes written, for the caller to compare with the file list before the
    // rebuilt file replaces anything.
    bool rebuilt = false;
    CMd5 md5;
    // After RecoverFiles returned false: on the slot whose read or write failed, the
    // system's error code, or kRestoreEndedEarly for a read that found the file's end.
    int failure = 0;
};

inline constexpr int kRestoreEndedEarly = -1;

// Rebuilds the outputs from the inputs in one pass over the inputs, in stripes of 512 KiB,
// each stripe read and folded on every core (a share of its bytes a thread). Memory: two
// stripes per rebuilt output and a small read buffer per thread; the outputs' MD5s are
// computed while the next stripe is folded.
// Posts the progress as numbers (bytes of the inputs folded of those to fold, from 0 to
// all of them) through CLog::PostProgress; "READ ERROR" or "WRITE ERROR" and
// false when a read comes up short or fails or a write fails, with the slot's failure set.
// Also false, before anything is read or posted, when a volume's fileNumbers cannot be
// represented (ParSetRepresentable). stopRequested, when given, is asked between stripes:
// true ends the run there with "STOPPED" and false, the outputs not rebuilt.
bool RecoverFiles(std::vector<RestoreSlot>& inputs, std::vector<RestoreSlot>& outputs, CLog& log,
                  const std::function<bool()>& stopRequested = {});

// The stripe: the most bytes of one file held in memory at a time.
inline constexpr std::size_t kRestoreStripe = 524288;

}  // namespace fh
