/*
 * Checks when a watched folder is refreshed and its files checked, and which changes of an
 * archive's verdict are told. The timing tests hand lists of events to Play, which steps a
 * decision from one due time to the next without sleeping, and compare the times it collects. The
 * queue test joins a decision with a model of a real temporary folder. The tracker test keeps one
 * tracker through all its steps, so each expectation there builds on the summary given before it.
 */
#include "model/WatchDecision.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "TestDocument.h"
#include "model/ArchiveVerdict.h"
#include "model/CFolderModel.h"

namespace fh {
namespace {

using namespace std::chrono_literals;
using EKind = EWatchEventKind;
using CTime = CWatchDecision::CTime;

// One event at a time after the start, in milliseconds.
struct CTimedEvent {
    // Counted from the start, not from the event before. Play takes events by index and never
    // sorts them, so a list must be in time order.
    int at;
    EKind kind;
    std::string name;
    bool isDirectory = false;
};

// What a front end that follows NextDue sees: the times of the refreshes, and of the
// steps that asked for checks.
struct CSeen {
    // A step that both refreshes and checks puts its time in both lists, so {152} and {152} can
    // come from one step.
    std::vector<int> refreshes;
    std::vector<int> checks;
    bool gone = false;
};

int Millis(CTime start, CTime at) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(at - start).count());
}

// Plays the events on a fake clock, and takes every step when it falls due, until an
// hour after the last event.
CSeen Play(const std::vector<CTimedEvent>& events, CWatchTiming timing = {}) {
    CWatchDecision decision(timing);
    const CTime start{};
    CSeen seen;
    std::size_t next = 0;
    for (int guard = 0; guard < 100000; ++guard) {
        // Asked anew on each turn, because both Note and Take can move the next due time.
        const auto due = decision.NextDue();
        // An event at the very moment a step is due goes in first. With writes every millisecond
        // from 0, the one at 1000 is noted before the refresh at 1000, so the next wait starts at
        // 1001 and ends at 2001.
        const bool eventFirst =
            next < events.size() &&
            (!due || start + std::chrono::milliseconds(events[next].at) <= *due);
        if (eventFirst) {
            const CTimedEvent& event = events[next++];
            decision.Note({event.kind, -1, event.name, 0, event.isDirectory},
                          start + std::chrono::milliseconds(event.at));
            continue;
        }
        // Here the events are used up as well: with nothing due, a remaining event would have been
        // taken above.
        if (!due) break;
        // The step is taken at exactly its due time, so the expected times can be compared without
        // a tolerance.
        const CWatchStep step = decision.Take(*due);
        if (step.refresh) seen.refreshes.push_back(Millis(start, *due));
        if (step.check) seen.checks.push_back(Millis(start, *due));
        // Looked at after the other two flags, so a refresh or check asked for in the same step
        // would still be recorded.
        if (step.folderGone) {
            seen.gone = true;
            break;
        }
    }
    return seen;
}

// A burst of n writes of one file, one every `every` ms from `from` on.
std::vector<CTimedEvent> Writes(const std::string& name, int from, int n, int every) {
    // The created event and the first write share the time `from`, and the last write is at from +
    // (n - 1) * every: Writes("slow.r00", 0, 3, 100) writes at 0, 100 and 200.
    std::vector<CTimedEvent> events{{from, EKind::created, name}};
    for (int i = 0; i < n; ++i) events.push_back({from + i * every, EKind::modified, name});
    return events;
}

// Appends without sorting, so `more` must not begin before the last of `events`.
std::vector<CTimedEvent> Then(std::vector<CTimedEvent> events, std::vector<CTimedEvent> more) {
    events.insert(events.end(), more.begin(), more.end());
    return events;
}

TEST(WatchDecision, CoalescesBurstsAndSettlesFiles) {
    // quiet 150, longest 1000, settle 3000
    std::vector<CTimedEvent> thousandCopies;
    // Ten files share each millisecond, so the last events are at 99 and the one refresh falls due
    // at 99 + 150 = 249.
    for (int i = 0; i < 1000; ++i) {
        const std::string name = "f" + std::to_string(i);
        thousandCopies.push_back({i / 10, EKind::created, name});
        thousandCopies.push_back({i / 10, EKind::modified, name});
        thousandCopies.push_back({i / 10, EKind::closedWrite, name});
    }
    // A refresh is expected 150 ms after the last event of a burst, or 1000 ms after its first if
    // the burst goes on. A file closed or moved in is checked with that refresh; one only written
    // to waits 3000 ms from its last write. For big.rar, last written at 2499, this gives 2499 +
    // 150 = 2649 for the last refresh of the burst and 2499 + 3000 = 5499 for the check, which
    // brings a refresh of its own.
    const struct {
        const char* what;
        std::vector<CTimedEvent> events;
        std::vector<int> refreshes;
        std::vector<int> checks;
    } cases[] = {
        {"one file copied in: one refresh, checked with it",
         {{0, EKind::created, "a.r00"},
          {1, EKind::modified, "a.r00"},
          {2, EKind::closedWrite, "a.r00"}},
         {152},
         {152}},
        {"a thousand files in a second: one refresh after the last", thousandCopies, {249}, {249}},
        {"a writer that never pauses: a refresh a second, its check once it stops",
         Writes("big.rar", 0, 2500, 1),  // 0 .. 2499 ms
         {1000, 2001, 2649, 5499},
         {5499}},
        {"closed after writing: checked at the refresh, not after the settle time",
         Then(Writes("a.rar", 0, 10, 10), {{100, EKind::closedWrite, "a.rar"}}),
         {250},
         {250}},
        {"moved in whole: checked at once", {{0, EKind::movedIn, "a.rar"}}, {150}, {150}},
        {"renamed within and removed: rows change, nothing to check",
         {{0, EKind::movedOut, "a.rar"},
          {0, EKind::movedIn, "b.rar"},
          {500, EKind::removed, "b.rar"}},
         {150, 650},
         {150}},
        {"a file still open but not written for the settle time",
         Writes("slow.r00", 0, 3, 100),
         {350, 3200},
         {3200}},
        {"attributes change a row, never start a check",
         {{0, EKind::attributes, "a.rar"}},
         {150},
         {}},
        {"our own cache and temporaries change nothing",
         {{0, EKind::movedIn, ".sfvdb"},
          {0, EKind::closedWrite, ".fernhollow-tmp-abcdefghij"},
          {0, EKind::created, "sub", true}},
         {},
         {}},
        {"events lost: a refresh after the burst, every file checked once all is quiet",
         {{0, EKind::overflow, ""}, {100, EKind::modified, "a.rar"}},
         {250, 3100},
         {3100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CSeen seen = Play(c.events);
        EXPECT_EQ(seen.refreshes, c.refreshes);
        EXPECT_EQ(seen.checks, c.checks);
        EXPECT_FALSE(seen.gone);
    }
}

TEST(WatchDecision, TheFolderGoingEndsIt) {
    // The write at 0 would bring a refresh at 150, but the folder goes at 10 and the run ends
    // before that.
    const CSeen seen = Play({{0, EKind::modified, "a.rar"}, {10, EKind::folderGone, ""}});
    EXPECT_TRUE(seen.gone);
    EXPECT_TRUE(seen.refreshes.empty());
}

TEST(WatchDecision, TheQueueLeavesOutFilesStillBeingWritten) {
    test::CTempDir dir;
    dir.Write("a.sfv", "a.r00 00000000\na.r01 00000000\n");
    dir.Write("a.r00", "x");
    dir.Write("a.r01", "y");
    CFolderDocument<test::CTestDocument<CFolderModel>> document(dir.Path());
    document.RefreshModel(false);
    CWatchDecision decision;
    // A write with no close after it leaves a.r01 growing, while a.r00, which has no event at all,
    // is free to be checked.
    decision.Note({EKind::modified, -1, "a.r01", 0, false}, CTime{});
    const auto queue = WatchCheckQueue(document, decision);
    EXPECT_EQ(*queue, (CSortableStringArray{"a.r00"}));
    EXPECT_TRUE(decision.IsGrowing("a.r01"));
}

TEST(VerdictTracker, TellsEachChangeOnceAndArchivesThatGo) {
    CFolderSummary summary;
    summary.groups.push_back({"movie",
                              {{"movie.r00", EFileTrouble::pending, {}, false},
                               {"movie.r01", EFileTrouble::missing, {}, false}}});
    summary.goodArchives = {"song"};
    CVerdictTracker tracker;
    EXPECT_EQ(
        tracker.Update(summary),
        (std::vector<CArchiveVerdict>{{"movie", kVerdictIncomplete, "1 missing, 1 not checked"},
                                      {"song", kVerdictGood, ""}}));
    // The same summary again tells nothing, since the tracker remembers what it last told.
    EXPECT_TRUE(tracker.Update(summary).empty());

    // The order matters, as each case must differ from the one before to be told. From the second
    // to the third only the status changes, from the third to the fourth only the detail, and
    // either is enough. One file that cannot be repaired makes the whole archive broken. The
    // detail puts missing files before bad ones, whatever their order in the list.
    const struct {
        std::vector<CTroubledFile> files;
        const char* status;
        const char* detail;
    } cases[] = {
        {{{"movie.r00", EFileTrouble::pending, {}, false}}, kVerdictPending, "1 not checked"},
        {{{"movie.r00", EFileTrouble::bad, "crc bad", true},
          {"movie.r01", EFileTrouble::missing, {}, true}},
         kVerdictRepairable,
         "1 missing, 1 bad"},
        {{{"movie.r00", EFileTrouble::bad, "crc bad", false},
          {"movie.r01", EFileTrouble::missing, {}, true}},
         kVerdictBroken,
         "1 missing, 1 bad"},
        {{{"movie.r00", EFileTrouble::wrongSize, {}, false}}, kVerdictBroken, "1 wrong size"},
        {{}, kVerdictIncomplete, "no volume of it named"},
    };
    for (const auto& c : cases) {
        summary.groups = {{"movie", c.files}};
        // Only movie is expected: song is still among the good archives, so it has nothing new to
        // tell.
        EXPECT_EQ(tracker.Update(summary),
                  (std::vector<CArchiveVerdict>{{"movie", c.status, c.detail}}));
    }
    summary.groups.clear();
    // Replaces song as well as adding movie, so one update tells both a recovery and an archive
    // that is gone.
    summary.goodArchives = {"movie"};
    EXPECT_EQ(tracker.Update(summary), (std::vector<CArchiveVerdict>{{"movie", kVerdictGood, ""},
                                                                     {"song", kVerdictGone, ""}}));
}

}  // namespace
}  // namespace fh
