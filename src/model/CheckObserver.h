#pragma once
// What the CRC worker tells a front end while it checks a folder's files: the results as
// they come (in batches), the end of the run, progress inside a large file, and waiting for
// another check of the same disk. A front end implements it (the desktop program's
// document turns the calls into queued signals for its GUI thread, the CLI's document
// hands them to its main thread) and gives it to the model with SetCheckObserver.

#include <cstdint>
#include <string>
#include <vector>

namespace fh {

struct CCheckedFile {
    std::string name;         // as the model knows the file (CVDiskCont::TrueName)
    std::uint8_t checkState;  // the new one: kCheckOpenError or kChecked
};

// Called from the worker's threads, one call at a time for a document, never under a lock
// of the model, so that an answer may call into the model. No call may block.
class CCheckObserver {
public:
    virtual ~CCheckObserver() = default;

    // Files whose checks are done, in the order they were done. Small files come several
    // a call, so that a folder of many small files costs few wake-ups.
    virtual void FilesChecked(std::vector<CCheckedFile> files) = 0;
    // The run has ended, its queue done or stopped: it follows its last FilesChecked.
    virtual void AllFilesChecked() = 0;
    // Bytes read so far of a file being checked (named as in FilesChecked): a few times a
    // second per file at most (kFileProgressInterval), nothing for a file read within the
    // interval; the file's FilesChecked follows its last call.
    virtual void FileProgress(const std::string& name, std::uint64_t bytesDone,
                              std::uint64_t fileSize) {
        (void)name, (void)bytesDone, (void)fileSize;
    }
    // Another check (in this program or another) reads the same disk: this run waits until
    // it ends, on the lock file at lockPath. DeviceWaitOver follows when the wait ends,
    // the lock had or the run stopped.
    virtual void WaitingForDevice(const std::string& lockPath) { (void)lockPath; }
    virtual void DeviceWaitOver() {}
};

// The observer of a model nobody watches.
class CSilentCheckObserver final : public CCheckObserver {
public:
    void FilesChecked(std::vector<CCheckedFile>) override {}
    void AllFilesChecked() override {}
};

}  // namespace fh
