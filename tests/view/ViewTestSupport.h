#pragma once
// A folder list over a real folder model, with recorders for what it tells the widget,
// the desktop (message boxes, clipboard) and the person it asks.

#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "../model/ParTestSupport.h"
#include "RecordingDesktop.h"
#include "RecordingLog.h"
#include "model/CFolderModel.h"
#include "platform/Desktop.h"
#include "view/core/CFolderView.h"

namespace fh::test {

inline constexpr std::int64_t kNow = 1'700'000'000;

class CViewDocument : public CTestDocument<CFolderModel> {
public:
    using CTestDocument<CFolderModel>::CTestDocument;
    using CFolderModel::rarInfoMap;

    // Names whose reading fails, as a file another program holds would.
    std::set<std::string> unreadable;
    bool CRCFile(const std::string& path, std::uint32_t& crc, CMd5& md5) override {
        for (const std::string& name : unreadable)
            if (path.size() >= name.size() && path.ends_with("/" + name)) return false;
        return CFolderModel::CRCFile(path, crc, md5);
    }
};

class CRecordingObserver : public CRowObserver {
public:
    void RowCountChanged(std::size_t count) override { counts.push_back(count); }
    void RowChanged(std::size_t row) override { changed.push_back(row); }
    void ScrollToRow(std::size_t row) override { scrolled.push_back(row); }
    void StatusText(const std::string& text) override { status = text; }

    std::vector<std::size_t> counts, changed, scrolled;
    std::string status;
};

class FolderViewTest : public ::testing::Test {
protected:
    FolderViewTest() {
        view.SetObserver(&observer);
        view.SetClock([] { return kNow; });
        doc.SetDesktop(&desktop);
        doc.SetPrompt(&prompt);
    }
    ~FolderViewTest() override { doc.StopCrcWorker(); }

    // Files with distinct contents, so that PAR sets keep one child per name.
    void Write(const std::vector<std::string>& names, std::uint64_t size = 1000) {
        for (const std::string& name : names) dir.WritePattern(name, size, seed++);
    }
    void Show(bool existing, bool missing) {
        doc.RefreshModel(false);
        view.SetShowExisting(existing);
        view.SetShowMissing(missing);
    }
    // Runs the checks of "&Refresh" to the end and hands every result to the view.
    void Check() {
        const std::size_t before = doc.Events().size();
        ASSERT_TRUE(doc.StartCrcChecks());
        ASSERT_TRUE(doc.WaitForAllDone(before)) << "worker never finished";
        doc.StopCrcWorker();
        const std::vector<CCheckEvent> posted = doc.Events();
        for (std::size_t i = before; i < posted.size(); ++i)
            if (posted[i].kind == ECheckEvent::fileChecked) view.OnCrcFileDone(posted[i].name);
    }
    std::vector<std::string> Keys() const {
        std::vector<std::string> keys;
        for (std::size_t row = 0; row < view.RowCount(); ++row) keys.push_back(view.KeyOf(row));
        return keys;
    }
    void Select(const std::vector<std::string>& keys) {
        view.ClearSelection();
        for (const std::string& key : keys) {
            const long row = view.RowOfKey(key);
            ASSERT_GE(row, 0) << key;
            view.SelectRow(static_cast<std::size_t>(row), true);
        }
    }
    CRowTexts Texts(const std::string& key) {
        CRowTexts texts;
        EXPECT_TRUE(view.BuildRowTexts(key, texts)) << key;
        return texts;
    }

    CTempDir dir;
    CTempDir settingsDir;
    CFolderDocument<CViewDocument> doc{dir.Path()};
    CToolSettings settings{settingsDir.PathOf("Fernhollow.conf")};
    CFolderView view{doc, settings};
    CRecordingObserver observer;
    CRecordingDesktop desktop;
    CRecordingPrompt prompt;
    std::uint32_t seed = 1;
};

}  // namespace fh::test
