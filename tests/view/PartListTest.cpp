/*
 * Checks how volume numbers become the text of a part list, and how the extension or name of a
 * volume becomes its number.
 */
#include "view/core/PartList.h"

#include <gtest/gtest.h>

namespace fh {
namespace {

TEST(PartList, RunsAreJoinedWithAHyphenAndSeparatedByCommas) {
    const std::pair<std::vector<int>, const char*> cases[] = {
        {{}, "\n"},
        {{5}, "5\n"},
        {{0, 1, 2}, "0-2\n"},
        {{3, 1, 2, 7, 9, 10}, "1-3, 7, 9-10\n"},
        {{-1, 0, 1, 4}, "-1-1, 4\n"},
        {{2, 2, 3}, "2-3\n"},
        {{0, 5}, "0, 5\n"},  // 0 is a volume like any other, not an end mark
    };
    // Each pair is copied, because FormatPartList empties the vector it is given and the table is
    // const.
    for (auto [parts, text] : cases) {
        EXPECT_EQ(FormatPartList(parts), text);
        EXPECT_TRUE(parts.empty());
    }
}

TEST(PartList, RequestValuesOfBothSchemes) {
    EXPECT_EQ(RequestPartValue("rar"), -1);
    EXPECT_EQ(RequestPartValue("r00"), 0);
    // The letter after r counts on from r99, so s05 gives 100 + 5.
    EXPECT_EQ(RequestPartValue("s05"), 105);
    EXPECT_EQ(RequestPartValue("part07.rar"), 7);
    EXPECT_EQ(RequestPartValue("part1234.rar"), 1234);
}

}  // namespace
}  // namespace fh
