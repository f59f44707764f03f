// AutoSelect: the rule on archive judgements, the selection on a real folder, and the
// pages' stored values and validation.

#include <gtest/gtest.h>

#include "../view/ViewTestSupport.h"
#include "tools/core/AutoSelect.h"

namespace fh::test {
namespace {

constexpr std::int64_t kDay = 86400;

// Age is counted in whole days, cut towards zero: 3 days less an hour is 255600 s, and 255600 /
// 86400 gives 2. An hour in the future cuts to 0, while two days in the future is -2 and fails
// even a limit of 0.
TEST(AutoSelectRuleTest, AgeAndMissingCount) {
    // The request holds the least age in days, a limit on missing files, and the direction of that
    // limit. With true, the missing count must be below the limit (4 passes 5, 5 doesn't); with
    // false it must be above it (6 passes 5, 5 doesn't). The two last rows would pass both tests
    // and are refused only because no file is present.
    const struct {
        const char* title;
        std::int64_t newestAgo;  // seconds before the synchronisation
        std::uint32_t present, expected;
        CAutoSelectRequest request;
        bool qualifies;
    } cases[] = {
        {"2 days 23 hours is 2 days", 3 * kDay - 3600, 3, 4, {2, 0, false}, true},
        {"... and not 3", 3 * kDay - 3600, 3, 4, {3, 0, false}, false},
        {"exactly 3 days", 3 * kDay, 3, 4, {3, 0, false}, true},
        {"future within a day cuts to 0", -3600, 3, 4, {0, 0, false}, true},
        {"future beyond a day is negative", -2 * kDay, 3, 4, {0, 0, false}, false},
        {"future never old enough", -3600, 3, 4, {1, 0, false}, false},
        {"request 1: complete", 5 * kDay, 4, 4, {1, 1, true}, true},
        {"request 1: one missing", 5 * kDay, 3, 4, {1, 1, true}, false},
        {"request 5: four missing", 5 * kDay, 1, 5, {1, 5, true}, true},
        {"request 5: five missing", 5 * kDay, 1, 6, {1, 5, true}, false},
        {"delete 0: complete", 5 * kDay, 4, 4, {1, 0, false}, false},
        {"delete 0: one missing", 5 * kDay, 3, 4, {1, 0, false}, true},
        {"delete 5: five missing", 5 * kDay, 1, 6, {1, 5, false}, false},
        {"delete 5: six missing", 5 * kDay, 1, 7, {1, 5, false}, true},
        {"nothing present", 5 * kDay, 0, 4, {0, 0, false}, false},
        {"nothing present, request", 5 * kDay, 0, 0, {0, 1, true}, false},
    };
    for (const auto& c : cases) {
        CVRarInfoCont archive;
        archive.newestTime = kNow - c.newestAgo;
        archive.presentCount = c.present;
        archive.expectedCount = c.expected;
        EXPECT_EQ(ArchiveQualifies(archive, kNow, c.request), c.qualifies) << c.title;
    }
}

TEST(SelectValuesTest, DefaultsStoreAndValidation) {
    CTempDir folder;
    CToolSettings settings{folder.PathOf("Fernhollow.conf")};
    // Nothing has been stored in the fresh folder yet, so both pages give their defaults.
    const CSelectValues cleanup = ReadSelectValues(settings, kCleanupPage);
    const CSelectValues request = ReadSelectValues(settings, kRequestPage);
    EXPECT_EQ(cleanup.days, 3u);
    EXPECT_EQ(cleanup.parts, 5u);
    EXPECT_EQ(request.days, 1u);
    EXPECT_EQ(request.parts, 5u);

    // Writes to the request page only. The cleanup page, read again below, still gives 3, which
    // shows that the pages don't share their stored values.
    WriteSelectValues(settings, kRequestPage, {7, 2});
    EXPECT_EQ(settings.Read("request_edit_daylast"), 7u);
    EXPECT_EQ(settings.Read("request_edit_parts"), 2u);
    EXPECT_EQ(ReadSelectValues(settings, kCleanupPage).days, 3u);

    // Blanks around a number are accepted, and 1000 itself is in range. Digits outside the range
    // get the message with the bounds, even a number too large for 64 bits; text that isn't plain
    // digits gets the other message.
    const struct {
        const char* text;
        std::uint32_t min;
        std::optional<std::uint32_t> value;
        const char* message;
    } cases[] = {
        {"0", 0, 0u, ""},
        {" 1000 ", 0, 1000u, ""},
        {"1001", 0, std::nullopt, "Please enter an integer between 0 and 1000."},
        {"0", 1, std::nullopt, "Please enter an integer between 1 and 1000."},
        {"99999999999999999999", 0, std::nullopt, "Please enter an integer between 0 and 1000."},
        {"", 0, std::nullopt, "Please enter a positive integer."},
        {"-1", 0, std::nullopt, "Please enter a positive integer."},
        {"1e3", 0, std::nullopt, "Please enter a positive integer."},
        {"1 2", 0, std::nullopt, "Please enter a positive integer."},
    };
    for (const auto& c : cases) {
        // Starts empty for each row, so the accepted rows also prove that success leaves no
        // message.
        std::string message;
        EXPECT_EQ(ParseSelectValue(c.text, c.min, 1000, message), c.value) << c.text;
        EXPECT_EQ(message, c.message) << c.text;
    }
}

// Adds archives of a chosen age to the folder view fixture and reads back the selection.
class AutoSelectTest : public FolderViewTest {
protected:
    // An archive of the first scheme, its files last written `ago` seconds before now.
    void Archive(const std::vector<std::string>& names, std::int64_t ago) {
        // The files must exist before their times are set, since SetTime throws on a missing one.
        Write(names);
        for (const std::string& name : names) dir.SetTime(name, kNow - ago);
    }
    // The keys come in row order, so the expected lists below depend on the order of the rows too.
    std::vector<std::string> SelectedKeys() const {
        std::vector<std::string> keys;
        for (std::size_t row = 0; row < view.RowCount(); ++row)
            if (view.IsSelected(row)) keys.push_back(view.KeyOf(row));
        return keys;
    }
};

TEST_F(AutoSelectTest, SelectsArchiveRowsByPageAndLimit) {
    Archive({"full.rar", "full.r00", "full.r01"}, 5 * kDay);
    Archive({"gap.rar", "gap.r00", "gap.r02"}, 5 * kDay);  // gap.r01 missing
    Archive({"new.rar", "new.r01"}, kDay / 2);             // new.r00 missing, too young
    Write({"other.txt"});
    Show(true, true);

    // Copy / Request with 1: only archives missing nothing; the widget repaints the row.
    observer.changed.clear();
    // The archive new fails twice here: half a day cuts to age 0, below the 1 asked for, and one
    // volume is missing.
    EXPECT_EQ(AutoSelect(doc, view, {1, 1, true}), 1u);
    EXPECT_EQ(SelectedKeys(), (std::vector<std::string>{"full"}));
    EXPECT_EQ(observer.changed,
              (std::vector<std::size_t>{static_cast<std::size_t>(view.RowOfKey("full"))}));

    // Delete with 0: every old archive that misses a volume; the earlier selection goes.
    doc.progress.clear();
    EXPECT_EQ(AutoSelect(doc, view, {1, 0, false}), 1u);
    EXPECT_EQ(SelectedKeys(), (std::vector<std::string>{"gap"}));
    // The three steps fit the three archives, with other.txt not counted: 0, 100 / 3 = 33 and 200
    // / 3 = 66.
    EXPECT_EQ(doc.progress, (std::vector<std::pair<std::string, int>>{
                                {"Selecting...", 0}, {"Selecting...", 33}, {"Selecting...", 66}}));

    // Age 0 takes in the young archive too.
    EXPECT_EQ(AutoSelect(doc, view, {0, 0, false}), 2u);
    EXPECT_EQ(SelectedKeys(), (std::vector<std::string>{"gap", "new"}));
    // Over all the calls above, each started progress display must have been ended.
    EXPECT_EQ(doc.begins, doc.ends);
}

TEST_F(AutoSelectTest, NoArchivesSelectNothing) {
    Write({"a.txt", "b.txt"});
    Show(true, false);
    // Selects everything first, so that the final count of 0 shows an old selection is dropped
    // even when nothing qualifies.
    view.SelectAll();
    EXPECT_EQ(AutoSelect(doc, view, {0, 1000, false}), 0u);
    EXPECT_EQ(view.SelectedCount(), 0u);
}

}  // namespace
}  // namespace fh::test
