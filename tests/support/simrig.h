#pragma once
// A simulated box on a virtual clock, opened as the program opens its box, with the log lines
// collected, the data folders in a temporary directory and a fixed wall clock.
#include "connect/sim_backend.h"
#include "core/clock.h"
#include "core/datetimeformat.h"
#include "core/log.h"
#include "core/paths.h"
#include "instrument/instrumentflows.h"
#include "link/channel.h"
#include "tests/support/guardedclock.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace vek::test {

struct SimRig {
    GuardedClock clock{1000};  // a loop that never waits ends, and clock.spun() says so
    SimBackend* sim = nullptr;
    std::unique_ptr<Channel> channel;
    QStringList log;
    QTemporaryDir dir;
    Folders folders = Folders::at(dir.path());
    FixedClock wallClock;          // the PC's date and time the flows see
    std::function<void()> onRead;  // runs before every read call of an answer

    explicit SimRig(bool paced = false,
                    const QDateTime& now = QDateTime(QDate(2014, 3, 10), QTime(8, 5, 0)))
        : wallClock(now)
    {
        auto backend = std::make_unique<SimBackend>(&clock);
        sim = backend.get();
        sim->box().setPaced(paced);
        channel = std::make_unique<Channel>(std::move(backend), &clock);
        channel->setEventPump([this] {
            if (onRead)
                onRead();
        });
        LinkStartUp(*channel);
        channel->setLog([this](const QString& line) { log << line; });
        CreateWorkFolders(folders);
    }

    sim::SimBox& box() { return sim->box(); }
    sim::SimState& state() { return sim->box().state(); }
    QList<QByteArray> requests() const { return sim->box().requestsSeen(); }
    // Fails the request after the n-th one (counted over the rig's life) with no answer.
    void failAfter(int n, int count = 1)
    {
        onRead = [this, n, count] {
            if (requests().size() == n && box().faults().failNextRequests == 0 && !armedOnce) {
                box().faults().failNextRequests = count;
                armedOnce = true;
            }
        };
    }
    bool armedOnce = false;
};

// The flows as after "Read Settings" of serial 12345 with a data memory of pages pages.
inline void KnownInstrument(InstrumentFlows& flows, int pages)
{
    InstrumentIdentity known;
    known.address = 0x1A;
    known.serial = 12345;
    flows.setIdentity(known);
    flows.setPageCount(pages);
}

// Flows' hooks with only the pump, which runs before every request and read call.
inline InstrumentFlows::Hooks PumpOnly(std::function<void()> pump)
{
    InstrumentFlows::Hooks hooks;
    hooks.pumpMessages = std::move(pump);
    return hooks;
}

}  // namespace vek::test
