#pragma once
// The data memory as the module keeps it and a data log file carries it: the image of 256 pages,
// the status block at its start (totals, firmware and the settings), the records after it with
// the minute record's bits, and the upload header that a data log file puts in front. The
// download, the viewer and the simulated module all take their positions from here.
#include "codec/bytes.h"

#include <QByteArray>
#include <QtGlobal>

namespace vek {

// ---- the image: 256 pages of 32 bytes, read with command 0x02
constexpr int kDataMemoryPageSize = 32;
constexpr int kDataMemoryPageCount = 256;
constexpr int kLastDataMemoryPage = kDataMemoryPageCount - 1;
constexpr int kDataMemoryImageSize = kDataMemoryPageCount * kDataMemoryPageSize;

// ---- the upload header of a data log file: four slots of a length byte and up to 20 characters
constexpr int kUploadSlotSize = 21;
constexpr int kUploadSlotTextSize = kUploadSlotSize - 1;
constexpr int kUploadHeaderSize = 4 * kUploadSlotSize;
enum class UploadSlot { Marker = 0, Date = 1, Time = 2, Serial = 3 };
constexpr int UploadSlotOffset(UploadSlot slot)
{
    return int(slot) * kUploadSlotSize;
}
// The marker slot: length byte 3 and "-1-". Its four bytes alone tell a data log file.
inline constexpr char kUploadMarkerText[] = "-1-";
// Largest file the viewer takes: a data log file of the whole memory.
constexpr int kMaxDataMemoryFileSize = kUploadHeaderSize + kDataMemoryImageSize;

// ---- the status block: the first 64 bytes of the image
constexpr int kStatusBlockSize = 64;
// The settings, each written by its own command (codes in codec.h).
constexpr int kOffsetTemperatureAlarm = 4;  // raw threshold, 0 = alarm off
constexpr int kOffsetCylinderType = 5;
constexpr int kOffsetTagMemory = 12;
constexpr int kOffsetRegulatorLocation = 13;
constexpr int kOffsetTimeRemaining = 15;
// Totals, unsigned, most significant byte first.
constexpr int kOffsetCumulativeTime = 6;  // minutes
constexpr int kSizeCumulativeTime = 3;
constexpr int kOffsetPressurizations = 19;
constexpr int kSizePressurizations = 2;
// The last clock setting: day, month, year - 2000, hour, minute, BCD. Kept by the simulated
// module; no reader interprets it.
constexpr int kOffsetClockSetting = 24;
constexpr int kSizeClockSetting = 5;
// Firmware version, BCD bytes.
constexpr int kOffsetFirmwareMajor = 30;
constexpr int kOffsetFirmwareMinor = 31;

// What a module's status block can hold. Every version a module reports has a major number of one
// decimal digit (the lines 1.x to 4.x are known); 0 is no version. The operating time counts
// minutes of a clock that starts at kStatusClockEpoch (the session start's 2000-01-01), so it
// never exceeds the minutes since then.
constexpr int kStatusFirmwareMajorFirst = 1;
constexpr int kStatusFirmwareMajorLast = 9;
constexpr int kStatusClockEpochYear = 2000;

// A status block byte of a file whose image begins at dataStart; 0 past the end of the file.
inline quint8 StatusBlockByte(const QByteArray& file, qsizetype dataStart, int offset)
{
    return ByteAt(file, dataStart + offset);
}

// ---- the records from the end of the status block on; the kind byte decides the size
constexpr quint8 kRecSessionStart = 0x01;  // start time: minutes since 2000-01-01 00:00
constexpr quint8 kRecBaseStation = 0x02;
constexpr quint8 kRecNameTag = 0x03;
constexpr quint8 kRecPositionTag = 0x04;
constexpr quint8 kRecError = 0x11;
constexpr quint8 kRecCalibration = 0x12;
constexpr quint8 kRecMinuteMark = 0x80;  // bit 7 set: a minute record; the rest is its counter

constexpr int kRecordSize = 4;  // every kind but the three below, unknown kinds included
constexpr int kRecordSizeNameTag = 20;
constexpr int kRecordSizePositionTag = 8;
constexpr int kRecordSizeCalibration = 8;
constexpr int RecordSize(quint8 kind)
{
    return kind == kRecNameTag       ? kRecordSizeNameTag
           : kind == kRecPositionTag ? kRecordSizePositionTag
           : kind == kRecCalibration ? kRecordSizeCalibration
                                     : kRecordSize;
}
constexpr bool IsMinuteRecord(quint8 kind)
{
    return (kind & kRecMinuteMark) != 0;
}

// Session start record: bytes 1..3, the start in minutes.
constexpr int kRecordOffsetStartMinutes = 1;
constexpr int kRecordSizeStartMinutes = 3;
// Name tag record: bytes 1..18, the name; byte 19 unused.
constexpr int kRecordOffsetName = 1;
constexpr int kRecordSizeName = 18;

// ---- the minute record
constexpr quint8 kMinuteCounterMask = 0x7F;  // byte 0, bits 6..0: 0..127
constexpr int kMinuteCounterMax = 127;
constexpr int kMinuteOffsetTemperature = 1;  // byte 1: raw temperature
constexpr int kMinuteOffsetFlags = 2;        // byte 2: the flags and bit 8 of the pressure
constexpr int kMinuteOffsetPressure = 3;     // byte 3: bits 7..0 of the pressure
// Flags of byte 2, active when set. The radio link bit is set while the link is lost.
constexpr quint8 kMinuteRadioLost = 0x80;
constexpr quint8 kMinuteEvacuationConfirmed = 0x40;
constexpr quint8 kMinuteEvacuation = 0x20;
constexpr quint8 kMinuteLowBattery = 0x10;
constexpr quint8 kMinuteTemperatureAlarm = 0x08;
constexpr quint8 kMinuteManualAlarm = 0x04;
constexpr quint8 kMinuteMotionAlarm = 0x02;
constexpr quint8 kMinutePressureBit8 = 0x01;
// The seven flags from bit 7 down to bit 1, in this order wherever they are listed.
constexpr int kMinuteFlagCount = 7;
constexpr quint8 MinuteFlagBit(int i)
{
    return quint8(kMinuteRadioLost >> i);
}
// The 9-bit pressure counts steps of 10 psi: 0 to 5110.
constexpr int kMinutePressureStepPsi = 10;
constexpr int kMinutePressureMax = 511;

}  // namespace vek
