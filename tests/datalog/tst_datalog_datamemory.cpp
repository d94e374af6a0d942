// Data memory files: upload header, status block, the record walk and its record log, the hex
// view, and robustness against arbitrary bytes.
#include "codec/codec.h"
#include "tests/support/datamemoryfixture.h"
#include "datalog/datamemory.h"
#include "datalog/hexview.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace vek;
using vek::test::DataMemoryFixture;
using vek::test::kMarch5th2010At1407;

namespace {

// Ends the expected log line of a minute record. Its leading blanks belong to the text, and the
// tests append it directly after the time.
const QString kMinuteTail = QStringLiteral("  VEK Data, stored once each minute during operation");
// The line of 49 dashes that the record log puts before the start of a session.
const QString kSeparator(49, QLatin1Char('-'));

// One session of six minutes: counters 0 to 4 from the fixture and a last record written out by
// hand. Without the header the same image begins at file position 0.
DataMemoryFixture WorkedExample(bool withHeader)
{
    DataMemoryFixture f;
    if (withHeader)
        f.header();
    // In the last record 0x85 is the minute mark 0x80 plus counter 5, and 0x17 is the raw
    // temperature. The lowest bit of 0x41 is the ninth pressure bit, so 0x41 and 0x2C give 256 +
    // 44 = 300 steps of 10 psi, or 3000 psi. The cast is needed because 0x85 does not fit a signed
    // char.
    f.start(kMarch5th2010At1407).minutes(0, 4).rec({char(0x85), 0x17, 0x41, 0x2C});
    return f;
}

}  // namespace

// Tests with a _data partner run once per table row. They build images with the fixture and pass
// them to the loader, or straight to the single decoding steps.
class TestDataMemory : public QObject {
    Q_OBJECT
private slots:
    void workedExample_data();
    void workedExample();
    void recordKinds_data();
    void recordKinds();
    void headerCheck_data();
    void headerCheck();
    void statusBlock();
    void firmwareByteNotDecimal_data();
    void firmwareByteNotDecimal();
    void headerOnlyFile();
    void shortFiles_data();
    void shortFiles();
    void incompleteFiles_data();
    void incompleteFiles();
    void minuteLine_data();
    void minuteLine();
    void fragmentAtEndIgnored_data();
    void fragmentAtEndIgnored();
    void findFirstNameTag();
    void hexLines();
    void hexLineCount_data();
    void hexLineCount();
    void readFile();
    void notADataLog_data();
    void notADataLog();
    void arbitraryBytesNeverBreakTheWalk();
};

void TestDataMemory::workedExample_data()
{
    QTest::addColumn<bool>("withHeader");
    QTest::addColumn<int>("startPos");
    // Records begin after the 64 bytes of the status block. With the 84 bytes of the upload header
    // in front, that is file position 148.
    QTest::newRow("with upload header") << true << 148;
    QTest::newRow("raw image") << false << 64;
}

void TestDataMemory::workedExample()
{
    QFETCH(bool, withHeader);
    QFETCH(int, startPos);
    const QByteArray file = WorkedExample(withHeader).bytes();
    const DataMemoryContent c = LoadDataMemory(file);
    QVERIFY(c.statusOk);
    QCOMPARE(c.dataStart, withHeader ? 84 : 0);

    const QStringList log = RecordLogLines(c.walk);
    // One separator, one start line and six minute lines.
    QCOMPARE(log.size(), 8);
    QCOMPARE(log[0], kSeparator);
    // The bytes 51 A9 CF are 5,351,887 minutes. Counted from the start of the year 2000 that is
    // 3716 days and 847 minutes, which is 5 March 2010 at 14:07.
    const QString startLine =
        QStringLiteral("[%1]  -  01 51 A9 CF  - 05.03.2010 14:07").arg(startPos);
    QCOMPARE(log[1], startLine);
    QCOMPARE(log[2], QStringLiteral("[%1]  -  80 17 01 2C    - 05.03.2010 14:07").arg(startPos + 4)
                         + kMinuteTail);
    // The start record and the five minutes before this one take 4 bytes each, so it lies 24 bytes
    // after the start. Counter 5 added to 14:07 gives 14:12.
    QCOMPARE(log[7], QStringLiteral("[%1]  -  85 17 41 2C    - 05.03.2010 14:12").arg(startPos + 24)
                         + kMinuteTail);

    QCOMPARE(c.walk.sessions.size(), 1);
    const Session& s = c.walk.sessions[0];
    // Year, month, day, hour and minute without separators, so stamps sort by time as plain text.
    QCOMPARE(SessionStamp(s), QStringLiteral("201003051407"));
    QCOMPARE(RecordTimeText(s.start), QStringLiteral("05.03.2010 14:07"));
    QCOMPARE(s.startLogLine, startLine);
    QCOMPARE(s.startMinutes, quint32(kMarch5th2010At1407));
    // The last counter is 5 and counting begins at 0, so the session lasts six minutes.
    QCOMPARE(s.durationMinutes(), qint64(6));
    QCOMPARE(MinuteLines(s).size(), 6);
    // Fields are the minute, the temperature, seven flags and the pressure, with a semicolon after
    // the last one as well.
    QCOMPARE(MinuteLines(s).first(), QStringLiteral("0;41;0;0;0;0;0;0;0;3000;"));
    QCOMPARE(MinuteLines(s).last(), QStringLiteral("5;41;0;1;0;0;0;0;0;3000;"));
    // Compared in UTC, so the time zone and summer time of the machine running the test cannot
    // shift the result.
    QCOMPARE(s.start, QDateTime(QDate(2010, 3, 5), QTime(14, 7), Qt::UTC));
    QCOMPARE(s.durationMinutes(), qint64(6));
    QCOMPARE(s.samples.last().minute, qint64(5));
    // Bit 0x40 of the flag byte 0x41 is set in the last record alone, which separates it from the
    // first.
    QVERIFY(s.samples.last().evacuationConfirmed);
    QVERIFY(!s.samples.first().evacuationConfirmed);
    QCOMPARE(s.samples.last().pressurePsi, 3000);
    // The time of a sample is the session start plus its minute number, here five minutes after
    // 14:07.
    QCOMPARE(s.sampleTime(s.samples.last()), QDateTime(QDate(2010, 3, 5), QTime(14, 12), Qt::UTC));
}

void TestDataMemory::recordKinds_data()
{
    // A session with one minute, then the record under test, then a probe minute with counter 1:
    // where the probe's line lands shows how many bytes the record consumed.
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("expectedLine");  // empty: no line
    // False where the record ends the session: the minute after it then belongs to no session and
    // gets no log line.
    QTest::addColumn<bool>("probeAccepted");

    QTest::newRow("base station time")
        << QByteArray("\x02\x0A\x0B\x0C", 4)
        << "[72]  -  02 0A 0B 0C   Time information from basestation, indicates successful logon"
        << true;
    // Put together as 1 kind byte, 4 bytes, 10 characters and 5 bytes, 20 in all. The byte at
    // offset 4 is 0xCF, with its top bit set like a minute record, so a walk that went on after 4
    // bytes would run into it.
    QByteArray name("\x03", 1);
    name += QByteArray("\x01\x51\xA9\xCF", 4) + QByteArray("MUELLER JO")
            + QByteArray("\x82\x00\x00\x00\x7F", 5);
    QTest::newRow("name tag takes 20 bytes")
        << name
        << "[72]  -  03 01 51 A9 CF 4D 55 45 4C 4C 45 52 20 4A 4F 82 00 00 00 7F   Firefighter "
           "name-Tag data read in"
        << true;
    // The second half looks like a record for minute 0. Taking 4 bytes instead of 8 would decode
    // it as one.
    QTest::newRow("position tag takes 8 bytes")
        << QByteArray("\x04\x01\x02\x03\x80\x17\x00\x2C", 8)
        << "[72]  -  04 01 02 03 80 17 00 2C   Firefighter position-Tag data read in" << true;
    QTest::newRow("error closes") << QByteArray(
        "\x11\x00\x00\x05",
        4) << "[72]  -  11 00 00 05   An error has occurred, error code(s) stored here"
                                  << false;
    // The second half equals a session start. If the walk stepped over 4 bytes only, it would open
    // another session there, and the count of one session would fail.
    QTest::newRow("calibration takes 8 bytes and closes")
        << QByteArray("\x12\x01\x02\x03\x01\x51\xA9\xCF", 8)
        << "[72]  -  12 01 02 03 01 51 A9 CF   New calibration for pressure measurement" << false;
    // These kinds take 4 bytes, give no line and leave the session open. The 0x81 right behind the
    // kind byte would be read as a minute if the walk moved on by a single byte.
    for (int kind : {0x00, 0x05, 0x10, 0x13, 0x7F})
        QTest::addRow("other kind 0x%02X skipped", kind)
            << QByteArray(1, char(kind)) + QByteArray("\x81\x01\x51", 3) << QString() << true;
}

void TestDataMemory::recordKinds()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, expectedLine);
    QFETCH(bool, probeAccepted);

    DataMemoryFixture f;
    f.start(kMarch5th2010At1407).minute(0);
    // 64 bytes of status block, 4 of start record and 4 of minute 0. The expected lines in the
    // table have this position written into them.
    QCOMPARE(f.nextPosition(), 72);
    f.rec(record);
    // Taken after the record is added, so it is 72 plus the record's length. The probe shows up at
    // this position if the decoder steps over the same number of bytes.
    const int probePos = f.nextPosition();
    f.minute(1);
    const RecordWalk w = DecodeDataMemory(f.bytes(), 0);

    QStringList expected{
        kSeparator, QStringLiteral("[64]  -  01 51 A9 CF  - 05.03.2010 14:07"),
        QStringLiteral("[68]  -  80 17 01 2C    - 05.03.2010 14:07") + kMinuteTail};
    if (!expectedLine.isEmpty())
        expected << expectedLine;
    if (probeAccepted)
        expected << QStringLiteral("[%1]  -  81 17 01 2C    - 05.03.2010 14:08").arg(probePos)
                        + kMinuteTail;
    QCOMPARE(RecordLogLines(w), expected);
    QCOMPARE(w.sessions.size(), 1);
    // Minute 1 makes the session two minutes long when it is accepted; otherwise minute 0 is all
    // there is.
    QCOMPARE(w.sessions[0].durationMinutes(), qint64(probeAccepted ? 2 : 1));
}

void TestDataMemory::headerCheck_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<bool>("present");
    // A header is recognised by its first slot: a length byte of 3 followed by the text -1-. The
    // next rows change the text, the length and the number of bytes in turn.
    QTest::newRow("marker") << QByteArray("\x03-1-", 4) << true;
    QTest::newRow("length 3, other text") << QByteArray("\x03-2-", 4) << false;
    QTest::newRow("length 4") << QByteArray("\x04-1-", 4) << false;
    QTest::newRow("marker cut short") << QByteArray("\x03-1", 3) << false;
    QTest::newRow("empty file") << QByteArray() << false;
}

void TestDataMemory::headerCheck()
{
    QFETCH(QByteArray, start);
    QFETCH(bool, present);
    QByteArray file = start;
    // Zeros make the file long enough for a whole header. The shorter rows stay as they are, so
    // that the check is also tried on fewer bytes than the marker has.
    if (file.size() >= 4)
        file += QByteArray(200, '\0');
    QCOMPARE(ReadUploadHeader(file).present, present);
    // Without the marker the file is taken as a raw image, whose data begin at its first byte.
    QCOMPARE(LoadDataMemory(file).dataStart, present ? 84 : 0);
}

void TestDataMemory::statusBlock()
{
    DataMemoryFixture f;
    // The firmware bytes hold two decimal digits each: 0x13 means 13 and not 19. The totals are
    // chosen so that swapped or lost bytes change the result.
    f.header("05.03.2010", "14:30", "000123").setTotals(0x012345, 0xBEEF).setFirmware(0x03, 0x13);
    const DataMemoryContent c = LoadDataMemory(f.bytes());
    QVERIFY(c.statusOk);
    QCOMPARE(c.header.serial, QStringLiteral("000123"));
    QCOMPARE(c.header.uploadDate, QStringLiteral("05.03.2010"));
    QCOMPARE(c.header.uploadTime, QStringLiteral("14:30"));
    QCOMPARE(c.status.cumulativeTime, quint32(0x012345));
    QCOMPARE(c.status.cumulativePressurizations, quint32(0xBEEF));
    QCOMPARE(c.status.fwMajor, 3);
    QCOMPARE(c.status.fwMinor, 13);
    QVERIFY(!c.oldFirmware);

    // A slot whose length byte exceeds the slot stops at the slot's 20 characters.
    QByteArray file = f.bytes();
    // The header has four slots of 21 bytes, a length byte and 20 characters. The serial is the
    // fourth, so its length byte is at 3 * 21 = 63. Reading the 255 characters it now claims would
    // run on into the status block.
    file[63] = char(0xFF);
    QCOMPARE(ReadUploadHeader(file).serial.size(), 20);
}

void TestDataMemory::firmwareByteNotDecimal_data()
{
    QTest::addColumn<bool>("withHeader");
    QTest::addColumn<quint8>("major");
    QTest::addColumn<quint8>("minor");
    // Counted from the start of the file, header included: the major byte is number 30 of the
    // image, so it is at 84 + 30 = 114 with a header.
    QTest::addColumn<int>("offset");
    QTest::newRow("erased major, header") << true << quint8(0xFF) << quint8(0x00) << 114;
    // One digit above 9 is enough to refuse the byte. Here it is the lower one, in the raw image
    // row the upper one.
    QTest::newRow("minor 0x1A, header") << true << quint8(0x03) << quint8(0x1A) << 115;
    QTest::newRow("major 0xA0, raw image") << false << quint8(0xA0) << quint8(0x00) << 30;
}

void TestDataMemory::firmwareByteNotDecimal()
{
    QFETCH(bool, withHeader);
    QFETCH(quint8, major);
    QFETCH(quint8, minor);
    QFETCH(int, offset);
    DataMemoryFixture f;
    if (withHeader)
        f.header("01.02.2020", "09:15", "4711");
    // Totals, a session and a name tag are there to be found, so a loader that went on past the
    // bad firmware byte would leave traces in the checks below.
    f.setFirmware(major, minor).setTotals(99, 7).start(kMarch5th2010At1407).minute(0).nameTag("X");
    const DataMemoryContent c = LoadDataMemory(f.bytes());
    QVERIFY(!c.statusOk);
    QVERIFY2(c.error.contains(QString::number(offset)), qPrintable(c.error));
    // Loading stopped: the header stays, nothing after the firmware version was decoded.
    QCOMPARE(c.header.present, withHeader);
    QCOMPARE(c.header.serial, withHeader ? QStringLiteral("4711") : QString());
    // The image holds 99, so a zero shows that the totals were not taken over.
    QCOMPARE(c.status.cumulativeTime, quint32(0));
    QVERIFY(RecordLogLines(c.walk).isEmpty());
    QVERIFY(c.walk.sessions.isEmpty());
}

void TestDataMemory::headerOnlyFile()
{
    // Four slots of 21 bytes fill the 84 bytes of the header and leave no byte of data memory.
    const QByteArray file = DataMemoryFixture::slot("-1-") + DataMemoryFixture::slot("05.03.2010")
                            + DataMemoryFixture::slot("14:30") + DataMemoryFixture::slot("123456");
    QCOMPARE(file.size(), 84);
    // What a failed download leaves: the header is read, but it is no empty memory of firmware 0.0.
    const DataMemoryContent c = LoadDataMemory(file);
    QVERIFY(!c.statusOk);
    QCOMPARE(c.error, QStringLiteral("The file holds no data memory."));
    QVERIFY(c.header.present);
    QCOMPARE(c.header.serial, QStringLiteral("123456"));
    QCOMPARE(c.status.cumulativeTime, quint32(0));
    QCOMPARE(c.status.cumulativePressurizations, quint32(0));
    QVERIFY(!c.oldFirmware);
    QVERIFY(RecordLogLines(c.walk).isEmpty());
    QVERIFY(c.walk.sessions.isEmpty());
    QCOMPARE(c.firstNameTag, QString());
    // The hex view starts at the data, position 84, and nothing lies behind it.
    QVERIFY(HexViewLines(file, c.dataStart).isEmpty());

    // Status fields past the end read 0 also in a file that stops inside the status block.
    QByteArray partial = file + QByteArray(9, '\0');
    // The operating time is a three byte number at offsets 6 to 8 with the highest byte first.
    // Setting the first to 1 and the last to 2 gives 0x010002.
    partial[84 + 6] = 0x01;
    partial[84 + 8] = 0x02;
    StatusBlock s;
    // Reading the block directly accepts 9 bytes and takes the rest as 0. LoadDataMemory refuses
    // the same length, as the table of short files shows, so the length check has to stay with the
    // loader.
    QVERIFY(ReadStatusBlock(partial, 84, &s, nullptr));
    QCOMPARE(s.cumulativeTime, quint32(0x010002));
    QCOMPARE(s.cumulativePressurizations, quint32(0));
}

void TestDataMemory::shortFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");  // empty: decoded
    const QByteArray header = DataMemoryFixture().header().bytes().left(84);
    const QByteArray status = DataMemoryFixture().bytes();  // 64 bytes, firmware 4.0
    QTest::newRow("empty file") << QByteArray() << "The file holds no data memory.";
    QTest::newRow("header only") << header << "The file holds no data memory.";
    QTest::newRow("header and 9 status bytes") << header + status.left(9)
                                               << "The file is cut short: its data memory ends "
                                                  "after 9 of the 64 bytes of the status block.";
    // One byte short of the block, the last length that is refused. The next row adds that byte
    // and is decoded.
    QTest::newRow("header and 63 status bytes") << header + status.left(63)
                                                << "The file is cut short: its data memory ends "
                                                   "after 63 of the 64 bytes of the status block.";
    QTest::newRow("header and status block") << header + status << "";
    // Too short to hold the header marker, so it counts as a raw image and the bytes are counted
    // from the start of the file.
    QTest::newRow("raw image, 1 byte") << status.left(1)
                                       << "The file is cut short: its data memory ends after 1 of "
                                          "the 64 bytes of the status block.";
    QTest::newRow("raw image, status block") << status << "";
}

void TestDataMemory::shortFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    const DataMemoryContent c = LoadDataMemory(file);
    QCOMPARE(c.error, error);
    // An empty error text and a good status go together; neither may appear without the other.
    QCOMPARE(c.statusOk, error.isEmpty());
    if (c.statusOk)
        QCOMPARE(c.status.fwMajor, 4);
}

// Files that are no whole download say so, and are decoded all the same.
void TestDataMemory::incompleteFiles_data()
{
    QTest::addColumn<bool>("withHeader");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("notices");
    const QString failed = QStringLiteral("The file holds what arrived from a failed download.");
    // A full memory is 8192 bytes, and the header makes it 8276. The expected size depends on
    // whether the file has a header.
    QTest::newRow("whole download")
        << true << 8276 << "12345_20261214_0930.DataLog" << QStringList();
    QTest::newRow("whole raw image") << false << 8192 << "memory.bin" << QStringList();
    QTest::newRow("cut inside the records")
        << true << 3000 << "12345_20261214_0930.DataLog"
        << QStringList{"The file is shorter than a full data memory: 3,000 of 8,276 bytes."};
    QTest::newRow("raw image cut")
        << false << 150 << "memory.bin"
        << QStringList{"The file is shorter than a full data memory: 150 of 8,192 bytes."};
    // The length is right, so the name is the sole sign of the failed download.
    QTest::newRow("left by a failed download, whole length")
        << true << 8276 << "12345_20261214_0930_incomplete.DataLog" << QStringList{failed};
    // Both signs at once. The notice from the name comes first, then the one about the length.
    QTest::newRow("left by a failed download named on the command line")
        << true << 1000 << "memory.DataLog.incomplete"
        << QStringList{failed,
                       "The file is shorter than a full data memory: 1,000 of 8,276 bytes."};
}

void TestDataMemory::incompleteFiles()
{
    QFETCH(bool, withHeader);
    QFETCH(int, size);
    QFETCH(QString, name);
    QFETCH(QStringList, notices);
    DataMemoryFixture f;
    if (withHeader)
        f.header();
    f.start(kMarch5th2010At1407).minutes(0, 4);
    // Pads the image with 0xFF up to the size in the row. The longest image here is 84 + 64 + 6 *
    // 4 = 172 bytes with a header and 88 without, so no record is cut off, and the filler must not
    // add a sample to the five.
    const QByteArray file = f.bytes().leftJustified(size, char(0xFF), true);
    // The folder is put in front to show that a full path may be given as the name.
    const DataMemoryContent c = LoadDataMemory(file, QStringLiteral("/some/folder/") + name);
    QCOMPARE(c.notices, notices);
    // The loader decodes such files all the same, so complete() is what tells a caller that
    // something may be missing.
    QCOMPARE(c.complete(), notices.isEmpty());
    QVERIFY(c.statusOk);
    QCOMPARE(c.walk.sessions.size(), 1);
    QCOMPARE(c.walk.sessions[0].samples.size(), 5);
    // Without a name only the length can tell.
    QCOMPARE(LoadDataMemory(file).notices.size(),
             notices.size() - int(notices.contains(IncompleteNameNotice())));
}

void TestDataMemory::minuteLine_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<quint8>("b1");
    QTest::addColumn<quint8>("b2");
    QTest::addColumn<quint8>("b3");
    QTest::addColumn<QString>("line");
    // 0x17 is raw 23 and stands for 41 degrees Fahrenheit. The flag byte 0x41 sets the second
    // flag, and its lowest bit adds 256 to the pressure byte 44, giving 300 steps or 3000 psi.
    QTest::newRow("worked example")
        << 5 << quint8(0x17) << quint8(0x41) << quint8(0x2C) << "5;41;0;1;0;0;0;0;0;3000;";
    // All nine pressure bits are set: 511 steps of 10 psi are 5110. The bit from the flag byte
    // must not show up as a flag.
    QTest::newRow("top pressure") << 0 << quint8(19) << quint8(0x01) << quint8(0xFF)
                                  << "0;32;0;0;0;0;0;0;0;5110;";
    QTest::newRow("zero pressure, hottest")
        << 7 << quint8(255) << quint8(0x00) << quint8(0x00) << "7;171;0;0;0;0;0;0;0;0;";
    // Raw temperatures are not degrees, and the lowest one gives a negative number.
    QTest::newRow("raw 0 below the table")
        << 0 << quint8(0) << quint8(0) << quint8(1) << "0;-11;0;0;0;0;0;0;0;10;";
    // 0xFE sets the seven flag bits and leaves the pressure bit clear, so the pressure stays 0.
    // Minute 254 does not fit the 7 bits of a record's counter, which shows that the function
    // takes the full minute number.
    QTest::newRow("each flag in its field")
        << 254 << quint8(21) << quint8(0xFE) << quint8(0) << "254;36;1;1;1;1;1;1;1;0;";
    // The highest bit fills the first flag field. The row after it uses 0x02, which fills the last
    // one, and so the pair fixes the order of the flags.
    QTest::newRow("radio lost only")
        << 1 << quint8(23) << quint8(0x80) << quint8(0) << "1;41;1;0;0;0;0;0;0;0;";
    QTest::newRow("motion only") << 1 << quint8(23) << quint8(0x02) << quint8(0)
                                 << "1;41;0;0;0;0;0;0;1;0;";
}

void TestDataMemory::minuteLine()
{
    QFETCH(int, offset);
    QFETCH(quint8, b1);
    QFETCH(quint8, b2);
    QFETCH(quint8, b3);
    QFETCH(QString, line);
    QCOMPARE(MinuteLine(offset, b1, b2, b3), line);
    // The decoded sample and the text line must agree, so the expected line is also the source for
    // the checks on the sample.
    const MinuteSample m = DecodeMinuteSample(offset, b1, b2, b3);
    QCOMPARE(m.minute, qint64(offset));
    QCOMPARE(m.temperatureF, line.section(u';', 1, 1).toInt());
    // Counting fields from 0, the minute is 0, the temperature 1, the flags 2 to 8 and the
    // pressure 9.
    QCOMPARE(m.pressurePsi, line.section(u';', 9, 9).toInt());
    // Radio Link is up while its stored "lost" bit is clear; the others are their bits.
    for (int i = 0; i < kMinuteFlagCount; ++i)
        QCOMPARE(MinuteFlag(m, i), (line.section(u';', 2 + i, 2 + i) == u"1") != (i == 0));
    QCOMPARE(m.radioLink, !(b2 & 0x80));
    QCOMPARE(m.motionAlarm, bool(b2 & 0x02));
}

void TestDataMemory::fragmentAtEndIgnored_data()
{
    QTest::addColumn<QByteArray>("tail");
    // Each tail is shorter than its record: 2 of 4 bytes here, then 12 of 20, 4 of 8 and 6 of 8.
    // Reading the full record would go past the end of the file.
    QTest::newRow("half a minute record") << QByteArray("\x81\x17", 2);
    QTest::newRow("name tag cut at 12 bytes") << QByteArray("\x03NAMENAMEXYZ", 12);
    QTest::newRow("position tag cut at 4 bytes") << QByteArray("\x04\x00\x00\x00", 4);
    QTest::newRow("calibration cut at 6 bytes") << QByteArray("\x12\x00\x00\x00\x00\x00", 6);
}

void TestDataMemory::fragmentAtEndIgnored()
{
    QFETCH(QByteArray, tail);
    DataMemoryFixture f;
    f.header().start(kMarch5th2010At1407).minute(0).rec(tail);
    const RecordWalk w = DecodeDataMemory(f.bytes(), 84);
    // The separator, the start and minute 0; the cut record adds no line.
    QCOMPARE(RecordLogLines(w).size(), 3);
    QCOMPARE(w.sessions.size(), 1);
    QCOMPARE(w.sessions[0].samples.size(), 1);
    // The characters of a cut name tag must not end up as the session's name.
    QCOMPARE(w.sessions[0].name, QString());
}

void TestDataMemory::findFirstNameTag()
{
    // No session; a position tag whose byte 4 is 0x03 comes before the real name tag: the scan
    // in 4-byte steps takes it for a name tag.
    DataMemoryFixture f;
    // The position tag's payload follows its kind byte, so the fourth payload byte, 0x03, is byte
    // 4 of the record. The scan lands on it and takes the text behind it, which is why the result
    // begins with GH and not with REAL NAME.
    f.header().baseStation().positionTag(QByteArray("\x00\x00\x00\x03GH", 6)).nameTag("REAL NAME");
    QByteArray file = f.bytes() + QByteArray(16, ' ');
    QCOMPARE(FindFirstNameTag(file, 84).left(2), QStringLiteral("GH"));
    QCOMPARE(FindFirstNameTag(file, 84).size(), 18);

    DataMemoryFixture g;
    g.other(0x00).nameTag(
        "M\xFC"
        "LLER");  // Windows-1252 u-umlaut
    // The name has a fixed width of 18 characters, and its trailing blanks are kept: 6 letters and
    // 12 blanks. The byte 0xFC must come out as one letter.
    QCOMPARE(FindFirstNameTag(g.bytes(), 0), QString::fromUtf8("M\xC3\xBCLLER            "));
    const DataMemoryContent c = LoadDataMemory(g.bytes());
    QVERIFY(c.walk.sessions.isEmpty());
    // The name is found although the file has no session, so it does not depend on the record
    // walk.
    QCOMPARE(c.firstNameTag, QString::fromUtf8("M\xC3\xBCLLER            "));

    // Records without any name tag; the scan has to reach the end and give an empty text.
    DataMemoryFixture none;
    none.header().start(1).baseStation().minute(0);
    QCOMPARE(FindFirstNameTag(none.bytes(), 84), QString());
    // A name tag cut off by the end of the file gives nothing.
    QCOMPARE(FindFirstNameTag(QByteArray(64, '\0')
                                  + QByteArray("\x03"
                                               "ABC",
                                               4),
                              0),
             QString());
}

void TestDataMemory::hexLines()
{
    // A decimal offset of eight digits, two groups of eight bytes and then the bytes as
    // characters.
    const QString zeros = QStringLiteral(
        "00000000: 00 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00 | ................");
    QCOMPARE(HexViewLine(0, QByteArray(16, '\0')), zeros);

    // The literal is split after \x0A because a hex escape takes in all hex digits that follow,
    // and a to f would be read as part of it.
    QByteArray mixed(
        "\x1F\x20\x41\x7F\x80\xE9\x00\x0A"
        "abcdefgh",
        16);
    // Bytes below 0x20 are shown as dots. 0x20 and 0x7F stand as they are, and 0x80 and 0xE9
    // become the euro sign and an accented e as in Windows-1252.
    QCOMPARE(HexViewLine(160, mixed),
             QString::fromUtf8("00000160: 1F 20 41 7F 80 E9 00 0A | 61 62 63 64 65 66 67 68 | . A"
                               "\x7F\xE2\x82\xAC\xC3\xA9..abcdefgh"));

    // Offsets are decimal and count from the data start; the record at file position 148
    // starts the line for offset 64.
    DataMemoryFixture f;
    f.header().start(kMarch5th2010At1407).minutes(0, 40);
    const QStringList lines = HexViewLines(f.bytes(), 84);
    QCOMPARE(lines[9].left(9), QStringLiteral("00000144:"));
    QCOMPARE(lines[10].left(9), QStringLiteral("00000160:"));
    QVERIFY(lines[4].startsWith(QStringLiteral("00000064: 01 51 A9 CF 80 17 01 2C |")));
}

void TestDataMemory::hexLineCount_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("withHeader");
    QTest::addColumn<int>("lines");
    // Six full lines take 96 bytes; a last line with fewer than 16 bytes is left out.
    QTest::newRow("100 bytes, raw image") << 100 << false << 6;
    QTest::newRow("header + 100 bytes") << 184 << true << 6;
    QTest::newRow("header only") << 84 << true << 0;
    QTest::newRow("15 bytes") << 15 << false << 0;
    QTest::newRow("16 bytes") << 16 << false << 1;
}

void TestDataMemory::hexLineCount()
{
    QFETCH(int, size);
    QFETCH(bool, withHeader);
    QFETCH(int, lines);
    // The filler is no valid firmware version, so loading these files fails. The test needs
    // nothing but the data start, which is set all the same.
    QByteArray file(size, '\xAB');
    // Replaces 84 bytes by 84, so the size from the table does not change. The marker in the first
    // slot is enough for the file to count as having a header.
    if (withHeader)
        file.replace(0, 84, DataMemoryFixture::slot("-1-").leftJustified(84, '\0'));
    const QStringList got = HexViewLines(file, LoadDataMemory(file).dataStart);
    QCOMPARE(got.size(), lines);
    // The sixth line begins at 5 * 16 = 80, counted from the data start also when there is a
    // header.
    if (lines == 6)  // the last four bytes of the image are in no line
        QCOMPARE(got.last().left(9), QStringLiteral("00000080:"));
}

void TestDataMemory::readFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("0123_20100305_1430.DataLog"));
    QVERIFY(WorkedExample(true).save(path));
    QByteArray bytes;
    QString error;
    QVERIFY(ReadDataMemoryFile(path, &bytes, &error));
    QCOMPARE(bytes, WorkedExample(true).bytes());
    // A file that is not there gives false, and the error names the path, which is where the
    // searched word comes from.
    QVERIFY(!ReadDataMemoryFile(dir.filePath(QStringLiteral("missing")), &bytes, &error));
    QVERIFY(error.contains(QStringLiteral("missing")));

    // A whole memory with its header is the most a data log file holds; a byte more is refused.
    QFile full(path);
    // Opening for writing empties the worked example, then the file is stretched to the largest
    // size allowed, 8276 bytes.
    QVERIFY(full.open(QIODevice::WriteOnly) && full.resize(84 + 8192));
    full.close();
    QVERIFY(ReadDataMemoryFile(path, &bytes, &error));
    QCOMPARE(bytes.size(), kMaxDataMemoryFileSize);
    // QFile can resize a closed file by its name. Going from 8276 to 8277 bytes tests the limit
    // itself and not just some large size.
    QVERIFY(full.resize(84 + 8192 + 1));
    QVERIFY(!ReadDataMemoryFile(path, &bytes, &error));
    QVERIFY2(error.contains(QStringLiteral("too large")), qPrintable(error));
}

void TestDataMemory::notADataLog_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("problem");
    // A raw image has no marker to know it by, so the firmware version at bytes 30 and 31 has to
    // be decimal. 0x03 and 0x12 stand for 3.12.
    QByteArray image(8192, '\xFF');
    image[30] = 0x03;
    image[31] = 0x12;
    QByteArray badFirmware = image;
    // The lower digit of 0x6C is C, above 9, and the rest of the image is unchanged, so this byte
    // alone decides the row.
    badFirmware[31] = char(0x6C);
    QTest::newRow("data log") << WorkedExample(true).bytes() << QString();
    // Accepted as a data log although loading it reports that it holds no data memory: this check
    // asks what kind of file it is, not whether it is whole.
    QTest::newRow("header only") << WorkedExample(true).bytes().left(84) << QString();
    QTest::newRow("image without header") << WorkedExample(false).bytes() << QString();
    QTest::newRow("whole raw image") << image << QString();
    QTest::newRow("empty") << QByteArray() << "it is empty.";
    // Repeated to 105 bytes, more than the 64 of a status block, so the length cannot be the
    // reason for refusing it.
    QTest::newRow("text") << QByteArray("Service notes\r\n\tpressure 4500 psi\r\n").repeated(3)
                          << "it holds text.";
    QTest::newRow("short") << QByteArray(
        "\x01\x02\x03",
        3) << "it holds 3 bytes and no upload header; a data memory holds at least 64.";
    QTest::newRow("firmware byte not decimal")
        << badFirmware
        << "it has no upload header, and its firmware version byte at offset 31 is $6C, not a "
           "decimal number.";
}

void TestDataMemory::notADataLog()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, problem);
    // The same verdict is asked for twice, from the bytes and then from a file holding them, so
    // the two functions cannot drift apart.
    QCOMPARE(DataLogBytesProblem(bytes), problem);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.DataLog"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    QCOMPARE(DataLogFileProblem(path), problem);
    // The checks on folder and size start from content that was accepted, so the rows with a
    // problem stop here.
    if (!problem.isEmpty())
        return;
    // Whatever the content, a folder and a file beyond the largest data log are no data logs.
    QCOMPARE(DataLogFileProblem(dir.path()), QStringLiteral("it is a folder."));
    // The content was accepted a moment ago, so the one byte over the limit is the reason for the
    // refusal.
    QVERIFY(f.resize(kMaxDataMemoryFileSize + 1));
    QCOMPARE(DataLogFileProblem(path),
             QStringLiteral("it holds 8,277 bytes; a data log holds at most 8,276."));
}

void TestDataMemory::arbitraryBytesNeverBreakTheWalk()
{
    // Every log line names a record that lies wholly inside the file.
    const QRegularExpression prefix(QStringLiteral("^\\[(\\d+)\\]  -  ((?:[0-9A-F]{2} )+)"));
    // A failed QVERIFY returns from the lambda and not from the test, so the callers look at
    // currentTestFailed() after each call.
    auto check = [&](const QByteArray& file) {
        const DataMemoryContent c = LoadDataMemory(file);
        for (const QString& line : RecordLogLines(c.walk)) {
            if (line == kSeparator)
                continue;
            const auto m = prefix.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            const qsizetype pos = m.captured(1).toLongLong();
            // Each byte is printed as two digits and a blank, three characters. A record of 4
            // bytes gives 12 characters, and 12 / 3 = 4.
            const qsizetype size = m.captured(2).size() / 3;
            // No record may start inside the header or the 64 bytes of the status block.
            QVERIFY(pos >= c.dataStart + 64);
            QVERIFY(pos + size <= file.size());
            // The first byte printed must be the one at the printed position, or the position and
            // the bytes belong to different records.
            QCOMPARE(m.captured(2).left(2), Hex2(quint8(file.at(pos))));
        }
        // A start record with no minute behind it must not leave an empty session, so code that
        // uses a session may ask for its first or last sample.
        for (const Session& s : c.walk.sessions)
            QVERIFY(!s.samples.isEmpty());
        // The results are dropped; the calls just have to return. For short files the second one
        // starts the scan behind the end of the data.
        FindFirstNameTag(file, 0);
        FindFirstNameTag(file, 84);
        HexViewLines(file, c.dataStart);
    };

    // The seed is fixed, so a failure comes back with the same bytes on the next run.
    QRandomGenerator rng(20100305);
    // Steps by 1 up to size 50, where the edges of header and records are close together, and then
    // by more: at size 100 the step is 3.
    for (int size = 0; size < 700; size += 1 + size / 50) {
        for (int round = 0; round < 4; ++round) {
            QByteArray file(size, '\0');
            for (char& b : file) {
                // Bias towards record kinds so that the walk meets every branch.
                const quint32 r = rng.bounded(10);
                // Three of ten bytes are kinds from 0x00 to 0x13, one of ten is a record for
                // minute 0, and the rest take any value.
                b = char(r < 3 ? rng.bounded(0x14) : r < 4 ? 0x80 : rng.bounded(256));
            }
            // Odd rounds get the header marker, so both data starts, 84 and 0, are tried at the
            // sizes that can hold it.
            if (round % 2 && size >= 4)
                file.replace(0, 4, QByteArray("\x03-1-", 4));
            // Random firmware bytes are often not decimal, and loading then stops before the
            // records. Setting version 2.5 in the last round lets the walk run; the size check
            // makes sure that bytes 114 and 115 exist.
            if (round == 3 && size > 31 + 84) {
                file[84 + 30] = 0x02;
                file[84 + 31] = 0x05;
            }
            check(file);
            if (QTest::currentTestFailed())
                return;
        }
    }
    // Every cut of a file that holds every record kind.
    DataMemoryFixture f;
    // The error record closes the first session and the calibration the second, each followed by a
    // new start. The cuts therefore also fall between sessions and inside the longer tags.
    f.header()
        .start(5)
        .minute(0)
        .nameTag("A")
        .positionTag()
        .baseStation()
        .minute(1)
        .error()
        .start(9)
        .minute(0)
        .calibration()
        .other(0x33)
        .start(12)
        .minutes(0, 3);
    const QByteArray whole = f.bytes();
    // Runs from the empty file to the whole one, both included, so each record is also cut after
    // each of its bytes.
    for (int cut = 0; cut <= whole.size(); ++cut) {
        check(whole.left(cut));
        if (QTest::currentTestFailed())
            return;
    }
}

// Creates a core application without a user interface, so the tests run on a machine that has no
// display.
QTEST_GUILESS_MAIN(TestDataMemory)
#include "tst_datalog_datamemory.moc"
