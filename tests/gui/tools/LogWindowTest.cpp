// The log window: texts from another thread, in order, before and after it is shown, and
// dropped once it is closed.

#include <QPointer>
#include <QPushButton>
#include <thread>

#include "ToolsTestSupport.h"

namespace fh::test {
namespace {

// Sends texts and progress through a window's channel, mostly from a tool thread, and checks what
// the window draws. Posted texts reach the window through the event loop, so the tests wait for
// the last one before comparing. A thread is joined before its texts are compared, so their order
// comes from the posts and not from timing. Closing a window also leads to its deletion, while the
// channel can outlive it.
TEST(LogWindowTest, TextsSentBeforeShowingAppearInOrder) {
    auto* window = new CDuplicatesDlg;
    const auto channel = window->Channel();
    std::thread tool([channel] {
        channel->PostLogText("Examining DUPLICATE: a\r\n");
        // The window adds no breaks of its own: these three posts form the single line "0%.100%".
        // A "\r\n" is shown as "\n".
        channel->PostLogText("0%");
        channel->PostLogText(".");
        channel->PostLogText("100%\n");
        channel->PostLogText("Deleted 0 file(s)\r\nRenamed 0 files(s)");
    });
    tool.join();
    window->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), "Fernhollow - Process Duplicates");
    ASSERT_TRUE(WaitFor([&] { return window->Text().endsWith("files(s)"); }));
    EXPECT_EQ(window->Text(),
              "Examining DUPLICATE: a\n0%.100%\nDeleted 0 file(s)\nRenamed 0 files(s)");
    window->close();
}

// A restore's progress comes as events; the window draws them as the ticks of the log,
// "0%" to "100%", fifty ticks in all, and a text in the middle (a read error) ends them.
TEST(LogWindowTest, ProgressEventsAreDrawnAsTicks) {
    auto* window = new CDuplicatesDlg;
    const auto channel = window->Channel();
    std::thread tool([channel] {
        channel->PostLogText("Restoring child a using a.p01\n");
        // Eleven events, 0% to 100% in steps of ten. A tick stands for 2%, and every fifth is a
        // number, so each step draws four dots and the next figure.
        for (std::uint64_t done = 0; done <= 1000; done += 100) channel->PostProgress(done, 1000);
        channel->PostLogText("Restored set\n");
        channel->PostProgress(0, 1000);
        // 250 of 1000 is 25%: after "20%" come the dots for 22% and 24%, and the one for 26% is
        // not reached.
        channel->PostProgress(250, 1000);
        channel->PostLogText("READ ERROR");
        channel->PostLogText("Restore of set FAILED\n");
    });
    tool.join();
    window->Show();
    ASSERT_TRUE(WaitFor([&] { return window->Text().endsWith("FAILED\n"); }));
    EXPECT_EQ(window->Text(),
              "Restoring child a using a.p01\n0%....10%....20%....30%....40%....50%....60%...."
              "70%....80%....90%....100%\nRestored set\n0%....10%....20%..READ ERRORRestore of set "
              "FAILED\n");
    window->close();
}

TEST(LogWindowTest, ClosedWindowDropsTextsWithoutStoppingTheTool) {
    // A QPointer turns null when its object is destroyed, which is how the deletion is seen below.
    QPointer<CDuplicatesDlg> window = new CDuplicatesDlg;
    window->Show();
    const auto channel = window->Channel();
    channel->PostLogText("first\r\n");
    // The close box ends the window like Close.
    window->close();
    // Carries out the pending deletion now instead of on a later return to the event loop; the
    // null receiver means all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_FALSE(channel->IsOpen());
    std::thread tool([channel] {
        for (int i = 0; i < 1000; ++i) channel->PostLogText("more\r\n");
    });
    tool.join();
    // Gives events a chance to run, so that a text still queued for the destroyed window would
    // show up within this test.
    QTest::qWait(10);
}

TEST(LogWindowTest, EscapeAndTheCloseButtonEndTheWindow) {
    for (const bool escape : {true, false}) {
        QPointer<CDuplicatesDlg> window = new CDuplicatesDlg;
        window->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        if (escape)
            QTest::keyClick(window, Qt::Key_Escape);
        else
            QTest::mouseClick(window->findChild<QPushButton*>("closeButton"), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull()) << (escape ? "Escape" : "Close");
    }
}

TEST(LogWindowTest, TwoWindowsKeepTheirOwnTexts) {
    auto* first = new CDuplicatesDlg;
    auto* second = new CDuplicatesDlg;
    first->Show();
    second->Show();
    first->Channel()->PostLogText("one");
    second->Channel()->PostLogText("two");
    // Waits for both, since neither window's text says anything about the other's arrival.
    ASSERT_TRUE(WaitFor([&] { return !first->Text().isEmpty() && !second->Text().isEmpty(); }));
    EXPECT_EQ(first->Text(), "one");
    EXPECT_EQ(second->Text(), "two");
    // Counts all visible log windows of the program, so windows left open by an earlier test would
    // break it.
    EXPECT_EQ(LogWindows().size(), 2u);
    // Sends the deferred deletions too, so first and second must not be used after this.
    CloseLogWindows();
    EXPECT_TRUE(LogWindows().empty());
}

}  // namespace
}  // namespace fh::test
