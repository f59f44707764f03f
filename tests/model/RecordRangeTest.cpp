// The layers' records as ranges: the walk by position in key order, copies that stay the
// caller's, and a walk that goes on while the records it has passed change.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TempDir.h"
#include "TestDocument.h"
#include "model/CFolderModel.h"

namespace fh::test {
namespace {

using CModelDocument = CFolderDocument<CTestDocument<CFolderModel>>;

TEST(RecordRange, WalksInKeyOrderAndCopiesRecordsOut) {
    CTempDir dir;
    dir.Write("B.rar", "12");
    dir.Write("a.r00", "1");
    dir.Write("c.txt", "123");
    dir.Write("list.sfv", "a.r00 00000000\r\nmissing.bin 00000001\r\n");
    CModelDocument document(dir.Path());
    document.RefreshModel(false);

    std::vector<std::string> keys, names;
    for (const auto& [key, record] : document.Files()) {
        keys.push_back(key);
        names.push_back(record.name);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"a.r00", "b.rar", "c.txt", "list.sfv"}));
    EXPECT_EQ(names, (std::vector<std::string>{"a.r00", "B.rar", "c.txt", "list.sfv"}));

    std::vector<std::string> listed;
    for (const auto& [key, entry] : document.SfvEntries()) listed.push_back(entry.name);
    EXPECT_EQ(listed, (std::vector<std::string>{"a.r00", "missing.bin"}));

    // A range walks again from the start each time it begins.
    const auto files = document.Files();
    std::uint64_t first = 0, second = 0;
    for (const auto& entry : files) first += entry.second.size;
    for (const auto& entry : files) second += entry.second.size;
    EXPECT_EQ(first, document.TotalSize());
    EXPECT_EQ(second, first);
}

TEST(RecordRange, EmptyLayersGiveEmptyRanges) {
    CTempDir dir;
    CModelDocument document(dir.Path());
    document.RefreshModel(false);
    EXPECT_EQ(document.Files().begin(), document.Files().end());
    EXPECT_EQ(document.ParSets().begin(), document.ParSets().end());
    EXPECT_EQ(document.Gaps().begin(), document.Gaps().end());
    EXPECT_EQ(document.RarInfos().begin(), document.RarInfos().end());
}

TEST(RecordRange, WalkGoesOnWhenTheRecordItStandsOnGoes) {
    // Duplicates deletes and renames files as it walks them: each step finds the next key
    // from the one it stood on, whether that is still there or not.
    CTempDir dir;
    for (const char* name : {"a", "b", "c", "d"}) dir.Write(name, "x");
    CModelDocument document(dir.Path());
    document.RefreshModel(false);
    std::vector<std::string> seen;
    for (const auto& [key, record] : document.Files()) {
        seen.push_back(key);
        if (key == "b") {
            dir.Remove("b");
            dir.Remove("c");
            document.DetectNewAndRemovedFiles();
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "d"}));
}

}  // namespace
}  // namespace fh::test
