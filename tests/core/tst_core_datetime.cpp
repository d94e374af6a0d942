#include "core/datetimeformat.h"

#include <QTest>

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
};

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
    QTest::newRow("C, month names") << "C"
                                    << "dd.MM.yyyy"
                                    << "HH:mm:ss"
                                    << "05.03.2014";
    QTest::newRow("sv_SE, year first") << "sv_SE"
                                       << "yyyy-MM-dd"
                                       << "HH:mm:ss"
                                       << "2014-03-05";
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
    QCOMPARE(FormatShortDate(QDate(2014, 3, 5), l), sample);
    QCOMPARE(ParseShortDate(sample, l), QDate(2014, 3, 5));
    QCOMPARE(QTime(21, 4, 9).toString(LongTimeFormat(l)),
             QStringLiteral("21") + TimeSeparator(l) + "04" + TimeSeparator(l) + "09");
}

void TestDateTime::normalise_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");
    QTest::newRow("short year") << "dd.MM.yy"
                                << "dd.MM.yyyy";
    QTest::newRow("one-digit parts") << "M/d/yy"
                                     << "MM/dd/yyyy";
    QTest::newRow("year first, trailing point") << "yyyy. MM. dd."
                                                << "yyyy.MM.dd";
    QTest::newRow("quoted literal") << "d.MM.yy 'г'."
                                    << "dd.MM.yyyy";
    QTest::newRow("quoted separator-like text") << "'x/'dd-MM-yyyy"
                                                << "dd-MM-yyyy";
    QTest::newRow("weekday in front") << "ddd dd/MM/yyyy"
                                      << "dd/MM/yyyy";
    QTest::newRow("month names") << "d MMM yyyy"
                                 << "dd.MM.yyyy";
    QTest::newRow("no year") << "dd.MM"
                             << "dd.MM.yyyy";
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
    QTest::newRow("two-digit year") << "de_DE"
                                    << "15.03.24" << QDate(2024, 3, 15) << QDate();
    QTest::newRow("31 February") << "de_DE"
                                 << "31.02.2014" << QDate() << QDate();
    QTest::newRow("month 0") << "de_DE"
                             << "05.00.2014" << QDate() << QDate();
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
    QTest::newRow("US order, day 31 as month") << "en_US"
                                               << "31/12/2009" << QDate() << QDate();
}

void TestDateTime::parse()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    QFETCH(QDate, fourDigitYear);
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
    QVERIFY(qAbs(system.now().secsTo(QDateTime::currentDateTime())) < 3600);
}

QTEST_APPLESS_MAIN(TestDateTime)
#include "tst_core_datetime.moc"
