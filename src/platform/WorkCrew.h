#pragma once
// The program's one kind of worker pool: a few threads of our own that run the tasks
// given them, for the CRC worker's hashing and for the PAR restores. Made once per run of
// the work (sized by UsableCores), so that no thread is started per file or per batch.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace fh {

class CWorkCrew {
public:
    // threads: how many to start; fewer when the system refuses more, none at worst (every
    // task then runs on the thread that posts it). Threads inherit the caller's priority.
    explicit CWorkCrew(std::size_t threads);
    // Runs what is still queued, then ends the threads.
    ~CWorkCrew();
    CWorkCrew(const CWorkCrew&) = delete;
    CWorkCrew& operator=(const CWorkCrew&) = delete;

    std::size_t Threads() const { return threads.size(); }

    // Tasks posted together and waited for together. Destroying a group waits for it.
    class CGroup {
    public:
        explicit CGroup(CWorkCrew& owner) : crew(owner) {}
        ~CGroup() { Wait(); }
        CGroup(const CGroup&) = delete;
        CGroup& operator=(const CGroup&) = delete;

        void Post(std::function<void()> task);
        // Blocks while more than `most` of the group's tasks are queued or running.
        void WaitUntilAtMost(std::size_t most);
        void Wait() { WaitUntilAtMost(0); }

    private:
        friend class CWorkCrew;
        CWorkCrew& crew;
        std::size_t open = 0;  // under crew.mutex
    };

    // Runs job on every thread of the crew and on the caller's at once, and returns when
    // all have returned: the job shares its work out itself (an atomic counter, say). A
    // crew thread busy with another task joins late, or finds nothing left to do.
    void ForAll(const std::function<void()>& job);
    // body(i) for every i < count, spread over the crew and the caller; returns when all
    // are done.
    void ForEach(std::size_t count, const std::function<void(std::size_t)>& body);

private:
    struct CTask {
        std::function<void()> run;
        CGroup* group;
    };
    void Serve();
    void Finish(CGroup* group);

    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable taskReady;
    std::condition_variable taskDone;
    std::deque<CTask> queue;
    bool stopping = false;
};

}  // namespace fh
