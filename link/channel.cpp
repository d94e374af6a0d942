#include "link/channel.h"

#include "core/hextext.h"
#include "core/log.h"

#include <QCoreApplication>

namespace vek {

// loaded is set only by a backend's own answer and is cleared before setBackend swaps the pointer,
// so loaded being true implies that backend is not null. heard survives a close and stays true
// until setBackend resets it.
struct Channel::Impl {
    std::unique_ptr<LinkBackend> backend;
    LinkClock* clock = nullptr;
    std::function<void()> pump;
    std::function<void(int)> answerBytes;
    std::function<bool()> cancelled;
    LogSink log;
    const Clock* wallClock = &TheSystemClock();
    bool loaded = false;
    bool boxReady = false;
    bool heard = false;
};

Channel::Channel(std::unique_ptr<LinkBackend> backend, LinkClock* clock) : d(new Impl)
{
    d->backend = std::move(backend);
    d->clock = clock ? clock : &RealClock();
    // The application is looked up at each call, not here, so a channel may be built before the
    // QCoreApplication exists or run without one.
    d->pump = [] {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    };
}

Channel::~Channel()
{
    // The program runs the shutdown itself; this only keeps a forgotten handle from leaking.
    closeBox();
    unloadDriver();
}

bool Channel::loadDriver()
{
    if (!d->backend)
        return false;
    if (!d->loaded)
        d->loaded = d->backend->loadLibrary();
    return d->loaded;
}

bool Channel::openBox(int readBufferSize, int writeBufferSize, int baud, const QString& description)
{
    if (!d->loaded)
        return false;
    return d->backend->open(readBufferSize, writeBufferSize, baud, description);
}

bool Channel::isOpen() const
{
    return d->loaded && d->backend->isOpen();
}

bool Channel::deviceGone() const
{
    // A closed channel answers false whatever the backend still remembers, so the read loops on it
    // run out their time instead of ending at once.
    return isOpen() && d->backend->deviceGone();
}

bool Channel::hasBackend() const
{
    return d->backend != nullptr;
}

bool Channel::heardAnything() const
{
    return d->heard;
}

void Channel::setBackend(std::unique_ptr<LinkBackend> backend)
{
    closeBox();
    unloadDriver();
    d->boxReady = false;
    d->heard = false;
    d->backend = std::move(backend);
}

bool Channel::boxReady() const
{
    return d->boxReady;
}

void Channel::setBoxReady(bool ready)
{
    d->boxReady = ready;
}

LinkBackend& Channel::backend()
{
    return *d->backend;
}

LinkClock& Channel::clock()
{
    return *d->clock;
}

void Channel::setEventPump(std::function<void()> pump)
{
    d->pump = std::move(pump);
}

void Channel::setWatchers(std::function<void(int)> answerBytes, std::function<bool()> cancelled)
{
    d->answerBytes = std::move(answerBytes);
    d->cancelled = std::move(cancelled);
}

bool Channel::cancelled() const
{
    return d->cancelled && d->cancelled();
}

void Channel::setLog(LogSink sink)
{
    d->log = std::move(sink);
}

const LogSink& Channel::log() const
{
    return d->log;
}

void Channel::logLine(const QString& text) const
{
    LogLine(d->log, text);
}

void Channel::setWallClock(const Clock& clock)
{
    d->wallClock = &clock;
}

const Clock& Channel::wallClock() const
{
    return *d->wallClock;
}

int Channel::write(const QByteArray& frame)
{
    if (!isOpen())
        return 0;
    return d->backend->write(frame);
}

int Channel::readWithin(QByteArray& out, quint32 waitMs)
{
    waitMs = qMin(waitMs, quint32(kReadCallMs));  // the event pump runs at least this often
    if (!isOpen()) {
        // No driver to wait in: take the time, so the loops above keep their timing and do not
        // spin.
        d->clock->sleepMs(int(waitMs));
        return 0;
    }
    const quint32 start = d->clock->tickMs();
    const int got = d->backend->readWithin(out, kReadBlockSize, int(waitMs));
    if (got > 0)
        d->heard = true;
    // A device that has gone is not waited for, so the loops above reach their deviceGone check
    // without delay.
    if (got == 0 && !d->backend->deviceGone()) {
        // A driver that fails at once (missing entry point, a port in trouble) must not turn the
        // loops above into a busy wait: an empty read always takes its whole wait.
        const quint32 spent = d->clock->tickMs() - start;
        // With waitMs 200 and a driver that came back after 30 ms, the remaining 170 ms are slept.
        // The test also keeps the unsigned subtraction from wrapping when the driver took longer.
        if (spent < waitMs)
            d->clock->sleepMs(int(waitMs - spent));
    }
    return got;
}

// Elapsed times are differences of two ticks in unsigned arithmetic: they survive the tick wrap.
int Channel::readAnswer(QByteArray& buffer, int limitMs)
{
    const quint32 limit = quint32(qMax(limitMs, 0));
    const quint32 start = d->clock->tickMs();
    QByteArray answer;
    bool dataSeen = false;
    quint32 lastByte = start;
    for (bool first = true;; first = false) {
        if (deviceGone())
            break;
        const quint32 now = d->clock->tickMs();
        // Until the first byte the time limit counts; after it, the silence since the last byte.
        const quint32 waited = dataSeen ? now - lastByte : now - start;
        const quint32 end = dataSeen ? quint32(kAnswerSilenceMs) : limit;
        if (waited >= end && !first)
            break;
        if (d->pump)
            d->pump();
        if (cancelled())
            break;
        if (readWithin(answer, waited >= end ? 0 : end - waited) > 0) {
            dataSeen = true;
            lastByte = d->clock->tickMs();
            if (d->answerBytes)
                d->answerBytes(int(answer.size()));
        }
    }
    logLine(QStringLiteral("USB IN --> ") + BytesToHexText(answer));
    if (buffer.size() + answer.size() > kReceiveBufferSize)
        return 0;  // never past the receive buffer; the exchange sees no answer
    buffer.append(answer);
    return int(answer.size());
}

void Channel::drainInput(int minimumMs)
{
    const quint32 minimum = quint32(qMax(minimumMs, 0));
    const quint32 cap = qMax(minimum, quint32(kDrainCapMs));
    const quint32 start = d->clock->tickMs();
    quint32 end = minimum;  // from the start; stale bytes push it on to the silence after them
    QByteArray discarded;
    for (bool first = true;; first = false) {
        if (deviceGone() || cancelled())
            break;
        const quint32 elapsed = d->clock->tickMs() - start;
        if (elapsed >= end && !first)
            break;
        discarded.clear();
        if (readWithin(discarded, elapsed >= end ? 0 : end - elapsed) > 0)
            end = qMin(qMax(end, d->clock->tickMs() - start + quint32(kAnswerSilenceMs)), cap);
    }
}

void Channel::closeBox()
{
    if (d->backend && d->backend->isOpen())
        d->backend->close();
}

void Channel::unloadDriver()
{
    if (d->loaded) {
        d->backend->unloadLibrary();
        d->loaded = false;
    }
}

LinkStartResult LinkStartUp(Channel& channel)
{
    LinkStartResult result;
    result.boxReady = true;
    if (!channel.hasBackend()) {
        result.boxReady = false;
        result.messages << QStringLiteral("Interface Box not found!");
    } else if (!channel.loadDriver()) {
        result.boxReady = false;
        result.messages << LibraryMissingMessage(channel.backend().libraryFileName());
    } else if (!channel.openBox(kBoxDriverBufferSize, kBoxDriverBufferSize, kBoxBaud,
                                QString::fromLatin1(kBoxDescription))) {
        result.boxReady = false;
        const QString why = channel.backend().failureText();
        result.messages << (why.isEmpty() ? QStringLiteral("Interface Box not found!") : why);
    }
    if (!result.boxReady && channel.hasBackend()) {
        const QString system = channel.backend().systemErrorText();
        if (!system.isEmpty())
            result.details << system;
    }
    channel.setBoxReady(result.boxReady);
    return result;
}

QString LibraryMissingMessage(const QString& libraryFileName)
{
    return QStringLiteral("Error loading %1!\r%2")
        .arg(libraryFileName.isEmpty() ? QStringLiteral("FTD2XX.DLL") : libraryFileName,
             QLatin1String(kLibraryMissingAdvice));
}

QString LinkTroubleText(Channel& channel)
{
    if (!channel.hasBackend() || !channel.isOpen())
        return {};
    LinkBackend& backend = channel.backend();
    const QString where = backend.location().isEmpty() ? backend.inUseText() : backend.location();
    // Checked before the silence test: a vanished device is reported as such whether or not it
    // ever answered.
    if (channel.deviceGone()) {
        const QString why = backend.systemErrorText();
        return QStringLiteral("The interface box is no longer reachable at %1: %2")
            .arg(where, why.isEmpty() ? QStringLiteral("the device has gone away.") : why);
    }
    if (!channel.heardAnything() && !backend.knownAsBox())
        return QStringLiteral("Nothing answered on %1. Is it the interface box (\"%2\")?")
            .arg(where, QString::fromLatin1(kBoxDescription));
    return {};
}

void LinkShutdown(Channel& channel)
{
    channel.setBoxReady(false);
    channel.closeBox();
    channel.unloadDriver();
}

}  // namespace vek
