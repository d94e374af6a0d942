// Decoding a data log against what an import has to do anyway: read the file and hash it. For a
// full 8192-byte image and for a file holding one session of 20 000 minutes it gives reading and
// hashing (the floor), the typed decode and the record log's text made from it, in microseconds
// and as ratios to the floor, measured in the same run. The goal: the typed decode of a full
// image within 10 times the floor.
#include "core/paths.h"
#include "datalog/datamemory.h"
#include "bench/median.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

using namespace vek;

namespace {

using vekbench::MedianUs;

void AppendStart(QByteArray& bytes, quint32 start)
{
    bytes += char(0x01);
    bytes += char(start >> 16);
    bytes += char(start >> 8);
    bytes += char(start);
}

// A minute record; the counter runs 0..127 and then on from 1, every 127 adding 127.
void AppendMinute(QByteArray& bytes, int m)
{
    const int psi = 4500 - (m % 450) * 10;
    quint8 flags = (m % 97 < 3) ? 0x02 : 0;
    if (m % 1000 > 990)
        flags |= 0x20;
    bytes += char(0x80 | ((m > 0 && m % 127 == 0) ? 127 : m % 127));
    bytes += char(23 + m % 200);
    bytes += char(flags | ((psi / 10) >> 8));
    bytes += char((psi / 10) & 0xFF);
}

QByteArray StatusBlock()
{
    QByteArray block(kStatusBlockSize, '\0');
    block[5] = char(0xAA);
    block[30] = 0x04;
    return block;
}

// A full image: sessions of rising length, each with a base station record and a name tag,
// written up to the image's end.
QByteArray FullImage()
{
    QByteArray image = StatusBlock();
    quint32 start = 5351887;
    for (int length = 20;; length += 40) {
        QByteArray session;
        AppendStart(session, start);
        session += QByteArray::fromHex("02000000");
        session += char(0x03);
        session += QByteArray("BENCH NAME        ");
        session += char(0);
        for (int m = 0; m < length; ++m)
            AppendMinute(session, m);
        if (image.size() + session.size() > kDataMemoryImageSize)
            break;
        image += session;
        start += 2000;
    }
    image.append(kDataMemoryImageSize - image.size(), char(0xFF));
    return image;
}

QByteArray LongSession(int minutes)
{
    QByteArray file = StatusBlock();
    AppendStart(file, 5351887);
    for (int m = 0; m < minutes; ++m)
        AppendMinute(file, m);
    return file;
}

struct Figures {
    double floorUs = 0, decodeUs = 0, textUs = 0;
    int sessions = 0;
    qsizetype minutes = 0, lines = 0;
};

Figures Measure(const QString& path, const QByteArray& bytes, int runs)
{
    Figures f;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        qFatal("cannot write %s", qPrintable(path));
    file.close();
    QByteArray sink;  // keeps the work from being optimised away
    f.floorUs = MedianUs(runs, [&] {
        QByteArray read;
        QString error;
        if (!ReadRegularFile(path, bytes.size(), &read, &error))
            qFatal("%s", qPrintable(error));
        sink = QCryptographicHash::hash(read, QCryptographicHash::Sha256);
    });
    DataMemoryContent content;
    f.decodeUs = MedianUs(runs, [&] { content = LoadDataMemory(bytes); });
    QStringList lines;
    f.textUs = MedianUs(runs, [&] { lines = RecordLogLines(content.walk); });
    f.sessions = int(content.walk.sessions.size());
    for (const Session& s : content.walk.sessions)
        f.minutes += s.samples.size();
    f.lines = lines.size();
    if (sink.isEmpty())
        qFatal("no hash");
    return f;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const Figures full = Measure(dir.filePath(QStringLiteral("full.DataLog")), FullImage(), 201);
    const Figures big =
        Measure(dir.filePath(QStringLiteral("long.DataLog")), LongSession(20000), 41);
    const auto show = [&out](const char* what, const Figures& f) {
        out << QStringLiteral("%1: %2 sessions, %3 minutes, %4 record log lines\n")
                   .arg(QLatin1String(what))
                   .arg(f.sessions)
                   .arg(f.minutes)
                   .arg(f.lines);
        out << QStringLiteral("  reading and SHA-256:   %1 us (floor)\n").arg(f.floorUs, 0, 'f', 1);
        out << QStringLiteral("  typed decode:          %1 us  ratio %2\n")
                   .arg(f.decodeUs, 0, 'f', 1)
                   .arg(f.decodeUs / f.floorUs, 0, 'f', 1);
        out << QStringLiteral("  record log on demand:  %1 us  ratio %2\n")
                   .arg(f.textUs, 0, 'f', 1)
                   .arg(f.textUs / f.floorUs, 0, 'f', 1);
    };
    show("full 8192-byte image", full);
    show("one 20 000-minute session", big);
    out << QStringLiteral(
               "typed decode of a full image: %1 us, ratio %2 against reading and hashing "
               "(goal <= 10)\n")
               .arg(full.decodeUs, 0, 'f', 1)
               .arg(full.decodeUs / full.floorUs, 0, 'f', 1);
    return 0;
}
