#pragma once
// Small text routines shared by every window and by the command-line tool.
#include <QString>
#include <optional>

namespace vek {

// true for "TRUE" in any letter case or exactly "1".
bool TextToBool(const QString& text);
// "TRUE" / "FALSE".
QString BoolToText(bool value);

enum class PadSide { Left, Right };
// Adds the whole fill text on the chosen side until the text is at least minLength long.
// The fill text must not be empty.
QString PadText(const QString& text, const QString& fill, int minLength, PadSide side);

// Decimal integer with an optional sign, blanks around it allowed; nothing for any other text
// or a value outside 32 bits. The settings file's integers are read this way.
std::optional<int> TextToInt(const QString& text);

// Control characters (C0, DEL, C1): a terminal acts on them, a spreadsheet cell hides them.
bool IsControlCharacter(QChar c);
// The text with each control character written out as "\xHH", so that printing it shows the
// bytes instead of acting on them.
QString VisibleText(const QString& text);
// The text without its control characters.
QString WithoutControlCharacters(const QString& text);

// The extension a save dialog's file type implies: ".DataLog" for "VEK DataLog (*.DataLog)";
// empty when the type names none ("All files (*)").
QString FilterSuffix(const QString& filter);
// The path with that extension added unless it ends so already (any letter case).
QString WithFilterSuffix(const QString& path, const QString& filter);

// Value designed at 96 pixels per inch, for a screen of dpi pixels per inch.
int ScaleToScreen(int value, int dpi);

// The size arithmetic of fitting a window designed at 96 dpi to the screen.
struct FormMetrics {
    int width = 0, height = 0;              // outer size as now
    int clientWidth = 0, clientHeight = 0;  // client size as now
    bool sizeableOrDialog = true;           // border style sizeable or dialog
    bool hasCaptionBar = true;              // false: no border icons and an empty caption
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;  // 0 = no limit
};
// Returns the adjusted metrics (width, height and the non-zero limits; client sizes untouched).
FormMetrics FitFormMetrics(const FormMetrics& in, int dpi);

}  // namespace vek
