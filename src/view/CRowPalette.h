#pragma once
// The colours of the folder list on the list's own palette: the window's background and
// text, the selection in the palette's highlight, and the rows' colours as meanings (grey
// for what is only listed, orange for pending, dark red for bad ...). On the light palette
// the row colours are the list's own; on any other each keeps its hue and is made lighter
// or darker until it stands out from the background it is painted on as much as it does
// from white (so grey stays dimmer than text), and no less than a plain text would need.

#include <QColor>
#include <QPalette>

#include "view/core/RowTexts.h"

namespace fh {

class CRowPalette {
public:
    CRowPalette(const QPalette& palette, QPalette::ColorGroup group);

    QColor Background(bool selected) const { return selected ? selectedBackground : background; }
    // A row's text in its colour, readable on its background; black is the palette's text.
    QColor Text(EColour colour, bool selected) const;
    // The focused row's frame (blue).
    QColor FocusFrame(bool selected) const;

    // The contrast ratio of two colours, 1 to 21 (as accessibility guidelines count it).
    static double Contrast(const QColor& a, const QColor& b);
    // colour, made lighter or darker with its hue kept, until its contrast with background
    // is at least minimum (or as far as it goes).
    static QColor WithContrast(const QColor& colour, const QColor& background, double minimum);

private:
    QColor background;
    QColor selectedBackground;
    QColor text;
    QColor selectedText;
};

}  // namespace fh
