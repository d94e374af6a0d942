// Session statistics against the decoding they follow: for every session of a full 8192-byte
// image, and for a synthetic file holding one session of 20 000 minutes. Each is given in
// microseconds and as a ratio to decoding the same bytes alone, measured in the same run; the
// goal is a ratio below 1: every measure (cylinders, low air, the minutes left at each sample,
// litres) of a file in less time than its typed decode takes. Then the spread of the estimate's
// error ten minutes before low air over generated sessions at steady and at changing rates.
#include "sim/device.h"
#include "datalog/datamemory.h"
#include "datalog/sessionstats.h"
#include "bench/median.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>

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
    double sink = 0;  // keeps the work from being optimised away
    f.statsUs = MedianUs(runs, [&] {
        StatsOptions options =
            StatsOptionsFor(RatedPressurePsi(CylinderInStatusBlock(file, content.dataStart)));
        options.freeAirLitres = 1800;
        for (const Session& s : content.walk.sessions)
            if (const auto st = ComputeSessionStats(s, options))
                sink += st->airUsedPsi + st->gapMinutes + st->airUsedLitres.value_or(0)
                        + st->timeLeft.last().toEmptyMin.value_or(0);
    });
    if (sink == 42)
        f.statsUs += 0;
    return f;
}

// The standard's minimal generator with a fixed seed: the same sessions on every run and
// every platform.
class Noise {
public:
    int next(int spread)  // -spread .. +spread
    {
        return int(engine_() % quint32(2 * spread + 1)) - spread;
    }

private:
    std::minstd_rand engine_{20270104u};
};

// A wearer on a 4,500 psi cylinder from full to 300 psi: `before` psi a minute for the first
// `switchAt` minutes, then `after`, each minute a little off, in the module's steps of 10 psi.
Session Breathing(int before, int after, int switchAt, Noise& noise)
{
    Session s;
    s.startMinutes = 5351887;
    s.start = MinutesToDateTime(s.startMinutes);
    double psi = 4500;
    for (qint64 m = 0; psi > 300; ++m) {
        MinuteSample sample;
        sample.minute = m;
        sample.pressurePsi = int(psi) / 10 * 10;
        s.samples.append(sample);
        psi -= (m < switchAt ? before : after) + noise.next(before / 5);
    }
    return s;
}

struct Spread {
    QList<double> errors;
    QString text() const
    {
        if (errors.isEmpty())
            return QStringLiteral("none");
        QList<double> e = errors;
        std::sort(e.begin(), e.end());
        double absolute = 0;
        for (double v : e)
            absolute += std::abs(v);
        return QStringLiteral("%1 sessions, from %2 to %3 min, median %4, mean |error| %5")
            .arg(e.size())
            .arg(e.first(), 0, 'f', 1)
            .arg(e.last(), 0, 'f', 1)
            .arg(e.at(e.size() / 2), 0, 'f', 1)
            .arg(absolute / double(e.size()), 0, 'f', 2);
    }
};

// predictionErrorMin of each generated session: positive when the estimate promised more
// minutes than remained.
Spread PredictionSpread(const QList<std::array<int, 3>>& plans)
{
    Spread spread;
    Noise noise;
    for (const auto& [before, after, switchAt] : plans)
        if (const auto st = ComputeSessionStats(Breathing(before, after, switchAt, noise),
                                                StatsOptionsFor(4500));
            st && st->predictionErrorMin)
            spread.errors.append(*st->predictionErrorMin);
    return spread;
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

    // Rates from a calm 60 to a hard 160 psi a minute; the changing ones switch 15 to 20 minutes
    // in, to a heavier or a lighter load, when low air is still well ahead.
    QList<std::array<int, 3>> steady, changing;
    for (int rate = 60; rate <= 160; rate += 5) {
        steady.append({rate, rate, 0});
        changing.append({rate, rate * 3 / 2, 15 + rate % 6});
        changing.append({rate, rate * 2 / 3, 15 + rate % 6});
    }
    out << "predictionErrorMin (estimate 10 minutes before low air less the minutes left):\n";
    out << QStringLiteral("  steady rates:   %1\n").arg(PredictionSpread(steady).text());
    out << QStringLiteral("  changing rates: %1\n").arg(PredictionSpread(changing).text());
    return 0;
}
