// Time of the instrument flows on the simulated box at 9600 baud on the real clock, against the
// floor the protocol itself imposes, and the CPU spent while waiting.
//
// Floor per module request: the 500 ms drain before it, the wire time of its bytes and of the
// answer's bytes (10 bits a byte at 9600 baud), and the 200 ms of silence that end the answer.
#include "connect/sim_backend.h"
#include "core/log.h"
#include "core/paths.h"
#include "instrument/instrumentflows.h"
#include "link/channel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

#include <functional>

using namespace vek;

namespace {

constexpr double kDrainMs = 500.0;
constexpr double kSilenceMs = 200.0;
constexpr double kMsPerByte = 10.0 * 1000.0 / 9600.0;

double CpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0
           + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

struct Measure {
    QString name;
    int requests = 0;
    qint64 bytesOut = 0, bytesIn = 0;
    double wallMs = 0, cpuMs = 0, floorMs = 0;
    bool ok = false;
};

// Counts the bytes that arrived from the "USB IN --> " lines: "$hh" per byte.
qint64 g_bytesIn = 0;

Measure Run(const QString& name, SimBackend& sim, const std::function<bool()>& action)
{
    const int requestsBefore = int(sim.box().requestsSeen().size());
    g_bytesIn = 0;
    QElapsedTimer wall;
    const double cpu0 = CpuMs();
    wall.start();
    Measure m;
    m.name = name;
    m.ok = action();
    m.wallMs = double(wall.nsecsElapsed()) / 1e6;
    m.cpuMs = CpuMs() - cpu0;
    const QList<QByteArray> seen = sim.box().requestsSeen().mid(requestsBefore);
    m.requests = int(seen.size());
    for (const QByteArray& r : seen)
        m.bytesOut += r.size();
    m.bytesIn = g_bytesIn;
    m.floorMs = m.requests * (kDrainMs + kSilenceMs) + double(m.bytesOut + m.bytesIn) * kMsPerByte;
    return m;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    SetDataRootOverride(dir.path());
    CreateWorkFolders();
    SetLogSink([](const QString& line) {
        static const QString prefix = QStringLiteral("USB IN --> ");
        if (line.startsWith(prefix))
            g_bytesIn += (line.size() - prefix.size()) / 3;
    });

    auto backend = std::make_unique<SimBackend>(&RealClock());
    SimBackend& sim = *backend;
    sim.box().setPaced(true);
    Channel channel(std::move(backend), &RealClock());
    channel.setEventPump({});
    if (!LinkStartUp(channel).boxReady) {
        out << "The simulated box did not open.\n";
        return 1;
    }

    InstrumentFlows flows(&channel);
    QList<Measure> results;
    results << Run(QStringLiteral("Read Settings"), sim, [&] { return flows.ReadInstrument(true).ok; });
    flows.setPageCount(0);
    results << Run(QStringLiteral("Download, one request"), sim, [&] { return flows.DownloadDataMemory().ok; });
    flows.setPageCount(7);
    results << Run(QStringLiteral("Download, P = 7"), sim, [&] { return flows.DownloadDataMemory().ok; });
    LinkShutdown(channel);

    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
               .arg(QStringLiteral("flow"), -24)
               .arg(QStringLiteral("req"), 4)
               .arg(QStringLiteral("bytes"), 7)
               .arg(QStringLiteral("wall ms"), 9)
               .arg(QStringLiteral("floor ms"), 9)
               .arg(QStringLiteral("wall/floor"), 10)
               .arg(QStringLiteral("cpu ms"), 8)
               .arg(QStringLiteral("cpu/wall"), 8);
    bool allOk = true;
    for (const Measure& m : results) {
        allOk = allOk && m.ok;
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8%9\n")
                   .arg(m.name, -24)
                   .arg(m.requests, 4)
                   .arg(m.bytesOut + m.bytesIn, 7)
                   .arg(m.wallMs, 9, 'f', 0)
                   .arg(m.floorMs, 9, 'f', 0)
                   .arg(m.wallMs / m.floorMs, 10, 'f', 3)
                   .arg(m.cpuMs, 8, 'f', 1)
                   .arg(m.cpuMs / m.wallMs, 8, 'f', 4)
                   .arg(m.ok ? QString() : QStringLiteral("  (failed)"));
    }
    SetLogSink({});
    return allOk ? 0 : 1;
}
