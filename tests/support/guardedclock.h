#pragma once
// A virtual clock that bounds a test's wait. On a virtual clock time passes only when something
// waits; a loop that reads the tick over and over without ever waiting (a device that has gone,
// and a channel that no longer notices it) would hang the test until CTest's time-out. After many
// readings in a row at the same tick the clock jumps an hour ahead, which ends every loop with a
// time limit, and remembers it, so that the test fails at once with a message.
#include "link/clock.h"

namespace vek::test {

class GuardedClock : public VirtualClock {
public:
    static constexpr int kReadsAtOneTick = 100000;
    static constexpr int kJumpMs = 3600 * 1000;

    explicit GuardedClock(quint32 start = 0) : VirtualClock(start), lastSeen_(start) {}
    quint32 tickMs() override
    {
        const quint32 now = VirtualClock::tickMs();
        if (now != lastSeen_) {
            lastSeen_ = now;
            readsAtOneTick_ = 0;
        } else if (++readsAtOneTick_ > kReadsAtOneTick) {
            readsAtOneTick_ = 0;
            spun_ = true;
            advance(kJumpMs);
        }
        return VirtualClock::tickMs();
    }
    // A loop read the tick without waiting until the clock jumped.
    bool spun() const { return spun_; }
    static const char* spunMessage()
    {
        return "a loop kept reading the clock without waiting: it would never have ended";
    }

private:
    quint32 lastSeen_;
    int readsAtOneTick_ = 0;
    bool spun_ = false;
};

}  // namespace vek::test
