/*
 * Starts and ends the program and owns what lives in between: the settings, the bus server, the
 * main window, the folder documents and the library windows. A document sits in one list while it
 * is open; CloseDocument moves it to a second list, and OnDocumentClosed deletes it once its work
 * has ended. Quitting uses the same road: RequestQuit closes everything, and the event loop ends
 * only when no closing document or library scanner is left. InitInstance has to run first, since
 * the other methods use the settings, the server and the window it creates.
 */
#include "app/CFernhollowApp.h"

#include <dirent.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "app/CAutomation.h"
#include "app/CChildFrame.h"
#include "app/CFernhollowDoc.h"
#include "app/CLibraryFrame.h"
#include "app/CMainFrame.h"
#include "app/CProgressDlg.h"
#include "app/LibraryJudge.h"

namespace fh {

namespace {

// One more folder pushes the oldest out of the list.
constexpr std::size_t kRecentFolders = 4;
// How long quitting may take before it says what it waits for.
constexpr int kQuitProgressDelayMs = 500;
// A program started by the bus that nobody then uses goes away again.
constexpr int kUnusedAutomationMs = 30000;
// After this long a picture run gives up and exits with 1 instead of hanging.
constexpr int kScreenshotTimeoutMs = 120000;

// How often a queued open looks whether the dialogs have closed.
constexpr int kDialogPollMs = 100;

}  // namespace

QString CFernhollowApp::FolderError(const QString& folder) {
    // Opening the folder is the test itself: a folder that exists but may not be read fails here
    // too, and the system gives the reason. An empty result means it can be listed.
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    // errno is read straight after the failed call, before another call can change it.
    if (!dir) return QString::fromLocal8Bit(std::strerror(errno));
    ::closedir(dir);
    return {};
}

void CFernhollowApp::WhenNoDialog(std::function<void()> what) {
    // The queue counts as well as the dialog: with older work still waiting, a new call goes
    // behind it, so the order of arrival holds.
    if (!QApplication::activeModalWidget() && afterDialogs.empty()) {
        what();
        return;
    }
    afterDialogs.push_back(std::move(what));
    if (!dialogPoll) {
        dialogPoll = new QTimer(this);
        connect(dialogPoll, &QTimer::timeout, this, &CFernhollowApp::RunAfterDialogs);
    }
    // Starting a timer that already runs begins its interval anew, which puts off the next look by
    // at most one interval.
    dialogPoll->start(kDialogPollMs);
}

void CFernhollowApp::RunAfterDialogs() {
    // The timer keeps running, so the next tick looks again.
    if (QApplication::activeModalWidget()) return;
    dialogPoll->stop();
    // In order; one of them may open a dialog itself: the rest wait for it.
    while (!afterDialogs.empty() && !QApplication::activeModalWidget()) {
        // Taken out of the queue before it runs: it may call WhenNoDialog itself, and the push
        // could move the elements of the vector under it.
        auto what = std::move(afterDialogs.front());
        afterDialogs.erase(afterDialogs.begin());
        what();
    }
    // Something is left only when one of the calls opened a dialog; the timer takes up watching
    // again.
    if (!afterDialogs.empty()) dialogPoll->start(kDialogPollMs);
}

CFernhollowApp::CFernhollowApp() : libraryJudge(DefaultLibraryJudge()) {}

CFernhollowApp::~CFernhollowApp() {
    // The windows first: their lists read the documents. Documents still open here were
    // never closed (a test, an error at start): their workers stop in their destructors,
    // before the settings go.
    mainFrame.reset();
    // Deleted here directly, without CloseDocument and its wait for the event loop, which no
    // longer turns at this point.
    for (CFernhollowDoc* document : documents) delete document;
    for (CFernhollowDoc* document : closingDocuments) delete document;
    documents.clear();
    closingDocuments.clear();
}

// The order matters: the settings come first, then the bus, where a second start may end before it
// builds a window, then the main window, and last the libraries and the folder that go into it.
CFernhollowApp::EStart CFernhollowApp::InitInstance(const CStartOptions& options) {
    settings = options.settingsPath.isEmpty()
                   ? std::make_unique<CToolSettings>()
                   : std::make_unique<CToolSettings>(options.settingsPath.toStdString());

    // Made even when the bus is not to be used, because other methods call it without a test for
    // null. As long as it is not serving, AddDocument does nothing and PathOf answers "/".
    automation = new CAutomationServer(*this, this);
    if (options.useBus) {
        switch (automation->Start()) {
            case CAutomationServer::EStart::serving:
                break;
            case CAutomationServer::EStart::noBus:
                std::fputs("fernhollow: no D-Bus session bus; running without automation\n",
                           stderr);
                break;
            case CAutomationServer::EStart::nameTaken:
                // A picture is taken by a program of its own, whatever else runs.
                if (!options.screenshot.isEmpty()) break;
                // From here on this program only passes its request to the running one and ends:
                // no window is made, and the exit code tells whether the request was taken.
                QString error;
                // The bus hands over folders only: the running program is brought up.
                if (!options.library.isEmpty())
                    std::fputs(
                        "fernhollow: the program runs already; open the library there "
                        "(File > Open Library)\n",
                        stderr);
                // Made absolute here, against this program's own current folder; the running one
                // refuses a relative path. An empty folder stays empty, since HandOver reads that
                // as a wish to raise the window.
                const QString folder =
                    options.folder.isEmpty() ? QString() : NormalisedFolder(options.folder);
                if (CAutomationServer::HandOver(folder, options.windowOptions, error))
                    return EStart::exitOk;
                std::fprintf(stderr, "fernhollow: the running program did not take over: %s\n",
                             qPrintable(error));
                return EStart::exitFailed;
        }
    }
    // CloseDocument ignores a document that is already closing, so a caller that leaves late does
    // no harm.
    connect(automation, &CAutomationServer::callerGone, this,
            [this](CFernhollowDoc* document) { CloseDocument(document); });

    mainFrame = std::make_unique<CMainFrame>(*this);
    // A picture shows the window at its first size, whatever the last run left.
    mainFrame->RestoreWindowState(options.screenshot.isEmpty());
    mainFrame->SetRecentFolders(settings->RecentFolders());
    // True only for a start by the bus with nothing to show. ShowMainWindow clears it, and while
    // it is set the program may quit when unused.
    automationOnly = options.automation && options.folder.isEmpty() && options.screenshot.isEmpty();

    // The libraries the last run left open, unless the command line asks for a picture or
    // the bus for a hidden program; a root not there now (a disk not mounted) is kept.
    CLibraryFrame* library = nullptr;
    // A picture run opens a library without writing it to the list kept for the next start.
    keepLibraries = options.screenshot.isEmpty();
    if (!options.library.isEmpty()) {
        QString error;
        library = OpenLibrary(options.library, &error);
        if (!library) {
            // The reason always goes to the error stream. The box is left out of a picture run,
            // where it would wait for a click that may not come.
            std::fprintf(stderr, "fernhollow: %s\n", qPrintable(error));
            if (options.screenshot.isEmpty())
                QMessageBox::warning(nullptr, QStringLiteral("Fernhollow"), error);
            return EStart::exitFailed;
        }
    } else if (!automationOnly && options.screenshot.isEmpty()) {
        // Read in full before the loop, because each OpenLibrary writes the list anew from the
        // windows open at that moment.
        const std::vector<std::string> roots = settings->LibraryRoots();
        for (const std::string& root : roots) {
            const QString path = QString::fromStdString(root);
            if (FolderError(path).isEmpty()) OpenLibrary(path);
        }
        // Puts back the roots that were skipped. With A and B kept and B not mounted, opening A
        // leaves only A in the settings; this line restores both.
        settings->WriteLibraryRoots(roots);
    }

    CFernhollowDoc* opened = nullptr;
    if (!options.folder.isEmpty()) {
        QString error;
        opened = OpenFolder(options.folder, &error);
        if (!opened) {
            std::fprintf(stderr, "fernhollow: %s\n", qPrintable(error));
            if (options.screenshot.isEmpty())
                QMessageBox::warning(nullptr, QStringLiteral("Fernhollow"), error);
            return EStart::exitFailed;
        }
    }
    // The hidden program gets a limited time to be used; QuitWhenUnused then looks whether a
    // document or a visible window keeps it alive.
    if (automationOnly)
        QTimer::singleShot(kUnusedAutomationMs, this, [this] { QuitWhenUnused(); });
    else
        mainFrame->show();
    if (!options.screenshot.isEmpty()) {
        if (!opened && !library) {
            std::fputs("fernhollow: --screenshot needs a folder or a library\n", stderr);
            return EStart::exitFailed;
        }
        // With both a folder and a library given, the folder decides when the picture is taken.
        if (opened)
            TakeScreenshot(*opened, options.screenshot);
        else
            TakeLibraryScreenshot(*library, options.screenshot);
    }
    return EStart::run;
}

QString CFernhollowApp::NormalisedFolder(const QString& path) {
    // Works on the text of the path and does not follow links: "/a/b/../c/" becomes "/a/c", while
    // a link and its target remain two different folders. Comparing open folders relies on this
    // one form.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString CFernhollowApp::HelpAddress() {
    const QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath() + '/' +
                                              QStringLiteral(FERNHOLLOW_INSTALLED_README));
    // The installed file is looked for relative to the program's own place, so that a moved
    // installation still finds it; otherwise the home page is given.
    if (QFileInfo::exists(installed)) return QUrl::fromLocalFile(installed).toString();
    return QStringLiteral(FERNHOLLOW_HOMEPAGE);
}

// Gives the document that already shows the folder, or a new one, and null on failure. The error
// pointer also chooses how a failure is told: with one the text is stored there, without one a
// message box appears.
CFernhollowDoc* CFernhollowApp::OpenFolder(const QString& path, QString* error,
                                           std::optional<CListFilters> filters) {
    if (path.isEmpty()) {
        // Not the current folder, which an empty path would otherwise resolve to.
        const QString text = tr("No folder was given.");
        if (error)
            *error = text;
        else
            QMessageBox::warning(mainFrame.get(), QStringLiteral("Fernhollow"), text);
        return nullptr;
    }
    const QString folder = NormalisedFolder(path);
    for (CFernhollowDoc* document : documents) {
        // A document made by a bus caller belongs to that caller and is closed when it leaves, so
        // it is not shared with the person at the screen.
        if (automation->IsCallerDocument(*document)) continue;
        if (NormalisedFolder(QString::fromStdString(document->GetFolder())) != folder) continue;
        const QList<CChildFrame*> frames = FramesOf(*document);
        CChildFrame* frame = frames.isEmpty() ? AddFrame(*document, filters) : frames.first();
        mainFrame->MdiArea()->setActiveSubWindow(frame);
        // A new frame got the filters when it was built; only a window that was there before needs
        // them set. That waits until the document is idle, and the QPointer covers a window closed
        // in the meantime.
        if (filters && !frames.isEmpty())
            document->WhenIdle(
                [list = QPointer(qobject_cast<CFernhollowView*>(frame->List())), shown = *filters] {
                    if (list) list->ShowFilters(shown.existing, shown.missing);
                });
        return document;
    }
    // Tested only after the search above, so a folder that is open already is brought forward even
    // if it can no longer be listed.
    const QString reason = FolderError(folder);
    if (!reason.isEmpty()) {
        const QString text =
            tr("Cannot open the folder \"%1\".\n\nCause: %2\n").arg(folder, reason);
        if (error)
            *error = text;
        else
            QMessageBox::warning(mainFrame.get(), QStringLiteral("Fernhollow"), text);
        return nullptr;
    }
    auto* document = NewDocument();
    // The folder is set before the frame is added, because the frame takes its title from the
    // document.
    document->SetFolder(folder.toStdString());
    documents.push_back(document);
    // No caller is named: the document stays open whoever leaves the bus.
    automation->AddDocument(*document);
    AddFrame(*document, filters);
    AddRecentFolder(folder);
    return document;
}

CFernhollowDoc& CFernhollowApp::CreateDocument() {
    // The document starts with no folder and no window. Putting it on the bus is left to the
    // caller of this method, which knows who owns it.
    CFernhollowDoc* document = NewDocument();
    documents.push_back(document);
    return *document;
}

CFernhollowDoc* CFernhollowApp::NewDocument() {
    auto* document = new CFolderDocument<CFernhollowDoc>(*settings, this);
    document->SetDialogParent(mainFrame.get());
    // Asked for when it is needed rather than stored, because the document's windows open and
    // close during its life.
    document->SetProgressPlace(
        [this, document]() -> QWidget* { return FolderWindowOf(*document); });
    // Checks that ran while the person was elsewhere end with a desktop notification of
    // what they found; checks that read nothing say nothing.
    auto checked = std::make_shared<int>(0);
    connect(document, &CFernhollowDoc::crcFileDone, this, [checked] { ++*checked; });
    connect(document, &CFernhollowDoc::crcAllDone, this, [this, document, checked] {
        // Reset even when nothing is shown, so that the next run of checks starts from zero.
        const int files = std::exchange(*checked, 0);
        // activeWindow is null when none of the program's windows has the focus, that is, when the
        // person is working elsewhere.
        if (files > 0 && !QApplication::activeWindow()) NotifyChecksDone(*document, files);
    });
    return document;
}

void CFernhollowApp::NotifyChecksDone(CFernhollowDoc& document, int files) {
    // The problems are counted over the whole document, while files is the number checked in this
    // run. The text may thus name bad files found by an earlier run.
    int bad = 0, unreadable = 0, archives = 0, archivesWrong = 0;
    for (const auto& [key, record] : document.Files()) {
        switch (document.FileProblem(key, record)) {
            case EFileProblem::none:
                break;
            case EFileProblem::unreadable:
                ++unreadable;
                break;
            default:
                ++bad;
        }
    }
    for (const auto& [key, info] : document.RarInfos()) {
        ++archives;
        if (CFolderModel::IsArchiveProblem(info)) ++archivesWrong;
    }
    QStringList found;
    if (bad > 0) found << tr("%n file(s) bad", nullptr, bad);
    if (unreadable > 0) found << tr("%n file(s) unreadable", nullptr, unreadable);
    // %n takes the wrong archives and %1 the total: one wrong archive of three gives "1 of 3
    // archive(s) incomplete or damaged".
    if (archivesWrong > 0)
        found << tr("%n of %1 archive(s) incomplete or damaged", nullptr, archivesWrong)
                     .arg(archives);
    // With 12 files checked, 2 bad and 1 unreadable, the untranslated text is "12 file(s) checked:
    // 2 file(s) bad, 1 file(s) unreadable."
    const QString body = found.isEmpty()
                             ? tr("%n file(s) checked: all good.", nullptr, files)
                             : tr("%n file(s) checked: ", nullptr, files) + found.join(", ") + '.';
    notifier.Notify(tr("Checks done: %1").arg(document.Title()), body);
}

QWidget* CFernhollowApp::FolderWindowOf(const CFernhollowDoc& document) const {
    const QList<CChildFrame*> frames = FramesOf(document);
    if (frames.isEmpty()) return nullptr;
    CChildFrame* active = mainFrame->ActiveChild();
    // The active child may be null or belong to another document; neither is in the list, and the
    // first window is taken.
    return frames.contains(active) ? active : frames.first();
}

CChildFrame* CFernhollowApp::AddFrame(CFernhollowDoc& document,
                                      std::optional<CListFilters> filters) {
    auto* frame = new CChildFrame(document, nullptr, filters);
    connect(frame, &CChildFrame::frameClosing, this, [this](CChildFrame* closing) {
        CFernhollowDoc& owner = closing->Document();
        // CloseDocument closes the frames itself, and those closings must not start another close
        // of the same document.
        if (owner.IsClosing()) return;
        // The signal comes before the frame goes, so the closing frame is still counted: one means
        // it is the last.
        if (FramesOf(owner).size() <= 1) {
            CloseDocument(&owner);
        } else {
            // Put off to a later turn of the event loop, when the closed frame no longer counts.
            // With the document as context, the call is dropped if the document is deleted first.
            QTimer::singleShot(0, &owner, [this, &owner] { RenumberFrames(owner); });
        }
    });
    mainFrame->AddChild(frame);
    RenumberFrames(document);
    return frame;
}

void CFernhollowApp::NewWindow(CFernhollowDoc& document) {
    AddFrame(document);
}

QList<CChildFrame*> CFernhollowApp::FramesOf(const CFernhollowDoc& document) const {
    QList<CChildFrame*> frames;
    // There is no main window before InitInstance has made it, nor once the destructor has let go
    // of it.
    if (!mainFrame) return frames;
    for (QMdiSubWindow* window : mainFrame->MdiArea()->subWindowList()) {
        auto* frame = qobject_cast<CChildFrame*>(window);
        // A hidden frame is one that was closed but not yet deleted, so it no longer counts as a
        // window of the document.
        if (frame && &frame->Document() == &document && !frame->isHidden()) frames.append(frame);
    }
    return frames;
}

void CFernhollowApp::RenumberFrames(const CFernhollowDoc& document) {
    const QList<CChildFrame*> frames = FramesOf(document);
    int number = 0;
    // A single window bears the plain title; with two they become "title:1" and "title:2". Closing
    // one of them brings the plain title back.
    for (CChildFrame* frame : frames)
        frame->setWindowTitle(frames.size() == 1
                                  ? document.Title()
                                  : QStringLiteral("%1:%2").arg(document.Title()).arg(++number));
}

void CFernhollowApp::AddRecentFolder(const QString& folder) {
    std::vector<std::string> recent = settings->RecentFolders();
    const std::string entry = folder.toStdString();
    // Opened again first in the list: nothing to write, and the menus show it already.
    if (!recent.empty() && recent.front() == entry) return;
    // Removed before it is put in front, so that no folder is listed twice. From A, B, C, D,
    // opening C gives C, A, B, D, and opening E gives E, A, B, C.
    std::erase(recent, entry);
    recent.insert(recent.begin(), entry);
    if (recent.size() > kRecentFolders) recent.resize(kRecentFolders);
    settings->WriteRecentFolders(recent);
    mainFrame->SetRecentFolders(recent);
}

void CFernhollowApp::RemoveRecentFolder(const QString& folder) {
    std::vector<std::string> recent = settings->RecentFolders();
    // Nothing was removed, so neither the settings nor the menu need an update.
    if (std::erase(recent, folder.toStdString()) == 0) return;
    settings->WriteRecentFolders(recent);
    mainFrame->SetRecentFolders(recent);
}

// Begins the end of a document and returns without waiting for it; the document is deleted later,
// in OnDocumentClosed. A second call for the same document does nothing.
void CFernhollowApp::CloseDocument(CFernhollowDoc* document) {
    if (!document || document->IsClosing()) return;
    // It leaves the open list at once, so opening the same folder again makes a new document and
    // does not find the one going away.
    std::erase(documents, document);
    closingDocuments.push_back(document);
    // A running step stops at its safe point; a file the worker is reading is finished
    // (off this thread), unless the program is quitting.
    if (quitting || document->IsOperationRunning()) document->RequestStop();
    connect(document, &CFernhollowDoc::fileProgress, this,
            [this](const QByteArray& name, quint64 done, quint64 size) {
                // Shown only while the quit dialog is up. The test for a size also guards the
                // division: 300 of 1200 bytes give 25.
                if (quitProgress && size > 0)
                    quitProgress->SetStep(tr("Checking %1...").arg(QString::fromUtf8(name)),
                                          static_cast<int>(done * 100 / size));
            });
    // Off the bus before the document goes, so that no client's call reaches it while it closes.
    automation->RemoveDocument(*document);
    document->BeginClose([this, document] { OnDocumentClosed(document); });
    // The frames close last: each emits frameClosing, and the handler from AddFrame turns back
    // because the document is closing already.
    for (CChildFrame* frame : FramesOf(*document)) frame->close();
}

void CFernhollowApp::OnDocumentClosed(CFernhollowDoc* document) {
    std::erase(closingDocuments, document);
    // The one place where a document closed in the normal way is deleted; it has left both lists
    // by now.
    delete document;
    emit documentClosed();
    // A quit under way is finished first. Otherwise this may have been the last document of a
    // hidden program, which then has no reason to stay.
    if (QuitWhenClosed()) return;
    QuitWhenUnused();
}

bool CFernhollowApp::QuitWhenClosed() {
    // Reached from the end of a document and from the end of a library scanner; whichever comes
    // last ends the event loop.
    if (!quitting || ClosingCount() > 0) return false;
    if (quitProgress) quitProgress->deleteLater();
    QCoreApplication::quit();
    return true;
}

int CFernhollowApp::ClosingCount() const {
    // A pointer whose scanner is already destroyed has turned null and is not waited for.
    const auto scanners = std::count_if(closingScanners.begin(), closingScanners.end(),
                                        [](const auto& scanner) { return !scanner.isNull(); });
    return static_cast<int>(closingDocuments.size() + static_cast<std::size_t>(scanners));
}

CLibraryFrame* CFernhollowApp::OpenLibrary(const QString& path, QString* error) {
    // Tells the reason in the way OpenFolder does, and returns null so that each refusal is a
    // single return statement.
    const auto refuse = [&](const QString& text) -> CLibraryFrame* {
        if (error)
            *error = text;
        else
            QMessageBox::warning(mainFrame.get(), QStringLiteral("Fernhollow"), text);
        return nullptr;
    };
    if (path.isEmpty()) return refuse(tr("No folder was given."));
    const QString root = NormalisedFolder(path);
    // One window for each root: opening the same library again brings its window forward and
    // starts no new judgement.
    for (CLibraryFrame* frame : Libraries()) {
        if (frame->Root() != root) continue;
        mainFrame->MdiArea()->setActiveSubWindow(frame);
        return frame;
    }
    const QString reason = FolderError(root);
    if (!reason.isEmpty())
        return refuse(tr("Cannot open the library \"%1\".\n\nCause: %2\n").arg(root, reason));
    auto* frame = new CLibraryFrame(root, libraryJudge);
    // Opened without an error pointer, so a folder that has gone since the library was judged is
    // reported in a message box.
    connect(frame, &CLibraryFrame::openFolder, this,
            [this](const QString& folder) { OpenFolder(folder); });
    connect(frame, &CLibraryFrame::frameClosing, this, &CFernhollowApp::OnLibraryClosing);
    mainFrame->AddChild(frame);
    // The setting shared with folder windows decides whether the files are checked or the folders
    // only judged.
    if (CFolderView::ChecksStartOnOpen(*settings))
        frame->Check();
    else
        frame->Judge();
    KeepLibraryRoots();
    return frame;
}

QList<CLibraryFrame*> CFernhollowApp::Libraries() const {
    QList<CLibraryFrame*> frames;
    if (!mainFrame) return frames;
    // Hidden frames are left out because they are on their way out; OnLibraryClosing relies on
    // this.
    for (QMdiSubWindow* window : mainFrame->MdiArea()->subWindowList())
        if (auto* frame = qobject_cast<CLibraryFrame*>(window); frame && !frame->isHidden())
            frames.append(frame);
    return frames;
}

void CFernhollowApp::OnLibraryClosing(CLibraryFrame* frame) {
    // The window goes at once; a run under way ends at its safe point, off this thread.
    if (CLibraryScanner* scanner = frame->ReleaseScanner(this)) {
        // Kept as a guarded pointer, which turns null by itself when the scanner is destroyed.
        closingScanners.emplace_back(scanner);
        // Guarded pointers are cleared before destroyed is emitted, so the finished scanner is
        // already null here and drops out of the list before the count is taken again.
        connect(scanner, &QObject::destroyed, this, [this] {
            std::erase_if(closingScanners, [](const auto& one) { return one.isNull(); });
            QuitWhenClosed();
        });
    }
    // Quitting keeps the libraries for the next run; closing one by hand forgets it.
    if (!quitting) {
        // The closing signal comes while the frame is still in the window area. Hiding it first
        // makes Libraries skip it, and the list written next no longer holds its root.
        frame->hide();
        KeepLibraryRoots();
    }
}

void CFernhollowApp::KeepLibraryRoots() {
    if (!keepLibraries) return;
    std::vector<std::string> roots;
    for (const CLibraryFrame* frame : Libraries()) roots.push_back(frame->Root().toStdString());
    // The stored list is replaced as a whole by the roots of the windows open now.
    settings->WriteLibraryRoots(roots);
}

void CFernhollowApp::ShowMainWindow() {
    // The program has been asked for, so from now on it stays even with no document open.
    automationOnly = false;
    // show alone would leave a minimised window minimised.
    if (mainFrame->isMinimized())
        mainFrame->showNormal();
    else
        mainFrame->show();
    mainFrame->raise();
    mainFrame->activateWindow();
}

void CFernhollowApp::QuitWhenUnused() {
    // Leaves at once unless the program was started hidden, is not quitting yet and has shown no
    // window.
    if (!automationOnly || quitting || mainFrame->isVisible()) return;
    if (!documents.empty() || automation->HasCallerDocuments()) return;
    if (RequestQuit()) QCoreApplication::quit();
}

// True when nothing is left to wait for and the caller may end the program itself. False means
// that documents or scanners are still finishing, and QuitWhenClosed ends it later.
bool CFernhollowApp::RequestQuit() {
    // As the person leaves the window, for the next run; a program the bus started and
    // never showed has nothing to keep.
    if (!quitting && mainFrame && mainFrame->isVisible()) mainFrame->SaveWindowState();
    // Set before anything is closed: CloseDocument then stops running checks, and OnLibraryClosing
    // keeps the library roots for the next start.
    quitting = true;
    // Walks a copy, because CloseDocument removes each document from the list itself.
    for (CFernhollowDoc* document : std::vector(documents)) CloseDocument(document);
    for (CLibraryFrame* frame : Libraries()) frame->close();
    if (ClosingCount() == 0) return true;
    QTimer::singleShot(kQuitProgressDelayMs, this, [this] {
        // Looked at again after the delay: a quick close shows no dialog, and a second request to
        // quit does not add another one.
        if (ClosingCount() == 0 || quitProgress) return;
        quitProgress = new CProgressDlg(mainFrame.get());
        quitProgress->SetHeading(tr("Closing Folders..."));
        // 50 only holds the place until the progress of a file gives a real figure.
        quitProgress->SetStep(tr("Finishing the file being checked..."), 50);
        quitProgress->ShowOver(mainFrame.get());
    });
    return false;
}

void CFernhollowApp::Quit() {
    if (RequestQuit()) QCoreApplication::quit();
}

std::span<const CFernhollowApp::CEntry> CFernhollowApp::OwnCommands() {
    using namespace command;
    using App = CFernhollowApp;
    // Each entry joins a command's texts, keys and icons with the function that runs it. Check on
    // Open has one more function, which reports its state and thereby its tick.
    static const CEntry table[] = {
        // A document exists only for a folder: New makes nothing.
        {{fileNew, QT_TRANSLATE_NOOP("fh::command", "&New"), "", "", "Ctrl+N", "", "", -1, false},
         [](App&) {}},
        {{fileOpen, QT_TRANSLATE_NOOP("fh::command", "&Open Folder..."),
          QT_TRANSLATE_NOOP("fh::command", "Open an existing document"),
          QT_TRANSLATE_NOOP("fh::command", "Open"), "Ctrl+O", "document-open", ":/icons/open.svg",
          -1, false},
         [](App& app) { app.OpenFolderDialog(); }},
        {{fileOpenLibrary, QT_TRANSLATE_NOOP("fh::command", "Open &Library..."),
          QT_TRANSLATE_NOOP("fh::command",
                            "Open a tree of download folders and judge every folder in it"),
          QT_TRANSLATE_NOOP("fh::command", "Open Library"), "Ctrl+L", "folder-open", "", -1, false},
         [](App& app) { app.OpenLibraryDialog(); }},
        {{appExit, QT_TRANSLATE_NOOP("fh::command", "E&xit"),
          QT_TRANSLATE_NOOP("fh::command", "Quit the application; prompts to save documents"),
          QT_TRANSLATE_NOOP("fh::command", "Exit"), "", "application-exit", "", -1, false},
         [](App& app) { app.mainFrame->close(); }},
        {{toolsResetSettings, QT_TRANSLATE_NOOP("fh::command", "&Reset Tool Settings"),
          QT_TRANSLATE_NOOP(
              "fh::command",
              "Reset all tool settings and start showing dialogs you may have hidden"),
          "", "", "", "", -1, false},
         [](App& app) { app.ResetToolSettings(); }},
        {{viewCheckOnOpen, QT_TRANSLATE_NOOP("fh::command", "Check on &Open"),
          QT_TRANSLATE_NOOP("fh::command", "Start checking a folder's files as soon as it opens"),
          "", "", "", "", -1, true},
         [](App& app) {
             // Writes the opposite of the value in force, so each call switches the setting over.
             app.settings->Write(CFolderView::kCheckOnOpenValue,
                                 CFolderView::ChecksStartOnOpen(*app.settings) ? 0 : 1);
         },
         [](App& app, CCommandState& state) {
             state.enabled = true;
             state.checked = CFolderView::ChecksStartOnOpen(*app.settings);
         }},
        // About keeps the framework's standard prompt.
        {{appAbout, QT_TRANSLATE_NOOP("fh::command", "&About Fernhollow..."),
          QT_TRANSLATE_NOOP("fh::command",
                            "Display program information, version number and copyright"),
          QT_TRANSLATE_NOOP("fh::command", "About"), "", "help-about", ":/icons/about.svg", -1,
          false},
         [](App& app) { app.About(); }},
    };
    return table;
}

bool CFernhollowApp::OnCommand(unsigned id) {
    const CEntry* entry = FindEntry(OwnCommands(), id);
    // False for an id that is not in the table, so that the caller knows it was not handled here.
    if (!entry) return false;
    entry->run(*this);
    return true;
}

QString CFernhollowApp::FolderDialogStart() const {
    // Beside the folder looked at (the next download usually sits next to it), else where
    // the last one was opened, else home.
    if (const CChildFrame* child = mainFrame->ActiveChild()) {
        // The title is read as the folder's path: "/dl/a" leads to "/dl". If that is no folder,
        // the search goes on below.
        const QString parent = QFileInfo(child->Document().Title()).path();
        if (QFileInfo(parent).isDir()) return parent;
    }
    for (const std::string& recent : settings->RecentFolders()) {
        const QString folder = QString::fromStdString(recent);
        if (QFileInfo(folder).isDir()) return folder;
    }
    return QDir::homePath();
}

void CFernhollowApp::OpenFolderDialog() {
    const QString folder = QFileDialog::getExistingDirectory(
        mainFrame.get(), tr("Choose Folder"), FolderDialogStart(), QFileDialog::ShowDirsOnly);
    // An empty string means the dialog was cancelled.
    if (!folder.isEmpty()) OpenFolder(folder);
}

void CFernhollowApp::OpenLibraryDialog() {
    // Where the last library was, else where a folder would be looked for.
    QString start = FolderDialogStart();
    const std::vector<std::string> roots = settings->LibraryRoots();
    // The last root is used only while it is still a folder; on a disk not mounted the start found
    // above stays.
    if (!roots.empty() && QFileInfo(QString::fromStdString(roots.back())).isDir())
        start = QString::fromStdString(roots.back());
    const QString root = QFileDialog::getExistingDirectory(
        mainFrame.get(), tr("Choose Library Root"), start, QFileDialog::ShowDirsOnly);
    if (!root.isEmpty()) OpenLibrary(root);
}

void CFernhollowApp::About() {
    // The version, and a link that opens the documentation; OK is all there is to say.
    const QString address = HelpAddress();
    // A local address is shown as a plain path, while the link keeps the full form. Both are
    // escaped below, because a folder name may hold characters such as "&" that mean something in
    // rich text.
    const QString shown = QUrl(address).isLocalFile() ? QUrl(address).toLocalFile() : address;
    QMessageBox box(QMessageBox::Information, tr("About Fernhollow"),
                    tr("<p><b>Fernhollow</b> %1</p><p>Help and documentation: <a "
                       "href=\"%2\">%3</a></p>")
                        .arg(QStringLiteral(FERNHOLLOW_VERSION), address.toHtmlEscaped(),
                             shown.toHtmlEscaped()),
                    QMessageBox::Ok, mainFrame.get());
    box.setTextFormat(Qt::RichText);
    box.setTextInteractionFlags(Qt::TextBrowserInteraction);
    // Found by the name Qt gives the label inside a message box. Should it not be found, the box
    // still opens and only the link is left as it was.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        label->setOpenExternalLinks(true);
    box.exec();
}

void CFernhollowApp::ResetToolSettings() {
    // Cancel is the default button, so pressing Enter without reading resets nothing.
    const auto answer =
        QMessageBox::question(mainFrame.get(), QStringLiteral("Fernhollow"),
                              tr("Are you sure you want to reset all tool settings?"),
                              QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer == QMessageBox::Ok) settings->DeleteAll();
}

void CFernhollowApp::TakeScreenshot(CFernhollowDoc& document, const QString& file) {
    // The function has to name itself to try again. It holds only a weak pointer to itself, since
    // a strong one would keep it alive for ever; the connections below hold the strong ones.
    auto take = std::make_shared<std::function<void()>>();
    *take = [this, &document, file, retry = std::weak_ptr(take)] {
        // The first refresh and whatever it queued after it (the rows) are done, and the
        // checks it started: the picture is the same whatever the machine's speed.
        if (document.IsBusy() || document.OperationsFinished() == 0 || screenshotTaken) return;
        if (document.IsCrcWorkerActive()) {
            // Its end is told, but the worker may still be on its way out.
            if (auto again = retry.lock()) QTimer::singleShot(50, this, *again);
            return;
        }
        // Set before the grab, which happens in a later turn: signals arriving until then do not
        // take a second picture.
        screenshotTaken = true;
        GrabMainWindow(file);
    };
    // Both signals lead to the same test, as either the refresh or the checks may end last. The
    // zero delay lets the other receivers of the signal act first.
    connect(&document, &CFernhollowDoc::operationFinished, this,
            [this, take] { QTimer::singleShot(0, this, *take); });
    connect(&document, &CFernhollowDoc::crcAllDone, this,
            [this, take] { QTimer::singleShot(0, this, *take); });
    // Not cancelled by success; the grab normally ends the program long before this fires.
    QTimer::singleShot(kScreenshotTimeoutMs, this, [] {
        std::fputs("fernhollow: the folder's first refresh did not end\n", stderr);
        QCoreApplication::exit(1);
    });
}

void CFernhollowApp::GrabMainWindow(const QString& file) {
    // Brings the commands' state up to date first, so that the picture shows it.
    mainFrame->UpdateCommands();
    // The panes' new texts are laid out by the next turn of the loop: grab after it.
    QTimer::singleShot(0, this, [this, file] {
        const bool saved = mainFrame->grab().save(file, "PNG");
        if (!saved) std::fprintf(stderr, "fernhollow: cannot write %s\n", qPrintable(file));
        // The exit code tells a script whether the picture was written.
        QCoreApplication::exit(saved ? 0 : 1);
    });
}

void CFernhollowApp::TakeLibraryScreenshot(CLibraryFrame& frame, const QString& file) {
    // Once every folder is judged: the picture is the same whatever the machine's speed.
    connect(&frame, &CLibraryFrame::judgementDone, this, [this, file] {
        // The signal may come again after a later judgement; only the first one takes the picture.
        if (std::exchange(screenshotTaken, true)) return;
        GrabMainWindow(file);
    });
    QTimer::singleShot(kScreenshotTimeoutMs, this, [] {
        std::fputs("fernhollow: the library's first judgement did not end\n", stderr);
        QCoreApplication::exit(1);
    });
}

}  // namespace fh
