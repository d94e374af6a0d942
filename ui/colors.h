#pragma once
// The one colour scheme of every in-house control, so that all windows look like one family.
#include <QColor>

namespace vek {

struct ColorScheme {
    QColor fieldFocused{255, 248,
                        179};  // focused field, or mouse over it while the program is active
    QColor fieldNormal{239, 233, 224};    // field without focus; also list views and hex view
    QColor border{77, 77, 57};            // frames of fields, labels, buttons, boxes
    QColor buttonFace{240, 240, 240};     // labels, drop-down buttons, disabled fields, tool bars
    QColor buttonShadow{160, 160, 160};   // drop shadows
    QColor buttonPressed{222, 214, 160};  // a button while it is held down
    QColor text{0, 0, 0};
    QColor disabledText{128, 128, 128};
    QColor selection{0, 83, 196};  // selected rows and the message dialog's text
    QColor selectionText{255, 255, 255};
    QColor window{255, 255, 255};      // white window and panel backgrounds
    QColor dialogBand{240, 240, 240};  // message dialog button strip
    QColor dialogBandLine{223, 223, 223};
    QColor offsetBox{0, 146, 64};  // the "+"/"-" offset entry of date and time fields
    QColor offsetText{255, 255, 255};
};

// The scheme in use; fixed, so that every platform style shows the same family.
const ColorScheme& Colors();

}  // namespace vek
