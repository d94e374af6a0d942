#include "link/clock.h"

#include <chrono>
#include <thread>

namespace vek {

namespace {

class SteadyClock : public LinkClock {
public:
    quint32 tickMs() override
    {
        using namespace std::chrono;
        // Truncation to 32 bits on purpose: the channel works with a wrapping tick count.
        return quint32(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void sleepMs(int ms) override
    {
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

}  // namespace

LinkClock& RealClock()
{
    static SteadyClock clock;
    return clock;
}

}  // namespace vek
