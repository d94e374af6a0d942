/*
 * Builds the 8192-byte data memory image that the simulated module serves, and takes in
 * replacements from files. GenerateDataMemoryImage fills the status block, then sends session
 * plans through one RecordWriter and one Noise, both of which carry their state from session to
 * session. The order of the calls is therefore the layout of the log, and an extra noise draw
 * changes the values after it. Loaded files are checked by size, and by upload marker where there
 * is a header, before AdoptImage puts an image into the device state.
 */
#include "sim/image.h"

#include "codec/codec.h"
#include "codec/datalogfile.h"

#include <QFile>

namespace vek::sim {

namespace {

constexpr quint8 kThresholdRaw = 0xDE;  // 160 degrees Fahrenheit

// Small fixed generator: the same image on every run and every platform.
class Noise {
public:
    // Takes the upper 16 bits of the state, so spread must stay far below 32768; next(1) gives -1,
    // 0 or 1.
    int next(int spread)  // -spread .. +spread
    {
        // Unsigned arithmetic wraps at 32 bits by definition, which keeps the sequence identical
        // everywhere.
        state_ = state_ * 1103515245u + 12345u;
        return int((state_ >> 16) % quint32(2 * spread + 1)) - spread;
    }

private:
    quint32 state_ = 20050523u;
};

// The plan of one session. Its minutes count samples, numbered 0 to minutes - 1; temperatures are
// raw bytes, not degrees.
struct SessionPlan {
    QDate date;
    QTime time;
    int minutes;
    int startPsi;
    int usePerMinute;
    int baseRaw;
    int peakRaw;
    QByteArray name;  // empty: no name tag read in
    bool baseStationLogon;
};

// Temperature rises to its peak at about 60 % of the session and falls back.
int Temperature(const SessionPlan& s, int t, Noise& noise)
{
    // The lower bounds of 1 here and below keep very short sessions from dividing by zero.
    const int peakAt = qMax(1, s.minutes * 6 / 10);
    // Share of the rise in thousandths: 0 at the first minute, 1000 at the peak, 0 again at the
    // last. With 34 minutes the peak is at 20, so minute 10 has share 500 and a rise from 44 to 94
    // gives 69, plus or minus 1.
    const int share = t <= peakAt ? t * 1000 / peakAt
                                  : (s.minutes - 1 - t) * 1000 / qMax(1, s.minutes - 1 - peakAt);
    return s.baseRaw + (s.peakRaw - s.baseRaw) * share / 1000 + noise.next(1);
}

// Writes the session start, the optional logon and name tag, then one record a minute. flagsAt
// maps a minute to its alarm flags; the temperature alarm is added here from the raw value. The
// default positionTagAt of -1 matches no minute.
template <typename Flags>
void WriteSession(RecordWriter& w, const SessionPlan& s, Noise& noise, Flags flagsAt,
                  int positionTagAt = -1)
{
    w.sessionStart(s.date, s.time);
    if (s.baseStationLogon)
        w.put({kRecBaseStation, 0x10, 0x2A, 0x17});
    if (!s.name.isEmpty())
        w.nameTag(s.name);
    int psi = s.startPsi;
    for (int t = 0; t < s.minutes; ++t) {
        if (t == positionTagAt)
            w.put({kRecPositionTag, 0x50, 0x3A, 0x00, 0x10, 0x03, 0x12, 0x07});
        const int raw = Temperature(s, t, noise);
        quint8 flags = flagsAt(t);
        if (raw >= kThresholdRaw)
            flags |= kMinuteTemperatureAlarm;
        w.minute(t, raw, flags, psi);
        // The first record shows startPsi itself; the use is taken off afterwards and stops at 0.
        psi = qMax(0, psi - (s.usePerMinute + noise.next(20)));
    }
}

// One cylinder of a session with a change: from one pressure to another over its minutes.
struct CylinderLeg {
    // A leg has minutes + 1 samples, and minutes must be at least 1 because it is a divisor.
    int fromPsi;
    int toPsi;
    int minutes;  // first to last sample
};

// A session whose wearer changes cylinders: each leg falls steadily (with a little noise, ends
// exact) and the next starts full in the minute after.
void WriteChangingSession(RecordWriter& w, const SessionPlan& s,
                          std::initializer_list<CylinderLeg> legs, Noise& noise)
{
    w.sessionStart(s.date, s.time);
    if (s.baseStationLogon)
        w.put({kRecBaseStation, 0x10, 0x2A, 0x17});
    if (!s.name.isEmpty())
        w.nameTag(s.name);
    // t runs on across the legs, so the plan's minutes must equal the samples of all legs together
    // for the temperature curve to end with the session. Pressure comes from the legs alone, not
    // from startPsi or usePerMinute.
    int t = 0;
    for (const CylinderLeg& leg : legs) {
        for (int i = 0; i <= leg.minutes; ++i, ++t) {
            // Linear between the ends: 4500 to 2220 over 70 minutes gives 3360 at minute 35. The
            // noise skips both ends, and the sum is rounded to the nearest 10 psi when written.
            int psi = leg.fromPsi - (leg.fromPsi - leg.toPsi) * i / leg.minutes;
            if (i > 0 && i < leg.minutes)
                psi += noise.next(5);
            const int raw = Temperature(s, t, noise);
            w.minute(t, raw, raw >= kThresholdRaw ? kMinuteTemperatureAlarm : 0,
                     (psi + 5) / 10 * 10);
        }
    }
}

QString SizeMessage(qint64 size)
{
    return QStringLiteral("%1 bytes; a data memory image holds %2 bytes, a data log file %3")
        .arg(size)
        .arg(kDataMemoryImageSize)
        .arg(kUploadHeaderSize + kDataMemoryImageSize);
}

}  // namespace

quint32 MinutesSince2000(const QDate& date, const QTime& time)
{
    // Seconds are dropped. 2005-05-23 08:15 is 1969 days and 495 minutes, so 2,835,855. A date
    // before 2000 would wrap to a huge number.
    return quint32(QDate(2000, 1, 1).daysTo(date) * 1440 + time.hour() * 60 + time.minute());
}

// Keeps a reference to the image, which must outlive the writer.
RecordWriter::RecordWriter(QByteArray& image) : image_(image), pos_(kStatusBlockSize)
{
}

void RecordWriter::put(std::initializer_list<int> bytes)
{
    // Moves on by exactly the bytes given, so callers must pass whole records or everything after
    // is misaligned.
    for (int b : bytes)
        image_[pos_++] = char(b);
}

void RecordWriter::sessionStart(quint32 minutes)
{
    image_[pos_] = char(kRecSessionStart);
    PutBigEndian(image_, pos_ + kRecordOffsetStartMinutes, kRecordSizeStartMinutes, minutes);
    pos_ += kRecordSize;
}

void RecordWriter::sessionStart(const QDate& date, const QTime& time)
{
    sessionStart(MinutesSince2000(date, time));
}

void RecordWriter::nameTag(const QByteArray& name)
{
    image_[pos_] = char(kRecNameTag);
    // Pads short names and cuts long ones to the field width, so the replacement never changes the
    // image's size.
    image_.replace(pos_ + kRecordOffsetName, kRecordSizeName,
                   name.leftJustified(kRecordSizeName, ' ', true));
    image_[pos_ + kRecordOffsetName + kRecordSizeName] = 0x00;
    pos_ += kRecordSizeNameTag;
}

void RecordWriter::minuteRecord(int counter, int raw, quint8 flags, int psi)
{
    // Pressure is stored in 9 bits: 4500 psi becomes 450, or 0x1C2, with 0xC2 in the last byte and
    // bit 8 among the flags. Callers must leave that flag bit clear, or the pressure reads 2560
    // psi too high.
    const int p10 = qBound(0, psi / kMinutePressureStepPsi, kMinutePressureMax);
    put({kRecMinuteMark | (counter & kMinuteCounterMask), qBound(0, raw, 255),
         flags | ((p10 >> 8) ? kMinutePressureBit8 : 0), p10 & 0xFF});
}

// Offset 127 stores 127 and offset 128 stores 1, so 0 marks only a session's first minute.
void RecordWriter::minute(int offset, int raw, quint8 flags, int psi)
{
    // The counter runs 0..127 and then 1..127 again; the viewer adds 127 at each 127.
    minuteRecord(offset == 0 ? 0 : (offset - 1) % kMinuteCounterMax + 1, raw, flags, psi);
}

void PutStatusTotals(QByteArray& image, quint32 cumulativeMinutes, quint16 pressurizations,
                     quint8 firmwareMajor, quint8 firmwareMinor)
{
    PutBigEndian(image, kOffsetCumulativeTime, kSizeCumulativeTime, cumulativeMinutes);
    PutBigEndian(image, kOffsetPressurizations, kSizePressurizations, pressurizations);
    image[kOffsetFirmwareMajor] = char(firmwareMajor);
    image[kOffsetFirmwareMinor] = char(firmwareMinor);
}

QByteArray GenerateDataMemoryImage()
{
    // Everything the writer doesn't reach stays 0xFF; only the status block starts as zeros.
    QByteArray image(kDataMemoryImageSize, char(0xFF));
    image.replace(0, kStatusBlockSize, QByteArray(kStatusBlockSize, '\0'));

    // The same threshold that decides the minute alarms, so setting and log agree.
    image[kOffsetTemperatureAlarm] = char(kThresholdRaw);
    image[kOffsetCylinderType] = char(kCylinder4500);
    image[kOffsetTagMemory] = char(kTagMemoryDelete24h);
    image[kOffsetRegulatorLocation] = char(kLocationMMR);
    image[kOffsetTimeRemaining] = char(kTimeRemainingLowAlarm);
    // SimBox takes this image without AdoptImage, so the firmware here must match the defaults in
    // SimState.
    PutStatusTotals(image, 18734, 412, 0x03, 0x12);
    // Clock last set on 10.05.2005 at 09:00.
    const char clockSetting[kSizeClockSetting] = {0x10, 0x05, 0x05, 0x09, 0x00};
    image.replace(kOffsetClockSetting, kSizeClockSetting,
                  QByteArray(clockSetting, kSizeClockSetting));

    // Firmware 3.12 keeps its clock within 2000..2009, so the sessions carry such dates.
    RecordWriter w(image);
    Noise noise;
    WriteSession(w, {QDate(2005, 5, 23), QTime(8, 15), 34, 4500, 115, 44, 94, "MILLER ANNA", true},
                 noise,
                 [](int t) -> quint8 { return t >= 20 && t <= 22 ? kMinuteMotionAlarm : 0; });
    // Peaks at raw 232 in minute 24, above the threshold of 222, so minutes 23 and 24 also carry
    // the temperature alarm.
    WriteSession(
        w, {QDate(2005, 5, 30), QTime(14, 40), 41, 4500, 100, 44, 232, "KOWALSKI PIOTR", true},
        noise,
        [](int t) -> quint8 {
            quint8 f = 0;
            if (t >= 10 && t <= 13)
                f |= kMinuteRadioLost;
            if (t >= 25 && t <= 26)
                f |= kMinuteManualAlarm;
            if (t >= 30 && t <= 33)
                f |= kMinuteEvacuation;
            if (t >= 32 && t <= 33)
                f |= kMinuteEvacuationConfirmed;
            return f;
        },
        15);
    WriteSession(w, {QDate(2005, 6, 6), QTime(10, 5), 18, 4400, 95, 50, 70, "MILLER ANNA", false},
                 noise, [](int t) -> quint8 { return t >= 12 ? kMinuteLowBattery : 0; });
    w.put({kRecError, 0x00, 0x00, 0x07});  // pressure sensor fault ends it
    w.put({kRecCalibration, 0x05, 0xDC, 0x00, 0x64, 0x01, 0xF4, 0x00});  // recalibrated afterwards
    w.sessionStart(QDate(2005, 6, 13), QTime(16, 18));  // switched on and off at once
    WriteSession(w, {QDate(2005, 6, 13), QTime(16, 20), 27, 4500, 120, 44, 80, QByteArray(), true},
                 noise, [](int) -> quint8 { return 0; });
    // A long watch at a steady pace: the cylinder is changed at 14:51, 2,220 to 4,410 psi.
    WriteChangingSession(
        w, {QDate(2005, 6, 20), QTime(13, 40), 140, 4500, 0, 44, 100, "SCHMIDT K", true},
        {{4500, 2220, 70}, {4410, 2180, 68}}, noise);
    return image;
}

bool ImageFromFileBytes(const QByteArray& file, QByteArray& image, QString& error)
{
    // Size alone decides here; the content of a bare image isn't checked. On failure image is left
    // as it was.
    if (file.size() == kDataMemoryImageSize) {
        image = file;
        return true;
    }
    if (file.size() == kUploadHeaderSize + kDataMemoryImageSize) {
        if (HasUploadMarker(file)) {
            image = file.mid(kUploadHeaderSize);
            return true;
        }
        error = QStringLiteral("%1 bytes but no upload header at the start").arg(file.size());
        return false;
    }
    error = SizeMessage(file.size());
    return false;
}

bool LoadImageFile(const QString& path, QByteArray& image, QString& error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    if (f.size() > kUploadHeaderSize + kDataMemoryImageSize) {
        // Refused by its size alone: no need to read a large file.
        error = QStringLiteral("%1: %2").arg(path, SizeMessage(f.size()));
        return false;
    }
    const QByteArray bytes = f.readAll();
    if (!ImageFromFileBytes(bytes, image, error)) {
        // Both arguments go in at once, so a percent sign in the path isn't taken as a
        // placeholder. The old message is read before error is overwritten.
        error = QStringLiteral("%1: %2").arg(path, error);
        return false;
    }
    return true;
}

void AdoptImage(SimState& state, const QByteArray& image)
{
    // Forces the exact size, padding with 0xFF or cutting, so the firmware offsets read next
    // always exist.
    state.image = image.leftJustified(kDataMemoryImageSize, char(0xFF), true);
    state.fwMajor = quint8(state.image.at(kOffsetFirmwareMajor));
    state.fwMinor = quint8(state.image.at(kOffsetFirmwareMinor));
}

}  // namespace vek::sim
