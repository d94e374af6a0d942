/*
 * Formats numbers and counts through FigureLocale, so thousands are grouped the same way in each.
 */
#include "core/numbertext.h"

#include <cmath>

namespace vek {

QLocale FigureLocale(const QLocale& locale)
{
    QLocale l = locale;
    // Clears just this option on a copy; the caller's locale and its other options stay as they
    // were.
    l.setNumberOptions(l.numberOptions() & ~QLocale::OmitGroupSeparator);
    return l;
}

QString FigureText(qint64 value, const QLocale& locale)
{
    return FigureLocale(locale).toString(value);
}

// With one decimal, -0.04 scales to 0.4, below 0.5, and is replaced by plain zero.
QString FigureText(double value, int decimals, const QLocale& locale)
{
    // No "-0.0" for a value that rounds to zero.
    if (std::abs(value) * std::pow(10.0, decimals) < 0.5)
        value = 0.0;
    return FigureLocale(locale).toString(value, 'f', decimals);
}

QString CountText(qint64 count, const QString& singular, const QString& plural,
                  const QLocale& locale)
{
    return FigureText(count, locale) + QLatin1Char(' ') + (count == 1 ? singular : plural);
}

}  // namespace vek
