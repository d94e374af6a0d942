#pragma once
// The one rule for figures the program adds to what the module's own windows show: the locale's
// digits with thousands grouped, and a count's noun in the right number.
#include <QLocale>
#include <QString>

namespace vek {

// The locale with thousands grouped even where it leaves them out by default (the C locale).
QLocale FigureLocale(const QLocale& locale = QLocale());

// "8,192" in the given locale (the program's default: the system's).
QString FigureText(qint64 value, const QLocale& locale = QLocale());
// "3,020.5" with that many decimals; a value that rounds to zero has no minus sign.
QString FigureText(double value, int decimals, const QLocale& locale = QLocale());

// "1 record", "2 records", "8,192 bytes", "0 downloads".
QString CountText(qint64 count, const QString& singular, const QString& plural,
                  const QLocale& locale = QLocale());

}  // namespace vek
