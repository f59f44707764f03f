#pragma once
// The library's judgement of its folders, on a thread of its own: the tree walk under the
// root and each folder's verdict (from its cache, or with every file checked), told to
// the GUI thread folder by folder. One run at a time; stopping ends it at the next safe
// point, after the folder being worked on has written its cache.

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tools/core/FolderJudgement.h"
#include "view/core/LibraryRows.h"

namespace fh {

// What a run tells, on its own thread.
struct CLibraryScanEvents {
    std::function<void(const std::string& folder)> found;  // a folder the walk found
    std::function<void(const CLibraryFolder& folder)> judged;
    // More bytes were read by the checks; may come often, from any of the run's threads.
    std::function<void(std::uint64_t bytes)> bytesChecked;
};
// Walks root (or judges only the folders given, when not empty), judges every folder
// that holds a volume, an SFV or a PAR set (its files checked when check is set), and
// returns when done or soon after the stop.
using CLibraryJudge =
    std::function<void(const std::string& root, const std::vector<std::string>& only, bool check,
                       CStopSignal& stop, const CLibraryScanEvents& events)>;

class CLibraryScanner : public QObject {
    Q_OBJECT
public:
    CLibraryScanner(CLibraryJudge judge, QObject* parent = nullptr);
    // Stops a run and waits for it.
    ~CLibraryScanner() override;

    // Starts a run over root (or only those folders of it); false while one runs.
    bool Start(const std::string& root, bool check, std::vector<std::string> only = {});
    void Stop();
    bool IsRunning() const { return running; }
    bool IsChecking() const { return running && checking; }
    int FoldersFound() const { return found; }
    int FoldersDone() const { return done; }
    // What the checks of the run have read so far.
    std::uint64_t BytesChecked() const { return bytesChecked.load(std::memory_order_relaxed); }
    // The last run ended because it was told to stop, not by having judged every folder.
    bool WasStopped() const { return stopped; }

signals:
    void folderFound(const QString& folder);
    void folderJudged(const fh::CLibraryFolder& folder);
    // After every folder found or judged.
    void progress(int done, int found);
    // The run has ended (all folders judged, or stopped).
    void finished();

private:
    void Join();

    CLibraryJudge judge;
    std::thread thread;
    // A stop stays set: each run has its own.
    std::unique_ptr<CStopSignal> stop;
    bool running = false;
    bool checking = false;
    bool stopped = false;
    std::atomic<std::uint64_t> bytesChecked{0};
    int found = 0;
    int done = 0;
};

}  // namespace fh
