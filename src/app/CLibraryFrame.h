#pragma once
// The library window: a sub-window of the main window's area listing every folder under
// a root that holds a volume, an SFV or a PAR set, with the verdict of each in the folder
// list's colours (complete green, problems red). The judgement runs on the scanner's
// thread; the window shows what comes back, sorted by any column, all folders or only
// those with a problem. Activating a row opens that folder's window.

#include <QMdiSubWindow>
#include <QString>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "app/CLibraryScanner.h"
#include "view/core/CommandTarget.h"

class QTableView;
class QTimer;

namespace fh {

class CLibraryListModel;
class CLibrarySortModel;
class CLibraryWatch;

class CLibraryFrame : public QMdiSubWindow, public CCommandTarget {
    Q_OBJECT
public:
    using CEntry = CCommandEntry<CLibraryFrame>;

    // root: absolute and clean. Nothing is judged before Judge or Check.
    CLibraryFrame(const QString& root, CLibraryJudge judge, QWidget* parent = nullptr);
    ~CLibraryFrame() override;

    const QString& Root() const { return root; }
    QTableView* List() const { return list; }
    CLibraryListModel& Folders() const { return *folders; }
    CLibrarySortModel& Shown() const { return *shown; }
    CLibraryScanner* Scanner() const { return scanner; }
    CLibraryWatch& Watch() const { return *watch; }

    // Every folder again from what its cache knows; false while a run is under way.
    bool Judge();
    // Every folder with every file checked; a run from the caches gives way to it.
    bool Check();
    void ShowProblemsOnly(bool on);
    // Pane 0 of the status bar while this window is active: the run's progress, else
    // what the library holds.
    QString StatusLine() const;
    // The scanner goes to owner, stopped at its next safe point; it deletes itself once
    // its run has ended. Called as the window closes.
    CLibraryScanner* ReleaseScanner(QObject* owner);

    static std::span<const CEntry> OwnCommands();
    bool OnCommand(unsigned id) override;
    bool OnUpdateCommand(unsigned id, CCommandState& state) override;

signals:
    void openFolder(const QString& folder);
    void statusText(const QString& text);
    // A run has ended and its rows are shown.
    void judgementDone();
    void frameClosing(CLibraryFrame* frame);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // A run over the whole tree, or over only those folders.
    bool Run(bool check, std::vector<std::string> only = {});
    // What the watch asked for while a run was under way, once it has ended.
    void RunPending();
    void OnFolderChanged(const QString& folder, bool check);
    void OnTreeChanged();
    void OnFound(const QString& folder);
    void OnJudged(const CLibraryFolder& folder);
    void OnFinished();
    void UpdateStatus();

    QString root;
    CLibraryListModel* folders;
    CLibrarySortModel* shown;
    QTableView* list;
    CLibraryScanner* scanner;
    QTimer* progressTimer;
    // The folders the run under way has found: those it has not are gone when it ends.
    std::vector<std::string> seen;
    bool walking = false;
    // Folders a walk after the first found that the list did not have: new arrivals, to
    // be checked.
    std::vector<std::string> arrived;
    bool firstWalkDone = false;
    CLibraryWatch* watch;
    // Folders the watch asked to judge again (true: and check), and a walk it asked for.
    std::map<std::string, bool> pendingFolders;
    bool pendingWalk = false;
    bool checkAfter = false;
    QString status;
};

}  // namespace fh
