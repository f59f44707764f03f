#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/LogChannel.h"

namespace fh {
namespace {

TEST(LogChannel, TextsArriveInOrderUntilTheWindowIsGone) {
    std::vector<std::string> shown;
    bool windowOpen = true;
    CLogChannel channel([&](std::string text) {
        if (!windowOpen) return false;
        shown.push_back(std::move(text));
        return true;
    });
    channel.PostLogText("Checking set a\n");
    channel.PostLogText("0%");
    channel.PostLogText(".");
    windowOpen = false;  // the user pressed Close
    channel.PostLogText("10%");
    EXPECT_FALSE(channel.IsOpen());
    windowOpen = true;  // a later window is another channel's: this one stays closed
    channel.PostLogText("100%\n");
    EXPECT_EQ(shown, (std::vector<std::string>{"Checking set a\n", "0%", "."}));
}

// The restore's numbers travel with the texts, in order, and stop with them.
TEST(LogChannel, ProgressNumbersGoInOrderWithTheTexts) {
    std::vector<std::string> shown;
    CLogChannel channel(
        [&](std::string text) {
            shown.push_back(std::move(text));
            return true;
        },
        [&](std::uint64_t done, std::uint64_t total) {
            shown.push_back(std::to_string(done) + "/" + std::to_string(total));
            return done < total;  // the window closes when it has shown the end
        });
    channel.PostProgress(0, 10);
    channel.PostLogText("0%");
    channel.PostProgress(10, 10);
    channel.PostLogText("100%\n");
    EXPECT_EQ(shown, (std::vector<std::string>{"0/10", "0%", "10/10"}));

    // A channel with no progress sink drops the numbers and keeps the texts.
    std::vector<std::string> textsOnly;
    CLogChannel plain([&](std::string text) {
        textsOnly.push_back(std::move(text));
        return true;
    });
    plain.PostProgress(1, 2);
    plain.PostLogText("x");
    EXPECT_EQ(textsOnly, std::vector<std::string>{"x"});
}

TEST(LogChannel, CloseFromAnotherThreadDropsLaterTexts) {
    std::vector<std::string> shown;
    CLogChannel channel([&](std::string text) {
        shown.push_back(std::move(text));
        return true;
    });
    channel.PostLogText("one");
    std::thread window([&] { channel.Close(); });
    window.join();
    channel.PostLogText("two");
    EXPECT_EQ(shown, (std::vector<std::string>{"one"}));
}

}  // namespace
}  // namespace fh
