// The desktop test harness itself: a widget can be made and grabbed offscreen.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPixmap>

TEST(GuiHarness, WidgetGrabsOffscreen) {
    QLabel label(QStringLiteral("Fernhollow"));
    label.resize(120, 30);
    label.show();
    const QPixmap picture = label.grab();
    EXPECT_EQ(picture.width(), 120);
    EXPECT_FALSE(qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"));
}
