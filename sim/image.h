#pragma once
// The data memory image of the simulated module: the built-in one and images loaded from files.
#include "sim/device.h"

#include <QByteArray>
#include <QString>
#include <initializer_list>

namespace vek::sim {

// Minutes since 2000-01-01 00:00, as session start records count them.
quint32 MinutesSince2000(const QDate& date, const QTime& time);

// Writes records one after the other into an image, from the end of its status block on. The
// image must be large enough for them.
class RecordWriter {
public:
    explicit RecordWriter(QByteArray& image);
    int position() const { return pos_; }
    void put(std::initializer_list<int> bytes);
    void sessionStart(quint32 minutes);
    void sessionStart(const QDate& date, const QTime& time);
    // Name tag record: 18 characters, padded with spaces.
    void nameTag(const QByteArray& name);
    // A minute record with its counter as stored (0..127); flags of byte 2 besides the
    // pressure's bit 8; pressure in psi, held within 0..5110.
    void minuteRecord(int counter, int raw, quint8 flags, int psi);
    // The same with the counter that the minute's offset in its session gives.
    void minute(int offset, int raw, quint8 flags, int psi);

private:
    QByteArray& image_;
    int pos_;
};

// The totals and the firmware of the status block.
void PutStatusTotals(QByteArray& image, quint32 cumulativeMinutes, quint16 pressurizations,
                     quint8 firmwareMajor, quint8 firmwareMinor);

// An image from a file: 8192 bytes as they are, or a data log file of 84 + 8192 bytes whose
// upload header is dropped. False with a message for anything else.
bool ImageFromFileBytes(const QByteArray& file, QByteArray& image, QString& error);
bool LoadImageFile(const QString& path, QByteArray& image, QString& error);

// Puts an image into the module; the module then runs the firmware its status block names.
void AdoptImage(SimState& state, const QByteArray& image);

}  // namespace vek::sim
