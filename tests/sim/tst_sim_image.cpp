// The built-in data memory image and images loaded from files.
#include "codec/bytes.h"
#include "codec/codec.h"
#include "link/channel.h"
#include "protocol/frame.h"
#include "sim/device.h"
#include "sim/image.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace vek;
using namespace vek::sim;

namespace {

// One four-byte minute record after Walk has unpacked it. The counter is the low seven bits of the
// first byte, and flags has bit 0 cleared because that bit belongs to the pressure.
struct Minute {
    int counter;
    int raw;
    quint8 flags;
    int psi;
};

// A start record together with the name and minutes that follow it, up to the next start record.
// The name stays empty when no name record comes.
struct Session {
    quint32 startMinutes = 0;
    QByteArray name;
    QList<Minute> minutes;
};

// A plain walk over the record area, by the sizes of the record kinds.
QList<Session> Walk(const QByteArray& image, int* endOfRecords)
{
    QList<Session> sessions;
    int pos = kStatusBlockSize;
    *endOfRecords = pos;
    // At least four bytes must remain, enough for the end check and for every field of a start or
    // minute record.
    while (pos + 4 <= image.size()) {
        const quint8 kind = ByteAt(image, pos);
        // Erased memory; a minute with counter 127 begins with 0xFF as well.
        if (image.mid(pos, 4) == QByteArray(4, char(0xFF)))
            break;
        // Start and minute records take four bytes, and so does a kind not listed below, which is
        // stepped over.
        int size = 4;
        if (kind == 0x01) {
            Session s;
            // The start is a 24-bit number, high byte first, counted in minutes.
            s.startMinutes = quint32(ByteAt(image, pos + 1)) << 16
                             | quint32(ByteAt(image, pos + 2)) << 8 | ByteAt(image, pos + 3);
            sessions.append(s);
        } else if (kind == 0x03) {
            // The text takes 18 bytes after the kind byte; trimming drops the blanks around it, so
            // the tests compare bare names.
            size = 20;
            if (!sessions.isEmpty())
                sessions.last().name = image.mid(pos + 1, 18).trimmed();
        } else if (kind == 0x04 || kind == 0x12) {
            // These two kinds are stepped over unread; only their length matters for finding the
            // next record.
            size = 8;
        } else if (kind & 0x80) {
            // Pressure is a nine-bit count of 10 psi steps with its top bit in bit 0 of the third
            // byte. For 4500 psi the count is 450 = 256 + 194, so that bit is 1 and the fourth
            // byte is 0xC2.
            const quint8 b2 = ByteAt(image, pos + 2);
            sessions.last().minutes.append({kind & 0x7F, ByteAt(image, pos + 1), quint8(b2 & 0xFE),
                                            ((b2 & 1) * 256 + ByteAt(image, pos + 3)) * 10});
        }
        pos += size;
        *endOfRecords = pos;
    }
    return sessions;
}

}  // namespace

// QtTest runs the private slots in the order declared; fromFileBytes_data is not a test itself but
// supplies the rows for fromFileBytes.
class TestSimImage : public QObject {
    Q_OBJECT

private slots:
    void statusBlock();
    void sessionsAreRealistic();
    void wholeMemoryFitsTheReceiveBuffer();
    void fromFileBytes_data();
    void fromFileBytes();
    void loadFile();
    void adoptTakesFirmware();
};

void TestSimImage::statusBlock()
{
    const QByteArray image = GenerateDataMemoryImage();
    QCOMPARE(image.size(), kDataMemoryImageSize);
    // A second call must give the same bytes; the other tests rely on this when they generate the
    // image anew.
    QCOMPARE(image, GenerateDataMemoryImage());
    QCOMPARE(image.mid(kOffsetCumulativeTime, 3).toHex(), QByteArray("00492e"));  // 18734 minutes
    QCOMPARE(image.mid(kOffsetPressurizations, 2).toHex(), QByteArray("019c"));   // 412
    QCOMPARE(image.mid(kOffsetFirmwareMajor, 2).toHex(), QByteArray("0312"));
    const InstrumentSettings s = DecodeSettingsPage(image.left(kDataMemoryPageSize));
    QVERIFY(s.temperatureAlarm);
    QCOMPARE(s.temperature, 160);
    QCOMPARE(s.cylinder, Cylinder::Psi4500);
    QCOMPARE(s.location, RegulatorLocation::MMR);
    QCOMPARE(s.timeRemaining, TimeRemaining::LowAlarm);
    QCOMPARE(s.tagMemory, TagMemory::Delete24h);
}

void TestSimImage::sessionsAreRealistic()
{
    const QByteArray image = GenerateDataMemoryImage();
    int end = 0;
    const QList<Session> sessions = Walk(image, &end);
    QCOMPARE(sessions.size(), 6);
    QVERIFY(sessions.at(3).minutes.isEmpty());  // switched on and off again
    QCOMPARE(sessions.at(0).name, QByteArray("MILLER ANNA"));
    QCOMPARE(sessions.at(1).name, QByteArray("KOWALSKI PIOTR"));
    QVERIFY(sessions.at(4).name.isEmpty());
    QCOMPARE(sessions.at(5).name, QByteArray("SCHMIDT K"));
    // Firmware 3.12 keeps its clock within 2000..2009.
    const quint32 from2010 = quint32(QDate(2000, 1, 1).daysTo(QDate(2010, 1, 1)) * 1440);
    quint8 allFlags = 0;
    // Starting from 0 with a strict comparison, this also requires the first session to start
    // later than minute 0.
    quint32 previousStart = 0;
    int changes = 0;
    for (const Session& s : sessions) {
        // The limit is 3653 days of 1440 minutes, 5260320, which is well within the 24 bits of a
        // start record.
        QVERIFY(s.startMinutes < from2010);
        QVERIFY(s.startMinutes > previousStart);
        previousStart = s.startMinutes;
        for (int i = 0; i < s.minutes.size(); ++i) {
            const Minute& m = s.minutes.at(i);
            // One record a minute, first counter 0; after 127 the counter runs 1..127 again.
            QCOMPARE(m.counter, i == 0 ? 0 : (i - 1) % 127 + 1);
            // Three cases: the first minute, a rise of more than 450 psi, which counts as a new
            // cylinder, and everything else, which must fall. An equal reading or a small rise
            // therefore fails. The pre-increment gives a nonzero value, so it counts the change
            // without deciding the check.
            if (i == 0)
                QVERIFY(m.psi >= 4400 && m.psi <= 4500);
            else if (m.psi > s.minutes.at(i - 1).psi + 450)  // a fresh cylinder, nearly full
                QVERIFY(++changes && m.psi >= 4400);
            else
                QVERIFY(m.psi < s.minutes.at(i - 1).psi);  // the cylinder empties
            QVERIFY(RawToFahrenheit(m.raw, 0) >= 60 && RawToFahrenheit(m.raw, 0) <= 170);
            allFlags |= m.flags;
        }
    }
    // Bit 0 can't appear here because Walk masks it out, so 0xFE means that each of the other
    // seven bits was set in some minute.
    QCOMPARE(allFlags, quint8(0xFE));  // radio lost and every alarm occur somewhere
    QCOMPARE(changes, 1);              // SCHMIDT K's, at 14:51
    QVERIFY(end < kDataMemoryImageSize / 4);
    // From the end of the last record on, every byte must be 0xFF, so no stray data hides behind
    // the point where Walk stopped.
    QCOMPARE(image.mid(end), QByteArray(kDataMemoryImageSize - end, char(0xFF)));
}

void TestSimImage::wholeMemoryFitsTheReceiveBuffer()
{
    // The program collects at most 10 000 bytes per answer, doubled DLEs included.
    SimBox box;
    box.receive(BuildModuleRequest(0, CmdReadDataMemory, 0, 255, 0), 0);
    const QByteArray raw = box.takeArrived(0, 100000);
    QVERIFY(raw.size() <= kReceiveBufferSize);
    QVERIFY(ExtractFrame(raw).accepted);
    // Some content bytes are DLEs, one of them followed by ETX, so a download meets the doubling.
    QVERIFY(raw.size() > kDataMemoryImageSize + 12);
    // The search skips the status block, so the pair has to occur among the records. The explicit
    // length gives exactly the two bytes.
    QVERIFY(GenerateDataMemoryImage().mid(kStatusBlockSize).contains(QByteArray("\x10\x03", 2)));
}

void TestSimImage::fromFileBytes_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QString>("message");
    const QByteArray image = GenerateDataMemoryImage();
    QByteArray header(kUploadHeaderSize, '\0');
    // Only the first four bytes are set; the rest of the header stays zero and its length is
    // unchanged.
    header.replace(0, 4, QByteArray("\x03-1-", 4));
    QTest::newRow("image") << image << true << image << QString();
    QTest::newRow("data log file") << header + image << true << image << QString();
    // As long as the accepted data log file, so the size can't be the reason for refusal and the
    // message must be about the header.
    QTest::newRow("same size, no header") << QByteArray(kUploadHeaderSize, 'x') + image << false
                                          << QByteArray() << QStringLiteral("no upload header");
    QTest::newRow("too short") << QByteArray(100, '\0') << false << QByteArray()
                               << QStringLiteral("100 bytes");
    QTest::newRow("paged download with a page twice")
        << header + image + image.right(kDataMemoryPageSize) << false << QByteArray()
        << QStringLiteral("8308 bytes");
    QTest::newRow("empty") << QByteArray() << false << QByteArray() << QStringLiteral("0 bytes");
}

void TestSimImage::fromFileBytes()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, ok);
    QFETCH(QByteArray, image);
    QFETCH(QString, message);
    QByteArray out;
    QString error;
    // The result is compared first; after that a good row checks the image and a bad row only
    // looks for its text within the error.
    QCOMPARE(ImageFromFileBytes(file, out, error), ok);
    if (ok)
        QCOMPARE(out, image);
    else
        QVERIFY2(error.contains(message), qPrintable(error));
}

void TestSimImage::loadFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString good = dir.filePath(QStringLiteral("good.dump"));
    QByteArray image = GenerateDataMemoryImage();
    image[100] = 0x42;
    {
        // The inner block destroys the QFile, which flushes and closes it, before the image is
        // loaded from the same path.
        QFile f(good);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(image);
    }
    QByteArray out;
    QString error;
    QVERIFY(LoadImageFile(good, out, error));
    QCOMPARE(out, image);

    const QString big = dir.filePath(QStringLiteral("big.bin"));
    {
        QFile f(big);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(20000, '\0'));
    }
    QVERIFY(!LoadImageFile(big, out, error));
    // The message must give both the size found and the path.
    QVERIFY2(error.contains(QStringLiteral("20000 bytes")) && error.contains(big),
             qPrintable(error));

    const QString missing = dir.filePath(QStringLiteral("missing.bin"));
    QVERIFY(!LoadImageFile(missing, out, error));
    // The error string is reused from the oversized file, so finding this path in it shows that
    // the second failure wrote its own message.
    QVERIFY(error.contains(missing));
}

void TestSimImage::adoptTakesFirmware()
{
    SimBox box;
    QByteArray image = GenerateDataMemoryImage();
    // Version bytes 02 11 differ from the generated image's 03 12, so the state can match only if
    // the version was taken from the adopted image.
    image[kOffsetFirmwareMajor] = 0x02;
    image[kOffsetFirmwareMinor] = 0x11;
    AdoptImage(box.state(), image);
    QCOMPARE(box.state().fwMajor, quint8(0x02));
    QCOMPARE(box.state().fwMinor, quint8(0x11));
    QCOMPARE(box.state().image, image);
}

// This main creates a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestSimImage)
#include "tst_sim_image.moc"
