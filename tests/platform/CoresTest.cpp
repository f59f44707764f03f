/*
 * Checks how many cores the process may use, and the crew of threads that shares out work. Quotas
 * are tested first as bare text and numbers, then through a made-up tree of /proc and /sys files,
 * so the results don't depend on the machine's own cgroups. The affinity test does ask the running
 * system, and so takes its bounds from the mask it finds. The crew tests count visits and running
 * tasks with atomics, and read them only once ForEach has returned or the group's scope has ended.
 */
#include "platform/Cores.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "platform/WorkCrew.h"

namespace fh {
namespace {

// The quota is divided by the period and rounded up, so 150000 / 100000 gives 2 and half a core
// still gives 1. Zero means no limit: for "max", for text that is no number, for a quota of -1 and
// for a period of 0. A quota standing alone is taken over a period of 100000, so "200000" gives 2.
TEST(CoresTest, CpuQuotasInWholeCoresRoundedUp) {
    struct {
        const char* cpuMax;
        std::size_t cores;
    } cases[] = {{"max 100000\n", 0}, {"100000 100000\n", 1}, {"150000 100000\n", 2},
                 {"50000 100000", 1}, {"400000 100000", 4},   {"", 0},
                 {"lots 100000", 0},  {"200000", 2}};
    for (const auto& c : cases) EXPECT_EQ(CpuMaxCores(c.cpuMax), c.cores) << c.cpuMax;
    EXPECT_EQ(CfsQuotaCores(-1, 100000), 0u);
    EXPECT_EQ(CfsQuotaCores(250000, 100000), 3u);
    EXPECT_EQ(CfsQuotaCores(100000, 0), 0u);
}

// A file system laid out as the kernel shows cgroups, under a folder of the test's own.
class CFakeRoot {
public:
    // The path begins with a slash, as the kernel's own do; it is cut off for Write, which gets a
    // name relative to the folder. Putting a path again replaces its text, which the tests use to
    // change a quota.
    void Put(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(
            std::filesystem::path(root.Path() + path).parent_path());
        root.Write(path.substr(1), text);
    }
    // Without the closing slash, so that a path such as /proc/self/cgroup can be appended as it
    // is.
    std::string Root() const { return root.Path().substr(0, root.Path().size() - 1); }

private:
    test::CTempDir root;
};

TEST(CoresTest, TheTightestVersion2QuotaOnThePathToTheRootCounts) {
    CFakeRoot fake;
    fake.Put("/proc/self/cgroup", "0::/user.slice/app\n");
    fake.Put("/proc/self/mountinfo",
             "25 1 0:22 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n");
    fake.Put("/sys/fs/cgroup/user.slice/app/cpu.max", "max 100000\n");
    // The process's own group has no limit, but its parent allows 300000 / 100000 = 3 cores, and
    // that binds the child too.
    fake.Put("/sys/fs/cgroup/user.slice/cpu.max", "300000 100000\n");
    fake.Put("/sys/fs/cgroup/cpu.max", "max 100000\n");
    EXPECT_EQ(CgroupCpuLimit(fake.Root()), 3u);
    // Now the inner group is the tighter one: 1.2 cores, rounded up to 2, against the parent's 3.
    fake.Put("/sys/fs/cgroup/user.slice/app/cpu.max", "120000 100000\n");
    EXPECT_EQ(CgroupCpuLimit(fake.Root()), 2u);
}

TEST(CoresTest, AVersion1QuotaCountsAndAContainerSeesItsOwnCgroupAsTheRoot) {
    CFakeRoot fake;
    // The mount shows the container's cgroup /docker/abc as its root.
    fake.Put("/proc/self/cgroup", "4:memory:/docker/abc\n3:cpu,cpuacct:/docker/abc\n0::/\n");
    fake.Put("/proc/self/mountinfo",
             "30 25 0:26 /docker/abc /sys/fs/cgroup/cpu,cpuacct ro,nosuid - cgroup cgroup "
             "rw,cpu,cpuacct\n"
             "31 25 0:27 /docker/abc /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n");
    // The quota lies right at the mount point: the mount's root and the process's cgroup are both
    // /docker/abc, so nothing of that path is left to append.
    fake.Put("/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "250000\n");
    fake.Put("/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n");
    EXPECT_EQ(CgroupCpuLimit(fake.Root()), 3u);
    fake.Put("/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n");
    EXPECT_EQ(CgroupCpuLimit(fake.Root()), 0u);
}

TEST(CoresTest, NoCgroupFilesMeanNoQuota) {
    CFakeRoot fake;
    // A line without the colon-separated fields, and no mountinfo at all, must end in "no quota"
    // and not in a failure.
    fake.Put("/proc/self/cgroup", "garbage\n");
    EXPECT_EQ(CgroupCpuLimit(fake.Root()), 0u);
}

// As taskset leaves a process: the threads it may run on bound the count.
TEST(CoresTest, TheAffinityMaskBoundsTheCount) {
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    std::size_t seen = 0;
    // Affinity belongs to a thread, and 0 means the calling one, so the narrowing is done on a
    // thread of its own and the test's thread keeps its full mask for the checks below. If the
    // mask can't be set, `seen` stays 0 and the test fails.
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (::sched_setaffinity(0, sizeof one, &one) == 0) seen = UsableCores();
    }).join();
    EXPECT_EQ(seen, 1u);
    EXPECT_GE(UsableCores(), 1u);
    EXPECT_LE(UsableCores(), std::size_t(CPU_COUNT(&all)));
}

TEST(WorkCrewTest, ForEachVisitsEveryIndexOnceWithOrWithoutThreads) {
    // With 0 threads the work must still be done, so ForEach can't rely on the crew having any.
    for (std::size_t threads : {0u, 1u, 4u}) {
        CWorkCrew crew(threads);
        std::vector<std::atomic<int>> visits(1000);
        crew.ForEach(visits.size(), [&](std::size_t i) { ++visits[i]; });
        for (std::size_t i = 0; i < visits.size(); ++i) ASSERT_EQ(visits[i], 1) << i;
        crew.ForEach(0, [&](std::size_t) { FAIL(); });
    }
}

TEST(WorkCrewTest, AGroupWaitsForItsOwnTasksAndBoundsThoseInFlight) {
    CWorkCrew crew(4);
    std::atomic<int> running{0}, most{0}, done{0};
    {
        CWorkCrew::CGroup group(crew);
        for (int t = 0; t < 50; ++t) {
            // At most one task is unfinished when the next is posted, so no more than two can ever
            // run together.
            group.WaitUntilAtMost(1);
            group.Post([&] {
                const int now = ++running;
                // Raises `most` to `now` unless another task has already set it as high. A failed
                // exchange reloads m, so the comparison is made again with the newer value.
                for (int m = most; now > m && !most.compare_exchange_weak(m, now);) {
                }
                std::this_thread::yield();
                --running;
                ++done;
            });
        }
    }
    EXPECT_EQ(done, 50);
    EXPECT_LE(most, 2);
    // The crew's threads run the tasks: none on the poster's.
    std::mutex lock;
    std::set<std::thread::id> ran;
    {
        // Leaving this scope waits for the group's tasks, so `ran` is complete and no longer
        // written to when it is read below.
        CWorkCrew::CGroup group(crew);
        for (int t = 0; t < 20; ++t)
            group.Post([&] {
                std::lock_guard guard(lock);
                ran.insert(std::this_thread::get_id());
            });
    }
    EXPECT_EQ(ran.count(std::this_thread::get_id()), 0u);
}

}  // namespace
}  // namespace fh
