#pragma once
// Millisecond tick source of the channel. The real clock for the program; a virtual one lets tests
// and the in-process simulator run the exact time rules without waiting.
#include <QtGlobal>

namespace vek {

class LinkClock {
public:
    virtual ~LinkClock() = default;
    virtual quint32 tickMs() = 0;      // wraps like a 32-bit tick count
    virtual void sleepMs(int ms) = 0;  // block (real) or advance (virtual)
};

LinkClock& RealClock();

class VirtualClock : public LinkClock {
public:
    explicit VirtualClock(quint32 start = 0) : now_(start) {}
    quint32 tickMs() override { return now_; }
    void sleepMs(int ms) override { now_ += quint32(ms); }
    void advance(int ms) { now_ += quint32(ms); }

private:
    quint32 now_;
};

}  // namespace vek
