#pragma once
// A backend for tests that plays a script of byte arrivals on a virtual clock and records every
// call it gets, so the channel's loop rules can be checked exactly and without waiting.
#include "link/backend.h"
#include "link/channel.h"
#include "link/clock.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <functional>

namespace vek::test {

class ScriptBackend : public LinkBackend {
public:
    explicit ScriptBackend(VirtualClock* clock, QStringList* events = nullptr)
        : clock_(clock), events_(events ? events : &ownEvents_)
    {
    }

    // Behaviour
    bool loadOk = true;
    bool openOk = true;
    int writeResult = -1;  // -1: all bytes written
    // Called on every write with the bytes and the tick; typically schedules an answer.
    std::function<void(const QByteArray&, quint32)> onWrite;

    // Bytes that reach the program's side at tick `at` (absolute).
    void arrive(quint32 at, const QByteArray& bytes) { arrivals_.append({at, bytes}); }
    // Chunks of chunkSize bytes every everyMs from first to last (relative to now).
    void stream(int firstMs, int lastMs, int everyMs, int chunkSize, char fill = 0x55)
    {
        const quint32 now = clock_->tickMs();
        for (int t = firstMs; t <= lastMs; t += everyMs)
            arrive(now + quint32(t), QByteArray(chunkSize, fill));
    }
    int pendingBytes() const
    {
        int n = 0;
        for (const auto& a : arrivals_)
            n += int(a.bytes.size());
        return n;
    }
    QStringList& events() { return *events_; }
    QList<QByteArray> written;

    QString name() const override { return QStringLiteral("Script"); }
    bool loadLibrary() override
    {
        events_->append(QStringLiteral("load"));
        return loadOk;
    }
    void unloadLibrary() override { events_->append(QStringLiteral("unload")); }
    bool open(int, int, int, const QString& description) override
    {
        events_->append(QStringLiteral("open:") + description);
        open_ = openOk;
        return open_;
    }
    bool isOpen() const override { return open_; }
    void close() override
    {
        events_->append(QStringLiteral("close"));
        open_ = false;
    }
    int write(const QByteArray& bytes) override
    {
        events_->append(QStringLiteral("write"));
        if (gone)
            return 0;
        written.append(bytes);
        if (onWrite)
            onWrite(bytes, clock_->tickMs());
        return writeResult < 0 ? int(bytes.size()) : writeResult;
    }
    // Returns at the first arrival within the wait with everything there by then; bytes due at
    // the very end of the wait are left for the next call.
    int readWithin(QByteArray& out, int maxBytes, int waitMs) override
    {
        events_->append(QStringLiteral("read"));
        if (gone)
            return 0;
        const quint32 start = clock_->tickMs();
        qint32 first = -1;
        for (const Arrival& a : arrivals_) {
            const qint32 fromStart = qMax<qint32>(qint32(a.at - start), 0);
            if ((fromStart < waitMs || fromStart == 0) && (first < 0 || fromStart < first))
                first = fromStart;
        }
        const qint32 goneIn = qint32(goneAt - start);
        if (goneAtSet && goneIn < waitMs && (first < 0 || goneIn < first)) {
            clock_->advance(qMax(goneIn, 0));
            gone = true;
            return 0;
        }
        if (first < 0) {
            clock_->advance(waitMs);
            return 0;
        }
        clock_->advance(first);
        const quint32 now = clock_->tickMs();
        int got = 0;
        for (int i = 0; i < arrivals_.size() && got < maxBytes;) {
            Arrival& a = arrivals_[i];
            if (qint32(a.at - now) > 0) {
                ++i;
                continue;
            }
            const int take = qMin(int(a.bytes.size()), maxBytes - got);
            out.append(a.bytes.left(take));
            got += take;
            a.bytes.remove(0, take);
            if (a.bytes.isEmpty())
                arrivals_.removeAt(i);
        }
        return got;
    }
    bool deviceGone() const override { return gone; }
    // The device goes away: writes fail from then on and reads report it.
    bool gone = false;
    void goAwayAt(quint32 tick)
    {
        goneAt = tick;
        goneAtSet = true;
    }

private:
    struct Arrival {
        quint32 at;
        QByteArray bytes;
    };
    VirtualClock* clock_;
    QStringList ownEvents_;
    QStringList* events_;
    QList<Arrival> arrivals_;
    bool open_ = false;
    quint32 goneAt = 0;
    bool goneAtSet = false;
};

// Content bytes 0x10 (kind to CRC field) doubled, as the box sends a frame.
inline QByteArray Wire(const QByteArray& frame)
{
    if (frame.size() < 6 || (frame.size() == 6 && quint8(frame[2]) == 0x13))
        return frame;
    QByteArray out = frame.left(2);
    for (int i = 2; i < frame.size() - 2; ++i) {
        out.append(frame[i]);
        if (quint8(frame[i]) == 0x10)
            out.append(frame[i]);
    }
    out.append(frame.right(2));
    return out;
}

inline QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

}  // namespace vek::test
