// The folder window following a burst: FILES (1,000) files of 4 KiB, made beforehand in
// a folder beside it, are moved into the watched folder one after the other as fast as
// the file system takes them (each a new name); the figures are the time from the last
// one to the window's rows holding them all, and how many refreshes of the window the
// burst took. Run: fernhollow_watch_bench [--files N] [--runs N].

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/CFernhollowDoc.h"
#include "platform/Text.h"
#include "view/CFernhollowView.h"

namespace {

using namespace fh;

bool WriteFile(const std::string& path, std::size_t size) {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0) return false;
    const std::string bytes(size, 'x');
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && ok;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    int files = 1000, runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--files") files = std::max(1, std::atoi(argv[i + 1]));
        if (option == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    }
    std::string root =
        (std::filesystem::temp_directory_path() / "fernhollow-watch-bench-XXXXXX").string();
    if (!::mkdtemp(root.data())) return 1;
    root += "/";
    CToolSettings settings(root + "Fernhollow.conf");
    settings.Write(CFolderView::kCheckOnOpenValue, 0);

    std::vector<double> latencies, refreshCounts, burstTimes;
    for (int run = 0; run < runs; ++run) {
        const std::string source = root + Format("source%d/", run);
        const std::string watched = root + Format("watched%d/", run);
        std::filesystem::create_directories(source);
        std::filesystem::create_directories(watched);
        for (int i = 0; i < files; ++i)
            if (!WriteFile(source + Format("file%04d.bin", i), 4096)) return 1;

        CFolderDocument<CFernhollowDoc> doc(settings);
        doc.SetFolder(watched);
        CFernhollowView::SetDefaultFilters(true, false);
        CFernhollowView view(doc.ListDocument(), nullptr);
        while (doc.OperationsFinished() == 0 || doc.IsBusy()) app.processEvents();

        int refreshes = 0;
        QElapsedTimer sinceLast;
        double latency = -1;
        QObject::connect(&view, &CFernhollowView::followedFolder, [&] {
            ++refreshes;
            if (latency < 0 && view.model()->rowCount() == files)
                latency = static_cast<double>(sinceLast.nsecsElapsed()) / 1e6;
        });
        // The burst runs on its own thread of work, as a download would in another
        // program: the window's loop is free meanwhile.
        QElapsedTimer burst;
        burst.start();
        std::thread mover([&] {
            for (int i = 0; i < files; ++i) {
                const std::string name = Format("file%04d.bin", i);
                std::filesystem::rename(source + name, watched + name);
            }
        });
        mover.join();
        sinceLast.start();
        burstTimes.push_back(static_cast<double>(burst.nsecsElapsed()) / 1e6);
        QElapsedTimer limit;
        limit.start();
        while ((latency < 0 || doc.IsBusy()) && limit.elapsed() < 10000) app.processEvents();
        // Any refresh still to come would show here.
        const QElapsedTimer settle = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        while (settle.elapsed() < 500) app.processEvents();
        latencies.push_back(latency);
        refreshCounts.push_back(refreshes);
        doc.StopCrcWorker();
    }
    std::filesystem::remove_all(root);
    std::printf("files moved in            %d (in %.1f ms, median of %d runs)\n", files,
                Median(burstTimes), runs);
    std::printf("rows final after          %.1f ms after the last file (median; worst %.1f)\n",
                Median(latencies), *std::max_element(latencies.begin(), latencies.end()));
    std::printf("refreshes of the window   %.0f (median; most %.0f)\n", Median(refreshCounts),
                *std::max_element(refreshCounts.begin(), refreshCounts.end()));
    return 0;
}
