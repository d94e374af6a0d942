/*
 * Decides what a typed key does in a number, date, time or plain text field, tidies finished text
 * and calculates date and time offsets. FilterEditKey() passes the key to the filter for the
 * field's type and returns an action plus the text to insert, which the caller has to carry out.
 * The filters look at characters, positions and length, not at values, so month 99 passes until
 * TidyDateText() parses it. Nothing is kept between calls: text, cursor, locale and clock come in
 * as arguments.
 */
#include "ui/editrules.h"

#include "core/datetimeformat.h"

namespace vek {

namespace {

// ASCII digits only; QChar::isDigit() would also let through digits of other scripts.
bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

QChar DecimalSeparator(const QLocale& locale)
{
    const QString point = locale.decimalPoint();
    return point.isEmpty() ? QChar(u'.') : point.at(0);
}

// The text with the selection taken out: what stays whatever the key does.
QString TextWithoutSelection(const EditKeyState& s)
{
    // The cursor has to be the start of the selection: "12,5" with cursor 1 and length 2 leaves
    // "15".
    QString t = s.text;
    if (s.selectionLength > 0)
        t.remove(s.cursor, s.selectionLength);
    return t;
}

EditKeyResult Insert(const QString& text)
{
    return {EditKeyAction::Insert, text};
}
EditKeyResult Drop()
{
    return {EditKeyAction::Drop, QString()};
}

EditKeyResult FilterNumeric(const EditStyle& style, const EditKeyState& s, QChar key,
                            const QLocale& locale)
{
    // Mask "9999,99" gives a limit of 7 and 2 decimals; a minus and the separator count towards
    // the limit. A 5 typed after "1234" then brings the separator with it, because the whole part
    // ends at 7 - 2 - 1 = 4 characters.
    const int maxLen = NumericMaxLength(style.keyMask, s.maxLength);
    const int decimals = NumericDecimals(style.keyMask);
    const QChar sep = DecimalSeparator(locale);
    if (!IsDigit(key) && key != u'-' && key != sep)
        return Drop();
    const bool replacing = s.selectionLength > 0;
    if (s.text.size() >= maxLen) {
        if (!replacing)
            return Drop();
        // A full number with all its decimals typed takes no key, not even over a selection.
        const qsizetype at = s.text.indexOf(sep);
        if (decimals > 0 && at >= 0 && s.text.size() - at - 1 >= decimals)
            return Drop();
    }
    const QString rest = TextWithoutSelection(s);
    if (key == u'-') {
        // Tested against the text without the selection, so a minus may replace a selected one but
        // a second one is refused.
        if (s.cursor != 0 || rest.contains(u'-'))
            return Drop();
        return Insert(QString(key));
    }
    if (key == sep) {
        if (rest.isEmpty() || decimals == 0 || rest.contains(sep))
            return Drop();
        return Insert(QString(key));
    }
    // A digit. With decimals the separator comes in by itself where the whole part ends.
    if (decimals > 0 && !rest.contains(sep) && !replacing && rest.size() == maxLen - decimals - 1
        && s.cursor == rest.size())
        return Insert(QString(sep) + key);
    return Insert(QString(key));
}

EditKeyResult FilterDate(const EditKeyState& s, QChar key, const QLocale& locale)
{
    // Signs and these letters are commands wherever the cursor stands, even in a full field. Y
    // means yesterday here, whereas in the offset box it is the unit for years.
    if (key == u'+' || key == u'-')
        return {EditKeyAction::OpenOffset, QString()};
    if (key.toUpper() == u'T')
        return {EditKeyAction::SetToday, QString()};
    if (key.toUpper() == u'Y')
        return {EditKeyAction::SetYesterday, QString()};
    const QChar sep = DateSeparator(locale);
    if (!IsDigit(key) && key != sep)
        return Drop();
    const bool replacing = s.selectionLength > 0;
    if (s.text.size() >= DateMaxLength(locale) && !replacing)
        return Drop();
    // With the format dd.MM.yyyy, a 3 typed after "12" inserts ".3". This happens only at the end
    // of the text; a digit typed further in goes in alone.
    if (IsDigit(key) && !replacing && s.cursor == s.text.size()
        && DateSeparatorPositions(locale).contains(int(s.text.size())))
        return Insert(QString(sep) + key);
    return Insert(QString(key));
}

EditKeyResult FilterTime(const EditStyle& style, const EditKeyState& s, QChar key,
                         const QLocale& locale)
{
    if (key == u'+' || key == u'-')
        return {EditKeyAction::OpenOffset, QString()};
    if (key.toUpper() == u'N')
        return {EditKeyAction::SetNow, QString()};
    // The separator key is dropped as well: it comes in with the next digit, so "12" and 3 become
    // "12:3".
    if (!IsDigit(key))
        return Drop();
    const bool replacing = s.selectionLength > 0;
    const bool seconds = TimeHasSeconds(style.keyMask);
    if (s.text.size() >= TimeMaxLength(style.keyMask) && !replacing)
        return Drop();
    const int len = int(s.text.size());
    if (!replacing && s.cursor == len && (len == 2 || (seconds && len == 5)))
        return Insert(QString(TimeSeparator(locale)) + key);
    return Insert(QString(key));
}

}  // namespace

int NumericMaxLength(const QString& keyMask, int fieldMaxLength)
{
    return keyMask.isEmpty() ? fieldMaxLength : int(keyMask.size());
}

int NumericDecimals(const QString& keyMask)
{
    // The mask's comma is fixed and independent of the locale's separator: "999,99" gives 6 - 3 -
    // 1 = 2.
    const qsizetype comma = keyMask.indexOf(u',');
    return comma < 0 ? 0 : int(keyMask.size() - comma - 1);
}

bool TimeHasSeconds(const QString& keyMask)
{
    return keyMask == QStringLiteral("99:99:99");
}

int TimeMaxLength(const QString& keyMask)
{
    return TimeHasSeconds(keyMask) ? 8 : 5;
}

int DateMaxLength(const QLocale& locale)
{
    return int(ShortDateFormat(locale).size());
}

// Each index is also the text length at which the separator is due: 2 and 5 for dd.MM.yyyy.
QList<int> DateSeparatorPositions(const QLocale& locale)
{
    QList<int> positions;
    const QString format = ShortDateFormat(locale);
    for (int i = 0; i < format.size(); ++i) {
        if (!format.at(i).isLetter())
            positions.append(i);
    }
    return positions;
}

EditKeyResult FilterEditKey(const EditStyle& style, const EditKeyState& state, QChar key,
                            const QLocale& locale)
{
    switch (style.type) {
    case EditType::Numeric: return FilterNumeric(style, state, key, locale);
    case EditType::Date: return FilterDate(state, key, locale);
    case EditType::Time: return FilterTime(style, state, key, locale);
    case EditType::Normal: break;
    }
    if (state.text.size() >= state.maxLength && state.selectionLength == 0)
        return Drop();
    return Insert(QString(key));
}

bool TidyNumericText(const QString& keyMask, const QString& text, QString* out,
                     const QLocale& locale)
{
    *out = text;
    const int decimals = NumericDecimals(keyMask);
    if (decimals == 0 || text.isEmpty())
        return true;
    QString t = text;
    t.replace(DecimalSeparator(locale), u'.');
    bool ok = false;
    double value = t.toDouble(&ok);
    if (!ok)
        value = 0;  // an unreadable number counts as 0, like every conversion of user text
    QString formatted = QString::number(value, 'f', decimals);
    formatted.replace(u'.', DecimalSeparator(locale));
    *out = formatted;
    return true;
}

bool TidyDateText(const QString& text, QString* out, const QLocale& locale)
{
    *out = text;
    if (text.trimmed().isEmpty())
        return true;
    const QDate date = ParseShortDate(text, locale);
    if (!date.isValid())
        return false;
    *out = FormatShortDate(date, locale);
    return true;
}

QTime ParseTimeText(const QString& text, const QLocale& locale)
{
    const QStringList parts = text.trimmed().split(TimeSeparator(locale));
    // Also the bound for values[]: at most three parts get past here. "9:30" gives 09:30:00, while
    // "930" is a single part and fails.
    if (parts.size() < 2 || parts.size() > 3)
        return QTime();
    int values[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        if (part.isEmpty() || part.size() > 2)
            return QTime();
        for (QChar c : part) {
            if (!IsDigit(c))
                return QTime();
        }
        values[i] = part.toInt();
    }
    return QTime(values[0], values[1], values[2]);  // invalid when out of range
}

bool TidyTimeText(const QString& keyMask, const QString& text, QString* out, const QLocale& locale)
{
    *out = text;
    if (text.trimmed().isEmpty())
        return true;
    const QTime time = ParseTimeText(text, locale);
    if (!time.isValid())
        return false;
    Q_UNUSED(keyMask);  // both forms end as hh:nn:ss
    *out = time.toString(LongTimeFormat(locale));
    return true;
}

QString CurrentTimeText(const QString& keyMask, const QLocale& locale, const Clock& clock)
{
    const QString full = clock.now().time().toString(LongTimeFormat(locale));
    // Relies on the long format beginning with two-digit hours and minutes: "14:05:09" is cut to
    // "14:05".
    return TimeHasSeconds(keyMask) ? full : full.left(5);
}

bool IsOffsetUnit(bool dateMode, QChar key)
{
    const QChar u = key.toUpper();
    if (dateMode)
        return u == u'D' || u == u'W' || u == u'M' || u == u'Y';
    // M is minutes here and months above; S counts as 60 minutes in ApplyTimeOffset(), not as a
    // second.
    return u == u'M' || u == u'S';
}

bool OffsetKeyAccepted(bool dateMode, QChar key)
{
    return IsDigit(key) || IsOffsetUnit(dateMode, key);
}

namespace {

// Splits "14D" into number and unit; an unreadable number counts as 0.
bool SplitOffset(bool dateMode, const QString& entry, qint64* number, QChar* unit)
{
    const QString e = entry.trimmed();
    if (e.isEmpty() || !IsOffsetUnit(dateMode, e.back()))
        return false;
    *unit = e.back().toUpper();
    bool ok = false;
    // "D" alone has no digits and counts as 0, as does a number beyond 64 bits; only a missing or
    // foreign unit makes the call fail.
    const qint64 n = e.left(e.size() - 1).toLongLong(&ok);
    *number = ok && n >= 0 ? n : 0;
    return true;
}

}  // namespace

OffsetResult ApplyDateOffset(const QString& fieldText, QChar sign, const QString& entry,
                             const QLocale& locale, const Clock& clock)
{
    qint64 n = 0;
    QChar unit;
    if (!SplitOffset(true, entry, &n, &unit))
        return {OffsetOutcome::BadUnit, QString()};
    // The limit itself is still allowed. Checking it before the cast to int below keeps that cast
    // in range.
    const qint64 limit = unit == u'D' ? 3650 : unit == u'W' ? 521 : unit == u'M' ? 2400 : 200;
    if (n > limit)
        return {OffsetOutcome::TooHigh, QString()};
    QDate base = ParseShortDate(fieldText, locale, YearDigits::TwoOrFour, clock);
    if (!base.isValid())
        base = clock.today();
    // With a minus, "14D" takes 20 March to 6 March; any other sign adds.
    const int v = int(sign == u'-' ? -n : n);
    QDate result;
    if (unit == u'D')
        result = base.addDays(v);
    else if (unit == u'W')
        result = base.addDays(qint64(v) * 7);
    else if (unit == u'M')
        result = base.addMonths(v);  // keeps the day, stepping back to the month's last day
    else
        result = base.addYears(v);
    return {OffsetOutcome::Applied, FormatShortDate(result, locale)};
}

OffsetResult ApplyTimeOffset(const QString& fieldText, QChar sign, const QString& entry,
                             const QLocale& locale, const Clock& clock)
{
    qint64 n = 0;
    QChar unit;
    if (!SplitOffset(false, entry, &n, &unit))
        return {OffsetOutcome::BadUnit, QString()};
    QTime base = ParseTimeText(fieldText, locale);
    if (!base.isValid())
        base = clock.now().time();
    // Whole days cancel out, so the number is cut to below 1440 before the multiplication, which
    // then cannot overflow however large the entry is.
    const qint64 minutes = unit == u'S' ? (n % 1440) * 60 : n % 1440;
    qint64 total = base.hour() * 60 + base.minute() + (sign == u'-' ? -minutes : minutes);
    // The remainder keeps its sign in C++, hence the added day: 00:30 less 45 minutes is -15,
    // which becomes 1425, or 23:45. Seconds of the base time are dropped.
    total = ((total % 1440) + 1440) % 1440;
    const QTime result(int(total / 60), int(total % 60), 0);
    return {OffsetOutcome::Applied, result.toString(LongTimeFormat(locale))};
}

int TextAsInteger(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // A real 0 and unreadable text look the same to the caller.
    return ok ? v : 0;
}

QDate TextAsDate(const QString& text, const QLocale& locale)
{
    return ParseShortDate(text, locale);
}

}  // namespace vek
