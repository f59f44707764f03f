#include "model/CFolderModel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "TempDir.h"
#include "TestDocument.h"
#include "platform/DeviceLock.h"

namespace fh {
namespace {

using test::CTempDir;

class CModelDocument : public test::CTestDocument<CFolderModel> {
public:
    using CTestDocument::CTestDocument;
    void MarkChecked(const std::string& key) {
        std::lock_guard lock(filesLock);
        files.at(key).checkState = kChecked;
    }
    bool SetProgress(const std::string& text, int position) override {
        CTestDocument::SetProgress(text, position);
        if (position != stopAt) return true;
        if (!byFlag) return false;
        RequestStop();
        return true;
    }
    int stopAt = -1;
    bool byFlag = false;
};

// Only the wrapper that stops the worker first makes a document that can exist.
static_assert(std::is_abstract_v<CModelDocument>);
static_assert(!std::is_abstract_v<CFolderDocument<CModelDocument>>);

TEST(CFolderModel, RefreshIsWrappedInOneProgressWindow) {
    CTempDir dir;
    dir.Write("a.rar", "x");
    CFolderDocument<CModelDocument> doc(dir.Path());
    EXPECT_TRUE(doc.RefreshModel(false));
    EXPECT_EQ(doc.begins, 1);
    EXPECT_EQ(doc.ends, 1);
    ASSERT_FALSE(doc.progress.empty());
    EXPECT_EQ(doc.progress.back(),
              std::make_pair(
                  std::string("Grouping, counting and matching SVF, PAR and RAR parts..."), 100));
}

// A refresh stops at the step where it is told to, by SetProgress's answer or by the stop
// flag, whichever the front end uses; nothing in the folder changes, and a refresh after
// ClearStop gives what an unstopped one gives.
TEST(CFolderModel, RefreshStopsAtTheStepItIsToldTo) {
    CTempDir dir;
    for (const char* name : {"Movie.rar", "Movie.r00", "Movie.r02"}) dir.Write(name, "12345");
    dir.Write("descript.ion", "Movie.rar a film\n");
    dir.Write("list.sfv", "Movie.rar 00000000\n");
    const int steps[] = {30, 45, 50, 55, 65, 80, 100};
    for (const bool byFlag : {false, true}) {
        for (const int step : steps) {
            CFolderDocument<CModelDocument> doc(dir.Path());
            doc.stopAt = step;
            doc.byFlag = byFlag;
            EXPECT_FALSE(doc.RefreshModel(false)) << step;
            EXPECT_EQ(doc.ends, 1) << "the progress window closes";
            EXPECT_EQ(doc.progress.back().second, step);
            // Gaps are found at 80: a refresh stopped there or before knows none.
            EXPECT_EQ(doc.GetFileWanted("Movie.r01"), step > 80) << step;

            doc.stopAt = -1;
            doc.ClearStop();
            EXPECT_TRUE(doc.RefreshModel(false)) << step;
            EXPECT_TRUE(doc.GetFileWanted("Movie.r01")) << step;
        }
    }
    EXPECT_EQ(dir.Read("descript.ion"), "Movie.rar a film\n");
    EXPECT_FALSE(dir.Exists(".sfvdb"));
}

TEST(CFolderModel, QueueHoldsUncheckedListedFilesSortedWithoutRegardToCase) {
    CTempDir dir;
    dir.Write("B.r00", "b");
    dir.Write("a.rar", "a");
    dir.Write("c.rar", "c");
    dir.Write("loose.txt", "l");
    dir.Write("list.sfv", "B.r00 00000000\na.rar 00000000\nc.rar 00000000\n");
    CFolderDocument<CModelDocument> doc(dir.Path());
    doc.RefreshModel(false);
    doc.MarkChecked("c.rar");
    const auto queue = doc.BuildCrcQueue();
    // c.rar is checked already; loose.txt and the SFV file are in no set.
    EXPECT_EQ(*queue, (CSortableStringArray{"a.rar", "B.r00"}));
}

TEST(CFolderModel, FileWantedOnlyForGapsSpelledExactly) {
    CTempDir dir;
    for (const char* name : {"Movie.rar", "Movie.r00", "Movie.r02"}) dir.Write(name, "12345");
    CFolderDocument<CModelDocument> doc(dir.Path());
    doc.RefreshModel(false);
    EXPECT_TRUE(doc.GetFileWanted("Movie.r01"));
    EXPECT_FALSE(doc.GetFileWanted("movie.r01"));
    EXPECT_FALSE(doc.GetFileWanted("Movie.r00"));
    EXPECT_FALSE(doc.GetFileWanted("Movie.r03"));
}

// Runs the worker as StartCrcChecks or StartRecheck set it going, to its end.
template <class TStart>
void RunWorker(CFolderDocument<CModelDocument>& doc, TStart start) {
    const std::size_t before = doc.Events().size();
    ASSERT_TRUE(start());
    ASSERT_TRUE(doc.WaitForAllDone(before));
    doc.StopCrcWorker();
}

// a.rar and a.r00 beside the list sfv, written well before any check: a result taken in
// the second of a file's time would be taken again by every run.
void WriteSet(const CTempDir& dir, const char* sfv) {
    dir.Write("a.rar", "aaa");
    dir.Write("a.r00", "bb");
    dir.Write("a.sfv", sfv);
    for (const char* name : {"a.rar", "a.r00", "a.sfv"}) dir.SetTime(name, 1000);
}

// The files the worker reported done after the first `before` messages, in order.
std::vector<std::string> FilesReadSince(CFolderDocument<CModelDocument>& doc, std::size_t before) {
    const auto posted = doc.Events();
    std::vector<std::string> read;
    for (std::size_t i = before; i < posted.size(); ++i)
        if (posted[i].kind == test::ECheckEvent::fileChecked) read.push_back(posted[i].name);
    return read;
}

// The verdict behind `check`'s status, after a refresh, the checks and another refresh.
TEST(CFolderModel, ProblemVerdictOfTheWholeFolder) {
    const struct {
        const char* title;
        std::vector<std::pair<const char*, std::string>> files;
        bool problem;
        std::vector<const char*> fifos = {};
    } cases[] = {
        {"complete and good",
         {{"a.rar", "aa"}, {"a.r00", "bb"}, {"a.sfv", "a.rar 078A19D7\n"}},
         false},
        {"a gap", {{"a.rar", "aa"}, {"a.r00", "bb"}, {"a.r02", "cc"}}, true},
        {"crc bad", {{"a.rar", "aa"}, {"a.r00", "bb"}, {"a.sfv", "a.rar 12345678\n"}}, true},
        {"listed but missing",
         {{"a.rar", "aa"}, {"a.sfv", "a.rar 078A19D7\na.r00 00000000\n"}},
         true},
        {"loose files only", {{"notes.txt", "n"}}, false},
        // What cannot be read is never good, whatever its name and size suggest.
        {"a FIFO as the only volume", {}, true, {"w.rar"}},
        {"a FIFO that nothing names", {{"notes.txt", "n"}}, true, {"pipe"}},
        {"a damaged list",
         {{"a.rar", "aa"}, {"a.r00", "bb"}, {"a.sfv", std::string("a.rar 078A19D7\n\0", 16)}},
         true},
        {"a damaged descript.ion",
         {{"notes.txt", "n"}, {"descript.ion", std::string("\"notes.txt\" n\0", 14)}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        CTempDir dir;
        for (const auto& [name, contents] : c.files) dir.Write(name, contents);
        for (const char* fifo : c.fifos) ASSERT_EQ(::mkfifo(dir.PathOf(fifo).c_str(), 0600), 0);
        CFolderDocument<CModelDocument> doc(dir.Path());
        doc.SetSfvDbEnabled(false);
        doc.RefreshModel(false);
        RunWorker(doc, [&] { return doc.StartCrcChecks(); });
        doc.RefreshModel(false);
        EXPECT_EQ(doc.HasProblem(), c.problem);
    }
}

// The queue's size counts what the worker will read; a recheck reads files again
// whatever their records say.
TEST(CFolderModel, QueueSizeAndRecheck) {
    CTempDir dir;
    WriteSet(dir, "a.rar 00000000\na.r00 00000000\n");
    CFolderDocument<CModelDocument> doc(dir.Path());
    doc.SetSfvDbEnabled(false);
    doc.RefreshModel(false);
    const auto queue = doc.BuildCrcQueue();
    const CCrcQueueSize size = doc.MeasureCrcQueue(*queue);
    EXPECT_EQ(size.files, 2u);
    EXPECT_EQ(size.bytes, 5u);
    RunWorker(doc, [&] { return doc.StartCrcChecks(); });
    EXPECT_EQ(doc.MeasureCrcQueue(*queue).files, 0u);

    // A file checked in the second of its time is read again by the next run, queued or
    // not, and counted so: the progress total must not fall short of what is read.
    dir.Write("a.rar", "abc");
    doc.RefreshModel(false);
    RunWorker(doc, [&] { return doc.StartCrcChecks(); });
    const CCrcQueueSize again = doc.MeasureCrcQueue(*doc.BuildCrcQueue());
    EXPECT_EQ(again.files, 1u);
    EXPECT_EQ(again.bytes, 3u);

    const std::size_t before = doc.Events().size();
    RunWorker(doc, [&] { return doc.StartRecheck({"A.RAR", "gone.r01"}); });
    EXPECT_EQ(FilesReadSince(doc, before), std::vector<std::string>{"a.rar"});
}

// A recheck started while the worker runs joins its run: what the run had left is still
// read, and a rebuilt file is read again although its record, of the same time and size,
// says it was checked.
TEST(CFolderModel, RecheckDuringACheckJoinsIt) {
    CTempDir dir;
    WriteSet(dir, "a.rar 00000000\na.r00 00000000\na.r01 00000000\n");
    CFolderDocument<CModelDocument> doc(dir.Path());
    doc.SetSfvDbEnabled(false);
    doc.RefreshModel(false);
    RunWorker(doc, [&] { return doc.StartCrcChecks(); });
    dir.Write("a.r01", "c");
    dir.SetTime("a.r01", 1000);
    doc.RefreshModel(false);
    const auto stateOf = [&](const char* name) {
        CVDiskCont record;
        EXPECT_TRUE(doc.LookupFile(name, record)) << name;
        return record.checkState;
    };
    ASSERT_EQ(stateOf("a.rar"), kChecked);
    ASSERT_EQ(stateOf("a.r01"), kCheckPending);

    // The lock of the folder's device, held as another worker would hold it, keeps the
    // run from reading anything until the recheck has started.
    CDeviceLock held;
    std::uint64_t device = 0;
    ASSERT_TRUE(CDeviceLock::DeviceOf(dir.Path(), device) && held.Open(device));
    // Other programs' workers on the device may hold it a while: wait for them.
    ASSERT_TRUE(held.Acquire([](std::chrono::milliseconds wait) {
        std::this_thread::sleep_for(wait);
        return false;
    }));
    ASSERT_TRUE(doc.StartCrcChecks());
    const auto allDone = [&] {
        std::size_t count = 0;
        for (const test::CCheckEvent& posted : doc.Events())
            count += posted.kind == test::ECheckEvent::allChecked;
        return count;
    };
    const std::size_t before = doc.Events().size();
    const std::size_t endsBefore = allDone();
    ASSERT_TRUE(doc.StartRecheck({"A.RAR", "a.rar"}));
    EXPECT_EQ(stateOf("a.rar"), kCheckPending);
    held.Release();
    // The run that was joined ends as the new one starts; then the new one ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (allDone() < endsBefore + 2) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    doc.StopCrcWorker();
    EXPECT_EQ(FilesReadSince(doc, before), (std::vector<std::string>{"a.r01", "a.rar"}));
}

}  // namespace
}  // namespace fh
