/*
 * Tasks go through one queue under one mutex: Post adds them, Serve runs them with the mutex
 * released, and Finish lowers the group's count and wakes its waiters. ForAll and ForEach build on
 * this, with the caller working too.
 */
#include "platform/WorkCrew.h"

#include <atomic>
#include <system_error>

namespace fh {

CWorkCrew::CWorkCrew(std::size_t wanted) {
    try {
        for (std::size_t t = 0; t < wanted; ++t) threads.emplace_back([this] { Serve(); });
    } catch (const std::system_error&) {
        // Fewer threads do the same work.
    }
}

CWorkCrew::~CWorkCrew() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    taskReady.notify_all();
    for (std::thread& thread : threads) thread.join();
}

void CWorkCrew::Serve() {
    std::unique_lock lock(mutex);
    for (;;) {
        taskReady.wait(lock, [this] { return stopping || !queue.empty(); });
        // Reached with an empty queue only when stopping, so queued tasks still run before the
        // thread ends.
        if (queue.empty()) return;
        CTask task = std::move(queue.front());
        queue.pop_front();
        lock.unlock();
        task.run();
        task.run = nullptr;  // what the task holds goes before its group hears it is done
        lock.lock();
        Finish(task.group);
    }
}

void CWorkCrew::Finish(CGroup* group) {
    if (!group) return;
    // Runs under the mutex; once it is released, a waiter may destroy the group, so the group is
    // not touched afterwards.
    --group->open;
    // Groups share this condition and may wait for different counts, so all waiters must recheck.
    taskDone.notify_all();
}

void CWorkCrew::CGroup::Post(std::function<void()> task) {
    if (crew.threads.empty()) {
        task();
        return;
    }
    {
        std::lock_guard lock(crew.mutex);
        ++open;
        crew.queue.push_back({std::move(task), this});
    }
    crew.taskReady.notify_one();
}

void CWorkCrew::CGroup::WaitUntilAtMost(std::size_t most) {
    std::unique_lock lock(crew.mutex);
    crew.taskDone.wait(lock, [&] { return open <= most; });
}

void CWorkCrew::ForAll(const std::function<void()>& job) {
    CGroup group(*this);
    for (std::size_t t = 0; t < threads.size(); ++t) group.Post([&job] { job(); });
    job();
    group.Wait();
}

void CWorkCrew::ForEach(std::size_t count, const std::function<void(std::size_t)>& body) {
    if (count == 0) return;
    if (count == 1 || threads.empty()) {
        for (std::size_t i = 0; i < count; ++i) body(i);
        return;
    }
    // With count 5 and two threads, three loops draw 0 to 4 between them; each stops at its first
    // number past 4, leaving next at 8.
    std::atomic<std::size_t> next{0};
    ForAll([&] {
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) body(i);
    });
}

}  // namespace fh
