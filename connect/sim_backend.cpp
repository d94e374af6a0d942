/*
 * Puts the simulated box behind the LinkBackend calls. write hands bytes to the box with the
 * current tick, and readWithin collects what has arrived by the tick it reads, sleeping on the
 * same clock in between.
 */
#include "connect/sim_backend.h"

#include "link/channel.h"

namespace vek {

SimBackend::SimBackend(LinkClock* clock) : clock_(clock ? clock : &RealClock())
{
}

SimBackend::~SimBackend() = default;

bool SimBackend::open(int, int, int, const QString& description)
{
    // The simulated box is the one attached device; it answers to its exact description only.
    if (box_.faults().boxUnplugged || description != QString::fromLatin1(kBoxDescription))
        return false;
    open_ = true;
    return true;
}

int SimBackend::write(const QByteArray& bytes)
{
    if (!open_)
        return 0;
    return box_.receive(bytes, clock_->tickMs());
}

int SimBackend::readWithin(QByteArray& out, int maxBytes, int waitMs)
{
    if (!open_ || maxBytes <= 0 || deviceGone())
        return 0;
    const quint32 deadline = clock_->tickMs() + quint32(qMax(waitMs, 0));
    for (;;) {
        // The box is asked before the deadline is tested, so a wait of 0 still polls once.
        const quint32 now = clock_->tickMs();
        const QByteArray arrived = box_.takeArrived(now, maxBytes);
        if (!arrived.isEmpty()) {
            out.append(arrived);
            return int(arrived.size());
        }
        // The signed difference survives the wrap of the 32-bit tick: with now at 0xFFFFFFFB and a
        // wait of 10, the deadline is 5 and left is still 10.
        const qint32 left = qint32(deadline - now);
        if (left <= 0)
            return 0;
        qint32 wait = left;
        quint32 next = 0;
        if (box_.nextArrival(next))
            wait = qBound(1, qint32(next - now),
                          left);  // at least 1 ms: never spin on a stale arrival
        clock_->sleepMs(wait);
    }
}

bool SimBackend::deviceGone() const
{
    return open_ && box_.faults().boxUnplugged;
}

}  // namespace vek
