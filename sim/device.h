#pragma once
// The simulated interface box with a simulated module behind it. A model of the devices, not a
// script: it parses request frames and answers as the box and the module do. Time is the link's
// millisecond tick, handed in by the caller, so the same model serves a virtual clock in tests,
// the real clock of the program, and the pseudo-terminal server. The model never sleeps.
//
// Answer layouts (positions in the frame after doubled DLEs are made single; every answer but
// NO DATA ends with the CRC field 00 00 and DLE ETX; the length byte counts the bytes between it
// and the CRC field, low 8 bits):
//   module 0x01      10 02 03 0D  id 00 hh mm DD MM YY s1 s2 s3 fwMaj fwMin type  00 00 10 03
//   module 0x0F      10 02 03 08  00 00 r1 r2 r3 rfMaj rfMin base               00 00 10 03
//   module 0x02      10 02 03 len start count  page data  crcHi crcLo          00 00 10 03
//                    (CRC-16/MODBUS over start, count and the page data)
//   module 3..14     10 02 03 03  id cmd ack(06 or 15)                         00 00 10 03
//   box 'V'          10 02 01 05  'V' status maj min build                     00 00 10 03
//   box 'R'          10 02 01 21  'R' status 1E  30 tag bytes                  00 00 10 03
//   box 'W'          10 02 01 03  'W' status n(bytes taken)                    00 00 10 03
//   error            10 02 1F 01  code(F0 length, F1 check byte, F2 address)   00 00 10 03
//   NO DATA          10 02 13 00 10 03
// On the wire every content byte 0x10 (kind to CRC field) travels doubled.
#include "codec/commandshape.h"
#include "codec/datamemorylayout.h"
#include "codec/taglayout.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QTime>
#include <memory>

namespace vek::sim {

// Line timing when paced: 9600 baud, 10 bits a byte on the wire (start, 8 data, stop).
constexpr int kBaud = 9600;
constexpr int kBitsPerByte = 10;
// From the last request byte to the first answer byte, paced only.
constexpr int kModuleTurnaroundMs = 25;  // the box asks the module over its own link
constexpr int kBoxTurnaroundMs = 3;
constexpr int kSplitPauseMs = 300;
// A request whose length byte does not lead to its DLE ETX is taken as ended at its first
// DLE ETX once the line has been quiet this long; bytes without any DLE ETX are then dropped.
constexpr int kRequestSilenceMs = 100;

// Box status at kFrameBoxStatusAt of the answer.
constexpr quint8 kBoxStatusOk = 0x00;
constexpr quint8 kBoxStatusUnknownCommand = 0x01;
constexpr quint8 kBoxStatusBadTagLength = 0x02;

constexpr quint8 kAck = kAcknowledge;
constexpr quint8 kNak = 0x15;
constexpr quint8 kErrorLength = 0xF0;
constexpr quint8 kErrorCheckByte = 0xF1;
constexpr quint8 kErrorAddress = 0xF2;

struct SimFaults {
    bool noAnswer = false;         // nothing comes back
    bool noData = false;           // box answers NO DATA to module messages
    bool negativeAck = false;      // commands 3..14 answered with 0x15 (and not carried out)
    bool corruptCrc = false;       // data memory answers carry a wrong CRC
    bool shortDataMemory = false;  // data memory answers lack their last page (CRC still right)
    bool splitAnswer = false;      // answer in two parts with a 300 ms pause
    bool staleBytes = false;       // a few stray bytes wait in front of every answer
    bool moduleUnplugged = false;  // box answers NO DATA (module absent)
    bool boxUnplugged = false;     // nothing is written or read at all
    int failNextRequests = 0;      // the next N requests get no answer, then normal again
    bool tagKeepsTail = false;     // a tag write covers only the payload's bytes: a shorter
                                   // text leaves the end of the old one on the tag
};

struct SimState {
    quint8 instrumentId = 0x1A;
    QDate date;  // module clock: date and time, running with the link clock
    QTime time;
    quint32 serial = 12345;                              // 24 bits
    quint8 fwMajor = 0x03, fwMinor = 0x12, type = 0x01;  // BCD bytes
    quint32 radioSerial = 654321;
    quint8 radioFwMajor = 0x01, radioFwMinor = 0x02, preferredBaseId = 0x2A;
    QByteArray tag;                                         // 30 bytes
    quint8 boxFwMajor = 1, boxFwMinor = 2, boxFwBuild = 3;  // 'V' answer bytes 6..8
    QByteArray image;                                       // 8192 bytes: 256 pages of 32 bytes
};

class SimBox {
public:
    SimBox();
    ~SimBox();

    SimState& state();
    SimFaults& faults();
    const SimFaults& faults() const;
    // Bytes move at 9600 baud (about 1.04 ms a byte) when paced; instantly otherwise.
    void setPaced(bool paced);
    bool paced() const;

    // The program wrote these bytes at tick nowMs. Returns how many the box took
    // (0 when the box is unplugged).
    int receive(const QByteArray& bytes, quint32 nowMs);
    // Bytes that have reached the program's side by tick nowMs, removed from the queue.
    QByteArray takeArrived(quint32 nowMs, int maxBytes);
    // Tick at which the next queued byte arrives; false when nothing is queued.
    bool nextArrival(quint32& tickMs) const;

    // Line noise towards the program, arriving at tick nowMs (for tests of draining).
    void injectNoise(const QByteArray& bytes, quint32 nowMs);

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
