/*
 * Formats and parses dates and times, in the system's style for short dates and in fixed ISO-like
 * patterns elsewhere. The locale's short pattern is reduced to a DatePattern, an order of three
 * letters plus a separator, and both the format string and ParseShortDate are driven by it, so a
 * date written by FormatShortDate can be read back with the same locale. The patterns are worked
 * out anew on each call, with nothing cached. Invalid times and dates become empty strings, and
 * unreadable text becomes an invalid date or time.
 */
#include "core/datetimeformat.h"

#include <QTimeZone>

namespace vek {

namespace {

struct DatePattern {
    QString order;  // "dMy" in the system's order
    QChar separator;
};

// Reads the order of day, month and year and the separator from the system's short date
// pattern; quoted literals are skipped. Month names, or a pattern we cannot read, give the
// day-month-year form with points.
DatePattern ReadDatePattern(const QString& pattern)
{
    const DatePattern fallback{QStringLiteral("dMy"), u'.'};
    QString order;
    QChar separator;
    bool inQuote = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\'') {
            inQuote = !inQuote;
            continue;
        }
        if (inQuote)
            continue;
        if (c == u'd' || c == u'M' || c == u'y') {
            qsizetype run = 1;
            while (i + run < pattern.size() && pattern[i + run] == c)
                ++run;
            // Three or more M stand for a month name, which the digits-only parser could not read
            // back.
            if (c == u'M' && run >= 3)
                return fallback;
            // Stops on the last letter of the run; the loop's own increment then steps past it.
            i += run - 1;
            if (c == u'd' && run >= 3)
                continue;  // weekday name: not part of the numeric date
            if (!order.contains(c))
                order += c;
            continue;
        }
        if (c.isLetter())
            continue;
        // Only a sign between the first and third part counts. In "ddd, dd/MM/yyyy" the comma
        // comes while order is still empty and is passed over, so the slash becomes the separator.
        if (separator.isNull() && !order.isEmpty() && order.size() < 3 && !c.isSpace())
            separator = c;
    }
    // A pattern lacking one of the parts, or with nothing but spaces or letters between them, ends
    // here.
    if (order.size() != 3 || separator.isNull())
        return fallback;
    return {order, separator};
}

DatePattern ReadDatePattern(const QLocale& locale)
{
    return ReadDatePattern(locale.dateFormat(QLocale::ShortFormat));
}

// Widens each part to its full number of digits: "M/d/yy", read as order "Mdy" with a slash,
// becomes "MM/dd/yyyy".
QString FormatFrom(const DatePattern& p)
{
    QString format;
    for (QChar part : p.order) {
        if (!format.isEmpty())
            format += p.separator;
        format += part == u'd'   ? QStringLiteral("dd")
                  : part == u'M' ? QStringLiteral("MM")
                                 : QStringLiteral("yyyy");
    }
    return format;
}

}  // namespace

QString ShortDateFormat(const QLocale& locale)
{
    return FormatFrom(ReadDatePattern(locale));
}

QString NormaliseShortDatePattern(const QString& systemPattern)
{
    return FormatFrom(ReadDatePattern(systemPattern));
}

QChar DateSeparator(const QLocale& locale)
{
    return ReadDatePattern(locale).separator;
}

QChar TimeSeparator(const QLocale& locale)
{
    const QString pattern = locale.timeFormat(QLocale::ShortFormat);
    bool inQuote = false;
    bool afterHour = false;
    for (QChar c : pattern) {
        if (c == u'\'') {
            inQuote = !inQuote;
            continue;
        }
        if (inQuote)
            continue;
        if (c == u'h' || c == u'H') {
            afterHour = true;
            continue;
        }
        // The first sign after the hour is taken, so "h:mm AP" gives a colon. Reaching the minutes
        // without one, as in "HHmm", ends the search and the default colon is returned.
        if (afterHour && !c.isLetterOrNumber() && !c.isSpace())
            return c;
        if (afterHour && (c == u'm'))
            break;
    }
    return u':';
}

QString LongTimeFormat(const QLocale& locale)
{
    const QChar sep = TimeSeparator(locale);
    return QStringLiteral("HH") + sep + QStringLiteral("mm") + sep + QStringLiteral("ss");
}

QString FormatShortDate(const QDate& date, const QLocale& locale)
{
    if (!date.isValid())
        return QString();
    return date.toString(ShortDateFormat(locale));
}

QDate ParseShortDate(const QString& text, const QLocale& locale, YearDigits years,
                     const Clock& clock)
{
    // Day and month may have one or two digits; the year four, or two within this century.
    const DatePattern p = ReadDatePattern(locale);
    // Empty parts are kept by split, so a doubled separator gives four parts, or an empty one that
    // fails the size test below.
    const QStringList parts = text.trimmed().split(p.separator);
    if (parts.size() != 3)
        return QDate();
    int day = 0, month = 0, year = 0;
    for (int i = 0; i < 3; ++i) {
        const QString& part = parts[i];
        const QChar kind = p.order[i];
        const bool isYear = kind == u'y';
        const bool sizeOk =
            isYear ? (part.size() == 4 || (part.size() == 2 && years == YearDigits::TwoOrFour))
                   : (part.size() == 1 || part.size() == 2);
        if (!sizeOk)
            return QDate();
        // Checked digit by digit because toInt would also accept a sign, letting "+1" pass as a
        // two-character day.
        for (QChar c : part) {
            if (c < u'0' || c > u'9')
                return QDate();
        }
        // A two-digit year is added to the clock's century: with today in 2026, "45" gives 2000 +
        // 45 = 2045, never 1945.
        const int value = part.toInt();
        if (kind == u'd')
            day = value;
        else if (kind == u'M')
            month = value;
        else
            year = part.size() == 2 ? (clock.today().year() / 100) * 100 + value : value;
    }
    return QDate(year, month, day);  // invalid when the three form no date
}

namespace {

const QString& DisplayPattern()
{
    static const QString pattern = QStringLiteral("yyyy-MM-dd HH:mm");
    return pattern;
}

}  // namespace

QString DisplayDateTime(const QDateTime& t)
{
    return t.isValid() ? t.toString(DisplayPattern()) : QString();
}

QString DisplayLocal(const QDateTime& t)
{
    return t.isValid() ? t.toLocalTime().toString(DisplayPattern()) : QString();
}

QString DisplayUtc(const QDateTime& t)
{
    return t.isValid() ? t.toUTC().toString(DisplayPattern()) : QString();
}

QString DisplayDate(const QDate& date)
{
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

QString IsoUtc(const QDateTime& t, IsoPrecision precision)
{
    if (!t.isValid())
        return QString();
    return t.toUTC().toString(precision == IsoPrecision::Milliseconds ? Qt::ISODateWithMs
                                                                      : Qt::ISODate);
}

QDateTime FromIsoUtc(const QString& text)
{
    // Qt reads a text without a zone as local time; ours are all UTC.
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid())
        return QDateTime();
    // Relabels the same clock reading as UTC; calling toUTC() directly would shift it by the
    // computer's offset. A text with its own offset skips this and is converted below:
    // "15:40:05+02:00" becomes 13:40:05 UTC.
    if (t.timeSpec() == Qt::LocalTime)
        t = QDateTime(t.date(), t.time(), QTimeZone::utc());
    return t.toUTC();
}

QString FileStamp(const QDateTime& t)
{
    return t.isValid() ? t.toString(QStringLiteral("yyyyMMdd_HHmm")) : QString();
}

}  // namespace vek
