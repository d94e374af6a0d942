/*
 * Puts a simulated box behind a pseudo-terminal and moves bytes between the two on a worker
 * thread. What a client writes is read from the master end and given to the box with its arrival
 * time; answers that are due wait in pendingOut until the master end takes them. While the thread
 * runs, it shares the box with withBox() under the mutex, and it alone uses pendingOut. start()
 * opens the terminal before the thread exists and stop() joins the thread before closing it, so
 * the descriptors need no lock.
 */
#include "sim/ptyserver.h"

#include <QElapsedTimer>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace vek::sim {

namespace {

constexpr int kIdlePollMs = 20;  // also how soon a request cut short by silence is noticed
constexpr int kReadBlock = 4096;

QString ErrnoText(const char* what)
{
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

void CloseFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    // The -1 lets closeAll() run after an openTerminal() that failed halfway, and run twice,
    // without closing a number that has since been given to something else.
    fd = -1;
}

}  // namespace

struct PtyServer::Impl {
    std::mutex mutex;
    SimBox box;
    int master = -1;
    int slave = -1;  // held open so that the terminal stays usable while no client has it open
    int wake[2] = {-1, -1};
    std::thread thread;
    std::atomic<bool> stopping{false};
    bool running = false;
    QString path;
    QString error;
    QElapsedTimer timer;
    QByteArray pendingOut;

    // Milliseconds since start(), cut to 32 bits: the count wraps to 0 after about 49.7 days, so
    // compare two ticks by their signed difference, as run() does.
    quint32 tick() const { return quint32(timer.elapsed()); }

    bool openTerminal();
    void closeAll();
    void run();
};

bool PtyServer::Impl::openTerminal()
{
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        error = ErrnoText("posix_openpt");
        return false;
    }
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        error = ErrnoText("grantpt/unlockpt");
        return false;
    }
    char name[256] = {};
    if (::ptsname_r(master, name, sizeof name) != 0) {
        error = ErrnoText("ptsname_r");
        return false;
    }
    slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        error = ErrnoText("open terminal");
        return false;
    }
    // Raw 9600 8N1, as the box's line: no echo, no line editing, no character translation.
    termios tio{};
    if (::tcgetattr(slave, &tio) != 0) {
        error = ErrnoText("tcgetattr");
        return false;
    }
    ::cfmakeraw(&tio);
    // cfmakeraw leaves the stop bits and the hardware flow control as they were, so both are
    // cleared here.
    tio.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    if (::tcsetattr(slave, TCSANOW, &tio) != 0) {
        error = ErrnoText("tcsetattr");
        return false;
    }
    // The master must not block: with a client that does not read, write() would hang once the
    // terminal's buffer is full, and stop() would then wait in join() without end.
    const int flags = ::fcntl(master, F_GETFL);
    if (flags < 0 || ::fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0) {
        error = ErrnoText("fcntl");
        return false;
    }
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = ErrnoText("pipe2");
        return false;
    }
    path = QString::fromLocal8Bit(name);
    return true;
}

void PtyServer::Impl::closeAll()
{
    CloseFd(slave);
    CloseFd(master);
    CloseFd(wake[0]);
    CloseFd(wake[1]);
    pendingOut.clear();
}

void PtyServer::Impl::run()
{
    char block[kReadBlock];
    while (!stopping.load()) {
        int timeoutMs = kIdlePollMs;
        {
            std::lock_guard<std::mutex> lock(mutex);
            const quint32 now = tick();
            pendingOut.append(box.takeArrived(now, 1 << 20));
            quint32 next = 0;
            // Sleeps until the next answer is due, but 20 ms at most. With now 1000, a next of
            // 1005 waits 5 ms, 1500 waits 20 and 990 waits 0. The signed difference also holds
            // across the wrap: now 4294967290 and next 3 give 9.
            if (box.nextArrival(next))
                timeoutMs = qBound(0, int(qint32(next - now)), kIdlePollMs);
        }
        if (!pendingOut.isEmpty()) {
            // Written outside the lock, so withBox() does not wait for the terminal. A short write
            // removes only what was taken; after a failed one everything stays for the next round.
            const ssize_t n = ::write(master, pendingOut.constData(), size_t(pendingOut.size()));
            if (n > 0)
                pendingOut.remove(0, n);
        }
        // POLLOUT is asked for only while bytes are left over. A terminal with room is writable
        // nearly all the time, so asking without need would turn the loop into a busy one.
        pollfd fds[2] = {{master, short(POLLIN | (pendingOut.isEmpty() ? 0 : POLLOUT)), 0},
                         {wake[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        if (fds[1].revents & POLLIN)
            break;
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(master, block, sizeof block);
            if (n > 0) {
                std::lock_guard<std::mutex> lock(mutex);
                box.receive(QByteArray(block, qsizetype(n)), tick());
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            // Should not happen while the server holds the terminal open; never spin on it.
            const timespec pause{0, kIdlePollMs * 1000000L};
            ::nanosleep(&pause, nullptr);
        }
    }
}

PtyServer::PtyServer() : d(std::make_unique<Impl>())
{
    d->box.setPaced(true);
}

PtyServer::~PtyServer()
{
    stop();
}

bool PtyServer::start()
{
    if (d->running)
        return true;
    d->error.clear();
    if (!d->openTerminal()) {
        d->closeAll();
        d->path.clear();
        return false;
    }
    // Must be reset before the thread starts; after an earlier stop() it is still true and run()
    // would return at once.
    d->stopping = false;
    d->timer.start();
    d->thread = std::thread([this] { d->run(); });
    d->running = true;
    return true;
}

void PtyServer::stop()
{
    if (!d->running)
        return;
    // The flag ends the loop at its head, the byte wakes a thread that is waiting in poll(). The
    // join has to come before closeAll(), because run() uses the descriptors until it returns.
    d->stopping = true;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(d->wake[1], &byte, 1);
    d->thread.join();
    d->closeAll();
    d->path.clear();
    d->running = false;
}

bool PtyServer::isRunning() const
{
    return d->running;
}

QString PtyServer::slavePath() const
{
    return d->path;
}

QString PtyServer::errorText() const
{
    return d->error;
}

void PtyServer::withBox(const std::function<void(SimBox&)>& f)
{
    // The mutex is not recursive, so f must not call withBox() again. The serving thread waits for
    // the box while f runs, so f should be short.
    std::lock_guard<std::mutex> lock(d->mutex);
    f(d->box);
}

}  // namespace vek::sim
