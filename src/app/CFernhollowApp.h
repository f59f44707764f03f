#pragma once
// The application object: the settings store, the open folder documents with their
// windows, the library windows, automation on the session bus, the main window, and the
// application-wide commands (Open Folder, Open Library, the recent folders, About, Reset
// Tool Settings, Exit).

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "app/CDesktopNotifier.h"
#include "app/CLibraryScanner.h"
#include "app/CProgressDlg.h"
#include "platform/ToolSettings.h"
#include "view/CFernhollowView.h"
#include "view/core/CommandTarget.h"

class QTimer;

namespace fh {

class CAutomationServer;
class CChildFrame;
class CFernhollowDoc;
class CLibraryFrame;
class CMainFrame;

struct CStartOptions {
    QString folder;           // opened at start, when not empty
    QString library;          // a library root opened at start, when not empty
    QString screenshot;       // write a picture of the main window after the first refresh
    bool automation = false;  // started by the bus: the main window stays hidden
    bool useBus = true;       // off in tests that must not meet the session bus
    // What the command line asked for the folder's window ("existing", "missing"), handed
    // to a running program with the folder.
    QVariantMap windowOptions;
    QString settingsPath;  // empty: the user's settings file
};

class CFernhollowApp : public QObject {
    Q_OBJECT
public:
    enum class EStart { run, exitOk, exitFailed };

    CFernhollowApp();
    ~CFernhollowApp() override;

    // Start-up: settings, documents, automation, main window, command line. run means
    // the event loop is to be entered; otherwise the program ends with that status.
    EStart InitInstance(const CStartOptions& options);

    CMainFrame& MainFrame() { return *mainFrame; }
    CToolSettings& Settings() { return *settings; }
    CAutomationServer& Automation() { return *automation; }
    const std::vector<CFernhollowDoc*>& Documents() const { return documents; }

    // Opens the folder in a window, or activates the window that already shows it (the
    // paths compared absolute, "." and ".." resolved). Null when the folder cannot be
    // listed: the reason goes to error when given, else to a message box.
    // filters: those of a new window, or given to the open one; none, the defaults.
    CFernhollowDoc* OpenFolder(const QString& path, QString* error = nullptr,
                               std::optional<CListFilters> filters = std::nullopt);
    // Empty when the folder can be listed (a folder, readable), else the reason.
    static QString FolderError(const QString& folder);
    // Runs what at once when no dialog or message box is open, else once the last one has
    // closed: a folder handed over meanwhile is not built behind it.
    void WhenNoDialog(std::function<void()> what);
    int WaitingForDialogs() const { return static_cast<int>(afterDialogs.size()); }
    // A document with no window and no folder yet, for an automation caller.
    CFernhollowDoc& CreateDocument();
    // The windows go at once; the worker is stopped and ".sfvdb" written off the GUI
    // thread, and the document deleted after that.
    void CloseDocument(CFernhollowDoc* document);
    // Documents whose closing has not finished yet, and library runs still ending after
    // their windows closed.
    int ClosingCount() const;
    void NewWindow(CFernhollowDoc& document);
    QList<CChildFrame*> FramesOf(const CFernhollowDoc& document) const;
    void ShowMainWindow();
    void RemoveRecentFolder(const QString& folder);

    // Opens a library window over root, or activates the one that shows it, and starts
    // judging its folders (checking them when Check on Open is on). Null when root cannot
    // be listed: the reason goes to error when given, else to a message box. The roots of
    // the open libraries are kept for the next run, which opens them again.
    CLibraryFrame* OpenLibrary(const QString& root, QString* error = nullptr);
    QList<CLibraryFrame*> Libraries() const;
    // How every library judges its folders; tests may give another before opening one.
    void SetLibraryJudge(CLibraryJudge judge) { libraryJudge = std::move(judge); }

    // The application's own commands (the main frame asks them last); true when handled.
    using CEntry = CCommandEntry<CFernhollowApp>;
    static std::span<const CEntry> OwnCommands();
    bool OnCommand(unsigned id);
    // Closes every document; true when the main window may close now, else the program
    // ends by itself once the last document has finished closing.
    bool RequestQuit();
    // Exit from outside the menus (a signal): as closing the main window does.
    void Quit();

    // The folder path as documents are compared: absolute and clean, no final "/" but
    // for the root.
    static QString NormalisedFolder(const QString& path);
    // The help address About shows.
    static QString HelpAddress();
    // Where "Choose Folder" starts: the active folder's parent, else the last folder
    // opened, else home.
    QString FolderDialogStart() const;

signals:
    void documentClosed();

private:
    // A document of this application, not yet listed, with its windows' places set.
    CFernhollowDoc* NewDocument();
    // The document's window the person looks at: the active one, else its first.
    QWidget* FolderWindowOf(const CFernhollowDoc& document) const;
    CChildFrame* AddFrame(CFernhollowDoc& document,
                          std::optional<CListFilters> filters = std::nullopt);
    void RunAfterDialogs();
    // The desktop notification at the end of a document's checks: what they found.
    void NotifyChecksDone(CFernhollowDoc& document, int files);
    void RenumberFrames(const CFernhollowDoc& document);
    void AddRecentFolder(const QString& folder);
    void OpenFolderDialog();
    void OpenLibraryDialog();
    void OnLibraryClosing(CLibraryFrame* frame);
    void KeepLibraryRoots();
    // Ends the program once quitting and nothing is left closing.
    bool QuitWhenClosed();
    void TakeLibraryScreenshot(CLibraryFrame& frame, const QString& file);
    void GrabMainWindow(const QString& file);
    void About();
    void ResetToolSettings();
    void OnDocumentClosed(CFernhollowDoc* document);
    void QuitWhenUnused();
    void TakeScreenshot(CFernhollowDoc& document, const QString& file);

    std::unique_ptr<CToolSettings> settings;
    CAutomationServer* automation = nullptr;
    std::unique_ptr<CMainFrame> mainFrame;
    std::vector<CFernhollowDoc*> documents;
    std::vector<CFernhollowDoc*> closingDocuments;
    std::vector<QPointer<CLibraryScanner>> closingScanners;
    CLibraryJudge libraryJudge;
    // A picture's run leaves the libraries of the next start as they were.
    bool keepLibraries = true;
    bool automationOnly = false;
    bool quitting = false;
    bool screenshotTaken = false;
    QPointer<CProgressDlg> quitProgress;
    std::vector<std::function<void()>> afterDialogs;
    CDesktopNotifier notifier;
    QTimer* dialogPoll = nullptr;
};

}  // namespace fh
