// Time of the instrument flows on the simulated box at 9600 baud on the real clock, against the
// floor the protocol itself imposes, and the CPU spent while waiting. Each flow runs twice: on the
// simulator in this process, and through the serial backend over a pseudo-terminal served by the
// simulator in its own thread.
//
// Floor per module request: the 500 ms drain before it, the wire time of its bytes and of the
// answer's bytes (10 bits a byte at 9600 baud), and the 200 ms of silence that end the answer.
#include "connect/sim_backend.h"
#include "core/log.h"
#include "core/paths.h"
#include "instrument/instrumentflows.h"
#include "link/channel.h"
#include "link/serial_backend.h"
#include "sim/ptyserver.h"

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
// About 1.04 ms a byte, so 96 bytes take 100 ms.
constexpr double kMsPerByte = 10.0 * 1000.0 / 9600.0;

// User plus system time of the whole process, all threads included. On the pseudo-terminal link
// the simulator's server thread is therefore counted too. For example, 1 s and 250000 us give 1250
// ms.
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

using RequestsSeen = std::function<QList<QByteArray>()>;

// Measures one flow. The requests are found by comparing the list's length before and after, which
// relies on the list only growing; requests made at link start-up or by earlier flows are thus
// left out.
Measure Run(const QString& name, const RequestsSeen& requestsSeen,
            const std::function<bool()>& action)
{
    const int requestsBefore = int(requestsSeen().size());
    // Drops what start-up or the previous flow added, as the log sink keeps adding to the same
    // counter.
    g_bytesIn = 0;
    QElapsedTimer wall;
    const double cpu0 = CpuMs();
    wall.start();
    Measure m;
    m.name = name;
    m.ok = action();
    // Both times are taken before the request list is fetched again, so copying it does not count
    // towards the flow.
    m.wallMs = double(wall.nsecsElapsed()) / 1e6;
    m.cpuMs = CpuMs() - cpu0;
    const QList<QByteArray> seen = requestsSeen().mid(requestsBefore);
    m.requests = int(seen.size());
    for (const QByteArray& r : seen)
        m.bytesOut += r.size();
    m.bytesIn = g_bytesIn;
    // Two requests with 192 bytes in both directions give 2 * 700 + 200 = 1600 ms.
    m.floorMs = m.requests * (kDrainMs + kSilenceMs) + double(m.bytesOut + m.bytesIn) * kMsPerByte;
    return m;
}

// The flows share one channel and one InstrumentFlows object. The page count stays set between
// runs, so it is set right before each download.
QList<Measure> RunFlows(const QString& link, Channel& channel, const RequestsSeen& requestsSeen,
                        const Folders& folders)
{
    channel.setEventPump({});
    InstrumentFlows flows(channel, folders, TheSystemClock());
    QList<Measure> results;
    results << Run(link + QStringLiteral(": Read Settings"), requestsSeen,
                   [&] { return flows.readInstrument(true).ok; });
    flows.setPageCount(0);
    results << Run(link + QStringLiteral(": Download, one request"), requestsSeen,
                   [&] { return flows.downloadDataMemory().ok; });
    flows.setPageCount(7);
    results << Run(link + QStringLiteral(": Download, P = 7"), requestsSeen,
                   [&] { return flows.downloadDataMemory().ok; });
    return results;
}

}  // namespace

// Each link has a scope of its own, so the first channel is gone before the second is made. A link
// that does not open ends the program with 1 before the table is printed.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    const Folders folders = Folders::at(dir.path());
    CreateWorkFolders(folders);
    const LogSink countBytesIn = [](const QString& line) {
        static const QString prefix = QStringLiteral("USB IN --> ");
        // Three characters stand for one byte: after the prefix, "$06$41" has six characters and
        // counts as 2.
        if (line.startsWith(prefix))
            g_bytesIn += (line.size() - prefix.size()) / 3;
    };

    QList<Measure> results;
    {
        auto backend = std::make_unique<SimBackend>(&RealClock());
        // Taken before the backend is moved into the channel. The move passes on the pointer and
        // not the object, so the reference holds as long as the channel keeps the backend.
        SimBackend& sim = *backend;
        sim.box().setPaced(true);
        Channel channel(std::move(backend), &RealClock());
        channel.setLog(countBytesIn);
        if (!LinkStartUp(channel).boxReady) {
            out << "The simulated box did not open.\n";
            return 1;
        }
        results << RunFlows(
            QStringLiteral("sim"), channel, [&] { return sim.box().requestsSeen(); }, folders);
        LinkShutdown(channel);
    }
    {
        // Declared before the channel and so destroyed after it: the serial side goes away while
        // the server still exists.
        sim::PtyServer server;
        // The box is served in the server's own thread, so this program reaches it only through
        // withBox.
        server.withBox([](sim::SimBox& box) { box.setPaced(true); });
        if (!server.start()) {
            out << "No pseudo-terminal: " << server.errorText() << "\n";
            return 1;
        }
        Channel channel(std::make_unique<SerialBackend>(server.slavePath()), &RealClock());
        channel.setLog(countBytesIn);
        if (!LinkStartUp(channel).boxReady) {
            out << "The pseudo-terminal " << server.slavePath() << " did not open.\n";
            return 1;
        }
        results << RunFlows(
            QStringLiteral("pty"), channel,
            [&] {
                // The list is copied out inside withBox, so the caller can use it while the server
                // goes on.
                QList<QByteArray> seen;
                server.withBox([&](sim::SimBox& box) { seen = box.requestsSeen(); });
                return seen;
            },
            folders);
        LinkShutdown(channel);
    }

    // A negative width aligns to the left. The widths here must match those of the rows below, or
    // the columns shift.
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
               .arg(QStringLiteral("flow"), -28)
               .arg(QStringLiteral("req"), 4)
               .arg(QStringLiteral("bytes"), 7)
               .arg(QStringLiteral("wall ms"), 9)
               .arg(QStringLiteral("floor ms"), 9)
               .arg(QStringLiteral("wall/floor"), 10)
               .arg(QStringLiteral("cpu ms"), 8)
               .arg(QStringLiteral("cpu/wall"), 8);
    // One failed flow turns this false for good and the exit code to 1, but the remaining rows are
    // still printed.
    bool allOk = true;
    for (const Measure& m : results) {
        allOk = allOk && m.ok;
        // A wall/floor near 1 means the time is nearly all the protocol's: 1650 ms against 1600 ms
        // prints 1.031. The ninth field marks a failed flow and has no heading.
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8%9\n")
                   .arg(m.name, -28)
                   .arg(m.requests, 4)
                   .arg(m.bytesOut + m.bytesIn, 7)
                   .arg(m.wallMs, 9, 'f', 0)
                   .arg(m.floorMs, 9, 'f', 0)
                   .arg(m.wallMs / m.floorMs, 10, 'f', 3)
                   .arg(m.cpuMs, 8, 'f', 1)
                   .arg(m.cpuMs / m.wallMs, 8, 'f', 4)
                   .arg(m.ok ? QString() : QStringLiteral("  (failed)"));
    }
    return allOk ? 0 : 1;
}
