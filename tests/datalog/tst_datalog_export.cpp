// Sessions as CSV, row for row from data memory files built record by record.
#include "tests/support/datamemoryfixture.h"
#include "datalog/datamemory.h"
#include "datalog/sessionexport.h"

#include <QtTest>

using namespace vek;
using vek::test::DataMemoryFixture;
using vek::test::kMarch5th2010At1407;

namespace {

// Sixteen columns, shared by both exports. AllSessionsCsv puts "session,name," in front of them,
// so a column added or moved here also shifts every expected row below.
const char* const kHeader =
    "time,module_time,minute,pressure_psi,temperature_f,Radio Link,Evacuation confirmed,"
    "Evacuation,Low Battery Alarm,Temperature Alarm,Manual Alarm,Motion Alarm,pressure_bar,"
    "temperature_c,to_low_air_min,to_empty_min";

// No cylinder type: no low air, and these short sessions have no five minutes to rate.
const StatsOptions kNoType;

// On this day the old firmware's decade window runs from 21.12.2016 to 21.12.2026.
const QDate kToday(2026, 12, 14);

// Keeps only the walk's sessions. Tests that also need the firmware age or the rated pressure call
// LoadDataMemory themselves.
QList<Session> Decode(const DataMemoryFixture& f)
{
    return LoadDataMemory(f.bytes()).walk.sessions;
}

}  // namespace

// Qt Test runs each slot without the _data suffix once per row of its _data partner, or once if it
// has none. Column names and types there must match the QFETCH calls.
class TestSessionExport : public QObject {
    Q_OBJECT
private slots:
    void csvField_data();
    void csvField();
    void csvTextCell_data();
    void csvTextCell();
    void oneSessionRowForRow();
    void timesAsShown_data();
    void timesAsShown();
    void allSessionsWithQuotedName();
    void minutesLeft();
};

// CsvField alone: a comma, quote, CR or LF puts the field in quotes, and inner quotes are doubled.
// Spaces stay as they are, and empty text stays empty instead of becoming a pair of quotes.
void TestSessionExport::csvField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << "ANNA"
                           << "ANNA";
    QTest::newRow("spaces kept") << " A B "
                                 << " A B ";
    QTest::newRow("comma") << "SMITH, J"
                           << "\"SMITH, J\"";
    QTest::newRow("quote doubled") << "O\"NEIL"
                                   << "\"O\"\"NEIL\"";
    QTest::newRow("line break") << "A\nB"
                                << "\"A\nB\"";
    QTest::newRow("carriage return") << "A\rB"
                                     << "\"A\rB\"";
    QTest::newRow("empty") << ""
                           << "";
}

void TestSessionExport::csvField()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QCOMPARE(CsvField(text), field);
}

// CsvTextCell alone: control characters are dropped, and an apostrophe goes in front of text that
// a spreadsheet would take for a formula. Quoting is not part of it, so the quotes in the
// HYPERLINK row stay single.
void TestSessionExport::csvTextCell_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cell");
    QTest::newRow("plain") << "ANNA"
                           << "ANNA";
    QTest::newRow("equals sign inside") << "A=B"
                                        << "A=B";
    QTest::newRow("formula") << "=HYPERLINK(\"x\")"
                             << "'=HYPERLINK(\"x\")";
    QTest::newRow("plus") << "+1+2"
                          << "'+1+2";
    QTest::newRow("minus") << "-2+3"
                           << "'-2+3";
    QTest::newRow("at sign") << "@SUM(A1)"
                             << "'@SUM(A1)";
    // A leading tab or carriage return is removed yet still earns the apostrophe, although the X
    // left behind starts no formula.
    QTest::newRow("tab in front") << "\tX"
                                  << "'X";
    QTest::newRow("carriage return in front") << "\rX"
                                              << "'X";
    // The formula check has to see the text without its control characters: the equals sign is
    // second in the input but would be first in the cell.
    QTest::newRow("formula behind a control character") << "\x01=1+1"
                                                        << "'=1+1";
    // The explicit length of 5 carries both NULs into the string; a plain literal would end at the
    // first one.
    QTest::newRow("NUL bytes") << QString::fromLatin1("AB\0\0C", 5) << "ABC";
    QTest::newRow("escape sequence") << "\x1B[31mRED"
                                     << "[31mRED";
    // Built from a QChar because Qt Test reads a plain literal as UTF-8, where a lone 0x9B byte is
    // invalid.
    QTest::newRow("C1 control") << QString(QChar(0x9B)) + "2J"
                                << "2J";
    // Nothing is left after the tab is dropped, so no apostrophe is added either.
    QTest::newRow("only a tab") << "\t"
                                << "";
}

void TestSessionExport::csvTextCell()
{
    QFETCH(QString, text);
    QFETCH(QString, cell);
    QCOMPARE(CsvTextCell(text), cell);
}

void TestSessionExport::oneSessionRowForRow()
{
    DataMemoryFixture f;
    // Across midnight, every flag once, the pressure extremes and a 0xFF minute.
    f.start(QDateTime(QDate(2010, 3, 5), QTime(23, 58)))
        .minute(0, 19, 0x80, 5110)
        .minute(1, 255, 0x40, 0)
        .minute(2, 23, 0x20, 10)
        .minute(3, 23, 0x10 | 0x08, 3000)
        .minute(4, 23, 0x04 | 0x02, 2990);
    const QList<Session> sessions = Decode(f);
    // A failed QCOMPARE leaves the function, so sessions[0] below is not reached with an empty
    // list.
    QCOMPARE(sessions.size(), 1);
    const QStringList rows = QString::fromUtf8(SessionCsv(sessions[0], false, kToday, kNoType))
                                 .split(QStringLiteral("\r\n"));
    // The flag columns follow the bits from 0x80 down to 0x02. 0x80 is inverted: set in minute 0,
    // it gives Radio Link 0, and the other rows, without it, give 1. The raw temperatures 19, 23
    // and 255 come out as 32, 41 and 171 °F.
    const QStringList expected{
        QString::fromLatin1(kHeader),
        "2010-03-05T23:58:00,2010-03-05T23:58:00,0,5110,32,0,0,0,0,0,0,0,352.3,0.0,,",
        "2010-03-05T23:59:00,2010-03-05T23:59:00,1,0,171,1,1,0,0,0,0,0,0.0,77.2,,",
        "2010-03-06T00:00:00,2010-03-06T00:00:00,2,10,41,1,0,1,0,0,0,0,0.7,5.0,,",
        "2010-03-06T00:01:00,2010-03-06T00:01:00,3,3000,41,1,0,0,1,1,0,0,206.8,5.0,,",
        "2010-03-06T00:02:00,2010-03-06T00:02:00,4,2990,41,1,0,0,0,0,1,1,206.2,5.0,,",
        "",  // the last row ends with CRLF as well
    };
    QCOMPARE(rows, expected);
}

// "time" is what the chart and the session list show, "module_time" what the module stored.
void TestSessionExport::timesAsShown_data()
{
    QTest::addColumn<bool>("oldFirmware");
    QTest::addColumn<QDateTime>("stored");
    QTest::addColumn<QString>("shown");  // of the second minute
    const QDateTime june2009(QDate(2009, 6, 1), QTime(10, 0));
    QTest::newRow("new firmware: as stored") << false << june2009 << "2009-06-01T10:01:00";
    // 2009 lies before the window; ten years on, 2019 falls inside it, while 2029 would be past
    // its end.
    QTest::newRow("old firmware: decades brought forward")
        << true << june2009 << "2019-06-01T10:01:00";
    // The date is left out of "time" only; module_time still carries the stored 2010-01-01.
    QTest::newRow("old firmware, no sound date: the time of day only")
        << true << QDateTime(QDate(2010, 1, 1), QTime(8, 0)) << "08:01:00";
}

void TestSessionExport::timesAsShown()
{
    QFETCH(bool, oldFirmware);
    QFETCH(QDateTime, stored);
    QFETCH(QString, shown);
    DataMemoryFixture f;
    // The two firmware bytes decide whether the file counts as old, which is checked below before
    // any row is compared. Minutes 0 and 1 are written.
    f.setFirmware(oldFirmware ? 0x02 : 0x04, oldFirmware ? 0x11 : 0x00).start(stored).minutes(0, 1);
    const DataMemoryContent content = LoadDataMemory(f.bytes());
    QCOMPARE(content.oldFirmware, oldFirmware);
    // One minute after the stored start, whatever the firmware: module_time is not moved by
    // decades.
    const QString moduleTime = stored.addSecs(60).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    const QString row =
        shown + u',' + moduleTime + QStringLiteral(",1,3000,41,1,0,0,0,0,0,0,206.8,5.0,,");
    // Piece 0 is the header and piece 1 is minute 0, so value(2) is minute 1. With too few rows it
    // gives an empty string and the comparison fails.
    QCOMPARE(
        QString::fromUtf8(SessionCsv(content.walk.sessions.at(0), oldFirmware, kToday, kNoType))
            .split(QStringLiteral("\r\n"))
            .value(2),
        row);
    // The same row behind session number 1 and an empty name, as no name tag was recorded.
    QCOMPARE(QString::fromUtf8(AllSessionsCsv(content.walk.sessions, oldFirmware, kToday, kNoType))
                 .split(QStringLiteral("\r\n"))
                 .value(2),
             QStringLiteral("1,,") + row);
}

void TestSessionExport::allSessionsWithQuotedName()
{
    DataMemoryFixture f;
    // Adding 60 to the start moves it one hour, from 14:07 to 15:07. The second session has no
    // name tag and must not inherit the first one's. The third name's length of 16 includes its
    // closing NUL.
    f.start(kMarch5th2010At1407)
        .nameTag("O\"NEIL, J\xFC")
        .minutes(0, 1)
        .start(kMarch5th2010At1407 + 60)
        .minute(0)
        .start(kMarch5th2010At1407 + 120)
        .nameTag(QByteArray("=HYPERLINK(\"x\")\0", 16))
        .minute(0);
    const QList<Session> sessions = Decode(f);
    QCOMPARE(sessions.size(), 3);
    const QByteArray csv = AllSessionsCsv(sessions, false, kToday, kNoType);
    const QStringList rows = QString::fromUtf8(csv).split(QStringLiteral("\r\n"));
    // Without the blanks that pad the record's 18 characters.
    const QString name = QString::fromUtf8("\"O\"\"NEIL, J\xC3\xBC\"");
    // The name is repeated on each row of its session. The third passes through both steps: first
    // the NUL goes and the apostrophe comes, then the field is quoted and its inner quotes are
    // doubled.
    const QStringList expected{
        QStringLiteral("session,name,") + QString::fromLatin1(kHeader),
        "1," + name
            + ",2010-03-05T14:07:00,2010-03-05T14:07:00,0,3000,41,1,0,0,0,0,0,0,206.8,5.0,,",
        "1," + name
            + ",2010-03-05T14:08:00,2010-03-05T14:08:00,1,3000,41,1,0,0,0,0,0,0,206.8,5.0,,",
        "2,,2010-03-05T15:07:00,2010-03-05T15:07:00,0,3000,41,1,0,0,0,0,0,0,206.8,5.0,,",
        // No formula, no NUL byte.
        "3,\"'=HYPERLINK(\"\"x\"\")\",2010-03-05T16:07:00,2010-03-05T16:07:00,0,3000,41,1,0,0,0,0,"
        "0,0,206.8,5.0,,",
        "",
    };
    QCOMPARE(rows, expected);
    // UTF-8 on disk: the name's u-umlaut is two bytes.
    QVERIFY(csv.contains("J\xC3\xBC"));
}

// The minutes left at the rate over five minutes back: at minute 5 (2,500 psi) 100 psi/min
// over minute 0 leaves (2,500 - 990) / 100 = 15.1 minutes to low air on a 3,000 psi type and
// 25.0 to empty; at minute 6, 14.1 and 24.0. None before five minutes have passed.
void TestSessionExport::minutesLeft()
{
    DataMemoryFixture f;
    // This status byte makes the file report a 3,000 psi rating, which the low air figure depends
    // on; the comparison below confirms it before the rows are read.
    f.statusByte(5, 0xBB).start(kMarch5th2010At1407);
    for (int m = 0; m <= 6; ++m)
        f.minute(m, 23, 0, 3000 - 100 * m);
    const DataMemoryContent content = LoadDataMemory(f.bytes());
    StatsOptions options;
    options.ratedPsi = content.ratedPressurePsi;
    QCOMPARE(options.ratedPsi, std::optional<int>(3000));
    QStringList tails;
    // mid(1, 7) skips the header and the empty piece after the last CRLF. section(',', -2) keeps
    // the last two fields with the comma between them, so a row without estimates yields just ",".
    for (const QString& row :
         QString::fromUtf8(SessionCsv(content.walk.sessions.at(0), false, kToday, options))
             .split(QStringLiteral("\r\n"))
             .mid(1, 7))
        tails << row.section(u',', -2);
    QCOMPARE(tails, QStringList({",", ",", ",", ",", ",", "15.1,25.0", "14.1,24.0"}));
}

QTEST_GUILESS_MAIN(TestSessionExport)
#include "tst_datalog_export.moc"
