/*
 * Turns dates and times into text and back and compares the results with fixed expectations:
 * numeric short dates by locale, completion of two-digit years from a clock, the display texts and
 * the ISO form. A slot ending in _data fills a table, and Qt Test then runs the slot of the same
 * name once per row, so a new case is usually a new row. The named texts depend on the local time
 * zone. That is why main() sets TZ before Qt first asks for the zone, and why named() skips its
 * rows when the setting had no effect.
 */
#include "core/datetimeformat.h"

#include <QTest>
#include <QTimeZone>

using namespace vek;

class TestDateTime : public QObject {
    Q_OBJECT
private slots:
    void formats_data();
    void formats();
    void normalise_data();
    void normalise();
    void parse_data();
    void parse();
    void clocks();
    void named_data();
    void named();
    void isoRoundTrip_data();
    void isoRoundTrip();
};

// The rows expect a two-digit day and month, a four-digit year and a 24-hour clock for each
// locale, en_US included. What the locale decides is the order of the parts and the separators.
void TestDateTime::formats_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("shortDate");
    QTest::addColumn<QString>("longTime");
    QTest::addColumn<QString>("sample");  // 5 March 2014
    QTest::newRow("de_DE") << "de_DE"
                           << "dd.MM.yyyy"
                           << "HH:mm:ss"
                           << "05.03.2014";
    QTest::newRow("en_GB") << "en_GB"
                           << "dd/MM/yyyy"
                           << "HH:mm:ss"
                           << "05/03/2014";
    QTest::newRow("en_US") << "en_US"
                           << "MM/dd/yyyy"
                           << "HH:mm:ss"
                           << "03/05/2014";
    // A locale that spells out its month gives no numeric pattern to keep, so the fallback
    // dd.MM.yyyy is expected, as in the "month names" row of normalise_data().
    QTest::newRow("C, month names") << "C"
                                    << "dd.MM.yyyy"
                                    << "HH:mm:ss"
                                    << "05.03.2014";
    QTest::newRow("sv_SE, year first") << "sv_SE"
                                       << "yyyy-MM-dd"
                                       << "HH:mm:ss"
                                       << "2014-03-05";
    // The time separator follows the locale too, so a colon must not be hard-wired anywhere in the
    // time format.
    QTest::newRow("fi_FI, point in time") << "fi_FI"
                                          << "dd.MM.yyyy"
                                          << "HH.mm.ss"
                                          << "05.03.2014";
    QTest::newRow("bg_BG, quoted literal") << "bg_BG"
                                           << "dd.MM.yyyy"
                                           << "HH:mm:ss"
                                           << "05.03.2014";
}

void TestDateTime::formats()
{
    QFETCH(QString, locale);
    QFETCH(QString, shortDate);
    QFETCH(QString, longTime);
    QFETCH(QString, sample);
    const QLocale l(locale);
    QCOMPARE(ShortDateFormat(l), shortDate);
    QCOMPARE(LongTimeFormat(l), longTime);
    // Day 5 and month 3 are both below 10 and differ from each other, so a missing leading zero or
    // a swapped order changes the text. The next line reads the same text back, which ties
    // formatting and parsing to one pattern.
    QCOMPARE(FormatShortDate(QDate(2014, 3, 5), l), sample);
    QCOMPARE(ParseShortDate(sample, l), QDate(2014, 3, 5));
    // An evening hour with a one-digit minute and second shows the 24-hour clock and the padding
    // at once: fi_FI must give 21.04.09, the others 21:04:09.
    QCOMPARE(QTime(21, 4, 9).toString(LongTimeFormat(l)),
             QStringLiteral("21") + TimeSeparator(l) + "04" + TimeSeparator(l) + "09");
}

// Input patterns use Qt's date format letters. A pattern that can be made numeric keeps its order
// and separator with the parts widened; one that cannot is replaced as a whole by dd.MM.yyyy.
void TestDateTime::normalise_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");
    QTest::newRow("short year") << "dd.MM.yy"
                                << "dd.MM.yyyy";
    QTest::newRow("one-digit parts") << "M/d/yy"
                                     << "MM/dd/yyyy";
    // Blanks and the point at the end go, while the year stays in front. Without this, a typed
    // 2014.03.05 would not match the pattern.
    QTest::newRow("year first, trailing point") << "yyyy. MM. dd."
                                                << "yyyy.MM.dd";
    // The quoted text is dropped together with the blank and the point before it, and d and yy are
    // widened in the same pass.
    QTest::newRow("quoted literal") << "d.MM.yy 'г'."
                                    << "dd.MM.yyyy";
    // The slash stands inside quotes, so it is literal text. The separator has to be taken from
    // the dashes that follow.
    QTest::newRow("quoted separator-like text") << "'x/'dd-MM-yyyy"
                                                << "dd-MM-yyyy";
    QTest::newRow("weekday in front") << "ddd dd/MM/yyyy"
                                      << "dd/MM/yyyy";
    QTest::newRow("month names") << "d MMM yyyy"
                                 << "dd.MM.yyyy";
    // A date without its year cannot be read back, so the result must hold one although the
    // locale's pattern does not.
    QTest::newRow("no year") << "dd.MM"
                             << "dd.MM.yyyy";
    // The year-first order is not kept here: with nothing between the parts, the whole pattern
    // gives way to the fallback.
    QTest::newRow("no separator") << "yyyyMMdd"
                                  << "dd.MM.yyyy";
    QTest::newRow("empty") << ""
                           << "dd.MM.yyyy";
}

void TestDateTime::normalise()
{
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    QCOMPARE(NormaliseShortDatePattern(pattern), expected);
}

// An invalid QDate() as expectation means that the text must be refused. Both date columns belong
// to the same text, read once with two- or four-digit years allowed and once with four digits
// demanded.
void TestDateTime::parse_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected");
    QTest::addColumn<QDate>("fourDigitYear");  // with YearDigits::Four
    QTest::newRow("one-digit parts") << "de_DE"
                                     << "1.3.2014" << QDate(2014, 3, 1) << QDate(2014, 3, 1);
    QTest::newRow("blanks around") << "de_DE"
                                   << " 15.03.2024 " << QDate(2024, 3, 15) << QDate(2024, 3, 15);
    // The one row where the two modes differ: 24 becomes 2024 against the clock of 2030 in
    // parse(), and is refused when four digits are demanded.
    QTest::newRow("two-digit year") << "de_DE"
                                    << "15.03.24" << QDate(2024, 3, 15) << QDate();
    // The shape is right but the day does not exist. It must be refused, not rolled over to 3
    // March.
    QTest::newRow("31 February") << "de_DE"
                                 << "31.02.2014" << QDate() << QDate();
    QTest::newRow("month 0") << "de_DE"
                             << "05.00.2014" << QDate() << QDate();
    // Day and month would fit, yet a slash is not the German separator, so the text is refused
    // rather than guessed at.
    QTest::newRow("wrong separator") << "de_DE"
                                     << "05/03/2014" << QDate() << QDate();
    QTest::newRow("letters") << "de_DE"
                             << "05.Mar.2014" << QDate() << QDate();
    QTest::newRow("three-digit year") << "de_DE"
                                      << "05.03.201" << QDate() << QDate();
    QTest::newRow("empty") << "de_DE"
                           << "" << QDate() << QDate();
    QTest::newRow("US order") << "en_US"
                              << "12/31/2009" << QDate(2009, 12, 31) << QDate(2009, 12, 31);
    // 31 stands where en_US has the month. The parser must not try the other order, or a mistyped
    // date would silently become a different one.
    QTest::newRow("US order, day 31 as month") << "en_US"
                                               << "31/12/2009" << QDate() << QDate();
}

void TestDateTime::parse()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    QFETCH(QDate, fourDigitYear);
    // A pinned clock keeps the result of the two-digit year the same in whatever year the tests
    // run.
    const FixedClock clock(QDateTime(QDate(2030, 6, 1), QTime(12, 0)));
    QCOMPARE(ParseShortDate(text, QLocale(locale), YearDigits::TwoOrFour, clock), expected);
    QCOMPARE(ParseShortDate(text, QLocale(locale), YearDigits::Four, clock), fourDigitYear);
}

void TestDateTime::clocks()
{
    const QDateTime pinned(QDate(2014, 3, 10), QTime(14, 3, 7, 45));
    FixedClock fixed(pinned);
    QCOMPARE(fixed.today(), QDate(2014, 3, 10));
    QCOMPARE(fixed.now(), pinned);
    fixed.set(pinned.addDays(1));
    QCOMPARE(fixed.today(), QDate(2014, 3, 11));
    const Clock& system = TheSystemClock();
    // The two clocks are read one after the other and so may differ slightly. An hour's slack is
    // ample for that and still catches a wrong day or a zone mix-up of more than an hour.
    QVERIFY(qAbs(system.now().secsTo(QDateTime::currentDateTime())) < 3600);
}

// The named texts of the Summary, the report, the History tool and the CLI's history, with the
// local zone pinned to one with daylight saving so that local and UTC differ.
void TestDateTime::named_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("asHeld");
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("utc");
    QTest::addColumn<QString>("isoMs");
    QTest::addColumn<QString>("isoSeconds");
    QTest::addColumn<QString>("stamp");
    const QTimeZone utc = QTimeZone::utc();
    // Berlin is two hours ahead of UTC on this date, so 11:40 becomes 13:40 in the local column
    // alone. The 123 ms show up only in the ISO text with milliseconds, and the file stamp uses
    // the time as held.
    QTest::newRow("summer") << QDateTime(QDate(2026, 10, 2), QTime(11, 40, 5, 123), utc)
                            << "2026-10-02 11:40"
                            << "2026-10-02 13:40"
                            << "2026-10-02 11:40"
                            << "2026-10-02T11:40:05.123Z"
                            << "2026-10-02T11:40:05Z"
                            << "20261002_1140";
    // The local day is another one than the UTC day.
    QTest::newRow("new year") << QDateTime(QDate(2026, 12, 31), QTime(23, 30), utc)
                              << "2026-12-31 23:30"
                              << "2027-01-01 00:30"
                              << "2026-12-31 23:30"
                              << "2026-12-31T23:30:00.000Z"
                              << "2026-12-31T23:30:00Z"
                              << "20261231_2330";
    // A local time is turned into UTC for the ISO texts, and shown as held.
    QTest::newRow("local input") << QDateTime(QDate(2026, 1, 5), QTime(8, 7), Qt::LocalTime)
                                 << "2026-01-05 08:07"
                                 << "2026-01-05 08:07"
                                 << "2026-01-05 07:07"
                                 << "2026-01-05T07:07:00.000Z"
                                 << "2026-01-05T07:07:00Z"
                                 << "20260105_0807";
    // An invalid time gives empty text from each function, not a text made of zeros or
    // placeholders.
    QTest::newRow("invalid") << QDateTime() << ""
                             << ""
                             << ""
                             << ""
                             << ""
                             << "";
}

void TestDateTime::named()
{
    // The local column holds Berlin times, so under another zone the rows would fail without
    // saying anything about the code under test.
    if (QTimeZone::systemTimeZoneId() != "Europe/Berlin")
        QSKIP("the local zone could not be pinned to Europe/Berlin");
    QFETCH(QDateTime, time);
    QFETCH(QString, asHeld);
    QFETCH(QString, local);
    QFETCH(QString, utc);
    QFETCH(QString, isoMs);
    QFETCH(QString, isoSeconds);
    QFETCH(QString, stamp);
    QCOMPARE(DisplayDateTime(time), asHeld);
    QCOMPARE(DisplayLocal(time), local);
    QCOMPARE(DisplayUtc(time), utc);
    QCOMPARE(IsoUtc(time), isoMs);
    QCOMPARE(IsoUtc(time, IsoPrecision::Seconds), isoSeconds);
    QCOMPARE(FileStamp(time), stamp);
    // The first ten characters are the date part, such as 2026-10-02. For the invalid row both
    // sides are empty.
    QCOMPARE(DisplayDate(time.date()), asHeld.left(10));
}

void TestDateTime::isoRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    const QTimeZone utc = QTimeZone::utc();
    QTest::newRow("milliseconds") << "2026-10-02T13:40:05.123Z"
                                  << QDateTime(QDate(2026, 10, 2), QTime(13, 40, 5, 123), utc);
    QTest::newRow("seconds") << "2026-10-02T13:40:05Z"
                             << QDateTime(QDate(2026, 10, 2), QTime(13, 40, 5), utc);
    // The offset is taken off: 15:40:05 at +02:00 is 13:40:05 in UTC.
    QTest::newRow("offset") << "2026-10-02T15:40:05+02:00"
                            << QDateTime(QDate(2026, 10, 2), QTime(13, 40, 5), utc);
    // Written without a zone: UTC, never the reader's local time.
    QTest::newRow("no zone") << "2026-10-02T13:40:05"
                             << QDateTime(QDate(2026, 10, 2), QTime(13, 40, 5), utc);
    QTest::newRow("not a time") << "02.10.2026 13:40" << QDateTime();
    QTest::newRow("empty") << "" << QDateTime();
}

void TestDateTime::isoRoundTrip()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const QDateTime read = FromIsoUtc(text);
    // Validity is compared first, and a refused text ends the test there, because time spec and
    // round trip mean nothing for an invalid time.
    QCOMPARE(read.isValid(), expected.isValid());
    if (!expected.isValid())
        return;
    QCOMPARE(read, expected);
    // QDateTime compares instants, so a result still held at +02:00 would pass the line above.
    // This one demands that it really is in UTC.
    QCOMPARE(read.timeSpec(), Qt::UTC);
    // IsoUtc() writes milliseconds by default, so the .123 of the first row has to survive the way
    // out and back.
    QCOMPARE(FromIsoUtc(IsoUtc(read)), read);
}

int main(int argc, char** argv)
{
    // The local zone of the named texts' cases, set before Qt reads it.
    qputenv("TZ", "Europe/Berlin");
    TestDateTime test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_core_datetime.moc"
