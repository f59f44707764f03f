/*
 * Exercises CFolderWatcher on a real temporary folder. Each test sets a watcher going, then
 * changes the folder, since the checks rely on changes made after the watch began. Collect gathers
 * the resulting events, and Has looks one up by kind and name, because a single change can raise
 * several events.
 */
#include "platform/FolderWatcher.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "TempDir.h"
#include "platform/LastError.h"

namespace fh {
namespace {

using test::CTempDir;
using EKind = EWatchEventKind;

// Waits until the kernel has handed over what the test did (events come at once, but a
// read may catch only part of them).
std::vector<CWatchEvent> Collect(CFolderWatcher& watcher, std::size_t atLeast) {
    std::vector<CWatchEvent> events;
    // Ends at atLeast events or after 50 waits of 20 ms, about a second if nothing comes. A
    // shortfall is returned as it is, for the caller's checks to show.
    for (int round = 0; round < 50 && events.size() < atLeast; ++round)
        EXPECT_TRUE(watcher.Wait(std::chrono::milliseconds(20), events));
    return events;
}

bool Has(const std::vector<CWatchEvent>& events, EKind kind, const std::string& name) {
    return std::any_of(events.begin(), events.end(), [&](const CWatchEvent& event) {
        return event.kind == kind && event.name == name;
    });
}

TEST(FolderWatcher, TellsWritesRenamesRemovalsAndAttributes) {
    CTempDir dir;
    CFolderWatcher watcher;
    ASSERT_TRUE(watcher.Open(dir.Path()));
    EXPECT_GE(watcher.Descriptor(), 0);

    dir.Write("a.r00", "data");  // create, modify, close after writing
    dir.Rename("a.r00", "b.r00");
    ASSERT_EQ(::chmod(dir.PathOf("b.r00").c_str(), 0600), 0);
    dir.Remove("b.r00");
    dir.MakeFolder("sub");

    // Eight is the least to expect: three for the write, two for the rename, and one each for the
    // chmod, the removal and the new folder.
    const auto events = Collect(watcher, 8);
    EXPECT_TRUE(Has(events, EKind::created, "a.r00"));
    EXPECT_TRUE(Has(events, EKind::modified, "a.r00"));
    EXPECT_TRUE(Has(events, EKind::closedWrite, "a.r00"));
    EXPECT_TRUE(Has(events, EKind::movedOut, "a.r00"));
    EXPECT_TRUE(Has(events, EKind::movedIn, "b.r00"));
    EXPECT_TRUE(Has(events, EKind::attributes, "b.r00"));
    EXPECT_TRUE(Has(events, EKind::removed, "b.r00"));
    const auto sub = std::find_if(events.begin(), events.end(),
                                  [](const CWatchEvent& event) { return event.name == "sub"; });
    ASSERT_NE(sub, events.end());
    EXPECT_TRUE(sub->isDirectory);
    // The two halves of the rename carry one cookie.
    std::uint32_t out = 0, in = 0;
    for (const CWatchEvent& event : events) {
        if (event.kind == EKind::movedOut) out = event.cookie;
        if (event.kind == EKind::movedIn) in = event.cookie;
    }
    // Both start at 0, so without this check two missing halves would pass as equal.
    EXPECT_NE(out, 0u);
    EXPECT_EQ(out, in);
}

TEST(FolderWatcher, TellsTheFolderGoingAndNothingAfter) {
    CTempDir dir;
    dir.MakeFolder("watched");
    CFolderWatcher watcher;
    ASSERT_TRUE(watcher.Open(dir.PathOf("watched")));
    // The folder lives on under another name, but the watched path no longer leads to it, so it
    // counts as gone.
    dir.Rename("watched", "elsewhere");
    auto events = Collect(watcher, 1);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, EKind::folderGone);
}

TEST(FolderWatcher, ManyFoldersOnOneDescriptorTellWhichFolder) {
    CTempDir dir;
    dir.MakeFolder("one");
    dir.MakeFolder("two");
    CFolderWatcher watcher;
    ASSERT_TRUE(watcher.Start());
    const int one = watcher.AddFolder(dir.PathOf("one"));
    const int two = watcher.AddFolder(dir.PathOf("two"));
    ASSERT_GE(one, 0);
    ASSERT_GE(two, 0);
    EXPECT_NE(one, two);
    // Adding a folder again gives back the number it already has, not a second watch.
    EXPECT_EQ(watcher.AddFolder(dir.PathOf("one")), one);
    dir.Write("two/b.rar", "b");
    dir.Write("one/a.rar", "a");
    // The events of b.rar came before the removal, so they must still arrive under the old number;
    // c.rar comes after it and must not show.
    watcher.RemoveFolder(two);
    dir.Write("two/c.rar", "c");
    const auto events = Collect(watcher, 6);
    for (const CWatchEvent& event : events) {
        if (event.name == "a.rar") {
            EXPECT_EQ(event.folder, one);
        }
        if (event.name == "b.rar") {
            EXPECT_EQ(event.folder, two);
        }
        EXPECT_NE(event.name, "c.rar");
    }
    // The loop above would pass on an empty list; these two make sure that the writes were
    // reported.
    EXPECT_TRUE(Has(events, EKind::closedWrite, "a.rar"));
    EXPECT_TRUE(Has(events, EKind::closedWrite, "b.rar"));
}

TEST(FolderWatcher, WaitTimesOutWithNothingAndOpenFailsClearly) {
    CTempDir dir;
    CFolderWatcher watcher;
    ASSERT_TRUE(watcher.Open(dir.Path()));
    std::vector<CWatchEvent> events;
    // Running out of time is no failure: Wait returns true and adds nothing.
    EXPECT_TRUE(watcher.Wait(std::chrono::milliseconds(10), events));
    EXPECT_TRUE(events.empty());

    CFolderWatcher missing;
    EXPECT_FALSE(missing.Open(dir.PathOf("no-such-folder")));
    EXPECT_EQ(LastErrorCode(), ENOENT);
    EXPECT_FALSE(missing.IsOpen());
    // A file is no folder to watch.
    dir.Write("file", "x");
    EXPECT_FALSE(missing.Open(dir.PathOf("file")));
    EXPECT_EQ(LastErrorCode(), ENOTDIR);
    // inotify gives ENOSPC when the user's limit on watches is reached, so the text has to name
    // that setting, not a full disk.
    EXPECT_NE(CFolderWatcher::WatchErrorText(ENOSPC).find("max_user_watches"), std::string::npos);
}

}  // namespace
}  // namespace fh
