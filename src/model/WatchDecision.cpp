#include "model/WatchDecision.h"

#include <algorithm>
#include <vector>

#include "model/CFolderModel.h"
#include "model/SfvDb.h"
#include "platform/Files.h"

namespace fh {

namespace {

// What this program writes itself (the check cache at the end of every run of checks,
// and the temporaries of replaced files) must not make the folder refresh and check
// again, over and over.
bool IsOwnFile(const std::string& name) {
    return name == kSfvDbName || IsTemporaryName(name);
}

}  // namespace

void CWatchDecision::Changed(CTime now) {
    if (!firstChange) firstChange = now;
    lastChange = now;
}

void CWatchDecision::Note(const CWatchEvent& event, CTime now) {
    if (gone) return;
    switch (event.kind) {
        case EWatchEventKind::folderGone:
            gone = true;
            return;
        case EWatchEventKind::overflow:
            Changed(now);
            sweepAt = now + timing.settle;
            return;
        default:
            break;
    }
    // The model lists no folders; a subfolder's coming and going changes no row.
    if (event.isDirectory || event.name.empty() || IsOwnFile(event.name)) return;
    Changed(now);
    if (sweepAt) sweepAt = std::max(*sweepAt, now + timing.settle);
    switch (event.kind) {
        case EWatchEventKind::created:
        case EWatchEventKind::modified:
            growing[event.name] = now;
            break;
        case EWatchEventKind::closedWrite:
        case EWatchEventKind::movedIn:
            // Closed after writing, or renamed here whole (a download's last step).
            growing.erase(event.name);
            settled = true;
            break;
        case EWatchEventKind::movedOut:
        case EWatchEventKind::removed:
            growing.erase(event.name);
            break;
        default:  // attributes: the row may change (readable or not), the content did not
            break;
    }
}

std::optional<CWatchDecision::CTime> CWatchDecision::NextDue() const {
    if (gone) return CTime{};
    std::optional<CTime> due;
    const auto consider = [&due](CTime at) { due = due ? std::min(*due, at) : at; };
    if (firstChange) consider(std::min(lastChange + timing.quiet, *firstChange + timing.longest));
    for (const auto& [name, lastWrite] : growing) consider(lastWrite + timing.settle);
    if (sweepAt) consider(*sweepAt);
    return due;
}

CWatchStep CWatchDecision::Take(CTime now) {
    CWatchStep step;
    if (gone) {
        step.folderGone = true;
        firstChange.reset();
        growing.clear();
        sweepAt.reset();
        return step;
    }
    // A file settled by time, or the sweep, is refreshed for at once: the quiet is long over.
    bool dueNow = false;
    for (auto it = growing.begin(); it != growing.end();) {
        if (now < it->second + timing.settle) {
            ++it;
            continue;
        }
        // Not written for the settle time: whole, or its writer has given up for now (a
        // write to come makes it grow again, and be checked again when it stops).
        it = growing.erase(it);
        settled = true;
        // Its last refresh may have seen it smaller.
        Changed(now);
        dueNow = true;
    }
    if (sweepAt && now >= *sweepAt) {
        sweepAt.reset();
        settled = true;
        Changed(now);
        dueNow = true;
    }
    if (firstChange &&
        (dueNow || now >= lastChange + timing.quiet || now >= *firstChange + timing.longest)) {
        firstChange.reset();
        step.refresh = true;
        // The check needs the refresh's record of the file, so it goes with it.
        step.check = settled;
        settled = false;
    }
    return step;
}

bool CWatchedFolder::ReadEvents(CTime now) {
    std::vector<CWatchEvent> events;
    const bool read = watcher.ReadEvents(events);
    for (const CWatchEvent& event : events) decision.Note(event, now);
    if (!read) decision.Note({EWatchEventKind::folderGone, -1, {}, 0, false}, now);
    return read;
}

bool CWatchedFolder::Wait(std::chrono::milliseconds most) {
    auto wait = most;
    if (const auto due = decision.NextDue()) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(*due - CWatchDecision::CClock::now());
        wait = std::clamp(left, std::chrono::milliseconds(0), most);
    }
    std::vector<CWatchEvent> events;
    const bool read = watcher.Wait(wait, events);
    const CTime now = CWatchDecision::CClock::now();
    for (const CWatchEvent& event : events) decision.Note(event, now);
    if (!read) decision.Note({EWatchEventKind::folderGone, -1, {}, 0, false}, now);
    return read;
}

CWatchStep CWatchedFolder::Take(CTime now) {
    const CWatchStep step = decision.Take(now);
    if (step.check) checksOwed = true;
    return step;
}

bool CWatchedFolder::StartOwedChecks(CFolderModel& model) {
    if (!checksOwed || model.IsCrcWorkerActive()) return false;
    checksOwed = false;
    return model.StartCrcWorker(WatchCheckQueue(model, decision));
}

std::unique_ptr<CSortableStringArray> WatchCheckQueue(CFolderModel& model,
                                                      const CWatchDecision& decision) {
    auto queue = model.BuildCrcQueue();
    auto kept = std::make_unique<CSortableStringArray>();
    for (const std::string& name : *queue)
        if (!decision.IsGrowing(name)) kept->push_back(name);
    return kept;
}

}  // namespace fh
