// The program on a session bus (run by gui.app.bus, which starts one): a second start
// hands over its folder with its options, and not while a message box is open; checks
// that end while no window of the program is active send a desktop notification, to a
// notification service these tests play.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>

#include "AppTestSupport.h"
#include "app/CAutomation.h"
#include "view/CFernhollowView.h"

namespace fh::test {

// What the desktop's notification service would be: it keeps what it was sent.
class CFakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct CNote {
        QString app, summary, body;
        QVariantMap hints;
    };
    QList<CNote> notes;

public slots:
    Q_SCRIPTABLE uint Notify(const QString& app, uint, const QString&, const QString& summary,
                             const QString& body, const QStringList&, const QVariantMap& hints,
                             int) {
        notes.append({app, summary, body, hints});
        return static_cast<uint>(notes.size());
    }
    Q_SCRIPTABLE QString Ping() { return QStringLiteral("pong"); }
};

// Hears VerdictChanged on a connection of its own, as another program would.
class CVerdictListener : public QObject {
    Q_OBJECT
public:
    struct CHeard {
        QString document, archive, status;
    };
    QList<CHeard> heard;

public slots:
    void Heard(const QDBusObjectPath& document, const QString& archive, const QString& status) {
        heard.append({document.path(), archive, status});
    }
};

namespace {

class Bus : public CAppFixture {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus: gui.app.bus runs these";
    }
    // The program as a person starts it, serving on the bus.
    void Serve() {
        CToolSettings(config.PathOf("Fernhollow.conf")).Write(CFolderView::kCheckOnOpenValue, 0);
        app = std::make_unique<CFernhollowApp>();
        CStartOptions options;
        options.settingsPath = QString::fromStdString(config.PathOf("Fernhollow.conf"));
        ASSERT_EQ(app->InitInstance(options), CFernhollowApp::EStart::run);
        ASSERT_TRUE(app->Automation().IsServing());
    }
    // A second start of the program, run to its end while this one's loop runs.
    int SecondStart(const QStringList& arguments, const std::function<void()>& meanwhile = {}) {
        QProcess second;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_CONFIG_HOME", Q(config.Path()));
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(FERNHOLLOW_GUI_BIN), arguments);
        if (!second.waitForStarted(10000)) return -1;
        if (meanwhile) meanwhile();
        if (!WaitFor([&] { return second.state() == QProcess::NotRunning; }, 60000)) return -1;
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    }
    static CFernhollowView* ListOf(CFernhollowApp& program, const CFernhollowDoc& document) {
        const QList<CChildFrame*> frames = program.FramesOf(document);
        return frames.isEmpty() ? nullptr : qobject_cast<CFernhollowView*>(frames.first()->List());
    }
};

// "fernhollow --existing FOLDER" with the program running: the folder opens there with
// the Existing filter on; again for the folder open by then, its window turns it on.
TEST_F(Bus, ASecondStartHandsOverItsFolderWithItsFilters) {
    Serve();
    CTempDir folder;
    folder.Write("a.txt", "a");
    ASSERT_EQ(SecondStart({"--existing", Q(folder.Path())}), 0);
    ASSERT_EQ(app->Documents().size(), 1u);
    CFernhollowDoc& document = *app->Documents().front();
    ASSERT_TRUE(WaitFor([&] { return document.OperationsFinished() > 0 && !document.IsBusy(); }));
    CFernhollowView* list = ListOf(*app, document);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->FolderView().ShowExisting());
    EXPECT_FALSE(list->FolderView().ShowMissing());
    EXPECT_EQ(list->model()->rowCount(), 1);

    ASSERT_TRUE(list->ShowFilters(false, false));
    ASSERT_TRUE(WaitFor([&] { return !document.IsBusy() && list->model()->rowCount() == 0; }));
    ASSERT_EQ(SecondStart({"--existing", Q(folder.Path())}), 0);
    EXPECT_EQ(app->Documents().size(), 1u);
    ASSERT_TRUE(WaitFor([&] { return !document.IsBusy() && list->model()->rowCount() == 1; }));
    EXPECT_TRUE(list->FolderView().ShowExisting());
}

// A folder handed over while the program shows a message box is opened once the box has
// closed, not built behind it; the second start waits for that and ends with 0.
TEST_F(Bus, AFolderHandedOverWhileAMessageBoxIsOpenWaitsForIt) {
    Serve();
    CTempDir folder;
    auto* box = new QMessageBox(QMessageBox::Information, "Fernhollow", "Something to read",
                                QMessageBox::Ok, &Frame());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    ASSERT_TRUE(WaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
    bool builtBehind = true;
    const int status = SecondStart({Q(folder.Path())}, [&] {
        ASSERT_TRUE(WaitFor([&] { return app->WaitingForDialogs() > 0; }));
        builtBehind = !app->Documents().empty();
        box->accept();
    });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(builtBehind);
    ASSERT_EQ(app->Documents().size(), 1u);
    EXPECT_EQ(app->FramesOf(*app->Documents().front()).size(), 1);
}

// Checks that end while no window of the program is active are told in a desktop
// notification that says what they found; while the window is active, nothing is sent.
TEST_F(Bus, ChecksThatEndInTheBackgroundSendANotificationOfWhatTheyFound) {
    QDBusConnection service = QDBusConnection::connectToBus(
        QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")), "fake-notifications");
    ASSERT_TRUE(service.isConnected());
    CFakeNotifications fake;
    ASSERT_TRUE(service.registerObject("/org/freedesktop/Notifications", &fake,
                                       QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(service.registerService("org.freedesktop.Notifications"));

    CTempDir folder;
    folder.Write("good.rar", "x");
    folder.Write("bad.txt", "y");
    folder.Write("list.sfv", "good.rar 8CDC1683\nbad.txt 00000000\n");
    Serve();
    CFernhollowDoc& document = OpenAndWait(Q(folder.Path()));
    QSignalSpy done(&document, &CFernhollowDoc::crcAllDone);
    const auto runChecks = [&] {
        const int before = static_cast<int>(done.count());
        ASSERT_TRUE(document.StartCrcChecks());
        ASSERT_TRUE(WaitFor([&] { return done.count() > before && !document.IsBusy(); }));
        // The notification went out on the program's connection before this call does:
        // once the service has answered it, it has the notification too.
        const QDBusMessage ping = QDBusMessage::createMethodCall(
            "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
            "org.freedesktop.Notifications", "Ping");
        ASSERT_EQ(QDBusConnection::sessionBus().call(ping, QDBus::BlockWithGui).type(),
                  QDBusMessage::ReplyMessage);
    };

    // The person goes to another program: the last window of this one that was active
    // loses the activation to nothing of ours.
    {
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        ASSERT_TRUE(WaitActive(&elsewhere));
        elsewhere.hide();
    }
    ASSERT_TRUE(WaitFor([] { return QApplication::activeWindow() == nullptr; }));
    runChecks();
    ASSERT_EQ(fake.notes.size(), 1);
    EXPECT_EQ(fake.notes[0].app, "Fernhollow");
    EXPECT_EQ(fake.notes[0].summary, "Checks done: " + document.Title());
    EXPECT_EQ(fake.notes[0].body, "2 file(s) checked: 1 file(s) bad.");
    EXPECT_EQ(fake.notes[0].hints.value("desktop-entry").toString(), "org.orbelin.Fernhollow");

    Frame().activateWindow();
    ASSERT_TRUE(WaitActive(&Frame()));
    folder.Write("bad.txt", "z");
    runChecks();
    EXPECT_EQ(fake.notes.size(), 1);
    service.unregisterService("org.freedesktop.Notifications");
}

// Every document object signals each change of an archive's verdict, from the folder's
// changes on disk and from the checks alike, and says so in its introspection.
TEST_F(Bus, DocumentsSignalEachChangeOfAnArchivesVerdict) {
    QDBusConnection other = QDBusConnection::connectToBus(
        QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")), "verdict-listener");
    ASSERT_TRUE(other.isConnected());
    CVerdictListener listener;
    Serve();
    ASSERT_TRUE(other.connect(QString(), QString(), "org.orbelin.Fernhollow.Document",
                              "VerdictChanged", &listener,
                              SLOT(Heard(QDBusObjectPath, QString, QString))));
    CTempDir source;
    source.Write("movie.rar", "the first volume");
    source.Write("movie.r00", "the second volume");
    CTempDir folder;
    folder.Write("movie.sfv", Capture("cd " + ShellQuote(source.Path()) +
                                      " && " FERNHOLLOW_CLI_BIN " hash --sfv movie.rar movie.r00"));
    folder.Write("movie.rar", "the first volume");
    CFernhollowDoc* document = app->OpenFolder(Q(folder.Path()));
    ASSERT_NE(document, nullptr);
    const QString path = app->Automation().PathOf(*document);
    const auto last = [&] {
        return listener.heard.isEmpty()
                   ? QString()
                   : listener.heard.back().archive + " " + listener.heard.back().status;
    };
    ASSERT_TRUE(WaitFor([&] { return last() == "movie incomplete"; }, 10000)) << last();
    EXPECT_EQ(listener.heard.back().document, path);

    // The missing volume arrives: it is checked, and the archive becomes good.
    folder.Write("movie.r00", "the second volume");
    ASSERT_TRUE(WaitFor([&] { return last() == "movie good"; }, 20000)) << last();
    // A volume goes: no longer good.
    folder.Remove("movie.rar");
    ASSERT_TRUE(WaitFor([&] { return last() == "movie incomplete"; }, 10000)) << last();
    for (const CVerdictListener::CHeard& one : listener.heard) EXPECT_EQ(one.document, path);

    // Asked without blocking: the program answers on this thread's loop.
    QDBusPendingCall pending = other.asyncCall(QDBusMessage::createMethodCall(
        kServiceName, path, "org.freedesktop.DBus.Introspectable", "Introspect"));
    ASSERT_TRUE(WaitFor([&] { return pending.isFinished(); }, 10000));
    const QDBusMessage introspection = pending.reply();
    ASSERT_EQ(introspection.type(), QDBusMessage::ReplyMessage) << introspection.errorMessage();
    const QString xml = introspection.arguments().value(0).toString();
    EXPECT_TRUE(xml.contains("<signal name=\"VerdictChanged\">")) << xml;
    EXPECT_TRUE(xml.contains("<arg type=\"s\" name=\"archive\"/>")) << xml;
    QDBusConnection::disconnectFromBus("verdict-listener");
}

}  // namespace
}  // namespace fh::test

#include "BusTest.moc"
