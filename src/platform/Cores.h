#pragma once
// How many cores this process may use: every count of threads in the program comes from
// here, so that `taskset` and a container's CPU quota are honoured alike.

#include <cstddef>
#include <string>
#include <string_view>

namespace fh {

// The CPUs of the calling thread's affinity mask, bounded by the CPU quota of its cgroup
// (version 2 or 1, the tightest along the path to the root), rounded up; at least 1.
std::size_t UsableCores();

// The quota of the cgroup the process is in, in whole cores rounded up; 0 when none is
// set. root is prefixed to every file read (/proc/self/cgroup, /proc/self/mountinfo and
// the cgroup files), for tests; "" for the real system.
std::size_t CgroupCpuLimit(const std::string& root = "");

// A cgroup version 2 "cpu.max" text ("max 100000", "150000 100000") in whole cores
// rounded up, 0 for no limit; and the same for version 1's quota and period (-1: none).
std::size_t CpuMaxCores(std::string_view cpuMax);
std::size_t CfsQuotaCores(long long quota, long long period);

}  // namespace fh
