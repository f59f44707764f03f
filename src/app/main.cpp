// The desktop program's entry point: options, then the application's start-up.

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <string_view>

#include "app/CFernhollowApp.h"
#include "view/CFernhollowView.h"

namespace {

int signalPipe[2] = {-1, -1};

void OnQuitSignal(int) {
    const char byte = 1;
    // Only what is safe in a signal handler: the GUI thread reads it from its loop.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM (a session ending) and SIGINT quit as Exit does: checks stop at their safe
// point and every folder's ".sfvdb" is written before the program ends.
void QuitOnSignals(fh::CFernhollowApp& fernhollow) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &fernhollow);
    QObject::connect(notifier, &QSocketNotifier::activated, &fernhollow, [&fernhollow] {
        char byte;
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[0], &byte, 1);
        fernhollow.Quit();
    });
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// The program's names, which the options' help and version texts use as well.
void SetNames() {
    QCoreApplication::setApplicationName(QStringLiteral("Fernhollow"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FERNHOLLOW_VERSION));
}

struct COptions {
    QCommandLineParser parser;
    const QCommandLineOption screenshot{
        QStringLiteral("screenshot"),
        QCoreApplication::translate(
            "main",
            "Open FOLDER (or the --library), wait for its first refresh, write a PNG "
            "picture of the main window to FILE and exit (status 1 when the folder cannot "
            "be listed)."),
        QStringLiteral("FILE")};
    const QCommandLineOption library{
        QStringLiteral("library"),
        QCoreApplication::translate(
            "main", "Open a library window over ROOT: every download folder under it, judged."),
        QStringLiteral("ROOT")};
    const QCommandLineOption automation{
        QStringLiteral("automation"),
        QCoreApplication::translate(
            "main",
            "Started by the session bus: serve other programs with the main window "
            "hidden.")};
    const QCommandLineOption existing{
        QStringLiteral("existing"),
        QCoreApplication::translate(
            "main", "Show every file on disk in the folder windows (the Existing filter).")};
    const QCommandLineOption missing{
        QStringLiteral("missing"),
        QCoreApplication::translate(
            "main", "Show every missing file in the folder windows (the Missing filter).")};

    COptions() {
        parser.setApplicationDescription(QCoreApplication::translate(
            "main",
            "Shows a folder of multi-part archives: what is there, what is missing, what is "
            "damaged."));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOption(screenshot);
        parser.addOption(library);
        parser.addOption(automation);
        parser.addOption(existing);
        parser.addOption(missing);
        parser.addPositionalArgument(QStringLiteral("FOLDER"),
                                     QCoreApplication::translate("main", "The folder to open."),
                                     QStringLiteral("[FOLDER]"));
    }
};

// Whether the command line asks only for the help or the version text, which a terminal
// without a display can answer (--help-all names the window system's options too).
bool AsksOnlyForText(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") return false;
        if (arg == "-h" || arg == "--help" || arg == "-?" || arg == "-v" || arg == "--version")
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (AsksOnlyForText(argc, argv)) {
        QCoreApplication core(argc, argv);
        SetNames();
        COptions options;
        options.parser.process(core);  // prints the text and ends the program
        return 2;  // not reached: process() ends the program after the text or a usage error
    }

    QApplication application(argc, argv);
    SetNames();
    QApplication::setDesktopFileName(QStringLiteral("org.orbelin.Fernhollow"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/org.orbelin.Fernhollow.svg")));
    // Windows come and go (the progress window, a hidden main window under automation);
    // the application decides itself when it is done.
    QApplication::setQuitOnLastWindowClosed(false);

    COptions commandLine;
    QCommandLineParser& parser = commandLine.parser;
    parser.process(application);
    if (parser.positionalArguments().size() > 1) {
        std::fputs("fernhollow: give one folder at most\n", stderr);
        return 2;
    }

    fh::CStartOptions options;
    if (!parser.positionalArguments().isEmpty()) options.folder = parser.positionalArguments()[0];
    options.screenshot = parser.value(commandLine.screenshot);
    options.library = parser.value(commandLine.library);
    options.automation = parser.isSet(commandLine.automation);
    if (parser.isSet(commandLine.existing)) options.windowOptions.insert("existing", true);
    if (parser.isSet(commandLine.missing)) options.windowOptions.insert("missing", true);

    fh::CFernhollowView::SetDefaultFilters(parser.isSet(commandLine.existing),
                                           parser.isSet(commandLine.missing));

    fh::CFernhollowApp fernhollow;
    QuitOnSignals(fernhollow);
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
