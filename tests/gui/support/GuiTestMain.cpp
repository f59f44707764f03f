// main() of every desktop test program: Qt's offscreen platform, a private runtime and
// settings folder and no session bus (set before the application object exists, as Qt
// reads them once), then GoogleTest inside a QApplication; the modal polls a test left
// waiting end with it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>

#include "GuiWait.h"

namespace {

class CModalPollReaper : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override {
        qDeleteAll(QCoreApplication::instance()->findChildren<QTimer*>(fh::test::kModalPollName,
                                                                       Qt::FindDirectChildrenOnly));
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    const QByteArray runtime = (home.path() + "/runtime").toLocal8Bit();
    const QByteArray config = (home.path() + "/config").toLocal8Bit();
    QDir().mkpath(QString::fromLocal8Bit(runtime));
    QDir().mkpath(QString::fromLocal8Bit(config));
    QFile::setPermissions(QString::fromLocal8Bit(runtime),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    setenv("XDG_CONFIG_HOME", config.constData(), 1);
    // The person's own session bus is not the tests' business: a test that needs a bus
    // runs the program under a bus of its own (dbus-run-session), or is run by a script
    // that starts one and names it in FERNHOLLOW_TEST_SESSION_BUS.
    const char* testBus = std::getenv("FERNHOLLOW_TEST_SESSION_BUS");
    setenv("DBUS_SESSION_BUS_ADDRESS",
           testBus && *testBus ? testBus : ("unix:path=" + runtime + "/no-bus").constData(), 1);

    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new CModalPollReaper);
    return RUN_ALL_TESTS();
}
