#pragma once
// The simulated interface box with a simulated module behind it. A model of the devices, not a
// script: it parses request frames and answers as the box and the module do. Time is the link's
// millisecond tick, handed in by the caller, so the same model serves a virtual clock in tests,
// the real clock of the program, and the pseudo-terminal server.
#include <QByteArray>
#include <QDate>
#include <QTime>
#include <memory>

namespace vek::sim {

struct SimFaults {
    bool noAnswer = false;         // nothing comes back
    bool noData = false;           // box answers NO DATA to module messages
    bool negativeAck = false;      // commands 3..14 answered with 0x15
    bool corruptCrc = false;       // data memory answers carry a wrong CRC
    bool splitAnswer = false;      // answer in two parts with a 300 ms pause
    bool staleBytes = false;       // a few stray bytes wait before the answer
    bool moduleUnplugged = false;  // box answers NO DATA (module absent)
    bool boxUnplugged = false;     // nothing is written or read at all
    int failNextRequests = 0;      // the next N requests get no answer, then normal again
};

struct SimState {
    quint8 instrumentId = 0x1A;
    QDate date;                    // module clock: date and time, running with the link clock
    QTime time;
    quint32 serial = 12345;        // 24 bits
    quint8 fwMajor = 0x03, fwMinor = 0x12, type = 0x01;  // BCD bytes
    quint32 radioSerial = 654321;
    quint8 radioFwMajor = 0x01, radioFwMinor = 0x02, preferredBaseId = 0x2A;
    QByteArray tag;                // 30 bytes
    quint8 boxFwMajor = 1, boxFwMinor = 2, boxFwBuild = 3;  // 'V' answer bytes 6..8
    QByteArray image;              // 8192 bytes: 256 pages of 32 bytes
};

class SimBox {
public:
    SimBox();
    ~SimBox();

    SimState& state();
    SimFaults& faults();
    // Bytes move at 9600 baud (about 1.04 ms a byte) when paced; instantly otherwise.
    void setPaced(bool paced);

    // The program wrote these bytes at tick nowMs. Returns how many the box took
    // (0 when the box is unplugged).
    int receive(const QByteArray& bytes, quint32 nowMs);
    // Bytes that have reached the program's side by tick nowMs, removed from the queue.
    QByteArray takeArrived(quint32 nowMs, int maxBytes);
    // Tick at which the next queued byte arrives; false when nothing is queued.
    bool nextArrival(quint32& tickMs) const;

    // Every request frame received so far, in order (for tests).
    QList<QByteArray> requestsSeen() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A deterministic, realistic 8192-byte data memory image: settings, totals, firmware, several
// sessions with falling pressure, temperatures, a few alarms and a name tag.
QByteArray GenerateDataMemoryImage();

}  // namespace vek::sim
