#include "sim/device.h"

#include "protocol/frame.h"
#include "sim/answers.h"

#include <deque>

namespace vek::sim {

namespace {

// Time on the line in microseconds for n bytes, rounded up to the whole microsecond.
quint64 WireUs(quint64 bytes)
{
    return (bytes * kBitsPerByte * 1000000ULL + kBaud - 1) / kBaud;
}

// Stray bytes of a glitch on the line; no DLE among them, so they never look like a frame.
const QByteArray kStrayBytes("\xFF\x00\x55", 3);

struct Queued {
    char byte;
    quint64 arrivalUs;
};

}  // namespace

struct SimBox::Impl {
    SimState state;
    SimFaults faults;
    bool paced = false;

    // Internal time: milliseconds since the first tick seen, immune to the tick wrapping.
    bool started = false;
    quint32 lastTick = 0;
    quint64 nowMs = 0;

    QByteArray inBuf;          // request bytes not yet making up a frame
    quint64 inLastUs = 0;      // when the last of them reached the box
    quint64 inWireFreeUs = 0;  // when the line towards the box is free again
    std::deque<Queued> out;    // bytes towards the program with their arrival times
    quint64 outWireFreeUs = 0;
    QList<QByteArray> seen;

    void advanceTo(quint32 tick)
    {
        if (!started) {
            started = true;
            lastTick = tick;
            return;
        }
        const quint32 delta = tick - lastTick;
        if (delta == 0 || delta > 0x7FFFFFFFu)
            return;  // same tick, or a caller behind the time already seen
        nowMs += delta;
        lastTick = tick;
        AdvanceClock(state, qint64(delta));
    }

    quint64 nowUs() const { return nowMs * 1000; }

    void push(const QByteArray& bytes, quint64 firstStartUs, bool onWire)
    {
        quint64 startUs = firstStartUs;
        if (onWire)
            startUs = qMax(startUs, outWireFreeUs);
        quint64 lastUs = out.empty() ? 0 : out.back().arrivalUs;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const quint64 at = paced && onWire ? startUs + WireUs(quint64(i) + 1) : startUs;
            lastUs = qMax(lastUs, at);
            out.push_back({bytes.at(i), lastUs});
        }
        if (onWire)
            outWireFreeUs = qMax(outWireFreeUs, lastUs);
    }

    void answer(const QByteArray& request, bool lengthConsistent, quint64 atUs)
    {
        seen.append(request);
        if (faults.failNextRequests > 0) {
            --faults.failNextRequests;
            return;
        }
        if (faults.noAnswer)
            return;
        const Answer a = AnswerRequest(state, faults, request, lengthConsistent);
        if (a.frame.isEmpty())
            return;
        if (faults.staleBytes)
            push(kStrayBytes, atUs, false);
        quint64 startUs = atUs;
        if (paced)
            startUs += quint64(a.from == Responder::Module ? kModuleTurnaroundMs : kBoxTurnaroundMs)
                       * 1000;
        const QByteArray wire = DoubleDle(a.frame);
        if (!faults.splitAnswer) {
            push(wire, startUs, true);
            return;
        }
        const qsizetype half = wire.size() / 2;
        push(wire.left(half), startUs, true);
        const quint64 resumeUs =
            (out.empty() ? startUs : out.back().arrivalUs) + kSplitPauseMs * 1000ULL;
        push(wire.mid(half), resumeUs, true);
    }

    // Cuts complete request frames from the input; atUs is when their last byte arrived.
    void parse(quint64 atUs)
    {
        for (;;) {
            const qsizetype head = inBuf.indexOf(QByteArray("\x10\x02", 2));
            if (head < 0) {
                // Keep a lone DLE at the end: it may be the start of a head.
                inBuf = inBuf.endsWith(char(DLE)) ? QByteArray(1, char(DLE)) : QByteArray();
                return;
            }
            inBuf.remove(0, head);
            if (inBuf.size() < kFrameHeadLength)
                return;
            const qsizetype expected =
                kFrameHeadLength + quint8(inBuf.at(kFrameLengthAt)) + kFrameTailLength;
            if (inBuf.size() >= expected && quint8(inBuf.at(expected - 2)) == DLE
                && quint8(inBuf.at(expected - 1)) == ETX) {
                const QByteArray frame = inBuf.left(expected);
                inBuf.remove(0, expected);
                answer(frame, true, atUs);
                continue;
            }
            if (inBuf.size() < expected)
                return;  // the rest may still come
            // The length byte points past no DLE ETX: the frame ends at its first DLE ETX.
            if (!cutAtFirstEnd(atUs))
                return;
        }
    }

    bool cutAtFirstEnd(quint64 atUs)
    {
        const qsizetype end = inBuf.indexOf(QByteArray("\x10\x03", 2), kFrameHeadLength);
        if (end < 0)
            return false;
        const QByteArray frame = inBuf.left(end + 2);
        inBuf.remove(0, end + 2);
        answer(frame, false, atUs);
        return true;
    }

    // A request left unfinished by a quiet line is answered or forgotten.
    void settleQuietInput()
    {
        while (!inBuf.isEmpty() && nowUs() >= inLastUs + kRequestSilenceMs * 1000ULL) {
            const quint64 atUs = inLastUs + kRequestSilenceMs * 1000ULL;
            if (!inBuf.startsWith(QByteArray("\x10\x02", 2)) || !cutAtFirstEnd(atUs)) {
                inBuf.clear();
                return;
            }
            parse(atUs);
        }
    }

    void unplug()
    {
        inBuf.clear();
        out.clear();
    }
};

SimBox::SimBox() : d(std::make_unique<Impl>())
{
    d->state.date = QDate(2005, 6, 14);
    d->state.time = QTime(10, 30, 0);
    d->state.tag = QByteArray("N:MILLER ANNA").leftJustified(kTagPayloadSize, '\0');
    d->state.image = GenerateDataMemoryImage();
}

SimBox::~SimBox() = default;

SimState& SimBox::state()
{
    return d->state;
}

SimFaults& SimBox::faults()
{
    return d->faults;
}

const SimFaults& SimBox::faults() const
{
    return d->faults;
}

void SimBox::setPaced(bool paced)
{
    d->paced = paced;
}

bool SimBox::paced() const
{
    return d->paced;
}

int SimBox::receive(const QByteArray& bytes, quint32 nowMs)
{
    d->advanceTo(nowMs);
    if (d->faults.boxUnplugged) {
        d->unplug();
        return 0;
    }
    d->settleQuietInput();
    if (bytes.isEmpty())
        return 0;
    const quint64 start = qMax(d->nowUs(), d->paced ? d->inWireFreeUs : 0);
    const quint64 doneUs = d->paced ? start + WireUs(quint64(bytes.size())) : d->nowUs();
    d->inWireFreeUs = doneUs;
    d->inLastUs = doneUs;
    d->inBuf.append(bytes);
    d->parse(doneUs);
    return int(bytes.size());
}

QByteArray SimBox::takeArrived(quint32 nowMs, int maxBytes)
{
    d->advanceTo(nowMs);
    if (d->faults.boxUnplugged) {
        d->unplug();
        return {};
    }
    d->settleQuietInput();
    QByteArray got;
    const quint64 limitUs = d->nowUs();
    while (got.size() < maxBytes && !d->out.empty() && d->out.front().arrivalUs <= limitUs) {
        got.append(d->out.front().byte);
        d->out.pop_front();
    }
    return got;
}

bool SimBox::nextArrival(quint32& tickMs) const
{
    if (d->faults.boxUnplugged || d->out.empty())
        return false;
    const quint64 atMs = (d->out.front().arrivalUs + 999) / 1000;
    // Relative to the last tick seen; an arrival already past gives a tick before it.
    tickMs = d->lastTick + quint32(qint64(atMs) - qint64(d->nowMs));
    return true;
}

void SimBox::injectNoise(const QByteArray& bytes, quint32 nowMs)
{
    d->advanceTo(nowMs);
    if (d->faults.boxUnplugged)
        return;
    d->push(bytes, d->nowUs(), false);
}

QList<QByteArray> SimBox::requestsSeen() const
{
    return d->seen;
}

}  // namespace vek::sim
