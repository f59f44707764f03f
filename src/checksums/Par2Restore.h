#pragma once
// The Reed-Solomon reconstruction of PAR version 2: rebuilds lost input slices from the
// known ones and from as many recovery slices, where the recovery slice with exponent e
// holds, word by word, the sum over the input slices i of c_i^e times slice i (c_i from
// Par2InputConstant; a short slice padded with zeros).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Prompt.h"

namespace fh {

// Bytes of a slice in a file: length bytes at offset; the slice's other bytes are zeros.
struct CPar2Source {
    int file = -1;  // not owned
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

struct CPar2KnownSlice {
    CPar2Source source;
    std::uint16_t constant = 0;
};

struct CPar2RecoverySlice {
    CPar2Source source;
    std::uint32_t exponent = 0;
};

// Called once per lost slice with its sliceSize rebuilt bytes; false stops the run.
using CPar2Deliver = std::function<bool(std::size_t lostIndex, const std::uint8_t* data)>;

// Rebuilds the slices whose constants lost lists from the known slices and exactly
// lost.size() recovery slices, reading each input once (more often only when the lost
// slices do not fit in memory together) and folding on every core. Posts the progress
// as the PAR1 restore does, as numbers through CLog::PostProgress (input bytes folded of
// those to fold), and "READ ERROR" or "WRITE ERROR" (a delivery that failed) with false. False with
// nothing posted when the recovery slices chosen cannot give the lost ones (a singular system),
// their count differs, or a slice is larger than kPar2MaxSliceSize. stopRequested, when given, is
// asked between batches of inputs: true ends the run there with "STOPPED" and false, before
// anything is delivered.
bool Par2Reconstruct(std::uint64_t sliceSize, const std::vector<CPar2KnownSlice>& known,
                     const std::vector<CPar2RecoverySlice>& recovery,
                     const std::vector<std::uint16_t>& lost, const CPar2Deliver& deliver, CLog& log,
                     const std::function<bool()>& stopRequested = {});

// The largest slice a reconstruction takes on (par2 writes slices of a few MiB at most).
inline constexpr std::uint64_t kPar2MaxSliceSize = 1ull << 30;

// The most bytes of lost slices held at once; more lost slices are rebuilt in groups,
// each a pass over the inputs.
inline constexpr std::uint64_t kPar2OutputBudget = 1ull << 30;

}  // namespace fh
