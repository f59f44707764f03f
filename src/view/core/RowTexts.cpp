#include "view/core/RowTexts.h"

namespace fh {

CRgb RgbOf(EColour colour) {
    switch (colour) {
        case EColour::black:
            return {0, 0, 0};
        case EColour::grey:
            return {160, 160, 160};
        case EColour::green:
            return {0, 160, 0};
        case EColour::darkRed:
            return {160, 0, 0};
        case EColour::red:
            return {255, 0, 0};
        case EColour::orange:
            return {206, 138, 23};
        case EColour::blue:
            return {0, 0, 255};
    }
    return {0, 0, 0};
}

const char* ColourName(EColour colour) {
    switch (colour) {
        case EColour::black:
            return "black";
        case EColour::grey:
            return "grey";
        case EColour::green:
            return "green";
        case EColour::darkRed:
            return "dark red";
        case EColour::red:
            return "red";
        case EColour::orange:
            return "orange";
        case EColour::blue:
            return "blue";
    }
    return "black";
}

}  // namespace fh
