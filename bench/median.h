#pragma once
// The benchmarks' one timing rule: the median of several runs, so that one slow run (another
// program, a cache warming up) does not decide the figure.
#include <QElapsedTimer>
#include <QList>
#include <algorithm>
#include <functional>

namespace vekbench {

// In milliseconds.
inline double MedianMs(int runs, const std::function<void()>& action)
{
    QList<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        action();
        ms.append(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms.at(ms.size() / 2);
}

inline double MedianUs(int runs, const std::function<void()>& action)
{
    return MedianMs(runs, action) * 1e3;
}

}  // namespace vekbench
