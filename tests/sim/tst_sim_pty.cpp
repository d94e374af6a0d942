// The simulated box on a pseudo-terminal, in this process and as the veklink-sim program.
#include "protocol/frame.h"
#include "sim/ptyserver.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace vek;
using namespace vek::sim;

namespace {

int OpenRaw(const QString& path)
{
    // O_NOCTTY keeps the terminal from becoming this process's controlling terminal, and O_CLOEXEC
    // keeps child processes from inheriting the descriptor. The caller closes it.
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Raw mode turns off echo, line buffering and the special characters. Frames are binary and
    // end in 0x03, which a terminal in its usual mode takes for Ctrl-C.
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

// Reads until a whole answer frame has come or the line has been silent for a long while.
QByteArray ReadAnswer(int fd)
{
    QByteArray got;
    for (;;) {
        // The five seconds start anew with each block received, so they limit a silence and not
        // the whole answer. On a time-out the caller gets whatever has come so far.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0)
            return got;
        char block[4096];
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n <= 0)
            return got;
        got.append(block, n);
        // Ending in 0x10 0x03 is not enough: a block may break off inside the content just after
        // such bytes, so the frame must also be accepted.
        if (got.endsWith(QByteArray("\x10\x03", 2)) && ExtractFrame(got).accepted)
            return got;
    }
}

QByteArray Exchange(int fd, const QByteArray& request)
{
    // A short write counts as a failure and gives an empty answer.
    if (::write(fd, request.constData(), size_t(request.size())) != request.size())
        return {};
    return ReadAnswer(fd);
}

}  // namespace

class TestSimPty : public QObject {
    Q_OBJECT

private slots:
    void serverAnswersOnTheTerminal();
    void programServesUntilTerminated();
    void programRefusesBadImage();
};

void TestSimPty::serverAnswersOnTheTerminal()
{
    PtyServer server;
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    QVERIFY(server.isRunning());
    QVERIFY(server.slavePath().startsWith(QStringLiteral("/dev/")));
    const int fd = OpenRaw(server.slavePath());
    QVERIFY(fd >= 0);

    const ExtractedFrame data = ExtractFrame(Exchange(fd, BuildModuleRequest(0, 0x01, 0, 0, 0)));
    QVERIFY(data.accepted);
    QCOMPARE(data.frame.size(), 21);
    QCOMPARE(quint8(data.frame.at(4)), quint8(0x1A));

    // The fault is set while the server runs and must show in the very next answer: the same
    // request now brings a six-byte frame of kind 0x13.
    server.withBox([](SimBox& box) { box.faults().moduleUnplugged = true; });
    QCOMPARE(Exchange(fd, BuildModuleRequest(0, 0x01, 0, 0, 0)),
             QByteArray("\x10\x02\x13\x00\x10\x03", 6));

    // A request to the box itself must still be answered with the module unplugged.
    const ExtractedFrame version = ExtractFrame(Exchange(fd, BuildBoxRequest('V', {})));
    QVERIFY(version.accepted);
    QCOMPARE(version.frame.mid(5, 4).toHex(' '), QByteArray("00 01 02 03"));

    ::close(fd);
    server.stop();
    QVERIFY(!server.isRunning());
    QVERIFY(server.slavePath().isEmpty());
}

void TestSimPty::programServesUntilTerminated()
{
    QProcess sim;
    sim.start(QStringLiteral(VEKLINK_SIM_PROGRAM),
              {QStringLiteral("--pty"), QStringLiteral("--fast")});
    QVERIFY(sim.waitForStarted());
    QByteArray line;
    // The output may come in pieces, so it is collected up to the line end; a path cut short could
    // not be opened. Five seconds without output end the wait.
    while (!line.contains('\n') && sim.waitForReadyRead(5000))
        line += sim.readAllStandardOutput();
    const QString path = QString::fromLocal8Bit(line.trimmed());
    QVERIFY2(path.startsWith(QStringLiteral("/dev/")), line.constData());

    const int fd = OpenRaw(path);
    QVERIFY(fd >= 0);
    const ExtractedFrame page = ExtractFrame(Exchange(fd, BuildModuleRequest(0, 0x02, 0, 0, 0)));
    QVERIFY(page.accepted);
    // One page of 32 bytes within 12 bytes of framing.
    QCOMPARE(page.frame.size(), 32 + 12);
    ::close(fd);

    sim.terminate();  // SIGTERM
    QVERIFY(sim.waitForFinished(5000));
    // A process killed by an unhandled SIGTERM would be reported as crashed, so a normal exit with
    // code 0 shows that the program shuts down by itself.
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
}

void TestSimPty::programRefusesBadImage()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("short.bin"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1000, '\0'));
    // Closing flushes the file before the program reads it.
    f.close();
    QProcess sim;
    sim.start(QStringLiteral(VEKLINK_SIM_PROGRAM),
              {QStringLiteral("--pty"), QStringLiteral("--image"), file});
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 1);
    // Standard output is where a caller looks for the terminal's path, so a refusal leaves it
    // empty and explains itself on standard error.
    QVERIFY(sim.readAllStandardOutput().isEmpty());
    QVERIFY(sim.readAllStandardError().contains("1000 bytes"));
}

QTEST_GUILESS_MAIN(TestSimPty)
#include "tst_sim_pty.moc"
