// The rows as painted: the background of plain and selected rows, the heavy font of
// selected rows, the blue frame of the focused row, the row's text colour, and every
// text 5 pixels inside its column and cut at the column's right border.

#include <QHeaderView>
#include <QImage>

#include "ListTestSupport.h"
#include "platform/Text.h"

namespace fh {
namespace {

class Painting : public test::ListTest {
protected:
    QImage Grab() { return view->viewport()->grab().toImage(); }
    int ColumnLeft(int column) { return view->columnViewportPosition(column); }
    int ColumnRight(int column) { return ColumnLeft(column) + view->columnWidth(column); }
    // Pixels of a row, within [left, right), that are near the colour.
    int Count(const QImage& image, int row, int left, int right, const QColor& colour,
              int tolerance = 60) {
        const QRect rect = RowRect(row);
        int count = 0;
        for (int y = rect.top() + 1; y < rect.bottom(); ++y)
            for (int x = std::max(left, 0); x < std::min(right, image.width()); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (std::abs(pixel.red() - colour.red()) +
                        std::abs(pixel.green() - colour.green()) +
                        std::abs(pixel.blue() - colour.blue()) <=
                    tolerance)
                    ++count;
            }
        return count;
    }
    // Pixels of a row that are neither of the two backgrounds: text.
    int Ink(const QImage& image, int row, int left, int right) {
        const QRect rect = RowRect(row);
        int count = 0;
        for (int y = rect.top() + 1; y < rect.bottom(); ++y)
            for (int x = std::max(left, 0); x < std::min(right, image.width()); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel != QColor(Qt::white) && pixel != QColor(224, 224, 224)) ++count;
            }
        return count;
    }
};

TEST_F(Painting, BackgroundsHeavyFontFocusFrameAndTextColours) {
    // a.txt: "disk only", green. b.txt: listed in an SFV file and not yet checked, orange.
    dir.WritePattern("a.txt", 100, 1);
    dir.WritePattern("b.txt", 100, 2);
    dir.Write("list.sfv", "b.txt 12345678\n");
    Open(true, false);
    ASSERT_EQ(Keys(), (std::vector<std::string>{"a.txt", "b.txt", "list.sfv"}));
    view->activateWindow();
    view->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));

    const QImage plain = Grab();
    const int name = ColumnLeft(1), nameEnd = ColumnRight(1);
    EXPECT_GT(Count(plain, 0, name, nameEnd, QColor(0, 160, 0)), 10);
    EXPECT_GT(Count(plain, 1, name, nameEnd, QColor(206, 138, 23)), 10);
    // Info2 is empty in these rows: only background there.
    const QPoint empty(ColumnLeft(6) + 50, RowRect(1).center().y());
    EXPECT_EQ(plain.pixelColor(empty), QColor(Qt::white));

    Click(1);
    ASSERT_EQ(SelectedRows(), std::vector<int>{1});
    const QImage selected = Grab();
    EXPECT_EQ(selected.pixelColor(empty), QColor(224, 224, 224));
    EXPECT_EQ(selected.pixelColor(ColumnLeft(6) + 50, RowRect(0).center().y()), QColor(Qt::white));
    // The heavy font puts more ink into the same text.
    EXPECT_GT(Ink(selected, 1, name, nameEnd), Ink(plain, 1, name, nameEnd) * 11 / 10);

    // The focused row's frame: its top and bottom edge along the whole row, its left end
    // in the first column; the rows around have none.
    const QRect focused = RowRect(1);
    const QColor blue(0, 0, 255);
    EXPECT_EQ(selected.pixelColor(ColumnLeft(3) + 10, focused.top()), blue);
    EXPECT_EQ(selected.pixelColor(ColumnLeft(0) + 30, focused.bottom()), blue);
    EXPECT_EQ(selected.pixelColor(0, focused.center().y()), blue);
    EXPECT_EQ(selected.pixelColor(ColumnLeft(0) + 1, focused.center().y()), QColor(224, 224, 224));
    EXPECT_EQ(Count(selected, 0, 0, selected.width(), blue, 0), 0);
    EXPECT_NE(selected.pixelColor(ColumnLeft(3) + 10, RowRect(0).top()), blue);
}

TEST_F(Painting, TextsStartInsideTheirColumnAndStopAtItsBorder) {
    const std::string longName = std::string(120, 'W') + ".txt";
    dir.WritePattern(longName, 100, 1);
    dir.WritePattern("a&b.txt", 100, 2);
    Open(true, false);
    const QImage image = Grab();
    const int row = RowOf(MakeLower(longName));
    ASSERT_GE(row, 0);
    const int border = ColumnRight(1);
    // The name fills its column to the border, and the next column's first 5 pixels stay
    // clear of it; the Days text begins after them.
    EXPECT_GT(Ink(image, row, border - 10, border), 0);
    EXPECT_EQ(Ink(image, row, border, border + 5), 0);
    EXPECT_GT(Ink(image, row, border + 5, ColumnRight(2)), 0);
    EXPECT_EQ(Ink(image, row, ColumnLeft(0), ColumnLeft(0) + 5), 0);
    EXPECT_GT(Ink(image, row, ColumnLeft(0) + 5, ColumnLeft(0) + 15), 0);
    // "&" is a character like any other: shown, and read as it is.
    EXPECT_EQ(Cell(RowOf("a&b.txt"), 1), "a&b.txt");
}

}  // namespace
}  // namespace fh
