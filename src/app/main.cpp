// The desktop program's entry point: options, then the application's start-up.

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>

#include "app/CFernhollowApp.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Fernhollow"));
    QApplication::setApplicationVersion(QStringLiteral(FERNHOLLOW_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("org.orbelin.Fernhollow"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/org.orbelin.Fernhollow.svg")));
    // Windows come and go (the progress window, a hidden main window under automation);
    // the application decides itself when it is done.
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Shows a folder of multi-part archives: what is there, what is missing, what is "
        "damaged."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Open FOLDER, wait for its first refresh, write a PNG picture of the main "
                       "window to FILE and exit (status 1 when the folder cannot be listed)."),
        QStringLiteral("FILE"));
    const QCommandLineOption automation(
        QStringLiteral("automation"),
        QStringLiteral("Started by the session bus: serve other programs with the main window "
                       "hidden."));
    parser.addOption(screenshot);
    parser.addOption(automation);
    parser.addPositionalArgument(QStringLiteral("FOLDER"), QStringLiteral("The folder to open."),
                                 QStringLiteral("[FOLDER]"));
    parser.process(application);
    if (parser.positionalArguments().size() > 1) {
        std::fputs("fernhollow: give one folder at most\n", stderr);
        return 2;
    }

    fh::CStartOptions options;
    if (!parser.positionalArguments().isEmpty()) options.folder = parser.positionalArguments()[0];
    options.screenshot = parser.value(screenshot);
    options.automation = parser.isSet(automation);

    fh::CFernhollowApp fernhollow;
    switch (fernhollow.InitInstance(options)) {
        case fh::CFernhollowApp::EStart::exitOk:
            return 0;
        case fh::CFernhollowApp::EStart::exitFailed:
            return 1;
        case fh::CFernhollowApp::EStart::run:
            break;
    }
    return QApplication::exec();
}
