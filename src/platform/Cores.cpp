/*
 * Works out how many threads are worth running: the CPUs in the process's affinity mask, cut down
 * to its cgroups' CPU quota. UsableCores joins the two; CgroupCpuLimit takes the process's cgroup
 * paths from one /proc file, finds in another where each hierarchy is mounted, and keeps the
 * tightest quota on the way up. Between these functions 0 means no limit known, so a file that is
 * absent or does not parse leaves the count as it was.
 */
#include "platform/Cores.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace fh {

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The whole text must be one number: "max", the empty text ReadText gives on failure and an
// out-of-range value all return false, with value left as it was.
bool ParseNumber(std::string_view text, long long& value) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Empty parts are kept, and empty text gives one empty part. The parts are views into text, which
// must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// Where a cgroup hierarchy is mounted: the mount point and the cgroup path it shows
// (a container sees its own cgroup as the mount's root). v1 needs the "cpu" controller
// among the mount's options.
struct CMount {
    std::string point, root;
};

bool FindMount(const std::string& mountinfo, bool v2, CMount& mount) {
    std::istringstream lines(mountinfo);
    for (std::string line; std::getline(lines, line);) {
        // id parent major:minor root point options [optional...] - type source superoptions
        const std::size_t dash = line.find(" - ");
        // The number of optional fields varies, so the type and options can only be located from
        // the separator.
        if (dash == std::string::npos) continue;
        const std::vector<std::string_view> fields =
            Split(std::string_view(line).substr(0, dash), ' ');
        const std::vector<std::string_view> tail =
            Split(std::string_view(line).substr(dash + 3), ' ');
        if (fields.size() < 5 || tail.size() < 3) continue;
        if (v2 ? tail[0] != "cgroup2" : tail[0] != "cgroup") continue;
        if (!v2) {
            const std::vector<std::string_view> options = Split(tail[2], ',');
            if (std::find(options.begin(), options.end(), "cpu") == options.end()) continue;
        }
        mount.root = std::string(fields[3]);
        mount.point = std::string(fields[4]);
        return true;
    }
    return false;
}

// The folders of the cgroup path, from the process's own up to the mount's root.
std::vector<std::string> FoldersUp(const CMount& mount, std::string_view path) {
    std::string relative(path);
    if (mount.root != "/" && relative.starts_with(mount.root)) relative.erase(0, mount.root.size());
    std::vector<std::string> folders;
    // A parent's quota binds its children too, so each level counts: "/a/b" gives point/a/b,
    // point/a, then point.
    for (;;) {
        folders.push_back(mount.point + relative);
        if (relative.empty() || relative == "/") return folders;
        relative.erase(relative.rfind('/'));
    }
}

// A plain minimum would let 0, no limit, win: (0, 4) and (4, 0) both give 4, (4, 2) gives 2.
std::size_t Tighter(std::size_t limit, std::size_t cores) {
    return cores != 0 && (limit == 0 || cores < limit) ? cores : limit;
}

}  // namespace

std::size_t CpuMaxCores(std::string_view cpuMax) {
    const std::vector<std::string_view> parts = Split(cpuMax, ' ');
    long long quota = 0, period = 100000;
    if (parts.empty() || !ParseNumber(parts[0], quota)) return 0;  // "max" or unreadable
    if (parts.size() > 1 && !ParseNumber(parts[1], period)) return 0;
    return CfsQuotaCores(quota, period);
}

std::size_t CfsQuotaCores(long long quota, long long period) {
    if (quota <= 0 || period <= 0) return 0;
    // Rounds up: 150000 over 100000 gives 2, and 50000 gives 1, since a 0 here would read as no
    // limit.
    return std::size_t((quota + period - 1) / period);
}

std::size_t CgroupCpuLimit(const std::string& root) {
    const std::string cgroups = ReadText(root + "/proc/self/cgroup");
    const std::string mountinfo = ReadText(root + "/proc/self/mountinfo");
    std::size_t limit = 0;
    std::istringstream lines(cgroups);
    for (std::string line; std::getline(lines, line);) {
        // hierarchy-id:controllers:path; version 2 is "0::path".
        const std::size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string_view controllers =
            std::string_view(line).substr(first + 1, second - first - 1);
        const std::string_view path = std::string_view(line).substr(second + 1);
        const bool v2 = line.compare(0, first, "0") == 0 && controllers.empty();
        if (!v2) {
            // Compared name by name: "cpu,cpuacct" matches, while "cpuset" must not pass for
            // "cpu".
            const std::vector<std::string_view> names = Split(controllers, ',');
            if (std::find(names.begin(), names.end(), "cpu") == names.end()) continue;
        }
        CMount mount;
        if (!FindMount(mountinfo, v2, mount)) continue;
        for (const std::string& folder : FoldersUp(mount, path)) {
            if (v2) {
                limit = Tighter(limit, CpuMaxCores(ReadText(root + folder + "/cpu.max")));
            } else {
                // Version 1 writes a quota of -1 for no limit, which CfsQuotaCores turns into 0.
                long long quota = -1, period = 0;
                if (ParseNumber(ReadText(root + folder + "/cpu.cfs_quota_us"), quota) &&
                    ParseNumber(ReadText(root + folder + "/cpu.cfs_period_us"), period))
                    limit = Tighter(limit, CfsQuotaCores(quota, period));
            }
        }
    }
    return limit;
}

std::size_t UsableCores() {
    std::size_t cores = 0;
    cpu_set_t set;
    // The call fails when the kernel's mask is larger than cpu_set_t; the count then comes from
    // hardware_concurrency, which may itself return 0, hence the floor of 1 at the end.
    if (::sched_getaffinity(0, sizeof set, &set) == 0) cores = std::size_t(CPU_COUNT(&set));
    if (cores == 0) cores = std::thread::hardware_concurrency();
    // Read afresh each time: a quota can change while the program runs, and the files are
    // small next to the work a count of threads is asked for.
    const std::size_t quota = CgroupCpuLimit();
    if (quota != 0) cores = std::min(cores, quota);
    return std::max<std::size_t>(1, cores);
}

}  // namespace fh
