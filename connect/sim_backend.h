#pragma once
// The simulated interface box in this process, on the channel's clock: a virtual clock runs the
// time rules without waiting, the real clock blocks in the operating system between arrivals.
#include "link/backend.h"
#include "link/clock.h"
#include "sim/device.h"

namespace vek {

class SimBackend : public LinkBackend {
public:
    explicit SimBackend(LinkClock* clock = &RealClock());
    ~SimBackend() override;

    QString name() const override { return QStringLiteral("Simulator"); }
    bool open(int readBufferSize, int writeBufferSize, int baud,
              const QString& description) override;
    bool isOpen() const override { return open_; }
    void close() override { open_ = false; }
    int write(const QByteArray& bytes) override;
    int readWithin(QByteArray& out, int maxBytes, int waitMs) override;
    // Pulling the plug on the simulated box after it was opened.
    bool deviceGone() const override;

    sim::SimBox& box() { return box_; }

private:
    LinkClock* clock_;
    sim::SimBox box_;
    bool open_ = false;
};

}  // namespace vek
