// The data memory layout read back: the simulated module writes an image holding every record
// kind and every flag of the minute record, and the viewer's decoder returns the same values.
#include "codec/codec.h"
#include "sim/image.h"
#include "datalog/datamemory.h"

#include <QtTest>

using namespace vek;

namespace {

constexpr quint32 kFirstStart = 5'432'101;  // minutes since 2000, in April 2010
// Equals 16777215 minutes, which is 24 November 2031, 20:15. A start cut to fewer bits or read
// with a sign would give another date.
constexpr quint32 kSecondStart = 0xFFFFFF;  // the last minute 24 bits can hold

struct Written {
    // Stays below 127 in the list, so no pass occurs and the counter can be compared directly with
    // the decoded minute.
    int counter;
    int raw;
    quint8 flags;
    // In psi and a multiple of ten. The list holds 2550 and 2560, which are 255 and 256 tens,
    // either side of what one byte can hold, and 5110, which is 511 tens, the most that nine bits
    // can hold.
    int psi;
};

// The first session's minutes: every flag alone, then all of them, and the pressure's ends.
const QList<Written> kMinutes = {
    {0, 23, 0, 3000},
    {1, 19, kMinuteRadioLost, 2990},
    {2, 255, kMinuteEvacuationConfirmed, 2550},
    {3, 0, kMinuteEvacuation, 2560},
    {4, 44, kMinuteLowBattery, 5110},
    {5, 94, kMinuteTemperatureAlarm, 0},
    {6, 131, kMinuteManualAlarm, 10},
    {7, 222, kMinuteMotionAlarm, 4500},
    {8, 233,
     kMinuteRadioLost | kMinuteEvacuationConfirmed | kMinuteEvacuation | kMinuteLowBattery
         | kMinuteTemperatureAlarm | kMinuteManualAlarm | kMinuteMotionAlarm,
     260},
};

QByteArray WrittenImage()
{
    // Starts out as 0xFF throughout, so the space behind the last record looks like erased memory.
    QByteArray image(kDataMemoryImageSize, char(0xFF));
    image.replace(0, kStatusBlockSize, QByteArray(kStatusBlockSize, '\0'));
    sim::PutStatusTotals(image, 0xABCDEF, 0xBEEF, 0x03, 0x12);
    // Has to come after the status block was zeroed above, or the cylinder type would be wiped
    // again.
    image[kOffsetCylinderType] = char(kCylinder3000);

    // The order of the calls is the order of the records, and it decides the session a record
    // belongs to: the name tag and minutes up to the second start go to the first session.
    sim::RecordWriter w(image);
    w.sessionStart(kFirstStart);
    w.put({kRecBaseStation, 0x10, 0x2A, 0x17});
    w.nameTag("ROUND TRIP");
    w.put({kRecPositionTag, 1, 2, 3, 4, 5, 6, 7});
    for (const Written& m : kMinutes)
        w.minuteRecord(m.counter, m.raw, m.flags, m.psi);
    w.put({0x05, 0, 0, 0});  // a kind without meaning: passed over
    w.put({kRecError, 0, 0, 7});
    w.put({kRecCalibration, 1, 2, 3, 4, 5, 6, 7});
    w.sessionStart(kSecondStart);
    w.minute(0, 19, 0, 100);
    w.minute(1, 19, 0, 90);
    return image;
}

}  // namespace

// Each slot builds and decodes its own image, so the tests share no state and can run alone or in
// any order.
class TestLayoutRoundTrip : public QObject {
    Q_OBJECT

private slots:
    void statusBlock()
    {
        const DataMemoryContent c = LoadDataMemory(WrittenImage());
        QVERIFY2(c.statusOk, qPrintable(c.error));
        QCOMPARE(c.dataStart, 0);
        QCOMPARE(c.status.cumulativeTime, quint32(0xABCDEF));
        QCOMPARE(c.status.cumulativePressurizations, quint32(0xBEEF));
        QCOMPARE(c.status.fwMajor, 3);
        // Written as 0x12 and read as 12, not 18: the byte holds one decimal digit in each half.
        QCOMPARE(c.status.fwMinor, 12);
        QCOMPARE(CylinderInStatusBlock(WrittenImage(), 0), Cylinder::Psi3000);
        // Read once into the content, with its rating, for the viewer, report, history and decode.
        QCOMPARE(c.cylinder, Cylinder::Psi3000);
        QCOMPARE(c.ratedPressurePsi, std::optional<int>(3000));
    }

    void everyRecordKind()
    {
        const DataMemoryContent c = LoadDataMemory(WrittenImage());
        const QList<Session>& sessions = c.walk.sessions;
        QCOMPARE(sessions.size(), 2);
        QCOMPARE(sessions[0].start, MinutesToDateTime(kFirstStart));
        // The name comes back at the full width of its field, filled with spaces, so the expected
        // text is padded too.
        QCOMPARE(sessions[0].name, QStringLiteral("ROUND TRIP").leftJustified(kRecordSizeName));
        // Also shows that the tag, error, calibration and unknown records add no samples.
        QCOMPARE(sessions[0].samples.size(), kMinutes.size());
        QCOMPARE(sessions[1].start, MinutesToDateTime(kSecondStart));
        QCOMPARE(sessions[1].samples.size(), 2);
        // One log line for each kind with a meaning, in the order written.
        const QStringList tails = {"  Time information from basestation",
                                   "  Firefighter name-Tag data read in",
                                   "  Firefighter position-Tag data read in",
                                   "  An error has occurred", "  New calibration"};
        // Carried over from one text to the next and not set back, so each must appear no earlier
        // than the one before it. Reaching the end of the log fails with the text that was not
        // found.
        int at = 0;
        const QStringList log = RecordLogLines(c.walk);
        for (const QString& tail : tails) {
            while (at < log.size() && !log[at].contains(tail))
                ++at;
            QVERIFY2(at < log.size(), qPrintable(tail));
        }
    }

    void minuteRecords_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < kMinutes.size(); ++i)
            QTest::addRow("minute %d, flags %02x", i, kMinutes[i].flags) << i;
    }
    void minuteRecords()
    {
        QFETCH(int, index);
        const Written& w = kMinutes[index];
        // Copied rather than bound by reference into the list, as the decoded content is a
        // temporary that is gone after this statement.
        const MinuteSample s = LoadDataMemory(WrittenImage()).walk.sessions[0].samples[index];
        QCOMPARE(s.minute, qint64(w.counter));
        QCOMPARE(s.pressurePsi, w.psi);
        // Goes through the decoder's own conversion, so this checks that the raw byte arrives
        // unchanged, not the formula.
        QCOMPARE(s.temperatureF, RawToFahrenheit(w.raw, 0));
        // The bit says the link was lost and the field says it was there, so this is the one flag
        // that is negated.
        QCOMPARE(s.radioLink, !(w.flags & kMinuteRadioLost));
        QCOMPARE(s.evacuationConfirmed, bool(w.flags & kMinuteEvacuationConfirmed));
        QCOMPARE(s.evacuation, bool(w.flags & kMinuteEvacuation));
        QCOMPARE(s.lowBatteryAlarm, bool(w.flags & kMinuteLowBattery));
        QCOMPARE(s.temperatureAlarm, bool(w.flags & kMinuteTemperatureAlarm));
        QCOMPARE(s.manualAlarm, bool(w.flags & kMinuteManualAlarm));
        QCOMPARE(s.motionAlarm, bool(w.flags & kMinuteMotionAlarm));
        // The flags in legend order are the bits from 7 down to 1 (the radio link inverted).
        for (int i = 0; i < kMinuteFlagCount; ++i)
            QCOMPARE(MinuteFlag(s, i), bool(w.flags & MinuteFlagBit(i)) != (i == 0));
    }

    void uploadHeaderAroundTheImage()
    {
        const QDateTime when(QDate(2010, 9, 2), QTime(15, 30));
        const QByteArray file = BuildUploadHeader(QStringLiteral("12345"), when) + WrittenImage();
        // A header and a full image together are exactly the largest file size, so the decoder has
        // to accept the limit itself.
        QCOMPARE(file.size(), kMaxDataMemoryFileSize);
        const DataMemoryContent c = LoadDataMemory(file);
        QVERIFY(c.header.present);
        QCOMPARE(c.header.serial, QStringLiteral("12345"));
        QCOMPARE(c.dataStart, kUploadHeaderSize);
        QCOMPARE(c.status.cumulativeTime, quint32(0xABCDEF));
        QCOMPARE(c.walk.sessions.size(), 2);
        QByteArray image;
        QString error;
        // The way back into the simulator: the header is taken off, and what remains must equal
        // the written image byte for byte.
        QVERIFY(sim::ImageFromFileBytes(file, image, error));
        QCOMPARE(image, WrittenImage());
    }
};

QTEST_GUILESS_MAIN(TestLayoutRoundTrip)
#include "tst_layout_roundtrip.moc"
