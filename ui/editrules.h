#pragma once
// The key, tidying and offset rules of the labelled edit field, without any widget, so the
// windows' tests and the field itself share one implementation.
#include "core/clock.h"

#include <QChar>
#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

namespace vek {

enum class EditType { Normal, Numeric, Date, Time };

// Style record of a field: the input style and its key mask.
struct EditStyle {
    EditType type = EditType::Normal;
    QString keyMask;
};

// What a typed character does to a field.
enum class EditKeyAction {
    Drop,          // the key is not typed
    Insert,        // insert `insert` at the cursor, replacing any selection
    SetToday,      // date: "T"
    SetYesterday,  // date: "Y"
    SetNow,        // time: "N"
    OpenOffset,    // date/time: "+" or "-" opens the offset box
};
struct EditKeyResult {
    EditKeyAction action = EditKeyAction::Drop;
    QString insert;  // for Insert: the key, possibly with a separator typed in before it
};

// State of the field when a character arrives.
struct EditKeyState {
    QString text;
    int cursor = 0;  // insertion point (start of the selection when there is one)
    int selectionLength = 0;
    int maxLength =
        32767;  // the field's MaxLength (EditType::Normal; EditType::Numeric without a mask)
};

// Numeric style: maximum length (length of the mask; maxLength when the mask is empty) and
// decimals (characters after the first comma of the mask).
int NumericMaxLength(const QString& keyMask, int fieldMaxLength);
int NumericDecimals(const QString& keyMask);
bool TimeHasSeconds(const QString& keyMask);  // mask "99:99:99"
int TimeMaxLength(const QString& keyMask);    // 5, or 8 with seconds
int DateMaxLength(const QLocale& locale = QLocale::system());
// The character positions of the date separators in the short date format (2 and 5 for dd.MM.yyyy).
QList<int> DateSeparatorPositions(const QLocale& locale = QLocale::system());

// Decides what a typed printable character does (Backspace is not routed here: it always passes).
EditKeyResult FilterEditKey(const EditStyle& style, const EditKeyState& state, QChar key,
                            const QLocale& locale = QLocale::system());

// Tidying when a field is left. Returns false when the text is refused (then `out` is the
// text unchanged); empty texts are always accepted as they are.
bool TidyNumericText(const QString& keyMask, const QString& text, QString* out,
                     const QLocale& locale = QLocale::system());
bool TidyDateText(const QString& text, QString* out, const QLocale& locale = QLocale::system());
bool TidyTimeText(const QString& keyMask, const QString& text, QString* out,
                  const QLocale& locale = QLocale::system());

// Reads "hh:nn" or "hh:nn:ss" (with the system's time separator, one or two digits a part).
QTime ParseTimeText(const QString& text, const QLocale& locale = QLocale::system());
// Current time for "N" and double click: "hh:nn", or "hh:nn:ss" with seconds.
QString CurrentTimeText(const QString& keyMask, const QLocale& locale = QLocale::system(),
                        const Clock& clock = TheSystemClock());

// Offset box. The entry is a whole number followed by a unit letter (either case); a number
// that cannot be read counts as 0.
enum class OffsetOutcome { Applied, TooHigh, BadUnit };
struct OffsetResult {
    OffsetOutcome outcome = OffsetOutcome::BadUnit;
    QString text;  // the new field text when Applied
};
// Date units D, W, M, Y (largest numbers 3650, 521, 2400, 200); base: the field's date, or
// today when it holds none.
OffsetResult ApplyDateOffset(const QString& fieldText, QChar sign, const QString& entry,
                             const QLocale& locale = QLocale::system(),
                             const Clock& clock = TheSystemClock());
// Time units M (minutes) and S (hours); base: the field's time, or now when it holds none.
// The result is in the long time format with zero seconds.
OffsetResult ApplyTimeOffset(const QString& fieldText, QChar sign, const QString& entry,
                             const QLocale& locale = QLocale::system(),
                             const Clock& clock = TheSystemClock());
// Keys the offset box takes: digits and the unit letters of its mode (either case).
bool OffsetKeyAccepted(bool dateMode, QChar key);
bool IsOffsetUnit(bool dateMode, QChar key);

// The field's texts read as values: 0 when not a whole number; invalid QDate when not a date.
int TextAsInteger(const QString& text);
QDate TextAsDate(const QString& text, const QLocale& locale = QLocale::system());

}  // namespace vek
