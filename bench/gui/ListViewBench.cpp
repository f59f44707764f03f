// The folder window's list over a folder of about 100,000 rows (both filters on):
// the time from making the list until its first screen is painted, beside
// `fernhollow-cli list --existing --missing` on the same folder; the data() calls that
// painting one scrolled screen and one check result cost; the memory a list adds per
// row. Run: fernhollow_list_bench [--cli PATH] [--archives N] [--runs N].

#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/CFernhollowDoc.h"
#include "platform/Text.h"
#include "view/CFernhollowView.h"
#include "view/CFolderListModel.h"

namespace {

using namespace fh;

// Old-scheme archives of 100 volumes, every tenth missing, each with an SFV file naming
// all of them: per archive 90 volumes and the SFV file on disk, 10 missing volumes and
// one summary row.
std::string MakeFolder(int archives) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "fernhollow-list-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return {};
    const std::string path = pattern + "/";
    for (int archive = 0; archive < archives; ++archive) {
        const std::string base = Format("Archive%04d", archive);
        std::string sfv;
        for (int volume = -1; volume < 99; ++volume) {
            const std::string name =
                base + (volume < 0 ? std::string(".rar") : Format(".r%02d", volume));
            sfv += name + " 00000000\n";
            if (volume % 10 == 5) continue;
            const int fd = ::open((path + name).c_str(), O_CREAT | O_WRONLY, 0644);
            if (fd < 0 || ::ftruncate(fd, volume == 98 ? 1000 : 50'000'000) != 0) return {};
            ::close(fd);
        }
        const int fd = ::open((path + base + ".sfv").c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd < 0 || ::write(fd, sfv.data(), sfv.size()) != static_cast<ssize_t>(sfv.size()))
            return {};
        ::close(fd);
    }
    return path;
}

double Seconds(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Wall time of the command line listing the folder, its output thrown away.
double CliSeconds(const std::string& cli, const std::string& folder) {
    QElapsedTimer timer;
    timer.start();
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::execl(cli.c_str(), cli.c_str(), "list", "--existing", "--missing", folder.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return Seconds(timer);
}

// Ends the wait at the first paint of the list's rows.
class CFirstPaint : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint && rowsShown && !painted) {
            painted = true;
            seconds = Seconds(timer);
        }
        return QObject::eventFilter(object, event);
    }
    QElapsedTimer timer;
    bool rowsShown = false;
    bool painted = false;
    double seconds = 0;
};

std::size_t HeapInUse() {
    return mallinfo2().uordblks;
}

}  // namespace

int main(int argc, char* argv[]) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    std::string cli;
    int archives = 1000, runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--cli") cli = argv[i + 1];
        if (option == "--archives") archives = std::atoi(argv[i + 1]);
        if (option == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    }
    if (cli.empty()) {
        const auto beside =
            std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() /
            "fernhollow-cli";
        cli = beside.string();
    }
    const std::string folder = MakeFolder(archives);
    if (folder.empty()) {
        std::fprintf(stderr, "cannot make the folder\n");
        return 1;
    }
    const std::string settingsPath =
        folder + "../" + std::filesystem::path(folder).parent_path().filename().string() + ".conf";
    CToolSettings settings(settingsPath);

    std::vector<double> cliTimes, listTimes;
    std::size_t rowCount = 0, scrollCalls = 0, checkCalls = 0, visibleRows = 0;
    double perRow = 0, storePerRow = 0;
    for (int run = 0; run < runs; ++run) {
        cliTimes.push_back(CliSeconds(cli, folder));

        CFolderDocument<CFernhollowDoc> doc(settings);
        doc.SetFolder(folder);
        CFirstPaint first;
        CFernhollowView::SetDefaultFilters(true, true);
        first.timer.start();
        auto view = std::make_unique<CFernhollowView>(doc.ListDocument(), nullptr);
        view->viewport()->installEventFilter(&first);
        QObject::connect(view.get(), &CFernhollowView::rowsShown, [&] { first.rowsShown = true; });
        view->resize(1000, 700);
        view->show();
        while (!first.painted) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        listTimes.push_back(first.seconds);
        rowCount = static_cast<std::size_t>(view->model()->rowCount());

        // One screen further down.
        CFolderListModel& model = view->ListModel();
        QScrollBar* bar = view->verticalScrollBar();
        bar->setValue(bar->value() + bar->pageStep());
        QCoreApplication::processEvents();
        std::size_t before = model.DataCalls();
        view->viewport()->repaint();
        scrollCalls = model.DataCalls() - before;
        visibleRows = static_cast<std::size_t>(view->rowAt(view->viewport()->height() - 1) -
                                               view->rowAt(0) + 1);

        // A check result for the first file row on the screen, whose archive row is there
        // too when the screen starts with it.
        const int top = view->rowAt(0);
        const std::string name = view->FolderView().NameOf(static_cast<std::size_t>(top + 1));
        QCoreApplication::processEvents();
        before = model.DataCalls();
        emit doc.crcFileDone(QByteArray::fromStdString(name), 2);
        // The repaint of what the notice marked, and nothing more.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        checkCalls = model.DataCalls() - before;

        // A second list of the same document: what one more list of these rows costs.
        const std::size_t heapBefore = HeapInUse();
        auto second = std::make_unique<CFernhollowView>(doc.ListDocument(), nullptr);
        bool shown = false;
        QObject::connect(second.get(), &CFernhollowView::rowsShown, [&] { shown = true; });
        second->resize(1000, 700);
        second->show();
        while (!shown) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
        perRow = static_cast<double>(HeapInUse() - heapBefore) / static_cast<double>(rowCount);
        second.reset();
        // The row store alone, as the command line holds it.
        const std::size_t storeBefore = HeapInUse();
        {
            CFolderView rows(doc, settings);
            rows.SetFilters(true, true);
            rows.SynchronizeDisplay();
            storePerRow = static_cast<double>(HeapInUse() - storeBefore) /
                          static_cast<double>(rows.RowCount());
        }
        view.reset();
        CFernhollowView::SetDefaultFilters(false, false);
    }
    std::filesystem::remove_all(folder);
    std::filesystem::remove(settingsPath);

    const double cliMedian = Median(cliTimes), listMedian = Median(listTimes);
    std::printf("rows: %zu\n", rowCount);
    std::printf("fernhollow-cli list --existing --missing: %.3f s (median of %d)\n", cliMedian,
                runs);
    std::printf(
        "list, made until its first screen is painted: %.3f s (median of %d), %.2f x the CLI\n",
        listMedian, runs, listMedian / cliMedian);
    std::printf("data() calls painting one scrolled screen: %zu (%zu rows on it)\n", scrollCalls,
                visibleRows);
    std::printf("data() calls after one check result: %zu\n", checkCalls);
    std::printf(
        "heap a second list of these rows adds: %.0f bytes per row, of which the row "
        "store %.0f\n",
        perRow, storePerRow);
    return 0;
}
