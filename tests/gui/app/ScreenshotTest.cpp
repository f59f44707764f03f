// The program itself, run as a person or a script would: a picture of its main window,
// and a start with no session bus to serve.

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <set>

#include "AppTestSupport.h"

namespace fh::test {
namespace {

struct CRunResult {
    int status = -1;
    QString errors;
    QString output;
};

// platform: the window system the program is told to use; empty, the tests' own
// (GuiTestMain: offscreen unless the environment names another).
CRunResult RunProgram(const QStringList& arguments, const QString& platform = {}) {
    const QString program = QStringLiteral(FERNHOLLOW_GUI_BIN);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!platform.isEmpty()) environment.insert("QT_QPA_PLATFORM", platform);
    // No bus there: the program must go on without automation, and say so once.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/fernhollow-test-bus");
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardError()),
            QString::fromLocal8Bit(process.readAllStandardOutput())};
}

TEST(Program, ScreenshotShowsTheMainWindowWithTheFolderAndRunsWithoutABus) {
    CTempDir folder;
    folder.Write("set.part1.rar", std::string(2000, 'a'));
    folder.Write("set.part3.rar", std::string(2000, 'b'));
    const std::string shot = folder.PathOf("shot.png");
    const CRunResult run = RunProgram(
        {"--screenshot", QString::fromStdString(shot), QString::fromStdString(folder.Path())});
    ASSERT_EQ(run.status, 0) << run.errors.toStdString();
    EXPECT_EQ(run.errors.count("running without automation"), 1) << run.errors.toStdString();

    const QImage image(QString::fromStdString(shot));
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 400);
    EXPECT_GE(image.height(), 300);
    // A window with bars, a list and text, not a blank picture: many colours, and dark
    // pixels (text) in the top rows (the menu bar) and in the list.
    std::set<QRgb> colours;
    int darkInMenu = 0;
    int darkInList = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            colours.insert(pixel);
            // The list's rows are painted in their status colours, grey among them.
            if (y < 25 && qGray(pixel) < 80)
                ++darkInMenu;
            else if (y > 70 && y < 110 && qGray(pixel) < 200)
                ++darkInList;
        }
    EXPECT_GT(colours.size(), 20u);
    EXPECT_GT(darkInMenu, 20);
    EXPECT_GT(darkInList, 20);
}

TEST(Program, ScreenshotOfAFolderThatCannotBeListedFails) {
    CTempDir folder;
    const CRunResult run =
        RunProgram({"--screenshot", QString::fromStdString(folder.PathOf("shot.png")),
                    QString::fromStdString(folder.PathOf("absent"))});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.errors.contains("Cannot open the folder")) << run.errors.toStdString();
    EXPECT_FALSE(folder.Exists("shot.png"));
}

// On a terminal with no display (a session over ssh), the help and the version are
// answered, not refused for want of a window system.
TEST(Program, HelpAndVersionNeedNoDisplay) {
    const CRunResult version = RunProgram({"--version"}, "xcb:display=:fernhollow-none");
    EXPECT_EQ(version.status, 0) << version.errors.toStdString();
    EXPECT_TRUE(version.output.startsWith("Fernhollow ")) << version.output.toStdString();
    const CRunResult help = RunProgram({"-h"}, "xcb:display=:fernhollow-none");
    EXPECT_EQ(help.status, 0) << help.errors.toStdString();
    EXPECT_TRUE(help.output.contains("--screenshot <FILE>")) << help.output.toStdString();
    // Anything else still needs the window system, and says so.
    EXPECT_NE(RunProgram({}, "xcb:display=:fernhollow-none").status, 0);
}

}  // namespace
}  // namespace fh::test
