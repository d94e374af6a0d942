// veklink-sim: the simulated interface box and module on a pseudo-terminal, for trying the program
// and the command-line tool without the hardware.
#include "sim/image.h"
#include "sim/ptyserver.h"
#include "core/version.h"

#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <pthread.h>

namespace {

const char* const kUsage =
    "usage: veklink-sim --pty [--image FILE] [--fast]\n"
    "       veklink-sim --help | --version\n"
    "  --pty         serve the simulated box on a pseudo-terminal; its path is printed first\n"
    "  --image FILE  data memory: an 8192-byte image, or a data log file (upload header + image)\n"
    "  --fast        no 9600-baud pacing: answers arrive at once\n"
    "Runs until interrupted (Ctrl+C or SIGTERM).\n";

// Returns the exit status for main to pass on: 2 for a wrong command line. An image or terminal
// that cannot be used gives 1, and help or version text that could not be written gives 3.
int UsageError(const QString& message)
{
    std::fprintf(stderr, "veklink-sim: %s\nTry 'veklink-sim --help'.\n",
                 message.toLocal8Bit().constData());
    return 2;
}

// Help and version that did not reach their reader are no success (a full disk, a closed output).
int Print(const char* text)
{
    std::fputs(text, stdout);
    // stdout is buffered, so a failed write may show only at the flush; the status is therefore
    // decided after it.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    bool pty = false, fast = false;
    QString imagePath;
    // Arguments are taken from left to right and the first that ends the program wins: "--help
    // --bogus" prints the help, "--bogus --help" is a usage error.
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--pty")) {
            pty = true;
        } else if (a == QLatin1String("--fast")) {
            fast = true;
        } else if (a == QLatin1String("--image")) {
            if (i + 1 >= args.size())
                return UsageError(QStringLiteral("--image needs a file"));
            // The next argument is the file name whatever it looks like, and ++i keeps the loop
            // from reading it as an option. When --image is given twice, the last one counts.
            imagePath = args.at(++i);
        } else if (a.startsWith(QLatin1String("--image="))) {
            imagePath = a.mid(8);
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            return Print(kUsage);
        } else if (a == QLatin1String("--version")) {
            return Print((QByteArray("veklink-sim ") + vek::kProgramVersion + '\n').constData());
        } else {
            return UsageError(QStringLiteral("unknown argument %1").arg(a));
        }
    }
    if (!pty)
        return UsageError(QStringLiteral("nothing to do without --pty"));

    QByteArray image;
    // The image is loaded before the terminal is opened, so a bad file ends the program before any
    // path is printed.
    if (!imagePath.isEmpty()) {
        QString error;
        if (!vek::sim::LoadImageFile(imagePath, image, error)) {
            std::fprintf(stderr, "veklink-sim: cannot use the image %s\n",
                         error.toLocal8Bit().constData());
            return 1;
        }
    }

    // The signals are taken by sigwait below; the server thread must not get them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // A new thread inherits the signal mask of its creator, so this must stay ahead of
    // server.start(). A blocked signal remains pending, so a Ctrl+C that comes before sigwait is
    // still taken there.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    vek::sim::PtyServer server;
    // Pacing and memory are set before start(), so the first client already meets the box as the
    // command line asks for it.
    server.withBox([&](vek::sim::SimBox& box) {
        box.setPaced(!fast);
        if (!image.isEmpty())
            vek::sim::AdoptImage(box.state(), image);
    });
    if (!server.start()) {
        std::fprintf(stderr, "veklink-sim: no pseudo-terminal: %s\n",
                     server.errorText().toLocal8Bit().constData());
        return 1;
    }
    std::printf("%s\n", server.slavePath().toLocal8Bit().constData());
    // Into a pipe stdout is fully buffered. Without the flush a script waiting for the path would
    // get nothing while main sits in sigwait.
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
    return 0;
}
