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

// Named date-time texts for what the program adds beyond the module's own windows: the Summary,
// the report, the History tool and `veklink-cli history`. ISO 8601 order ("2026-10-02 13:40"),
// which no reader takes for another day. Empty for an invalid time.
//
// The time as it is held, without turning it into another zone: the module's clock knows no
// zone, so its times are shown as read.
QString DisplayDateTime(const QDateTime& t);
// A moment (a record's UTC time) in the computer's local time: what a technician expects.
QString DisplayLocal(const QDateTime& t);
// The same moment in UTC, for a reader who asks for it.
QString DisplayUtc(const QDateTime& t);
// The date alone, "2026-10-02".
QString DisplayDate(const QDate& date);

// ISO 8601 in UTC with the "Z", as the history's database, queue file and JSON keep it:
// "2026-10-02T13:40:05.123Z" with milliseconds, "2026-10-02T13:40:05Z" with seconds.
enum class IsoPrecision { Milliseconds, Seconds };
QString IsoUtc(const QDateTime& t, IsoPrecision precision = IsoPrecision::Milliseconds);
// Reads such a text, with or without milliseconds; a text without a zone counts as UTC.
// Invalid for anything else.
QDateTime FromIsoUtc(const QString& text);

// The minute in a data log file's name, "yyyymmdd_hhnn", as the time is held.
QString FileStamp(const QDateTime& t);

}  // namespace vek
