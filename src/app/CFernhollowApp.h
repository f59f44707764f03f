#pragma once
// The application object: the settings store, the open folder documents with their
// windows, automation on the session bus, the main window, and the application-wide
// commands (Open Folder, the recent folders, About, Reset Tool Settings, Exit).

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <span>
#include <vector>

#include "app/CProgressDlg.h"
#include "platform/ToolSettings.h"
#include "view/core/CommandTarget.h"

namespace fh {

class CAutomationServer;
class CChildFrame;
class CFernhollowDoc;
class CMainFrame;

struct CStartOptions {
    QString folder;           // opened at start, when not empty
    QString screenshot;       // write a picture of the main window after the first refresh
    bool automation = false;  // started by the bus: the main window stays hidden
    bool useBus = true;       // off in tests that must not meet the session bus
    QString settingsPath;     // empty: the user's settings file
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
    CFernhollowDoc* OpenFolder(const QString& path, QString* error = nullptr);
    // A document with no window and no folder yet, for an automation caller.
    CFernhollowDoc& CreateDocument();
    // The windows go at once; the worker is stopped and ".sfvdb" written off the GUI
    // thread, and the document deleted after that.
    void CloseDocument(CFernhollowDoc* document);
    // Documents whose closing has not finished yet.
    int ClosingCount() const { return static_cast<int>(closingDocuments.size()); }
    void NewWindow(CFernhollowDoc& document);
    QList<CChildFrame*> FramesOf(const CFernhollowDoc& document) const;
    void ShowMainWindow();
    void RemoveRecentFolder(const QString& folder);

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

signals:
    void documentClosed();

private:
    CChildFrame* AddFrame(CFernhollowDoc& document);
    void RenumberFrames(const CFernhollowDoc& document);
    void AddRecentFolder(const QString& folder);
    void OpenFolderDialog();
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
    bool automationOnly = false;
    bool quitting = false;
    bool screenshotTaken = false;
    QPointer<CProgressDlg> quitProgress;
};

}  // namespace fh
