// The program with the list's options: --existing and --missing open the folder with
// both filters on, as a person who always wants them starts it.

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include "TempDir.h"

namespace fh {
namespace {

// The picture of the main window after the first refresh, or a null image.
QImage Screenshot(const test::CTempDir& folder, const QStringList& options) {
    const test::CTempDir pictures;
    const QString shot = QString::fromStdString(pictures.PathOf("shot.png"));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The window system is the tests' own (GuiTestMain: offscreen unless one was named).
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/fernhollow-test-bus");
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(FERNHOLLOW_GUI_BIN),
                  QStringList{"--screenshot", shot} + options +
                      QStringList{QString::fromStdString(folder.Path())});
    if (!process.waitForFinished(120000) || process.exitCode() != 0) return {};
    return QImage(shot);
}

// Pixel rows of the list's Name column that carry text: a measure of the rows shown.
int InkLines(const QImage& image) {
    int lines = 0;
    for (int y = 70; y < image.height() - 40; ++y) {
        bool ink = false;
        for (int x = 110; x < 390 && !ink; ++x) ink = qGray(image.pixel(x, y)) < 200;
        lines += ink;
    }
    return lines;
}

TEST(Program, ExistingAndMissingOpenTheFolderWithBothFiltersOn) {
    test::CTempDir folder;
    for (const char* name : {"set.part1.rar", "set.part3.rar", "a.txt", "b.txt", "c.txt"})
        folder.Write(name, std::string(2000, 'x'));
    const QImage plain = Screenshot(folder, {});
    ASSERT_FALSE(plain.isNull());
    const QImage filtered = Screenshot(folder, {"--existing", "--missing"});
    ASSERT_FALSE(filtered.isNull());
    // One summary row, against the summary row, five files and the missing volume.
    EXPECT_GT(InkLines(plain), 0);
    EXPECT_GE(InkLines(filtered), 5 * InkLines(plain));
}

}  // namespace
}  // namespace fh
