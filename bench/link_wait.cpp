// CPU cost of waiting for an answer that never comes: a real-clock readAnswer over the simulator
// backend and over the serial backend on a pseudo-terminal that nobody answers. Prints CPU time
// against wall time for each, beside the floor of a plain sleep measured in the same run.
//
//   veklink-bench-link-wait [--seconds N]      (default 10)
#include "connect/sim_backend.h"
#include "link/channel.h"
#include "link/serial_backend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace vek;

namespace {

double CpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

template <typename Fn>
void Measure(const char* what, Fn wait)
{
    QElapsedTimer wall;
    const double cpuStart = CpuMs();
    wall.start();
    wait();
    const double wallMs = double(wall.elapsed());
    const double cpuMs = CpuMs() - cpuStart;
    std::printf("%-28s wall %8.0f ms  cpu %7.1f ms  cpu/wall %.5f\n", what, wallMs, cpuMs,
                wallMs > 0 ? cpuMs / wallMs : 0.0);
    std::fflush(stdout);
}

void WaitForNothing(Channel& channel, int limitMs)
{
    channel.setEventPump([] { QCoreApplication::processEvents(); });
    QByteArray buffer;
    const int got = channel.readAnswer(buffer, limitMs);
    if (got != 0)
        std::printf("unexpected answer of %d bytes\n", got);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int seconds = 10;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--seconds")
            seconds = std::max(1, std::atoi(argv[i + 1]));
    const int limitMs = seconds * 1000;

    Measure("floor: plain sleep", [&] { QThread::msleep(quint64(limitMs)); });

    {
        Channel channel(std::make_unique<SimBackend>(&RealClock()));
        if (!LinkStartUp(channel).boxReady) {
            std::printf("simulator did not open\n");
            return 1;
        }
        Measure("simulator, silent box", [&] { WaitForNothing(channel, limitMs); });
        LinkShutdown(channel);
    }

    {
        // A terminal pair whose other end stays silent: every read waits in the kernel.
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            std::printf("no pseudo-terminal available\n");
            return 1;
        }
        const QString slave = QString::fromLocal8Bit(ptsname(master));
        Channel channel(std::make_unique<SerialBackend>(slave));
        if (!LinkStartUp(channel).boxReady) {
            std::printf("could not open %s\n", qPrintable(slave));
            return 1;
        }
        Measure("serial on a pty, silent", [&] { WaitForNothing(channel, limitMs); });
        LinkShutdown(channel);
        close(master);
    }
    return 0;
}
