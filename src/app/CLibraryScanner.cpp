#include "app/CLibraryScanner.h"

#include <QMetaObject>
#include <utility>

namespace fh {

CLibraryScanner::CLibraryScanner(CLibraryJudge judgeFolders, QObject* parent)
    : QObject(parent), judge(std::move(judgeFolders)) {}

CLibraryScanner::~CLibraryScanner() {
    Stop();
    Join();
}

void CLibraryScanner::Join() {
    if (thread.joinable()) thread.join();
}

bool CLibraryScanner::Start(const std::string& root, bool check, std::vector<std::string> only) {
    if (running) return false;
    Join();  // a run that has told its end may still be on its way out
    stop = std::make_unique<CStopSignal>();
    running = true;
    checking = check;
    // A run over given folders finds no more than those.
    found = static_cast<int>(only.size());
    done = 0;
    bytesChecked = 0;
    // What the run tells reaches this object on the GUI thread; what is still queued when
    // the object goes is dropped with it (the destructor waits for the thread first).
    const auto post = [this](auto call) {
        QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
    };
    CLibraryScanEvents events;
    events.found = [this, post](const std::string& folder) {
        post([this, path = QString::fromStdString(folder)] {
            ++found;
            emit folderFound(path);
            emit progress(done, found);
        });
    };
    events.judged = [this, post](const CLibraryFolder& folder) {
        post([this, folder] {
            ++done;
            emit folderJudged(folder);
            emit progress(done, found);
        });
    };
    events.bytesChecked = [this](std::uint64_t bytes) {
        bytesChecked.fetch_add(bytes, std::memory_order_relaxed);
    };
    thread =
        std::thread([this, root, check, only = std::move(only), events, post, signal = stop.get()] {
            judge(root, only, check, *signal, events);
            post([this, wasStopped = signal->StopRequested()] {
                running = false;
                stopped = wasStopped;
                emit finished();
            });
        });
    return true;
}

void CLibraryScanner::Stop() {
    if (stop) stop->RequestStop();
}

}  // namespace fh
