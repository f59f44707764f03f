/*
 * Puts the running program on the session bus and turns bus calls into calls on the application
 * and its documents. Start registers the value types and the application object, then claims the
 * service name; from then on AddDocument gives a document its own path and keeps it in a map with
 * the caller that owns it. Work that has to wait is answered later: the method marks its reply as
 * delayed, copies the message and the connection, and a callback sends the answer. When a caller
 * leaves the bus, callerGone is emitted for its documents.
 */
#include "app/CAutomation.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QFileInfo>
#include <algorithm>
#include <thread>

#include "ApplicationAdaptor.h"
#include "DocumentAdaptor.h"
#include "app/CFernhollowApp.h"
#include "app/CFernhollowDoc.h"
#include "tools/core/TreeScan.h"

namespace fh {

// In the order of the introspected type, (so): a typed caller checks it.
QDBusArgument& operator<<(QDBusArgument& argument, const CDocumentEntry& entry) {
    argument.beginStructure();
    argument << entry.folder << entry.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, CDocumentEntry& entry) {
    // Fields are taken by position, so this order has to follow the writing operator above.
    argument.beginStructure();
    argument >> entry.folder >> entry.path;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const CScanEntry& entry) {
    argument.beginStructure();
    // All three are strings: two of them swapped here would still match the type "(sss)" and reach
    // the caller mixed up.
    argument << entry.folder << entry.verdict << entry.summary;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, CScanEntry& entry) {
    argument.beginStructure();
    argument >> entry.folder >> entry.verdict >> entry.summary;
    argument.endStructure();
    return argument;
}

// ---- The application object ------------------------------------------------------

// A scan on its thread, with the stop that ends it early.
struct CApplicationAutomation::CRunningScan {
    // The scan's thread holds a reference to this, so the entry has to outlive the thread.
    CStopSignal stop;
    // Joined before the entry is destroyed; destroying a std::thread that is still joinable ends
    // the program.
    std::thread thread;
};

CApplicationAutomation::CApplicationAutomation(CFernhollowApp& application, QObject* parent)
    : QObject(parent), app(application) {
    // Owned by this object as its child. The object is registered with ExportAdaptors, so the bus
    // sees the adaptor's methods, not this class's own.
    new CApplicationAdaptor(this);
}

QDBusObjectPath CApplicationAutomation::CreateDocument() {
    CFernhollowDoc& document = app.CreateDocument();
    // The caller's unique bus name makes it the owner, and the document is closed when that name
    // goes away. A call from inside the program has no message and leaves the document without an
    // owner.
    app.Automation().AddDocument(document, calledFromDBus() ? message().service() : QString());
    return QDBusObjectPath(app.Automation().PathOf(document));
}

namespace {

// A caller's relative path would be resolved against this program's folder, which
// means nothing to the caller.
bool IsAbsoluteFolder(const QString& folder) {
    return folder.startsWith('/');
}

QString AbsoluteOnly() {
    return QCoreApplication::translate("fh::CAutomation", "The folder path must be absolute.");
}

}  // namespace

QDBusObjectPath CApplicationAutomation::OpenFolder(const QString& folder) {
    // No filters at all, unlike a set of defaults: a window already open on the folder keeps what
    // it shows.
    return Open(folder, std::nullopt);
}

QDBusObjectPath CApplicationAutomation::OpenFolderWithOptions(const QString& folder,
                                                              const QVariantMap& options) {
    // An option not given keeps the running program's default.
    CListFilters filters = CFernhollowView::DefaultFilters();
    // Only these two keys are read, and others are ignored. Since a full set of filters is passed
    // on, a window already open on the folder is changed as well, with the defaults standing in
    // for a key not given.
    if (options.contains(QStringLiteral("existing")))
        filters.existing = options.value(QStringLiteral("existing")).toBool();
    if (options.contains(QStringLiteral("missing")))
        filters.missing = options.value(QStringLiteral("missing")).toBool();
    return Open(folder, filters);
}

QDBusObjectPath CApplicationAutomation::Open(const QString& folder,
                                             std::optional<CListFilters> filters) {
    if (!IsAbsoluteFolder(folder)) {
        // With an error reply sent, the value returned after it does not reach the caller.
        sendErrorReply(QDBusError::InvalidArgs, AbsoluteOnly());
        return {};
    }
    const auto open = [this, folder, filters](const QDBusMessage& call,
                                              const QDBusConnection& bus) {
        // Passing a place for the reason keeps OpenFolder from showing a message box; the caller
        // gets the text as its error reply instead.
        QString error;
        CFernhollowDoc* document = app.OpenFolder(folder, &error, filters);
        if (!document) {
            bus.send(call.createErrorReply(QDBusError::InvalidArgs, error));
            return;
        }
        app.ShowMainWindow();
        bus.send(call.createReply(
            QVariant::fromValue(QDBusObjectPath(app.Automation().PathOf(*document)))));
    };
    // Answered once no dialog of the program is open any more, so that the new window is
    // not built behind it.
    setDelayedReply(true);
    // The message and the connection are copied because they belong to the call being handled and
    // this may run long after it. It may also run at once, which is why the reply is marked as
    // delayed beforehand.
    app.WhenNoDialog([open, call = message(), bus = connection()] { open(call, bus); });
    return {};
}

CDocumentEntryList CApplicationAutomation::Documents() {
    CDocumentEntryList list;
    for (CFernhollowDoc* document : app.Documents())
        list.append({QString::fromStdString(document->GetFolder()),
                     QDBusObjectPath(app.Automation().PathOf(*document))});
    return list;
}

void CApplicationAutomation::Activate() {
    app.ShowMainWindow();
}

namespace {

// What a scan found, kept for the reply.
class CScanCollector final : public CScanObserver {
public:
    void FolderJudged(const CFolderJudgement& judgement) override {
        entries.append({QString::fromStdString(judgement.folder),
                        QString::fromLatin1(FolderVerdictWord(judgement.verdict)),
                        QString::fromStdString(judgement.summaryText)});
    }
    // A folder that cannot be listed still gets a row, with the word for unreadable as its
    // verdict. For "/a/b" and "Permission denied" the summary reads "cannot list folder /a/b:
    // Permission denied" and a line end.
    void WalkProblem(const std::string& path, const std::string& error) override {
        entries.append(
            {QString::fromStdString(path),
             QString::fromLatin1(FolderVerdictWord(EFolderVerdict::unreadable)),
             QString::fromStdString("cannot list folder " + path + ": " + error + "\n")});
    }

    CScanEntryList entries;
};

}  // namespace

CScanEntryList CApplicationAutomation::Scan(const QString& root) {
    // The root is the caller's: absolute, a folder that can be listed, and taken by the
    // path without links it leads to, which every folder reported starts with.
    if (!IsAbsoluteFolder(root)) {
        sendErrorReply(QDBusError::InvalidArgs, AbsoluteOnly());
        return {};
    }
    if (const QString error = CFernhollowApp::FolderError(root); !error.isEmpty()) {
        sendErrorReply(QDBusError::InvalidArgs, error);
        return {};
    }
    const QString canonical = QFileInfo(root).canonicalFilePath();
    // canonicalFilePath gives an empty string for a path that does not exist, as when the folder
    // vanished after the look above.
    if (canonical.isEmpty()) {
        sendErrorReply(QDBusError::InvalidArgs, CFernhollowApp::FolderError(root));
        return {};
    }
    // A tree of thousands of folders takes seconds: never on the GUI thread.
    setDelayedReply(true);
    // Held by pointer in a list, so the address the thread uses stays the same while other scans
    // come and go.
    scans.push_back(std::make_unique<CRunningScan>());
    CRunningScan* scan = scans.back().get();
    // The closing step is queued to this object's own thread, the one running this line, so it
    // cannot run before the new thread has been stored here and can be joined.
    scan->thread = std::thread(
        [this, scan, path = canonical.toStdString(), call = message(), bus = connection()] {
            CScanCollector collector;
            const CScanTotals totals = ScanTree(path, CScanOptions{}, collector, scan->stop);
            // Only the destructor asks for a stop, and it is then waiting in join: nothing may be
            // posted to an object that is going away.
            if (scan->stop.StopRequested()) return;  // the program is ending
            // Ordered by folder, so that the reply does not depend on the order of the walk.
            std::sort(collector.entries.begin(), collector.entries.end(),
                      [](const CScanEntry& a, const CScanEntry& b) { return a.folder < b.folder; });
            QMetaObject::invokeMethod(
                this,
                [this, scan, call, bus, totals, entries = std::move(collector.entries)] {
                    // Only a failure at the root turns the whole call into an error; a problem
                    // further down is a row among the entries.
                    bus.send(totals.rootOk
                                 ? call.createReply(QVariant::fromValue(entries))
                                 : call.createErrorReply(QDBusError::InvalidArgs,
                                                         QString::fromStdString(totals.error)));
                    // Posting this step was the thread's last act, so the wait is short. It has to
                    // come before the entry is removed, which destroys the thread object.
                    scan->thread.join();
                    scans.remove_if([scan](const auto& entry) { return entry.get() == scan; });
                },
                Qt::QueuedConnection);
        });
    return {};
}

CApplicationAutomation::~CApplicationAutomation() {
    // Every scan is told to stop before the first join, so that they wind down side by side and
    // the wait is about that of the slowest, not the sum of all.
    for (const auto& scan : scans) scan->stop.RequestStop();
    for (const auto& scan : scans)
        if (scan->thread.joinable()) scan->thread.join();
}

// ---- A document ------------------------------------------------------------------

CDocumentAutomation::CDocumentAutomation(CFernhollowDoc& doc, const QString& path)
    : QObject(&doc), document(doc) {
    // This object is a child of its document and the adaptor a child of this object, so both go
    // when the document is deleted.
    new CDocumentAdaptor(this);
    document.FollowVerdicts();
    // The path is captured because the signal has to name its document: a client that listens to
    // several can tell them apart.
    connect(&document, &CFernhollowDoc::verdictChanged, this,
            [this, object = QDBusObjectPath(path)](const QString& archive, const QString& status) {
                emit VerdictChanged(object, archive, status);
            });
}

bool CDocumentAutomation::GetFileWanted(const QString& name) {
    const std::string key = name.toStdString();
    if (!document.IsBusy()) return document.GetFileWanted(key);
    // The gap map is being rebuilt: answer once the operation is over.
    setDelayedReply(true);
    // Capturing this is sound as long as the document lives, since it owns this object. The false
    // returned below is not sent, as the reply is marked as delayed.
    document.WhenIdle([this, key, call = message(), bus = connection()] {
        bus.send(call.createReply(document.GetFileWanted(key)));
    });
    return false;
}

// Three outcomes reach the caller: an error for a relative path or a closing document, false for a
// folder that cannot be listed, and true once the opening operation has ended.
bool CDocumentAutomation::Open(const QString& folder) {
    if (!IsAbsoluteFolder(folder)) {
        sendErrorReply(QDBusError::InvalidArgs, AbsoluteOnly());
        return false;
    }
    // As OpenFolder judges it: what is no folder that can be listed is refused, and the
    // document stays with the folder it has.
    if (!CFernhollowApp::FolderError(folder).isEmpty()) return false;
    setDelayedReply(true);
    document.WhenIdle([this, path = folder.toStdString(), call = message(), bus = connection()] {
        // The reply is sent by the second function, after the operation. When the operation is not
        // started that function has no part in it, so the error is sent here and the caller is not
        // left waiting.
        const bool started =
            document.RunOperation([this, path] { document.OpenForAutomation(path); },
                                  [call, bus] { bus.send(call.createReply(true)); });
        if (!started)
            bus.send(call.createErrorReply(QDBusError::Failed, tr("The document is closing.")));
    });
    return false;
}

// ---- The server ------------------------------------------------------------------

CAutomationServer::CAutomationServer(CFernhollowApp& application, QObject* parent)
    : QObject(parent), app(application), bus(QDBusConnection::sessionBus()) {}

CAutomationServer::EStart CAutomationServer::Start() {
    if (!bus.isConnected()) return EStart::noBus;
    // Known by name, for the signals that carry a document's path.
    qRegisterMetaType<QDBusObjectPath>();
    // The structures and their lists need their stream operators registered before Qt can carry
    // them in a call or a reply.
    qDBusRegisterMetaType<CDocumentEntry>();
    qDBusRegisterMetaType<CDocumentEntryList>();
    qDBusRegisterMetaType<CScanEntry>();
    qDBusRegisterMetaType<CScanEntryList>();
    // The objects first: a client that sees the name finds them there.
    auto* application = new CApplicationAutomation(app, this);
    if (!bus.registerObject(QString::fromLatin1(kApplicationPath), application,
                            QDBusConnection::ExportAdaptors))
        return EStart::noBus;
    if (!bus.registerService(QString::fromLatin1(kServiceName))) {
        // Another program owns the name: the object is taken off again, so that this one does not
        // stay half present on the bus.
        bus.unregisterObject(QString::fromLatin1(kApplicationPath));
        return EStart::nameTaken;
    }
    // Created only on the way to serving; AddDocument relies on that when it uses the watcher
    // after testing serving alone.
    watcher = new QDBusServiceWatcher(this);
    watcher->setConnection(bus);
    watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this,
            &CAutomationServer::OnServiceGone);
    serving = true;
    return EStart::serving;
}

bool CAutomationServer::HandOver(const QString& folder, const QVariantMap& options,
                                 QString& error) {
    QDBusInterface running(QString::fromLatin1(kServiceName), QString::fromLatin1(kApplicationPath),
                           QString::fromLatin1(kApplicationInterface),
                           QDBusConnection::sessionBus());
    // The call waits for the answer, and a delayed reply counts as one, so true means the folder
    // was opened there, not just asked for. With no folder the options are not sent, since
    // Activate takes none.
    const QDBusMessage reply =
        folder.isEmpty() ? running.call(QStringLiteral("Activate"))
        : options.isEmpty()
            ? running.call(QStringLiteral("OpenFolder"), folder)
            : running.call(QStringLiteral("OpenFolderWithOptions"), folder, options);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        error = reply.errorMessage();
        return false;
    }
    return true;
}

void CAutomationServer::AddDocument(CFernhollowDoc& document, const QString& caller) {
    if (!serving) return;
    // The number only counts up and is not given back, so a path a client still holds for a closed
    // document does not lead to a newer one.
    const QString path = QStringLiteral("/org/orbelin/Fernhollow/Document/%1").arg(nextId++);
    bus.registerObject(path, new CDocumentAutomation(document, path),
                       QDBusConnection::ExportAdaptors);
    entries[&document] = {path, caller};
    if (!caller.isEmpty()) watcher->addWatchedService(caller);
}

void CAutomationServer::RemoveDocument(CFernhollowDoc& document) {
    const auto found = entries.find(&document);
    if (found == entries.end()) return;
    bus.unregisterObject(found->second.path);
    // Copied out, because the erase below destroys the entry that holds it.
    const QString caller = found->second.caller;
    entries.erase(found);
    if (caller.isEmpty()) return;
    // One caller may own several documents: the watch ends with the last of them. If it owns two
    // and one is closed, the other is found here and the name stays watched.
    for (const auto& [other, entry] : entries)
        if (entry.caller == caller) return;
    watcher->removeWatchedService(caller);
}

QString CAutomationServer::PathOf(const CFernhollowDoc& document) const {
    const auto found = entries.find(&document);
    // "/" stands for a document that is not on the bus; an empty string would not be a valid
    // object path.
    return found == entries.end() ? QStringLiteral("/") : found->second.path;
}

bool CAutomationServer::IsCallerDocument(const CFernhollowDoc& document) const {
    const auto found = entries.find(&document);
    return found != entries.end() && !found->second.caller.isEmpty();
}

bool CAutomationServer::HasCallerDocuments() const {
    for (const auto& [document, entry] : entries)
        if (!entry.caller.isEmpty()) return true;
    return false;
}

void CAutomationServer::OnServiceGone(const QString& name) {
    // Collected before the first signal: the application answers callerGone by closing the
    // document, which erases its entry from the map being walked.
    std::vector<CFernhollowDoc*> gone;
    for (const auto& [document, entry] : entries)
        if (entry.caller == name) gone.push_back(const_cast<CFernhollowDoc*>(document));
    for (CFernhollowDoc* document : gone) emit callerGone(document);
}

}  // namespace fh
