// The program itself, run as a person or a script would: a picture of its main window,
// and a start with no session bus to serve.

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <set>

#include <QAbstractItemView>
#include <QStyle>

#include "AppTestSupport.h"
#include "view/CFernhollowView.h"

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

// The sample folder under the light palette and a dark Fusion palette, as a person sees
// the main window: the list follows the palette (a dark list for a dark window), and its
// rows are painted in readable colours. With FERNHOLLOW_SCREENSHOT_DIR set, the pictures
// are written there (sample-light.png, sample-dark.png).
class Screenshots : public CAppFixture {
protected:
    QImage Shoot(const QString& name) {
        Frame().UpdateCommands();
        QCoreApplication::processEvents();
        const QImage image = Frame().grab().toImage();
        const QByteArray folder = qgetenv("FERNHOLLOW_SCREENSHOT_DIR");
        if (!folder.isEmpty()) image.save(QString::fromLocal8Bit(folder) + '/' + name, "PNG");
        return image;
    }
    // The share of the list's pixels darker than the middle grey.
    static double DarkShare(const QImage& image, const QRect& area) {
        int dark = 0, all = 0;
        for (int y = area.top(); y < area.bottom(); y += 2)
            for (int x = area.left(); x < area.right(); x += 2, ++all)
                if (qGray(image.pixel(x, y)) < 128) ++dark;
        return all ? double(dark) / all : 0;
    }
};

TEST_F(Screenshots, TheSampleFolderInTheLightAndADarkPalette) {
    CTempDir folder;
    ASSERT_EQ(test::Run("cp -r " + ShellQuote(FERNHOLLOW_SAMPLE_FOLDER) + "/. " +
                        ShellQuote(folder.Path())),
              0);
    folder.Remove(".sfvdb");
    CToolSettings(config.PathOf("Fernhollow.conf")).Write(CFolderView::kCheckOnOpenValue, 1);
    CFernhollowView::SetDefaultFilters(true, true);
    Start();
    CFernhollowDoc& document = OpenAndWait(Q(folder.Path()));
    CFernhollowView::SetDefaultFilters(false, false);
    ASSERT_TRUE(WaitFor([&] { return !document.IsBusy() && !document.IsCrcWorkerActive(); }));
    ASSERT_TRUE(WaitFor([&] { return !document.IsBusy(); }));
    QWidget* list = Frame().ActiveChild()->List();
    const QRect rows(list->mapTo(&Frame(), QPoint(0, 0)), list->size());

    const QImage light = Shoot("sample-light.png");
    EXPECT_LT(DarkShare(light, rows), 0.2);

    // Setting a style deletes the one before: its name is what is kept.
    const QString previousStyle = QApplication::style()->name();
    const QPalette previousPalette = QApplication::palette();
    QApplication::setStyle("Fusion");
    QApplication::setPalette(DarkPalette());
    auto* view = qobject_cast<QAbstractItemView*>(list);
    view->selectionModel()->select(view->model()->index(view->model()->rowCount() / 2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QImage shot = Shoot("sample-dark.png");
    EXPECT_GT(DarkShare(shot, rows), 0.8);
    QApplication::setPalette(previousPalette);
    QApplication::setStyle(previousStyle);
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

// A library's picture is taken once every folder of it is judged; a root that cannot be
// listed is refused as a folder is.
TEST(Program, ScreenshotOfALibraryOnceItsFoldersAreJudged) {
    CTempDir root;
    root.MakeFolder("a");
    root.Write("a/a.rar", "x");
    root.Write("a/a.sfv", "a.rar 8CDC1683\n");
    CTempDir config;
    const std::string shot = config.PathOf("shot.png");
    const CRunResult run = RunProgram({"--screenshot", QString::fromStdString(shot), "--library",
                                       QString::fromStdString(root.Path())});
    ASSERT_EQ(run.status, 0) << run.errors.toStdString();
    const QImage image(QString::fromStdString(shot));
    ASSERT_FALSE(image.isNull());
    // The good folder's line, in green, below the column headers.
    int green = 0;
    for (int y = 60; y < 110; ++y)
        for (int x = 0; x < 300; ++x) {
            const QColor pixel(image.pixel(x, y));
            if (pixel.saturation() > 100 && pixel.hue() > 90 && pixel.hue() < 150) ++green;
        }
    EXPECT_GT(green, 20);

    const CRunResult absent = RunProgram({"--screenshot", QString::fromStdString(shot), "--library",
                                          QString::fromStdString(root.PathOf("x"))});
    EXPECT_EQ(absent.status, 1);
    EXPECT_TRUE(absent.errors.contains("Cannot open the library")) << absent.errors.toStdString();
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
