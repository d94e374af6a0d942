#pragma once
// The program's one rule for date and time texts shown to the user.
#include "core/clock.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

namespace vek {

// The system's short date pattern normalised to dd, MM and yyyy with the system's separator and
// order (de_DE dd.MM.yyyy, en_GB dd/MM/yyyy, en_US MM/dd/yyyy). A pattern with month names gives
// dd.MM.yyyy. As a Qt format string.
QString ShortDateFormat(const QLocale& locale = QLocale::system());
// The same rule applied to a Qt date pattern as the system gives it.
QString NormaliseShortDatePattern(const QString& systemPattern);
// "hh:nn:ss" with the system's time separator, 24-hour. As a Qt format string.
QString LongTimeFormat(const QLocale& locale = QLocale::system());
QChar DateSeparator(const QLocale& locale = QLocale::system());
QChar TimeSeparator(const QLocale& locale = QLocale::system());

QString FormatShortDate(const QDate& date, const QLocale& locale = QLocale::system());
// Reads a text in the short date format (day and month of one or two digits, a four-digit year
// or, unless Four is asked for, a two-digit one in the current century); invalid QDate when it
// is none.
// A two-digit year counts in the century of today's date on the clock.
enum class YearDigits { TwoOrFour, Four };
QDate ParseShortDate(const QString& text, const QLocale& locale = QLocale::system(),
                     YearDigits years = YearDigits::TwoOrFour,
                     const Clock& clock = TheSystemClock());

}  // namespace vek
