// Session statistics against the decoding they follow: for every session of a full 8192-byte
// image, and for a synthetic file holding one session of 20 000 minutes. Each is given in
// microseconds and as a ratio to decoding the same bytes alone, measured in the same run; the
// goal is a ratio below 1.
#include "sim/device.h"
#include "datalog/datamemory.h"
#include "datalog/sessionstats.h"
#include "bench/median.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>
#include <functional>

using namespace vek;

namespace {

using vekbench::MedianUs;

// One session of `minutes` minute records after a status block, with alarms now and then and
// the counter running through its passes.
QByteArray LongSessionFile(int minutes)
{
    QByteArray file(kStatusBlockSize, '\0');
    file[5] = char(0xAA);
    file[30] = 0x04;
    const quint32 start = 5351887;
    file += char(0x01);
    file += char(start >> 16);
    file += char(start >> 8);
    file += char(start);
    for (int m = 0; m < minutes; ++m) {
        const int counter = (m > 0 && m % 127 == 0) ? 127 : m % 127;
        const int psi = 4500 - (m % 450) * 10;
        quint8 flags = (m % 97 < 3) ? 0x02 : 0;
        if (m % 1000 > 990)
            flags |= 0x20 | (m % 1000 > 994 ? 0x40 : 0);
        file += char(0x80 | counter);
        file += char(23 + m % 200);
        file += char(flags | ((psi / 10) >> 8));
        file += char((psi / 10) & 0xFF);
    }
    return file;
}

// An 8192-byte image filled to its end with sessions of 200 minutes.
QByteArray FilledImage()
{
    QByteArray image(kStatusBlockSize, '\0');
    image[5] = char(0xBB);
    image[30] = 0x04;
    const QByteArray session = LongSessionFile(200).mid(kStatusBlockSize);
    while (image.size() + session.size() <= kDataMemoryImageSize)
        image += session;
    image.append(kDataMemoryImageSize - image.size(), char(0xFF));
    return image;
}

struct Figures {
    double decodeUs = 0, statsUs = 0;
    int sessions = 0;
    qsizetype minutes = 0;
};

Figures Measure(const QByteArray& file, int runs)
{
    Figures f;
    DataMemoryContent content;
    f.decodeUs = MedianUs(runs, [&] { content = LoadDataMemory(file); });
    f.sessions = int(content.walk.sessions.size());
    for (const Session& s : content.walk.sessions)
        f.minutes += s.samples.size();
    qint64 sink = 0;  // keeps the work from being optimised away
    f.statsUs = MedianUs(runs, [&] {
        const std::optional<int> rated =
            RatedPressurePsi(CylinderInStatusBlock(file, content.dataStart));
        for (const Session& s : content.walk.sessions)
            if (const auto st = ComputeSessionStats(s, rated))
                sink += st->airUsedPsi + st->gapMinutes;
    });
    if (sink == 42)
        f.statsUs += 0;
    return f;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const Figures simulated = Measure(sim::GenerateDataMemoryImage(), 41);
    const Figures full = Measure(FilledImage(), 41);
    const Figures big = Measure(LongSessionFile(20000), 15);
    const auto line = [&out](const char* what, const Figures& f) {
        out << QStringLiteral("%1: %2 sessions, %3 minutes\n")
                   .arg(QLatin1String(what))
                   .arg(f.sessions)
                   .arg(f.minutes);
        out << QStringLiteral("  decode alone:   %1 us (floor)\n").arg(f.decodeUs, 0, 'f', 1);
        out << QStringLiteral("  statistics:     %1 us  ratio %2  (goal < 1)\n")
                   .arg(f.statsUs, 0, 'f', 1)
                   .arg(f.statsUs / f.decodeUs, 0, 'f', 3);
    };
    line("simulated module's 8192-byte image", simulated);
    line("8192-byte image filled with records", full);
    line("one 20 000-minute session", big);
    return 0;
}
