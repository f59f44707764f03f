#pragma once
// The bottom layer of the folder model: one record per file in the folder, the folder
// scan, and the background CRC worker that fills in checksums.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "checksums/CMd5.h"
#include "model/CSortableStringArray.h"
#include "platform/Desktop.h"
#include "platform/Event.h"
#include "platform/Prompt.h"

namespace fh {

// Window messages the worker posts to the view.
inline constexpr unsigned UWM_CRC_FILE_DONE = 34609;  // text: the file name; value: checkState
inline constexpr unsigned UWM_CRC_ALL_DONE = 34610;

inline constexpr std::uint8_t kCheckPending = 0;
inline constexpr std::uint8_t kCheckOpenError = 1;
inline constexpr std::uint8_t kChecked = 2;

struct CVDiskCont {
    std::string name;           // spelling of the directory listing
    std::int64_t modified = 0;  // seconds since 1970 UTC
    // Kept whole in memory so that files of 4 GiB and more compare as unchanged; the
    // cache file stores the low 32 bits.
    std::uint64_t size = 0;
    std::uint32_t crc = 0;  // meaningful only while checkState is kChecked
    CMd5 md5;               // likewise
    std::uint8_t checkState = kCheckPending;

    bool operator==(const CVDiskCont&) const = default;
};

// A set of names whose values do not matter: the selection conversion's output.
using CNameSet = std::set<std::string>;

// Iteration position over the files: the key of the next record, none after the last.
using CFilePosition = std::optional<std::string>;

class CVDisk {
public:
    CVDisk() = default;
    virtual ~CVDisk();
    CVDisk(const CVDisk&) = delete;
    CVDisk& operator=(const CVDisk&) = delete;

    // The five callbacks, implemented by the folder document (and test doubles).
    virtual bool BeginProgress() = 0;
    virtual bool EndProgress() = 0;
    // Must not block; called from the thread that runs the refresh.
    virtual bool SetProgress(const std::string& text, int position) = 0;
    // Posts to the document's first view without waiting; called from the worker's
    // threads, one call at a time (under filesLock). The text is owned by the message.
    virtual int PostToView(unsigned message, std::string text, std::intptr_t value) = 0;
    // The folder path, ending in '/'.
    virtual std::string GetFolder() = 0;

    bool RefreshDisk();
    bool DetectNewAndRemovedFiles();

    bool LookupFile(const std::string& name, CVDiskCont& record);
    CFilePosition GetFileStartPosition();
    void GetNextFile(CFilePosition& position, std::string& key, CVDiskCont& record);
    void RemoveAllFiles();
    bool ConvertDiskSelection(const std::vector<std::string>& names, CNameSet& selection);

    std::uint64_t TotalSize();
    std::size_t FileCount();

    // One read gives CRC-32 and MD5; false when the file could not be read whole. Runs on
    // the worker's threads, several files at once when reading outpaces hashing; virtual
    // so that tests can stand in for the disk. Its warning boxes go through the
    // document's Desktop(), which never waits for the user-interface thread: that thread
    // may itself be waiting in StopCrcWorker.
    virtual bool CRCFile(const std::string& path, std::uint32_t& crc, CMd5& md5);

    // The CRC worker. Stopping waits for the files being hashed and no longer; a worker
    // that is paused or waiting for its device's lock ends at once.
    bool StartCrcWorker(std::unique_ptr<CSortableStringArray> queue);
    bool StopCrcWorker();
    bool PauseCrcWorker(bool pause);
    bool IsCrcWorkerActive() const { return workerActive.load(std::memory_order_relaxed); }
    bool IsCrcWorkerPaused() const { return paused.load(std::memory_order_relaxed); }
    bool ReadSfvDb();
    // Writes ".sfvdb" when a check result changed since it was read or last written: to a
    // temporary file in the folder, renamed over the old one. True when the file on disk
    // is up to date; a folder that cannot be written is passed over silently (false).
    // The worker calls it when it has finished its queue; the document calls it after
    // StopCrcWorker when the folder closes.
    bool WriteSfvDb();
    // False: the cache is neither read nor written (a check that must not trust it).
    void SetSfvDbEnabled(bool enabled) { sfvDbEnabled = enabled; }
    bool IsSfvDbChanged() {
        std::lock_guard lock(filesLock);
        return recordsChanged;
    }

    // Who answers questions and shows warnings for this folder; not owned.
    void SetPrompt(CPrompt* newPrompt) { prompt = newPrompt ? newPrompt : &silentPrompt; }
    CPrompt& Prompt() { return *prompt; }
    // This folder's message boxes and clipboard; not owned, null for the standard-error
    // default. The worker's threads read it: set it before they start, or make the old one
    // outlive them.
    void SetDesktop(CDesktop* newDesktop) {
        desktop.store(newDesktop ? newDesktop : &stderrDesktop, std::memory_order_release);
    }
    CDesktop& Desktop() { return *desktop.load(std::memory_order_acquire); }

protected:
    void CrcWorker();
    // Records that the cache no longer matches the records; caller holds filesLock.
    void MarkRecordsChanged() { recordsChanged = true; }

    std::uint64_t totalSize = 0;
    // Ordered by key, so that every walk over the files is deterministic.
    std::map<std::string, CVDiskCont> files;
    std::atomic<bool> workerActive{false};
    bool workerStarted = false;
    std::atomic<bool> paused{false};
    CManualResetEvent pauseEvent{true};
    std::recursive_mutex filesLock;
    std::recursive_mutex workerLock;
    std::thread workerThread;
    std::unique_ptr<CSortableStringArray> workQueue;
    // Set by StopCrcWorker, so that a worker waiting for the device lock gives up at once.
    CManualResetEvent stopEvent{false};
    // Under filesLock: a check result differs from what ".sfvdb" holds.
    bool recordsChanged = false;
    std::atomic<bool> sfvDbEnabled{true};
    // Orders whole writes of ".sfvdb", so that an older picture never lands last.
    std::mutex sfvDbWriteLock;

private:
    CSilentPrompt silentPrompt;
    CPrompt* prompt = &silentPrompt;
    CStderrDesktop stderrDesktop;
    std::atomic<CDesktop*> desktop{&stderrDesktop};
};

}  // namespace fh
