#include "app/CFernhollowApp.h"

#include <dirent.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMessageBox>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/CAutomation.h"
#include "app/CChildFrame.h"
#include "app/CFernhollowDoc.h"
#include "app/CMainFrame.h"
#include "app/CProgressDlg.h"

namespace fh {

namespace {

constexpr std::size_t kRecentFolders = 4;
// How long quitting may take before it says what it waits for.
constexpr int kQuitProgressDelayMs = 500;
// A program started by the bus that nobody then uses goes away again.
constexpr int kUnusedAutomationMs = 30000;
constexpr int kScreenshotTimeoutMs = 120000;

// Empty when the folder can be listed, else the system's reason.
QString ListingError(const QString& folder) {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return QString::fromLocal8Bit(std::strerror(errno));
    ::closedir(dir);
    return {};
}

}  // namespace

CFernhollowApp::CFernhollowApp() = default;

CFernhollowApp::~CFernhollowApp() {
    // The windows first: their lists read the documents. Documents still open here were
    // never closed (a test, an error at start): their workers stop in their destructors,
    // before the settings go.
    mainFrame.reset();
    for (CFernhollowDoc* document : documents) delete document;
    for (CFernhollowDoc* document : closingDocuments) delete document;
    documents.clear();
    closingDocuments.clear();
}

CFernhollowApp::EStart CFernhollowApp::InitInstance(const CStartOptions& options) {
    settings = options.settingsPath.isEmpty()
                   ? std::make_unique<CToolSettings>()
                   : std::make_unique<CToolSettings>(options.settingsPath.toStdString());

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
                QString error;
                const QString folder =
                    options.folder.isEmpty() ? QString() : NormalisedFolder(options.folder);
                if (CAutomationServer::HandOver(folder, error)) return EStart::exitOk;
                std::fprintf(stderr, "fernhollow: the running program did not take over: %s\n",
                             qPrintable(error));
                return EStart::exitFailed;
        }
    }
    connect(automation, &CAutomationServer::callerGone, this,
            [this](CFernhollowDoc* document) { CloseDocument(document); });

    mainFrame = std::make_unique<CMainFrame>(*this);
    mainFrame->SetRecentFolders(settings->RecentFolders());
    automationOnly = options.automation && options.folder.isEmpty() && options.screenshot.isEmpty();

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
    if (automationOnly)
        QTimer::singleShot(kUnusedAutomationMs, this, [this] { QuitWhenUnused(); });
    else
        mainFrame->show();
    if (!options.screenshot.isEmpty()) {
        if (!opened) {
            std::fputs("fernhollow: --screenshot needs a folder\n", stderr);
            return EStart::exitFailed;
        }
        TakeScreenshot(*opened, options.screenshot);
    }
    return EStart::run;
}

QString CFernhollowApp::NormalisedFolder(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString CFernhollowApp::HelpAddress() {
    const QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath() + '/' +
                                              QStringLiteral(FERNHOLLOW_INSTALLED_README));
    if (!QFileInfo::exists(installed) &&
        QFileInfo::exists(QStringLiteral(FERNHOLLOW_SOURCE_README)))
        return QUrl::fromLocalFile(QStringLiteral(FERNHOLLOW_SOURCE_README)).toString();
    return QUrl::fromLocalFile(installed).toString();
}

CFernhollowDoc* CFernhollowApp::OpenFolder(const QString& path, QString* error) {
    if (path.isEmpty()) {
        // Not the current folder, which an empty path would otherwise resolve to.
        const QString text = QStringLiteral("No folder was given.");
        if (error)
            *error = text;
        else
            QMessageBox::warning(mainFrame.get(), QStringLiteral("Fernhollow"), text);
        return nullptr;
    }
    const QString folder = NormalisedFolder(path);
    for (CFernhollowDoc* document : documents) {
        if (automation->IsCallerDocument(*document)) continue;
        if (NormalisedFolder(QString::fromStdString(document->GetFolder())) != folder) continue;
        const QList<CChildFrame*> frames = FramesOf(*document);
        CChildFrame* frame = frames.isEmpty() ? AddFrame(*document) : frames.first();
        mainFrame->MdiArea()->setActiveSubWindow(frame);
        return document;
    }
    const QString reason = ListingError(folder);
    if (!reason.isEmpty()) {
        const QString text =
            QStringLiteral("Cannot open the folder \"%1\".\n\nCause: %2\n").arg(folder, reason);
        if (error)
            *error = text;
        else
            QMessageBox::warning(mainFrame.get(), QStringLiteral("Fernhollow"), text);
        return nullptr;
    }
    auto* document = new CFolderDocument<CFernhollowDoc>(*settings, this);
    document->SetDialogParent(mainFrame.get());
    document->SetFolder(folder.toStdString());
    documents.push_back(document);
    automation->AddDocument(*document);
    AddFrame(*document);
    AddRecentFolder(folder);
    return document;
}

CFernhollowDoc& CFernhollowApp::CreateDocument() {
    auto* document = new CFolderDocument<CFernhollowDoc>(*settings, this);
    document->SetDialogParent(mainFrame.get());
    documents.push_back(document);
    return *document;
}

CChildFrame* CFernhollowApp::AddFrame(CFernhollowDoc& document) {
    auto* frame = new CChildFrame(document);
    connect(frame, &CChildFrame::frameClosing, this, [this](CChildFrame* closing) {
        CFernhollowDoc& owner = closing->Document();
        if (owner.IsClosing()) return;
        if (FramesOf(owner).size() <= 1) {
            CloseDocument(&owner);
        } else {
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
    if (!mainFrame) return frames;
    for (QMdiSubWindow* window : mainFrame->MdiArea()->subWindowList()) {
        auto* frame = qobject_cast<CChildFrame*>(window);
        if (frame && &frame->Document() == &document && !frame->isHidden()) frames.append(frame);
    }
    return frames;
}

void CFernhollowApp::RenumberFrames(const CFernhollowDoc& document) {
    const QList<CChildFrame*> frames = FramesOf(document);
    int number = 0;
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
    std::erase(recent, entry);
    recent.insert(recent.begin(), entry);
    if (recent.size() > kRecentFolders) recent.resize(kRecentFolders);
    settings->WriteRecentFolders(recent);
    mainFrame->SetRecentFolders(recent);
}

void CFernhollowApp::RemoveRecentFolder(const QString& folder) {
    std::vector<std::string> recent = settings->RecentFolders();
    if (std::erase(recent, folder.toStdString()) == 0) return;
    settings->WriteRecentFolders(recent);
    mainFrame->SetRecentFolders(recent);
}

void CFernhollowApp::CloseDocument(CFernhollowDoc* document) {
    if (!document || document->IsClosing()) return;
    std::erase(documents, document);
    closingDocuments.push_back(document);
    // A running step stops at its safe point; a file the worker is reading is finished
    // (off this thread), unless the program is quitting.
    if (quitting || document->IsOperationRunning()) document->RequestStop();
    connect(document, &CFernhollowDoc::fileProgress, this,
            [this](const QByteArray& name, quint64 done, quint64 size) {
                if (quitProgress && size > 0)
                    quitProgress->SetStep(
                        QStringLiteral("Checking %1...").arg(QString::fromUtf8(name)),
                        static_cast<int>(done * 100 / size));
            });
    automation->RemoveDocument(*document);
    document->BeginClose([this, document] { OnDocumentClosed(document); });
    for (CChildFrame* frame : FramesOf(*document)) frame->close();
}

void CFernhollowApp::OnDocumentClosed(CFernhollowDoc* document) {
    std::erase(closingDocuments, document);
    delete document;
    emit documentClosed();
    if (quitting && closingDocuments.empty()) {
        if (quitProgress) quitProgress->deleteLater();
        QCoreApplication::quit();
        return;
    }
    QuitWhenUnused();
}

void CFernhollowApp::ShowMainWindow() {
    automationOnly = false;
    if (mainFrame->isMinimized())
        mainFrame->showNormal();
    else
        mainFrame->show();
    mainFrame->raise();
    mainFrame->activateWindow();
}

void CFernhollowApp::QuitWhenUnused() {
    if (!automationOnly || quitting || mainFrame->isVisible()) return;
    if (!documents.empty() || automation->HasCallerDocuments()) return;
    if (RequestQuit()) QCoreApplication::quit();
}

bool CFernhollowApp::RequestQuit() {
    quitting = true;
    for (CFernhollowDoc* document : std::vector(documents)) CloseDocument(document);
    if (closingDocuments.empty()) return true;
    QTimer::singleShot(kQuitProgressDelayMs, this, [this] {
        if (closingDocuments.empty() || quitProgress) return;
        quitProgress = new CProgressDlg;
        quitProgress->SetHeading(QStringLiteral("Closing Folders..."));
        quitProgress->SetStep(QStringLiteral("Finishing the file being checked..."), 50);
        quitProgress->ShowAtTopLeft();
    });
    return false;
}

void CFernhollowApp::Quit() {
    if (RequestQuit()) QCoreApplication::quit();
}

std::span<const CFernhollowApp::CEntry> CFernhollowApp::OwnCommands() {
    using namespace command;
    using App = CFernhollowApp;
    static const CEntry table[] = {
        // A document exists only for a folder: New makes nothing.
        {{fileNew, "&New", "", "", "Ctrl+N", "", "", -1, false}, [](App&) {}},
        {{fileOpen, "&Open Folder...", "Open an existing document", "Open", "Ctrl+O",
          "document-open", "", QStyle::SP_DialogOpenButton, false},
         [](App& app) { app.OpenFolderDialog(); }},
        {{appExit, "E&xit", "Quit the application; prompts to save documents", "Exit", "",
          "application-exit", "", -1, false},
         [](App& app) { app.mainFrame->close(); }},
        {{toolsResetSettings, "&Reset Tool Settings",
          "Reset all tool settings and start showing dialogs you may have hidden", "", "", "", "",
          -1, false},
         [](App& app) { app.ResetToolSettings(); }},
        // About keeps the framework's standard prompt.
        {{appAbout, "&About Fernhollow...",
          "Display program information, version number and copyright", "About", "", "help-about",
          "", QStyle::SP_MessageBoxInformation, false},
         [](App& app) { app.About(); }},
    };
    return table;
}

bool CFernhollowApp::OnCommand(unsigned id) {
    const CEntry* entry = FindEntry(OwnCommands(), id);
    if (!entry) return false;
    entry->run(*this);
    return true;
}

void CFernhollowApp::OpenFolderDialog() {
    const QString folder = QFileDialog::getExistingDirectory(
        mainFrame.get(), QStringLiteral("Choose Folder"), QString(), QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty()) OpenFolder(folder);
}

void CFernhollowApp::About() {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Fernhollow"),
                    QStringLiteral("Fernhollow\n\nHelp and documentation: ") + HelpAddress(),
                    QMessageBox::Ok | QMessageBox::Cancel, mainFrame.get());
    box.exec();
}

void CFernhollowApp::ResetToolSettings() {
    const auto answer =
        QMessageBox::question(mainFrame.get(), QStringLiteral("Fernhollow"),
                              QStringLiteral("Are you sure you want to reset all tool settings?"),
                              QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer == QMessageBox::Ok) settings->DeleteAll();
}

void CFernhollowApp::TakeScreenshot(CFernhollowDoc& document, const QString& file) {
    auto take = [this, &document, file] {
        // The first refresh and whatever it queued after it (the rows) are done.
        if (document.IsBusy() || document.OperationsFinished() == 0 || screenshotTaken) return;
        screenshotTaken = true;
        mainFrame->UpdateCommands();
        // The panes' new texts are laid out by the next turn of the loop: grab after it.
        QTimer::singleShot(0, this, [this, file] {
            const bool saved = mainFrame->grab().save(file, "PNG");
            if (!saved) std::fprintf(stderr, "fernhollow: cannot write %s\n", qPrintable(file));
            QCoreApplication::exit(saved ? 0 : 1);
        });
    };
    connect(&document, &CFernhollowDoc::operationFinished, this,
            [this, take] { QTimer::singleShot(0, this, take); });
    QTimer::singleShot(kScreenshotTimeoutMs, this, [] {
        std::fputs("fernhollow: the folder's first refresh did not end\n", stderr);
        QCoreApplication::exit(1);
    });
}

}  // namespace fh
