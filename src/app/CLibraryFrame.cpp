/*
 * Shows the folders under a library root with their verdicts and keeps the list in step with the
 * disk. The scanner's signals fill the list model, which the table shows through a sorting model.
 * Changes the watch reports are noted as pending and become runs of the scanner once it is idle.
 * OnFinished ends each run: it drops folders that are gone, starts what is still owed, or else
 * tells that the judgement is done. Once ReleaseScanner has given the scanner away the pointer is
 * null, which is why the methods and commands that may come later test it.
 */
#include "app/CLibraryFrame.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>
#include <algorithm>

#include "app/CLibraryWatch.h"
#include "model/NameRules.h"
#include "view/CFolderRowDelegate.h"
#include "view/CLibraryListModel.h"

namespace fh {

namespace {

// In pixels, as the folder list's columns are drawn; the summary takes the rest.
constexpr int kColumnWidths[libraryColumnCount] = {220, 90, 65, 50, 75, 300};
// Twice a second while a run goes on.
constexpr int kProgressMs = 500;

}  // namespace

CLibraryFrame::CLibraryFrame(const QString& libraryRoot, CLibraryJudge judge, QWidget* parent)
    : QMdiSubWindow(parent),
      root(libraryRoot),
      folders(new CLibraryListModel(this)),
      shown(new CLibrarySortModel(*folders, this)),
      list(new QTableView(this)),
      scanner(new CLibraryScanner(std::move(judge), this)),
      progressTimer(new QTimer(this)),
      watch(new CLibraryWatch(libraryRoot.toStdString(), {}, this)) {
    progressTimer->setInterval(kProgressMs);
    setObjectName(QStringLiteral("CLibraryFrame"));
    folders->SetRoot(root.toStdString());
    list->setObjectName(QStringLiteral("libraryList"));
    list->setModel(shown);
    list->setItemDelegate(new CFolderRowDelegate(list));
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setShowGrid(false);
    list->setWordWrap(false);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->verticalHeader()->hide();
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 2);
    list->horizontalHeader()->setHighlightSections(false);
    list->horizontalHeader()->setStretchLastSection(true);
    for (int column = 0; column < libraryColumnCount; ++column)
        list->setColumnWidth(column, kColumnWidths[column]);
    list->setSortingEnabled(true);
    // The worst first: what needs the person's attention is at the top.
    list->sortByColumn(verdictColumn, Qt::AscendingOrder);
    setWidget(list);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Library %1").arg(root));
    setMinimumSize(480, 240);
    resize(720, 400);

    // Enter or a double click on a row opens that folder's window.
    connect(list, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        // The path comes from the row's data, as a row number in the sorted view is not one in
        // folders.
        emit openFolder(index.data(CLibraryListModel::kPathRole).toString());
    });
    connect(scanner, &CLibraryScanner::folderFound, this, &CLibraryFrame::OnFound);
    connect(scanner, &CLibraryScanner::folderJudged, this, &CLibraryFrame::OnJudged);
    connect(scanner, &CLibraryScanner::progress, this, &CLibraryFrame::UpdateStatus);
    connect(scanner, &CLibraryScanner::finished, this, &CLibraryFrame::OnFinished);
    // The library follows the file system; a window that cannot says so in its line.
    watch->Start();
    connect(watch, &CLibraryWatch::folderChanged, this, &CLibraryFrame::OnFolderChanged);
    connect(watch, &CLibraryWatch::treeChanged, this, &CLibraryFrame::OnTreeChanged);
    // The bytes read move inside a folder too.
    connect(progressTimer, &QTimer::timeout, this, &CLibraryFrame::UpdateStatus);
    // Nobody outside can be connected to statusText yet, so this first line has to be fetched with
    // StatusLine.
    UpdateStatus();
}

CLibraryFrame::~CLibraryFrame() = default;

// Walks the whole root, since Run gets no folder names.
bool CLibraryFrame::Judge() {
    return Run(false);
}

// True may also mean that the check is only promised: a judging run is asked to stop, and
// OnFinished starts the check when that run has ended.
bool CLibraryFrame::Check() {
    if (scanner && scanner->IsRunning() && !scanner->IsChecking()) {
        // The checks judge every folder anew: the run from the caches need not end.
        checkAfter = true;
        scanner->Stop();
        return true;
    }
    return Run(true);
}

// An empty list stands for a walk of the whole root, otherwise only the named folders are run. The
// members change only after the scanner has accepted the run, so a refused start leaves a pending
// walk pending.
bool CLibraryFrame::Run(bool check, std::vector<std::string> only) {
    // Read before the list is moved into Start.
    const bool walk = only.empty();
    if (!scanner || !scanner->Start(root.toStdString(), check, std::move(only))) return false;
    walking = walk;
    // A walk finds whatever the watch would have asked for.
    if (walk) pendingWalk = false;
    // OnFinished must compare the list with what this run found, not with an earlier one.
    seen.clear();
    progressTimer->start();
    UpdateStatus();
    return true;
}

void CLibraryFrame::ShowProblemsOnly(bool on) {
    shown->ShowProblemsOnly(on);
}

void CLibraryFrame::OnFound(const QString& folder) {
    const std::string path = folder.toStdString();
    seen.push_back(path);
    watch->Watch(path);
    // A known folder keeps its row and its last verdict until OnJudged replaces it; a new one gets
    // a row with nothing but its path.
    if (folders->RowOf(path) >= 0) return;
    // In the first walk every folder is new, so none counts as an arrival until that walk has
    // completed.
    if (firstWalkDone) arrived.push_back(path);
    CLibraryFolder waiting;
    waiting.folder = path;
    folders->Update(waiting);
}

void CLibraryFrame::OnJudged(const CLibraryFolder& folder) {
    folders->Update(folder);
}

void CLibraryFrame::OnFinished() {
    // A whole walk that ended by itself knows every folder there is: the rest are gone.
    if (walking && !scanner->WasStopped()) {
        firstWalkDone = true;
        // The binary search below needs sorted paths. Example: the list holds A and B, and a later
        // walk finds B and C. A is missing from seen and is removed; C was added by OnFound, is in
        // arrived, and becomes owed a check.
        std::sort(seen.begin(), seen.end());
        // Gathered first, because Remove changes the very list the loop goes through.
        std::vector<std::string> gone;
        for (const CLibraryFolder& folder : folders->Folders())
            if (!std::binary_search(seen.begin(), seen.end(), folder.folder))
                gone.push_back(folder.folder);
        for (const std::string& folder : gone) {
            folders->Remove(folder);
            watch->Forget(folder);
        }
        // New downloads are checked as they come, as files that arrive in a folder are.
        for (const std::string& folder : arrived) pendingFolders[folder] = true;
    }
    arrived.clear();
    // The flag is cleared as it is read, so one request gives one check. Pending folders stay
    // noted and get their turn when that check finishes.
    if (std::exchange(checkAfter, false)) {
        Run(true);
        return;
    }
    if (pendingWalk || !pendingFolders.empty()) {
        RunPending();
        // The end is reported only when nothing more has started; if the pending run was refused,
        // the window still settles into its idle state.
        if (scanner->IsRunning()) return;
    }
    // Until the person picks a row, the keys start from the top one: the worst.
    if (!list->selectionModel()->hasSelection() && shown->rowCount() > 0)
        list->selectionModel()->setCurrentIndex(shown->index(0, 0), QItemSelectionModel::NoUpdate);
    progressTimer->stop();
    UpdateStatus();
    emit judgementDone();
}

void CLibraryFrame::OnFolderChanged(const QString& folder, bool check) {
    // A new entry starts as false, and a check once owed stays owed: a report with check true
    // followed by one with false leaves true.
    bool& owed = pendingFolders[folder.toStdString()];
    owed = owed || check;
    if (scanner && !scanner->IsRunning()) RunPending();
}

void CLibraryFrame::OnTreeChanged() {
    pendingWalk = true;
    if (scanner && !scanner->IsRunning()) RunPending();
}

// Starts one run at a time; OnFinished calls again for the rest. A walk goes first and leaves the
// pending folders for later. Call it only with something pending: with no walk and no folders both
// lists would be empty, and Run would take that for a whole walk.
void CLibraryFrame::RunPending() {
    if (pendingWalk) {
        Run(false);
        return;
    }
    // The folders owed a check first (a check judges them anew as well), then the rest.
    std::vector<std::string> checked, judged;
    // With A and C owed a check and B only a judgement, this call checks A and C, and B stays
    // pending for the next call.
    for (const auto& [folder, check] : pendingFolders) (check ? checked : judged).push_back(folder);
    const bool check = !checked.empty();
    // Erased before the run starts, so a change reported during it makes a fresh entry and leads
    // to another run.
    for (const std::string& folder : check ? checked : judged) pendingFolders.erase(folder);
    Run(check, check ? std::move(checked) : std::move(judged));
}

QString CLibraryFrame::StatusLine() const {
    return status;
}

void CLibraryFrame::UpdateStatus() {
    QString line;
    if (scanner && scanner->IsRunning()) {
        const int done = scanner->FoldersDone(), found = scanner->FoldersFound();
        line = scanner->IsChecking()
                   ? tr("Checking the library: %1 of %2 folders, %3 read")
                         .arg(done)
                         .arg(found)
                         .arg(QString::fromStdString(
                             FormatSize(static_cast<std::int64_t>(scanner->BytesChecked()))))
                   : tr("Judging the library: %1 of %2 folders").arg(done).arg(found);
    } else {
        int problems = 0;
        // Counts all folders of the model, including rows hidden by the problems filter.
        for (const CLibraryFolder& folder : folders->Folders())
            problems += ShowsAsProblem(folder) ? 1 : 0;
        line = tr("%1 folders, %2 with a problem").arg(folders->rowCount()).arg(problems);
    }
    if (!watch->Problem().isEmpty())
        line += ' ' + tr("(changes are not followed: %1)").arg(watch->Problem());
    // The timer and the scanner both call this often; listeners hear only of a line that differs.
    if (line == status) return;
    status = line;
    emit statusText(status);
}

// Lets the scanner outlive the frame. The caller gets a pointer to an object that deletes itself,
// at the next return to the event loop when idle or after its finished signal when running, so it
// must not be kept beyond that. A second call returns null.
CLibraryScanner* CLibraryFrame::ReleaseScanner(QObject* owner) {
    CLibraryScanner* released = std::exchange(scanner, nullptr);
    if (!released) return nullptr;
    // From here on the scanner's signals no longer reach this frame, so OnFinished cannot start
    // another run.
    disconnect(released, nullptr, this, nullptr);
    // As a child of the frame it would be destroyed together with it.
    released->setParent(owner);
    if (!released->IsRunning()) {
        released->deleteLater();
        return released;
    }
    released->Stop();
    connect(released, &CLibraryScanner::finished, released, &QObject::deleteLater);
    return released;
}

void CLibraryFrame::closeEvent(QCloseEvent* event) {
    // Told before the base class handles the close, while the frame is still whole: closing
    // deletes it, and a listener can still take the scanner.
    emit frameClosing(this);
    QMdiSubWindow::closeEvent(event);
}

std::span<const CLibraryFrame::CEntry> CLibraryFrame::OwnCommands() {
    using namespace command;
    using Frame = CLibraryFrame;
    const auto whenIdle = [](Frame& frame, CCommandState& state) {
        state.enabled = frame.scanner && !frame.scanner->IsRunning();
    };
    // Built once and shared by all library frames, so the functions get their frame as an argument
    // and capture nothing. An entry with a null run function only supplies a pane's text.
    static const CEntry table[] = {
        {{libraryRefresh, QT_TRANSLATE_NOOP("fh::command", "&Refresh Library"),
          QT_TRANSLATE_NOOP("fh::command",
                            "Find the library's folders again and judge each from what it knows"),
          "", "", "view-refresh", ":/icons/refresh.svg", -1, false},
         [](Frame& frame) { frame.Judge(); },
         whenIdle},
        {{libraryCheck, QT_TRANSLATE_NOOP("fh::command", "&Check Library"),
          QT_TRANSLATE_NOOP("fh::command",
                            "Check every file of every folder in the library, in the background"),
          "", "", "", "", -1, false},
         [](Frame& frame) { frame.Check(); },
         [](Frame& frame, CCommandState& state) {
             // Stays enabled during a judging run, which Check cuts short, but not while a check
             // runs or is already promised.
             state.enabled = frame.scanner && !frame.scanner->IsChecking() && !frame.checkAfter;
         }},
        {{libraryProblemsOnly, QT_TRANSLATE_NOOP("fh::command", "&Problems Only"),
          QT_TRANSLATE_NOOP("fh::command", "Show only the folders with a problem"), "", "", "", "",
          -1, true},
         [](Frame& frame) { frame.ShowProblemsOnly(!frame.shown->ProblemsOnly()); },
         [](Frame& frame, CCommandState& state) {
             state.enabled = true;
             state.checked = frame.shown->ProblemsOnly();
         }},
        // Close is the frame's own here: a library has no document to close.
        {{fileClose, nullptr, "", "", "", "", "", -1, false}, [](Frame& frame) { frame.close(); }},
        {{paneSelected, nullptr, "", "", "", "", "", -1, false},
         nullptr,
         [](Frame& frame, CCommandState& state) {
             state.text = LibraryProblemsPaneText(frame.folders->Folders());
         }},
        {{paneFolder, nullptr, "", "", "", "", "", -1, false},
         nullptr,
         [](Frame& frame, CCommandState& state) {
             state.text = LibrarySizePaneText(frame.folders->Folders());
         }},
        {{paneFree, nullptr, "", "", "", "", "", -1, false},
         nullptr,
         [](Frame& frame, CCommandState& state) {
             state.text = LibraryFreePaneText(frame.root.toStdString());
         }},
    };
    return table;
}

bool CLibraryFrame::OnCommand(unsigned id) {
    const CEntry* entry = FindEntry(OwnCommands(), id);
    // False for an unknown id and also for the panes, which have a state but nothing to run.
    if (!entry || !entry->run) return false;
    entry->run(*this);
    return true;
}

bool CLibraryFrame::OnUpdateCommand(unsigned id, CCommandState& state) {
    const CEntry* entry = FindEntry(OwnCommands(), id);
    if (!entry) return false;
    // Replaces the caller's state as a whole, for the panes too.
    state = StateOf(*entry, *this);
    return true;
}

}  // namespace fh
