#pragma once
// The library following the file system: one watcher (inotify) for the root, every
// folder of the library and the folders between them, each library folder with its own
// decision of what its events mean (model/WatchDecision.h). It says which folder wants
// judging again (and checking, for files that have stopped growing), and when the tree
// itself changed (a folder came, went or was renamed), which only a new walk can tell.

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "model/WatchDecision.h"
#include "platform/FolderWatcher.h"

class QSocketNotifier;
class QTimer;

namespace fh {

class CLibraryWatch : public QObject {
    Q_OBJECT
public:
    // root: absolute and clean. Nothing is watched before Start.
    CLibraryWatch(std::string root, CWatchTiming timing = {}, QObject* parent = nullptr);
    ~CLibraryWatch() override;

    // False, with the reason in Problem(), when the watcher cannot be made.
    bool Start();
    // Follows the folder (a folder of the library) and the folders between it and the
    // root. False, with the reason in Problem(), when the system's limit is reached.
    bool Watch(const std::string& folder);
    // Stops following a folder that has left the library.
    void Forget(const std::string& folder);
    bool IsWatching(const std::string& folder) const { return ids.count(folder) != 0; }
    // Why the library does not follow every folder; empty while it does.
    const QString& Problem() const { return problem; }

signals:
    // The folder changed: judge it again; check, when files of it have stopped growing.
    void folderChanged(const QString& folder, bool check);
    // A folder appeared, went or was renamed somewhere in the tree.
    void treeChanged();

private:
    struct CWatched {
        std::string folder;
        // Null for a folder only passed through on the way to the library's folders.
        std::unique_ptr<CWatchDecision> decision;
    };
    int Add(const std::string& folder, bool judged);
    void OnReadable();
    void OnDue();
    void Arm();

    std::string root;
    CWatchTiming timing;
    CFolderWatcher watcher;
    QSocketNotifier* notifier = nullptr;
    QTimer* due;
    QTimer* treeQuiet;
    std::map<int, CWatched> watched;
    std::map<std::string, int> ids;
    // The decisions with something due.
    std::set<int> waiting;
    QString problem;
};

}  // namespace fh
