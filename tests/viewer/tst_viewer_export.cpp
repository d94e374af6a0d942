// Sessions as CSV, row for row from data memory files built record by record.
#include "tests/viewer/datamemoryfixture.h"
#include "viewer/datamemory.h"
#include "viewer/sessionexport.h"

#include <QtTest>

using namespace vek;
using vektest::DataMemoryFixture;
using vektest::kMarch5th2010At1407;

namespace {

// Checks the CSV text of sessions against rows written out by hand. A fixture builds the bytes of
// a data memory, Decode() runs them through the real loader, and the result goes to SessionCsv()
// or AllSessionsCsv(), so a fault in decoding fails these tests too. Both exports share this
// header, the second with "session,name," in front; a column added or moved must be changed here
// and in each expected row.
const char* const kHeader =
    "time,minute,pressure_psi,temperature_f,Radio Link,Evacuation confirmed,"
    "Evacuation,Low Battery Alarm,Temperature Alarm,Manual Alarm,Motion Alarm,pressure_bar,"
    "temperature_c";

QList<Session> Decode(const DataMemoryFixture& f)
{
    return LoadDataMemory(f.bytes()).walk.sessions;
}

}  // namespace

class TestSessionExport : public QObject {
    Q_OBJECT
private slots:
    void csvField_data();
    void csvField();
    void oneSessionRowForRow();
    void allSessionsWithQuotedName();
};

// Quotes appear only where a comma, a quote or a line break demands them; outer spaces and an
// empty text do not.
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

void TestSessionExport::oneSessionRowForRow()
{
    // Bit 0x80 works in reverse: minute 0 has it and shows Radio Link 0, the others show 1. Raw
    // temperatures 19 and 23 come out as 32 and 41 °F, and the 255 minute is kept as a row.
    DataMemoryFixture f;
    // Across midnight, every flag once, the pressure extremes and a 0xFF minute.
    f.start(QDateTime(QDate(2010, 3, 5), QTime(23, 58)))
        .minute(0, 19, 0x80, 5110)
        .minute(1, 255, 0x40, 0)
        .minute(2, 23, 0x20, 10)
        .minute(3, 23, 0x10 | 0x08, 3000)
        .minute(4, 23, 0x04 | 0x02, 2990);
    const QList<Session> sessions = Decode(f);
    QCOMPARE(sessions.size(), 1);
    // Splitting at CRLF leaves a bare LF inside a row, so a wrong line ending fails the
    // comparison.
    const QStringList rows =
        QString::fromUtf8(SessionCsv(sessions[0])).split(QStringLiteral("\r\n"));
    const QStringList expected{
        QString::fromLatin1(kHeader),
        "2010-03-05T23:58:00,0,5110,32,0,0,0,0,0,0,0,352.3,0.0",
        "2010-03-05T23:59:00,1,0,171,1,1,0,0,0,0,0,0.0,77.2",
        "2010-03-06T00:00:00,2,10,41,1,0,1,0,0,0,0,0.7,5.0",
        "2010-03-06T00:01:00,3,3000,41,1,0,0,1,1,0,0,206.8,5.0",
        "2010-03-06T00:02:00,4,2990,41,1,0,0,0,0,1,1,206.2,5.0",
        "",  // the last row ends with CRLF as well
    };
    QCOMPARE(rows, expected);
}

void TestSessionExport::allSessionsWithQuotedName()
{
    DataMemoryFixture f;
    // The start counts in minutes: 60 more turns 14:07 into 15:07. The second session gets no name
    // tag, so its name field is empty and unquoted.
    f.start(kMarch5th2010At1407)
        .nameTag("O\"NEIL, J\xFC")
        .minutes(0, 1)
        .start(kMarch5th2010At1407 + 60)
        .minute(0);
    const QList<Session> sessions = Decode(f);
    QCOMPARE(sessions.size(), 2);
    const QByteArray csv = AllSessionsCsv(sessions);
    const QStringList rows = QString::fromUtf8(csv).split(QStringLiteral("\r\n"));
    // The ten characters of the tag come back with eight trailing spaces, 18 in all, and the
    // export keeps them inside the quotes.
    const QString name = QString::fromUtf8("\"O\"\"NEIL, J\xC3\xBC        \"");
    const QStringList expected{
        QStringLiteral("session,name,") + QString::fromLatin1(kHeader),
        "1," + name + ",2010-03-05T14:07:00,0,3000,41,1,0,0,0,0,0,0,206.8,5.0",
        "1," + name + ",2010-03-05T14:08:00,1,3000,41,1,0,0,0,0,0,0,206.8,5.0",
        "2,,2010-03-05T15:07:00,0,3000,41,1,0,0,0,0,0,0,206.8,5.0",
        "",
    };
    QCOMPARE(rows, expected);
    // UTF-8 on disk: the name's u-umlaut is two bytes.
    QVERIFY(csv.contains("J\xC3\xBC"));
}

// Nothing here draws, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(TestSessionExport)
#include "tst_viewer_export.moc"
