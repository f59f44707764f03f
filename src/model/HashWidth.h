// How many files the CRC worker hashes at once, learnt from how busy its reads keep it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fh {

// A hashing thread that was busy for most of a file shows that reading outpaces hashing:
// then as many files at once as there are cores. One that mostly waited for data shows
// that the device is the limit, where more readers would only make it seek: then fewer
// files at once, down to one, and no widening again.
class CHashWidth {
public:
    // Files this small end before their reads say anything about the device.
    static constexpr std::uint64_t kMeasuredSize = 4u << 20;
    // Busy fractions of a hashing thread over a file. In the page cache a thread spends
    // about a third of a 10 MiB file waiting for its first block, and up to half when the
    // cores are shared with the reads of other files; a disk slower than the hashing
    // leaves it waiting most of the time.
    static constexpr double kBusy = 0.5;
    static constexpr double kStarved = 0.3;

    explicit CHashWidth(std::size_t maxWidth) : ceiling(maxWidth < 1 ? 1 : maxWidth) {}

    std::size_t Width() const { return width; }

    // Whether no file has taught the width anything yet: the first large file may then be
    // looked at before it is read.
    bool Untaught() const { return !taught; }
    // A large file whose every page is in the page cache: its reads wait for no device,
    // so hashing is the limit, as a busy file would show once read whole. The first file
    // then need not be read alone; a width that a device has lowered stays.
    void LearnWhollyCached() {
        taught = true;
        width = ceiling;
        smoothedBusy = -1;
    }

    // One hashed file: its size, and its thread's CPU time over its wall time.
    void Learn(std::uint64_t size, double busy) {
        if (size < kMeasuredSize) return;
        taught = true;
        // One file's figure is noisy (another program takes a core for a while), so the
        // width follows an average over the last few files at the same width.
        smoothedBusy = smoothedBusy < 0 ? busy : 0.7 * smoothedBusy + 0.3 * busy;
        if (smoothedBusy < kStarved && width > 1) {
            width = ceiling = width / 2;
            smoothedBusy = -1;
        } else if (smoothedBusy >= kBusy && width < ceiling) {
            width = ceiling;
            smoothedBusy = -1;
        }
    }

private:
    std::size_t width = 1;
    std::size_t ceiling;       // lowered for good once the device was the limit
    double smoothedBusy = -1;  // none yet at this width
    bool taught = false;
};

}  // namespace fh
