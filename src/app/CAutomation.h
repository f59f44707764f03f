#pragma once
// Automation over the session bus: the application object hands out folder documents,
// and each document answers Open and GetFileWanted. Methods return at once: a call that
// finds its document busy with an operation is answered after it (a delayed reply), so
// neither the caller nor the GUI thread ever waits on the other.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <list>
#include <map>
#include <memory>
#include <optional>

#include "view/CFernhollowView.h"

class QDBusArgument;
class QDBusServiceWatcher;

namespace fh {

class CFernhollowApp;
class CFernhollowDoc;

inline constexpr const char* kServiceName = "org.orbelin.Fernhollow";
inline constexpr const char* kApplicationPath = "/org/orbelin/Fernhollow";
inline constexpr const char* kApplicationInterface = "org.orbelin.Fernhollow.Application";

// One entry of Documents(): the document's folder and its object, "(so)" on the bus.
struct CDocumentEntry {
    QString folder;
    QDBusObjectPath path;
};
using CDocumentEntryList = QList<CDocumentEntry>;
QDBusArgument& operator<<(QDBusArgument& argument, const CDocumentEntry& entry);
const QDBusArgument& operator>>(const QDBusArgument& argument, CDocumentEntry& entry);

// One entry of Scan(): a folder of the tree, its verdict word and its summary, "(sss)".
struct CScanEntry {
    QString folder, verdict, summary;
};
using CScanEntryList = QList<CScanEntry>;
QDBusArgument& operator<<(QDBusArgument& argument, const CScanEntry& entry);
const QDBusArgument& operator>>(const QDBusArgument& argument, CScanEntry& entry);

// The object behind "org.orbelin.Fernhollow.Application".
class CApplicationAutomation : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    explicit CApplicationAutomation(CFernhollowApp& app, QObject* parent = nullptr);

    QDBusObjectPath CreateDocument();
    QDBusObjectPath OpenFolder(const QString& folder);
    QDBusObjectPath OpenFolderWithOptions(const QString& folder, const QVariantMap& options);
    CDocumentEntryList Documents();
    void Activate();
    // Judges every folder of the tree under root from its cache, as `fernhollow-cli scan`
    // does, on a thread of its own; answered when the scan is over (a delayed reply).
    CScanEntryList Scan(const QString& root);

    // Stops the scans still running and waits for them.
    ~CApplicationAutomation() override;

private:
    struct CRunningScan;
    // Answers at once, or, while a dialog is open, once it has closed.
    QDBusObjectPath Open(const QString& folder, std::optional<CListFilters> filters);

    CFernhollowApp& app;
    std::list<std::unique_ptr<CRunningScan>> scans;
};

// The object behind "org.orbelin.Fernhollow.Document", one per document.
class CDocumentAutomation : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    // path: the object's path on the bus, which its signals name.
    CDocumentAutomation(CFernhollowDoc& document, const QString& path);

    bool Open(const QString& folder);
    bool GetFileWanted(const QString& name);

signals:
    void VerdictChanged(const QDBusObjectPath& document, const QString& archive,
                        const QString& status);

private:
    CFernhollowDoc& document;
};

// The program's presence on the session bus.
class CAutomationServer : public QObject {
    Q_OBJECT
public:
    enum class EStart { serving, nameTaken, noBus };

    explicit CAutomationServer(CFernhollowApp& app, QObject* parent = nullptr);

    // Registers the application object, then asks for the service name.
    EStart Start();
    bool IsServing() const { return serving; }
    // A second start hands its folder (or, with none, a raise) to the running program,
    // with the options it was given for the folder's window ("existing", "missing").
    // False, with the reason in error, when the running program does not take it.
    static bool HandOver(const QString& folder, const QVariantMap& options, QString& error);

    // Puts a document on the bus; caller (a unique bus name) owns it when not empty.
    void AddDocument(CFernhollowDoc& document, const QString& caller = {});
    void RemoveDocument(CFernhollowDoc& document);
    QString PathOf(const CFernhollowDoc& document) const;
    bool IsCallerDocument(const CFernhollowDoc& document) const;
    bool HasCallerDocuments() const;

signals:
    // A caller's bus name went away: its document is to be closed.
    void callerGone(CFernhollowDoc* document);

private:
    void OnServiceGone(const QString& name);

    struct CEntry {
        QString path;
        QString caller;
    };

    CFernhollowApp& app;
    QDBusConnection bus;
    bool serving = false;
    unsigned nextId = 1;
    std::map<const CFernhollowDoc*, CEntry> entries;
    QDBusServiceWatcher* watcher = nullptr;
};

}  // namespace fh

Q_DECLARE_METATYPE(fh::CDocumentEntry)
Q_DECLARE_METATYPE(fh::CScanEntry)
