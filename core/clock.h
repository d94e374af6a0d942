#pragma once
// The date and time the program works with: the system's, or a fixed one a test chooses. Handed
// to whatever needs today's date or the time of day (the flows, the download, file names, the
// windows and the CLI's commands).
#include <QDate>
#include <QDateTime>

namespace vek {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// The system's clock, for those not handed another.
const Clock& TheSystemClock();

// Always the same moment, until set to another.
class FixedClock final : public Clock {
public:
    explicit FixedClock(const QDateTime& at) : at_(at) {}
    QDateTime now() const override { return at_; }
    void set(const QDateTime& at) { at_ = at; }

private:
    QDateTime at_;
};

}  // namespace vek
