#pragma once
// The bottom layer of the folder model: one record per file in the folder, the folder
// scan, and the background CRC worker that fills in checksums.

#include <atomic>
#include <cassert>
#include <chrono>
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
#include "model/CheckObserver.h"
#include "model/FileContent.h"
#include "model/RecordRange.h"
#include "model/TrueNames.h"
#include "platform/Desktop.h"
#include "platform/Event.h"
#include "platform/Files.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

namespace fh {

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
    // When the check result was taken (seconds since 1970 UTC, on the clock file times
    // come from); not stored in ".sfvdb", whose records take the cache file's own time.
    // A file whose time is not older than this may have been written again within that
    // second without its time changing: its result proves nothing (IsProven).
    std::int64_t checkedAt = 0;
    // The name the file's content gives it when it goes by another (its size and first
    // 16 KiB are an entry of a PAR set, its RAR headers number it; TrueNames.h), empty when
    // it has its own. Every layer knows the file by it; `name` stays the name on disk,
    // which every path is made of. Found again by each refresh, never stored.
    std::string trueName;
    // What the file is by its first bytes: read only of files no name rule claims.
    EFileContent content = EFileContent::unknown;
    // A regular file (through links). Anything else (a FIFO, a socket, a device) is listed
    // but never opened, so the scan gives it checkState kCheckOpenError: it is never a
    // present volume nor a good file. Not stored in ".sfvdb"; the scan sets it.
    bool isRegular = true;
    // The file as the last scan found it (Files.h): what a layer that keeps something read
    // from the file compares, so that a file rewritten within a second, or with its time
    // set back, is read again. Not stored in ".sfvdb"; the scan sets it.
    CFileVersion version;

    bool operator==(const CVDiskCont&) const = default;

    // The name the model knows the file by.
    const std::string& TrueName() const { return trueName.empty() ? name : trueName; }

    // The result still stands for the file as it is while its time and size are those of
    // the record: it was taken after the file's last write, by more than the second that
    // a file system keeping times in steps of two seconds (FAT) may round away.
    bool IsProven() const { return checkState == kChecked && modified < checkedAt - 1; }
    // Checked, and found to have that MD5.
    bool IsCheckedAs(const CMd5& expected) const {
        return checkState == kChecked && md5 == expected;
    }
};

// Whether a record's size matches a file's: the cache keeps only the low 32 bits, so a
// record that fits in them matches a file whose size agrees there.
inline bool SameFileSize(std::uint64_t recordSize, std::uint64_t fileSize) {
    return recordSize == fileSize ||
           (recordSize <= 0xFFFFFFFFu && recordSize == (fileSize & 0xFFFFFFFFu));
}

// A set of names whose values do not matter: the selection conversion's output.
using CNameSet = std::set<std::string>;

// Iteration position over the files: the key of the next record, none after the last.
using CFilePosition = std::optional<std::string>;

// The lock of the file records: a recursive mutex that counts how many such locks the
// calling thread holds, so that debug builds can assert that no callback into a front end
// runs under one (a front end that answers with a queued call would deadlock).
class CFilesLock {
public:
    void lock() {
        mutex.lock();
        ++HeldHere();
    }
    bool try_lock() {
        if (!mutex.try_lock()) return false;
        ++HeldHere();
        return true;
    }
    void unlock() {
        --HeldHere();
        mutex.unlock();
    }
    // Whether this thread holds the files lock of any document.
    static bool AnyHeldByThisThread() { return HeldHere() > 0; }

private:
    static int& HeldHere() {
        thread_local int held = 0;
        return held;
    }
    std::recursive_mutex mutex;
};

// What the identification read of one file (CVDiskIdentify.cpp).
struct CDiskReadFacts;

// A document is made only as CFolderDocument<TDocument> (below), whose destructor stops
// the worker before any part of the document is gone.
class CVDisk {
public:
    CVDisk() = default;
    virtual ~CVDisk();
    CVDisk(const CVDisk&) = delete;
    CVDisk& operator=(const CVDisk&) = delete;

    // The callbacks of the refresh, implemented by the folder document (and test doubles);
    // what the worker tells goes to the check observer (SetCheckObserver).
    virtual bool BeginProgress() = 0;
    virtual bool EndProgress() = 0;
    // Must not block; called from the thread that runs the refresh. False asks the step
    // that reported it to stop, as RequestStop does.
    virtual bool SetProgress(const std::string& text, int position) = 0;
    // The folder path, ending in '/'.
    virtual std::string GetFolder() = 0;

    // Stopping a long step at a safe point, from any thread: the refresh chain between
    // layers, the CRC checks between blocks of a file (that file's result is dropped, the
    // finished ones are kept and written to ".sfvdb"), the PAR restore between stripes
    // (nothing half-written stays), the tools between files. The flag stays set until
    // ClearStop, which a front end calls before it starts the next step.
    void RequestStop();
    void ClearStop() { stopRequested.store(false, std::memory_order_relaxed); }
    bool StopRequested() const { return stopRequested.load(std::memory_order_relaxed); }

    bool RefreshDisk();
    bool DetectNewAndRemovedFiles();

    // By the name the model knows the file by (its true name, when it has one) or by its
    // name on disk, in any case.
    bool LookupFile(const std::string& name, CVDiskCont& record);
    // A file this program wrote and verified as it lies in the folder now (a rebuilt file):
    // its record, made or replaced, takes the checksums as a check result taken at
    // checkedAt, with the file's time and size as they are. False when it has no status.
    bool NoteCheckedFile(const std::string& name, std::uint32_t crc, const CMd5& md5,
                         std::int64_t checkedAt);
    CFilePosition GetFileStartPosition();
    void GetNextFile(CFilePosition& position, std::string& key, CVDiskCont& record);
    // Every file record in key order, each copied out under filesLock as the walk reaches it.
    auto Files() {
        return CRecordRange<CVDisk, std::string, CVDiskCont, &CVDisk::GetFileStartPosition,
                            &CVDisk::GetNextFile>(this);
    }
    void RemoveAllFiles();
    bool ConvertDiskSelection(const std::vector<std::string>& names, CNameSet& selection);

    std::uint64_t TotalSize();
    std::size_t FileCount();

    // The path of a file the model names (by its true name or its name on disk); for a
    // name that is no file, the path a file of that name would have.
    std::string FilePath(const std::string& name);
    // The name the model knows a file on disk by: its true name, else the name itself.
    std::string ModelNameOf(const std::string& diskName);
    // The names the last refresh found claimed by more than one file, or by a file while
    // another has it on disk: none of those files got it.
    std::vector<CTrueNameConflict> TrueNameConflicts();
    // After a file was renamed on disk: its record (and check result) goes with it, under
    // the new name. False when there is no record of that name, or one of the new name.
    bool MoveFileRecord(const std::string& fromName, const std::string& toName);

    // One read gives CRC-32 and MD5; false when the file could not be read whole. Runs on
    // the worker's threads, several files at once when reading outpaces hashing; virtual
    // so that tests can stand in for the disk. Its warning boxes go through the
    // document's Desktop(), which never waits for the user-interface thread: that thread
    // may itself be waiting in StopCrcWorker.
    virtual bool CRCFile(const std::string& path, std::uint32_t& crc, CMd5& md5);

    // The CRC worker. Stopping waits for the files being hashed and no longer; a worker
    // that is paused or waiting for its device's lock ends at once. A worker also ends
    // by itself, sooner, when a stop is requested. No worker starts once the document
    // is closing.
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

    // Who hears of the worker's results, progress and waits; not owned, null for nobody.
    // The worker's threads call it: set it before they start, or make the old one outlive
    // them.
    void SetCheckObserver(CCheckObserver* newObserver) {
        observer.store(newObserver ? newObserver : &silentObserver, std::memory_order_release);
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
    // Progress of one step of the refresh chain: false when the step is to stop there.
    bool ReportStep(const std::string& text, int position) {
        assert(!CFilesLock::AnyHeldByThisThread());
        return SetProgress(text, position) && !StopRequested();
    }
    // The check observer from the worker's threads: one call at a time, no model lock held.
    template <class TCall>
    void Notify(const TCall& call) {
        assert(!CFilesLock::AnyHeldByThisThread());
        std::lock_guard lock(callbackLock);
        call(*observer.load(std::memory_order_acquire));
    }

    void CrcWorker();
    // Records that the cache no longer matches the records; caller holds filesLock.
    void MarkRecordsChanged() { recordsChanged = true; }
    // The record of a lower-case name as the model knows it (true name or name on disk),
    // null when none; caller holds filesLock.
    CVDiskCont* FindFileRecord(const std::string& key);
    const CVDiskCont* FindFileRecord(const std::string& key) const;
    // The same for keys asked in ascending order (FindNear, MapPosition.h); near starts
    // at files.end(). Caller holds filesLock.
    using CFileIterator = std::map<std::string, CVDiskCont>::iterator;
    CVDiskCont* FindFileRecordNear(const std::string& key, CFileIterator& near);
    // The key the model knows a record of `files` by.
    static std::string ModelKeyOf(const std::string& diskKey, const CVDiskCont& record) {
        return record.trueName.empty() ? diskKey : MakeLower(record.trueName);
    }
    // The MD5 of the first 16 KiB of the file with this key on disk (all of it when
    // shorter), read at most once while its time and size are the record's: what the
    // content identification and the PAR plans' search by content share. Without reads,
    // only what was read before. False when that is not known or cannot be read.
    bool HeadMd5Of(const std::string& diskKey, const CVDiskCont& record, bool reads, CMd5& head);

    std::uint64_t totalSize = 0;
    // Ordered by key, so that every walk over the files is deterministic. Keyed by the
    // name on disk; a file with a true name is also found under it through trueNameKeys.
    std::map<std::string, CVDiskCont> files;
    // Under filesLock: lower-case true name -> key in files.
    std::map<std::string, std::string> trueNameKeys;
    std::atomic<bool> workerActive{false};
    bool workerStarted = false;
    std::atomic<bool> paused{false};
    CManualResetEvent pauseEvent{true};
    CFilesLock filesLock;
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
    // Makes the worker's calls into the document one at a time; taken by the worker's
    // threads only, and never together with filesLock.
    std::mutex callbackLock;

private:
    template <class TDocument>
    friend class CFolderDocument;
    // Only CFolderDocument implements it, so that no other document can be made.
    virtual void MadeAsFolderDocument() = 0;
    // The last step of every document, run before any of its parts is destroyed: no
    // worker may start any more, the running one is stopped (after the file being read,
    // as closing a folder waits for it), and ".sfvdb" gets the finished results.
    void CloseFolder();

    // The record that has key as its true name, null when none; caller holds filesLock.
    CVDiskCont* FindTrueNameRecord(const std::string& key);
    // Content first (CVDiskIdentify.cpp): after each scan, the files no name rule claims
    // are known by their first bytes and given their true names.
    void IdentifyByContent();
    // What was read of a file for that (and its head for HeadMd5Of), while its time and size
    // stay, so that no file is read twice; by the key on disk. Owned as the maps of the
    // layers above are: by the thread that refreshes, others only while no refresh runs.
    std::map<std::string, std::shared_ptr<CDiskReadFacts>> readFacts;
    std::vector<CTrueNameConflict> trueNameConflicts;  // under filesLock
    // The places of the last scan's listing in key order (DetectNewAndRemovedFiles).
    std::vector<std::uint32_t> listingOrder;

    std::atomic<bool> stopRequested{false};
    std::atomic<bool> closing{false};

    CSilentCheckObserver silentObserver;
    std::atomic<CCheckObserver*> observer{&silentObserver};
    CSilentPrompt silentPrompt;
    CPrompt* prompt = &silentPrompt;
    CStderrDesktop stderrDesktop;
    std::atomic<CDesktop*> desktop{&stderrDesktop};
};

// How every folder document is made: CFolderDocument<CMyDocument> doc(arguments...).
// Its destructor runs first, while the whole document still stands, and stops the worker
// that would otherwise call into parts already destroyed; a class that derives from the
// model is abstract until it is wrapped, so the order cannot be forgotten.
template <class TDocument>
class CFolderDocument final : public TDocument {
public:
    using TDocument::TDocument;
    ~CFolderDocument() override { this->CloseFolder(); }

private:
    void MadeAsFolderDocument() override {}
};

// The least time between two FileProgress calls for one file.
inline constexpr std::chrono::milliseconds kFileProgressInterval{250};

}  // namespace fh
