// The rows as painted: the palette's background and its selection tint, the heavy font of
// selected rows, one frame around the whole focused row (and nothing left of it after the
// focus moves), the row colours kept readable on a dark palette, and every text 5 pixels
// inside its column, cut with an ellipsis and shown whole as a tool tip.

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QScreen>
#include <QStyleFactory>
#include <QToolTip>

#include "ListTestSupport.h"
#include "platform/Text.h"
#include "view/CFolderRowDelegate.h"
#include "view/CRowPalette.h"

namespace fh {
namespace {

class Painting : public test::ListTest {
protected:
    // What the screen shows of the rows: the window's last painted picture, in which a
    // cell the list did not repaint keeps what it showed (QWidget::grab would paint all
    // anew, and so hide what a repaint left behind).
    QImage Grab() {
        QCoreApplication::processEvents();
        QWidget* rows = view->viewport();
        const QPoint at = rows->mapTo(rows->window(), QPoint(0, 0));
        const qreal scale = rows->devicePixelRatioF();
        QImage shown =
            rows->screen()
                ->grabWindow(rows->window()->winId(), at.x(), at.y(), rows->width(), rows->height())
                .toImage();
        if (scale != 1.0) shown = shown.scaled(rows->size());
        return shown.convertToFormat(QImage::Format_RGB32);
    }
    int ColumnLeft(int column) { return view->columnViewportPosition(column); }
    int ColumnRight(int column) { return ColumnLeft(column) + view->columnWidth(column); }
    CRowPalette Colours() const { return CRowPalette(view->palette(), QPalette::Active); }
    static int Distance(const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue());
    }
    // Pixels of a row, within [left, right), that are near the colour.
    int Count(const QImage& image, int row, int left, int right, const QColor& colour,
              int tolerance = 60) {
        const QRect rect = RowRect(row);
        int count = 0;
        for (int y = rect.top() + 1; y < rect.bottom(); ++y)
            for (int x = std::max(left, 0); x < std::min(right, image.width()); ++x)
                if (Distance(image.pixelColor(x, y), colour) <= tolerance) ++count;
        return count;
    }
    // Pixels of a row that are neither of the two backgrounds: text.
    int Ink(const QImage& image, int row, int left, int right) {
        const QRect rect = RowRect(row);
        const QColor plain = Colours().Background(false), selected = Colours().Background(true);
        int count = 0;
        for (int y = rect.top() + 1; y < rect.bottom(); ++y)
            for (int x = std::max(left, 0); x < std::min(right, image.width()); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel != plain && pixel != selected) ++count;
            }
        return count;
    }
    // Where the focus frame is: for each row, whether its top and bottom edge carry the
    // frame's colour in every column, and whether any frame pixel is on it at all.
    struct CFrame {
        bool whole = false;
        bool any = false;
    };
    CFrame FrameOf(const QImage& image, int row) {
        const QRect rect = RowRect(row);
        const QColor blue = Colours().FocusFrame(view->selectionModel()->isRowSelected(row, {}));
        CFrame frame{true, false};
        for (int column = 0; column < kColumnCount; ++column) {
            const int x = ColumnLeft(column) + 3;
            if (x >= image.width()) break;
            for (int y : {rect.top(), rect.bottom()}) {
                const bool on = image.pixelColor(x, y) == blue;
                frame.whole = frame.whole && on;
                frame.any = frame.any || on;
            }
        }
        const bool end = image.pixelColor(0, rect.center().y()) == blue;
        frame.whole = frame.whole && end;
        frame.any = frame.any || end;
        return frame;
    }
    void Focus() {
        view->activateWindow();
        view->setFocus();
        ASSERT_TRUE(fh::test::WaitActive(view.get()));
    }
    // Only row has the frame, whole; every other row has none of it.
    void ExpectFrameOnlyAround(int row, const char* step) {
        const QImage image = Grab();
        for (int other = 0; other < view->model()->rowCount(); ++other) {
            const CFrame frame = FrameOf(image, other);
            if (other == row)
                EXPECT_TRUE(frame.whole) << step << ": row " << other;
            else
                EXPECT_FALSE(frame.any) << step << ": row " << other;
        }
    }
};

TEST_F(Painting, BackgroundsHeavyFontFocusFrameAndTextColours) {
    // a.txt: "disk only", green. b.txt: listed in an SFV file and not yet checked, orange.
    dir.WritePattern("a.txt", 100, 1);
    dir.WritePattern("b.txt", 100, 2);
    dir.Write("list.sfv", "b.txt 12345678\n");
    Open(true, false);
    ASSERT_EQ(Keys(), (std::vector<std::string>{"a.txt", "b.txt", "list.sfv"}));
    Focus();

    const QImage plain = Grab();
    const int name = ColumnLeft(1), nameEnd = ColumnRight(1);
    // On the light palette the rows have the list's own colours.
    EXPECT_GT(Count(plain, 0, name, nameEnd, QColor(0, 160, 0)), 10);
    EXPECT_GT(Count(plain, 1, name, nameEnd, QColor(206, 138, 23)), 10);
    // The right end of the rows is empty: only background there.
    const QPoint empty(plain.width() - 3, RowRect(1).center().y());
    EXPECT_EQ(plain.pixelColor(empty), view->palette().color(QPalette::Base));

    Click(1);
    ASSERT_EQ(SelectedRows(), std::vector<int>{1});
    const QImage selected = Grab();
    // The selection: the palette's highlight as a tint.
    const QColor tint = Colours().Background(true);
    EXPECT_EQ(selected.pixelColor(empty), tint);
    EXPECT_NE(tint, view->palette().color(QPalette::Base));
    EXPECT_LT(Distance(tint, view->palette().color(QPalette::Highlight)),
              Distance(view->palette().color(QPalette::Base),
                       view->palette().color(QPalette::Highlight)));
    EXPECT_EQ(selected.pixelColor(empty.x(), RowRect(0).center().y()),
              view->palette().color(QPalette::Base));
    // The heavy font puts more ink into the same text.
    EXPECT_GT(Ink(selected, 1, name, nameEnd), Ink(plain, 1, name, nameEnd) * 11 / 10);

    // The focused row's frame: the whole row's, and blue; the rows around have none.
    EXPECT_EQ(Colours().FocusFrame(true), QColor(0, 0, 255));
    ExpectFrameOnlyAround(1, "click");
    EXPECT_EQ(selected.pixelColor(ColumnLeft(0) + 1, RowRect(1).center().y()), tint);
}

// The frame is one frame around the focused row, whatever moved the focus, and nothing of
// it stays on the rows it left: a click then a shift-click, Ctrl+Up (the focus moves, the
// selection stays), Home and End.
TEST_F(Painting, TheFocusFrameFollowsTheFocusWholeAndLeavesNothingBehind) {
    for (int i = 0; i < 8; ++i) dir.WritePattern(Format("f%d.txt", i), 100, i + 1);
    Open(true, false);
    Focus();
    Click(2);
    ExpectFrameOnlyAround(2, "click row 2");
    Click(5, Qt::ShiftModifier);
    ASSERT_EQ(SelectedRows(), (std::vector<int>{2, 3, 4, 5}));
    ExpectFrameOnlyAround(5, "shift-click row 5");
    QTest::keyClick(view.get(), Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(view.get(), Qt::Key_Up, Qt::ControlModifier);
    ExpectFrameOnlyAround(3, "Ctrl+Up twice");
    QTest::keyClick(view.get(), Qt::Key_End);
    ExpectFrameOnlyAround(7, "End");
    QTest::keyClick(view.get(), Qt::Key_Home);
    ExpectFrameOnlyAround(0, "Home");
}

// Under a dark palette the list is dark, and every row colour stands out from the
// background it is painted on, selected or not: grey stays dimmer than the text, but a
// selected "par only" row is no longer grey on grey.
TEST_F(Painting, ADarkPaletteKeepsTheRowColoursReadable) {
    QStyle* fusion = QStyleFactory::create("Fusion");
    ASSERT_NE(fusion, nullptr);
    QPalette dark = fusion->standardPalette();
    const QColor window(53, 53, 53), base(35, 35, 35), text(230, 230, 230);
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        dark.setColor(group, QPalette::Window, window);
        dark.setColor(group, QPalette::Base, base);
        dark.setColor(group, QPalette::AlternateBase, window);
        dark.setColor(group, QPalette::Text, text);
        dark.setColor(group, QPalette::WindowText, text);
        dark.setColor(group, QPalette::Highlight, QColor(42, 130, 218));
        dark.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    dir.WritePattern("a.txt", 100, 1);
    dir.Write("list.sfv", "a.txt 12345678\ngone.txt 12345678\n");
    Open(true, true);
    view->setStyle(fusion);
    view->setPalette(dark);
    Focus();
    const int gone = RowOf("gone.txt");
    ASSERT_GE(gone, 0);
    ASSERT_EQ(Cell(gone, 0), "sfv only");
    const QImage before = Grab();
    EXPECT_EQ(before.pixelColor(before.width() - 3, RowRect(gone).center().y()), base);

    const CRowPalette colours = Colours();
    for (const bool selected : {false, true}) {
        const QColor behind = colours.Background(selected);
        EXPECT_LT(qGray(behind.rgb()), 100) << selected;
        EXPECT_GE(CRowPalette::Contrast(colours.Text(EColour::black, selected), behind), 4.5);
        for (const EColour colour : {EColour::grey, EColour::green, EColour::darkRed, EColour::red,
                                     EColour::orange, EColour::blue}) {
            const QColor painted = colours.Text(colour, selected);
            const CRgb rgb = RgbOf(colour);
            const double designed =
                CRowPalette::Contrast(QColor(rgb.red, rgb.green, rgb.blue), Qt::white);
            EXPECT_GE(CRowPalette::Contrast(painted, behind) + 0.01, std::min(4.5, designed))
                << ColourName(colour) << " selected " << selected;
            // The meaning stays: the hue is the list's own.
            if (colour != EColour::grey) {
                EXPECT_NEAR(painted.hslHue(), QColor(rgb.red, rgb.green, rgb.blue).hslHue(), 2)
                    << ColourName(colour);
            }
        }
        EXPECT_GE(CRowPalette::Contrast(colours.FocusFrame(selected), behind), 3.0);
    }
    // As painted: the selected grey row's name is lighter than its background.
    Click(gone);
    const QImage image = Grab();
    const QColor expectedInk = colours.Text(EColour::grey, true);
    EXPECT_GT(Count(image, gone, ColumnLeft(1), ColumnRight(1), expectedInk, 40), 10);
    view->setPalette(QPalette());
    view->setStyle(nullptr);
    delete fusion;
}

TEST_F(Painting, TextsStartInsideTheirColumnAndACutTextEndsInAnEllipsisWithItsToolTip) {
    const std::string longName = std::string(120, 'W') + ".txt";
    dir.WritePattern(longName, 100, 1);
    dir.WritePattern("a&b.txt", 100, 2);
    Open(true, false);
    const QImage image = Grab();
    const int row = RowOf(MakeLower(longName));
    ASSERT_GE(row, 0);
    const int border = ColumnRight(1);
    // The name runs to the end of its column, cut with an ellipsis; the next column's first
    // 5 pixels stay clear of it; the Days text begins after them.
    EXPECT_GT(Ink(image, row, border - 30, border), 0);
    EXPECT_EQ(Ink(image, row, border, border + 5), 0);
    EXPECT_GT(Ink(image, row, border + 5, ColumnRight(2)), 0);
    EXPECT_EQ(Ink(image, row, ColumnLeft(0), ColumnLeft(0) + 5), 0);
    EXPECT_GT(Ink(image, row, ColumnLeft(0) + 5, ColumnLeft(0) + 15), 0);
    const QString shown = CFolderRowDelegate::Fitted(
        Cell(row, 1), view->font(), CFolderRowDelegate::TextRoom(view->columnWidth(1)));
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // "&" is a character like any other: shown, and read as it is.
    EXPECT_EQ(Cell(RowOf("a&b.txt"), 1), "a&b.txt");

    // The tool tip of the cut cell is the whole name; a cell that fits has none.
    Focus();
    const auto tipAt = [&](int atRow, int column) {
        QToolTip::hideText();
        EXPECT_TRUE(test::WaitFor([] { return !QToolTip::isVisible(); }, 5000));
        const QPoint at(ColumnLeft(column) + 20, RowRect(atRow).center().y());
        QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt(row, 1), QString::fromStdString(longName));
    EXPECT_EQ(tipAt(RowOf("a&b.txt"), 1), QString());
    QToolTip::hideText();
}

}  // namespace
}  // namespace fh
