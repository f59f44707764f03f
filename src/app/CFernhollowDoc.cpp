#include "app/CFernhollowDoc.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QMetaObject>
#include <QWidget>
#include <cerrno>
#include <utility>

#include "app/CProgressDlg.h"
#include "model/CVDisk.h"

namespace fh {

namespace {

// The GUI thread goes first when the two compete for a core: the window must answer
// while the operation works. A few steps of nice give it most of a shared core.
constexpr int kOperationNiceSteps = 3;

void LowerOperationPriority() {
    const id_t self = static_cast<id_t>(::gettid());
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, self);
    if (nice == -1 && errno != 0) return;
    ::setpriority(PRIO_PROCESS, self, nice + kOperationNiceSteps);
}

}  // namespace

CFernhollowDoc::CFernhollowDoc(CToolSettings& toolSettings, QObject* parent)
    : CDocumentSignals(parent),
      settings(toolSettings),
      prompt(toolSettings, [this] { return ParentForDialogs(); }),
      desktop([this] { return ParentForDialogs(); }) {
    SetPrompt(&prompt);
    SetDesktop(&desktop);
    SetCheckObserver(this);
    // A progress window left standing while a question waits looks frozen, and covers it.
    connect(&prompt, &CGuiPrompt::questionOpened, this, [this] {
        asking = true;
        if (progressDialog) progressDialog->hide();
    });
    connect(&prompt, &CGuiPrompt::questionClosed, this, [this] {
        asking = false;
        if (progressDepth > 0) ShowProgress();
    });
}

CFernhollowDoc::~CFernhollowDoc() {
    // CFolderDocument's destructor has stopped the worker and written ".sfvdb" (at once
    // after BeginClose, which did both off the GUI thread); no new one starts.
    if (operationThread.joinable()) operationThread.join();
    if (closeThread.joinable()) closeThread.join();
    delete progressDialog;
}

namespace {

// The model's folders end in "/"; the root stays "/".
std::string WithFinalSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

}  // namespace

void CFernhollowDoc::SetFolder(const std::string& path) {
    std::lock_guard lock(folderLock);
    folder = WithFinalSlash(path);
}

std::string CFernhollowDoc::GetFolder() {
    std::lock_guard lock(folderLock);
    return folder;
}

void CFernhollowDoc::OpenForAutomation(const std::string& path) {
    const std::string newFolder = WithFinalSlash(path);
    const std::string oldFolder = GetFolder();
    if (newFolder != oldFolder) {
        // The worker must not hash names of one folder under the path of another, nor
        // one folder's results land in the other's ".sfvdb".
        StopCrcWorker();
        if (!oldFolder.empty()) WriteSfvDb();
        RemoveAllFiles();
    }
    SetFolder(newFolder);
    RefreshModel(false);
}

QString CFernhollowDoc::Title() const {
    std::lock_guard lock(folderLock);
    if (folder.size() <= 1) return QString::fromStdString(folder);
    return QString::fromStdString(folder.substr(0, folder.size() - 1));
}

QWidget* CFernhollowDoc::ParentForDialogs() const {
    // Over the main window while it is shown, so that a question stands centred over the
    // list it is about, not in the screen's corner where the progress window sits.
    if (dialogParent && dialogParent->isVisible()) return dialogParent;
    if (progressDialog) return progressDialog;
    if (QWidget* active = QApplication::activeWindow()) return active;
    return dialogParent;
}

bool CFernhollowDoc::RunOperation(std::function<void()> work, std::function<void()> done) {
    if (operationRunning || closing) return false;
    operationRunning = true;
    if (operationThread.joinable()) operationThread.join();
    // A stop asked of the last step must not stop this one.
    ClearStop();
    operationThread = std::thread([this, work = std::move(work), done = std::move(done)] {
        LowerOperationPriority();
        work();
        // Queued after every progress text the work posted, so they all arrive first.
        QMetaObject::invokeMethod(
            this, [this, done] { OnOperationDone(done); }, Qt::QueuedConnection);
    });
    return true;
}

bool CFernhollowDoc::RunBackgroundOperation(std::function<void()> work,
                                            std::function<void()> done) {
    if (!RunOperation(std::move(work), std::move(done))) return false;
    // Its progress reaches the GUI thread only after this returns.
    background = true;
    return true;
}

void CFernhollowDoc::OnOperationDone(const std::function<void()>& done) {
    operationThread.join();
    operationRunning = false;
    background = false;
    ++operationsFinished;
    if (progressDepth > 0) {
        // An operation that began progress without ending it must not leave the window.
        progressDepth = 0;
        HideProgress();
    }
    if (done) done();
    emit operationFinished();
    RunHeldBack();
}

void CFernhollowDoc::WhenIdle(std::function<void()> what) {
    if (!operationRunning && heldBack.empty()) {
        what();
        return;
    }
    heldBack.push_back(std::move(what));
}

void CFernhollowDoc::RunHeldBack() {
    // What was held back may itself start an operation: the rest waits for that one.
    while (!operationRunning && !heldBack.empty()) {
        auto what = std::move(heldBack.front());
        heldBack.pop_front();
        what();
    }
}

namespace {

// Verdicts are told at most this often: a summary of the folder walks all of it, and a
// run of checks gives results many times a second.
constexpr int kVerdictIntervalMs = 250;

}  // namespace

void CFernhollowDoc::FollowVerdicts() {
    if (followingVerdicts) return;
    followingVerdicts = true;
    verdictTimer = new QTimer(this);
    verdictTimer->setSingleShot(true);
    verdictTimer->setInterval(kVerdictIntervalMs);
    connect(verdictTimer, &QTimer::timeout, this, [this] {
        // The summary reads the model's lists, which an operation may be rebuilding.
        WhenIdle([this] { TellVerdicts(); });
    });
    const auto soon = [this] {
        if (!verdictTimer->isActive()) verdictTimer->start();
    };
    connect(this, &CDocumentSignals::operationFinished, this, soon);
    connect(this, &CDocumentSignals::crcFileDone, this, soon);
    connect(this, &CDocumentSignals::crcAllDone, this, soon);
    soon();
}

void CFernhollowDoc::TellVerdicts() {
    if (closing) return;
    for (const CArchiveVerdict& verdict : verdicts.Update(SummarizeFolder(*this)))
        emit verdictChanged(QString::fromStdString(verdict.archive),
                            QString::fromStdString(verdict.status));
}

void CFernhollowDoc::BeginClose(std::function<void()> closed) {
    if (closing) return;
    // Set first: no new operation starts, and what was held back for the views is moot.
    closing = true;
    WhenIdle([this, closed = std::move(closed)] {
        closeThread = std::thread([this, closed] {
            // Waits for the file being hashed, which for a large file is seconds: never
            // on the GUI thread.
            StopCrcWorker();
            WriteSfvDb();
            QMetaObject::invokeMethod(
                this,
                [this, closed] {
                    closeThread.join();
                    closed();
                },
                Qt::QueuedConnection);
        });
    });
}

void CFernhollowDoc::ShowProgress() {
    if (background) return;
    if (!progressDialog) {
        progressDialog = new CProgressDlg(dialogParent);
        progressDialog->SetSubject(Title());
    }
    if (!asking) progressDialog->ShowOver(progressPlace ? progressPlace() : nullptr);
}

void CFernhollowDoc::HideProgress() {
    if (!progressDialog) return;
    progressDialog->hide();
    progressDialog->deleteLater();
    progressDialog = nullptr;
}

bool CFernhollowDoc::BeginProgress() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (progressDepth++ == 0) ShowProgress();
            emit progressBegun();
        },
        Qt::QueuedConnection);
    return true;
}

bool CFernhollowDoc::EndProgress() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (progressDepth > 0 && --progressDepth == 0) HideProgress();
            emit progressEnded();
        },
        Qt::QueuedConnection);
    return true;
}

bool CFernhollowDoc::SetProgress(const std::string& text, int position) {
    QMetaObject::invokeMethod(
        this,
        [this, text = QString::fromStdString(text), position] {
            if (progressDialog) progressDialog->SetStep(text, position);
            emit progressText(text, position);
        },
        Qt::QueuedConnection);
    return true;
}

void CFernhollowDoc::FileProgress(const std::string& name, std::uint64_t bytesDone,
                                  std::uint64_t fileSize) {
    QMetaObject::invokeMethod(
        this,
        [this, name = QByteArray::fromStdString(name), bytesDone, fileSize] {
            emit fileProgress(name, bytesDone, fileSize);
        },
        Qt::QueuedConnection);
}

void CFernhollowDoc::FilesChecked(std::vector<CCheckedFile> checked) {
    EmitWhenIdle([this, checked = std::move(checked)] {
        for (const CCheckedFile& file : checked)
            emit crcFileDone(QByteArray::fromStdString(file.name), int(file.checkState));
    });
}

void CFernhollowDoc::AllFilesChecked() {
    EmitWhenIdle([this] { emit crcAllDone(); });
}

void CFernhollowDoc::WaitingForDevice(const std::string&) {
    QMetaObject::invokeMethod(
        this, [this] { emit checkWaiting(tr("Waiting for another check of this disk")); },
        Qt::QueuedConnection);
}

void CFernhollowDoc::EmitWhenIdle(std::function<void()> emitSignal) {
    // From the worker's threads: on the GUI thread, after any operation that runs, and
    // not at all once the document is closing.
    QMetaObject::invokeMethod(
        this,
        [this, emitSignal = std::move(emitSignal)] {
            WhenIdle([this, emitSignal] {
                if (!closing) emitSignal();
            });
        },
        Qt::QueuedConnection);
}

}  // namespace fh
