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
