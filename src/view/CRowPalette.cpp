#include "view/CRowPalette.h"

#include <algorithm>
#include <cmath>

namespace fh {

namespace {

// What a plain text needs against its background; the row colours ask no more.
constexpr double kTextContrast = 4.5;
// The focus frame is a line, not a text: it needs less.
constexpr double kFrameContrast = 3.0;
// How much of the palette's highlight goes into a selected row's background: enough to
// read as the selection, little enough that every row colour stays readable on it.
constexpr double kSelectionShare = 0.35;

double Linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& colour) {
    return 0.2126 * Linear(colour.redF()) + 0.7152 * Linear(colour.greenF()) +
           0.0722 * Linear(colour.blueF());
}

QColor Mix(const QColor& a, const QColor& b, double share) {
    const auto mix = [share](int x, int y) {
        return static_cast<int>(std::lround(x + (y - x) * share));
    };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

QColor QColorOf(EColour colour) {
    const CRgb rgb = RgbOf(colour);
    return QColor(rgb.red, rgb.green, rgb.blue);
}

// How far a row colour stands out from white, as the list was drawn: its meaning's
// prominence, kept on every background.
double DesignedContrast(EColour colour) {
    return std::min(kTextContrast, CRowPalette::Contrast(QColorOf(colour), Qt::white));
}

}  // namespace

CRowPalette::CRowPalette(const QPalette& palette, QPalette::ColorGroup group)
    : background(palette.color(group, QPalette::Base)),
      selectedBackground(
          Mix(background, palette.color(group, QPalette::Highlight), kSelectionShare)),
      text(palette.color(group, QPalette::Text)),
      selectedText(WithContrast(text, selectedBackground, kTextContrast)) {}

double CRowPalette::Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor CRowPalette::WithContrast(const QColor& colour, const QColor& background, double minimum) {
    if (Contrast(colour, background) >= minimum) return colour;
    // Away from the background: darker on a light one, lighter on a dark one. The
    // lightness that just reaches the contrast, found by halving the interval.
    const bool darker = Luminance(background) > 0.18;
    const QColor hsl = colour.toHsl();
    const auto at = [&](float lightness) {
        return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), lightness);
    };
    float near = hsl.lightnessF(), far = darker ? 0.0F : 1.0F;
    if (Contrast(at(far), background) < minimum) return at(far);
    for (int step = 0; step < 20; ++step) {
        const float middle = (near + far) / 2;
        (Contrast(at(middle), background) >= minimum ? far : near) = middle;
    }
    return at(far).toRgb();
}

QColor CRowPalette::Text(EColour colour, bool selected) const {
    const QColor& behind = Background(selected);
    if (colour == EColour::black) return selected ? selectedText : text;
    return WithContrast(QColorOf(colour), behind, DesignedContrast(colour));
}

QColor CRowPalette::FocusFrame(bool selected) const {
    return WithContrast(QColorOf(EColour::blue), Background(selected), kFrameContrast);
}

}  // namespace fh
