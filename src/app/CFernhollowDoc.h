#pragma once
// The desktop program's folder document: the folder model with its five callbacks on Qt,
// and the host of the document's operations (long work off the GUI thread, one at a
// time, with the progress window on the GUI thread). Check results, progress and calls
// from other programs reach the GUI thread as queued signals; while an operation runs,
// check results and automation calls wait and are handled after it, in order.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/CGuiDesktop.h"
#include "app/CGuiPrompt.h"
#include "app/CProgressDlg.h"
#include "model/ArchiveVerdict.h"
#include "model/CFolderModel.h"
#include "model/CheckObserver.h"
#include "platform/ToolSettings.h"
#include "view/FolderListDocument.h"
#include "view/core/OperationHost.h"

class QWidget;

namespace fh {

// Made as CFolderDocument<CFernhollowDoc>, which stops the worker before this part goes.
// It is its own check observer: the worker's calls become queued signals.
class CFernhollowDoc : public CDocumentSignals,
                       public CFolderModel,
                       public COperationHost,
                       public CCheckObserver {
    Q_OBJECT
public:
    // settings is not owned and must outlive the document. Lives on the GUI thread.
    explicit CFernhollowDoc(CToolSettings& settings, QObject* parent = nullptr);
    // Only once no operation runs and the worker has stopped (BeginClose has finished).
    ~CFernhollowDoc() override;

    // Stores the folder path, with a final "/" (the root stays "/"). Any thread.
    void SetFolder(const std::string& path);
    CToolSettings& Settings() { return settings; }
    // The document as its folder lists know it; the first one made is told that the
    // folder was just opened.
    CFolderListDocument ListDocument() { return {*this, settings, *this, *this, listsMade++ == 0}; }
    // The window title: the folder path without its final "/"; the root is "/".
    QString Title() const;

    bool RunOperation(std::function<void()> work, std::function<void()> done) override;
    bool IsOperationRunning() const override { return operationRunning; }
    // No progress window over it: the folder window's following of the file system.
    bool RunBackgroundOperation(std::function<void()> work, std::function<void()> done) override;
    // Runs what now when no operation runs, else after the running one (and after what
    // was held back before it). GUI thread.
    void WhenIdle(std::function<void()> what);
    // An operation runs, or what it held back has not run yet.
    bool IsBusy() const { return operationRunning || !heldBack.empty(); }
    // Operations finished so far, for whoever waits for the first refresh.
    int OperationsFinished() const { return operationsFinished; }

    // The automation method Open, as the work of an operation: points the document at the
    // folder (a final "/" added) and runs the full refresh. Another folder's records and
    // running checks are dropped first, its ".sfvdb" written.
    void OpenForAutomation(const std::string& path);

    // From now on each change of an archive's verdict (ArchiveVerdict.h), from refreshes and
    // checks alike, is told as verdictChanged, a moment after it: every archive at first.
    void FollowVerdicts();

    // Closing: once no operation runs, stops the worker and writes ".sfvdb" on a thread
    // of its own, then calls closed on the GUI thread; the document may be deleted then.
    void BeginClose(std::function<void()> closed);
    bool IsClosing() const { return closing; }

    // The window that questions, boxes and the progress window of this document belong to.
    void SetDialogParent(QWidget* parent) { dialogParent = parent; }
    // The window the progress window stands over (the document's folder window); null,
    // or none set: over the dialog parent.
    void SetProgressPlace(std::function<QWidget*()> place) { progressPlace = std::move(place); }
    CGuiPrompt& GuiPrompt() { return prompt; }
    CGuiDesktop& GuiDesktop() { return desktop; }
    // The progress window while one is up, else null.
    CProgressDlg* ProgressDialog() const { return progressDialog; }

    bool BeginProgress() override;
    bool EndProgress() override;
    bool SetProgress(const std::string& text, int position) override;
    std::string GetFolder() override;

    // The check observer, from the worker's threads.
    void FilesChecked(std::vector<CCheckedFile> files) override;
    void AllFilesChecked() override;
    void FileProgress(const std::string& name, std::uint64_t bytesDone,
                      std::uint64_t fileSize) override;
    void WaitingForDevice(const std::string& lockPath) override;

signals:
    // On the GUI thread, besides those of CDocumentSignals (crcFileDone, crcAllDone,
    // operationFinished).
    void progressBegun();
    void progressText(const QString& text, int position);
    void progressEnded();
    // Bytes checked so far of a large file (a few times a second).
    void fileProgress(const QByteArray& name, quint64 bytesDone, quint64 fileSize);
    // The checks wait for another check of the same disk, in this program or another.
    void checkWaiting(const QString& text);
    // An archive's verdict changed (FollowVerdicts): its base name and the verdict's word.
    void verdictChanged(const QString& archive, const QString& status);

private:
    void EmitWhenIdle(std::function<void()> emitSignal);
    void OnOperationDone(const std::function<void()>& done);
    void RunHeldBack();
    void ShowProgress();
    void HideProgress();
    QWidget* ParentForDialogs() const;

    CToolSettings& settings;
    mutable std::mutex folderLock;  // the worker reads the folder while Open may set it
    std::string folder;
    std::thread operationThread;
    bool operationRunning = false;
    bool background = false;  // the running operation shows no progress window
    int operationsFinished = 0;
    int listsMade = 0;
    std::deque<std::function<void()>> heldBack;
    // Begin and end of progress nest (the refresh, then building the rows).
    int progressDepth = 0;
    QPointer<CProgressDlg> progressDialog;
    QPointer<QWidget> dialogParent;
    std::function<QWidget*()> progressPlace;
    // A question is open: the progress window stands aside until it is answered.
    bool asking = false;
    CGuiPrompt prompt;
    CGuiDesktop desktop;
    bool closing = false;
    std::thread closeThread;
    // FollowVerdicts: what was told, and the wait that gathers the changes of a moment.
    bool followingVerdicts = false;
    CVerdictTracker verdicts;
    QTimer* verdictTimer = nullptr;
    void TellVerdicts();
};

}  // namespace fh
