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
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/CGuiDesktop.h"
#include "app/CGuiPrompt.h"
#include "app/CProgressDlg.h"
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
    // The document as its folder lists know it.
    CFolderListDocument ListDocument() { return {*this, settings, *this, *this}; }
    // The window title: the folder path without its final "/"; the root is "/".
    QString Title() const;

    bool RunOperation(std::function<void()> work, std::function<void()> done) override;
    bool IsOperationRunning() const override { return operationRunning; }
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

    // Closing: once no operation runs, stops the worker and writes ".sfvdb" on a thread
    // of its own, then calls closed on the GUI thread; the document may be deleted then.
    void BeginClose(std::function<void()> closed);
    bool IsClosing() const { return closing; }

    // The window that questions and boxes of this document belong to.
    void SetDialogParent(QWidget* parent) { dialogParent = parent; }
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
    int operationsFinished = 0;
    std::deque<std::function<void()>> heldBack;
    // Begin and end of progress nest (the refresh, then building the rows).
    int progressDepth = 0;
    QPointer<CProgressDlg> progressDialog;
    QPointer<QWidget> dialogParent;
    CGuiPrompt prompt;
    CGuiDesktop desktop;
    bool closing = false;
    std::thread closeThread;
};

}  // namespace fh
