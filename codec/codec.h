#pragma once
// The instrument's command set, answer layouts, setting codes, clock encoding, firmware rules and
// the temperature table. Pure functions; the flows and windows build on them.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <optional>

namespace vek {

enum VekCommand : quint8 {
    CmdReadInstrumentData = 0x01,
    CmdReadDataMemory = 0x02,
    CmdSetTemperatureAlarm = 0x04,
    CmdSetCylinderType = 0x05,
    CmdSetRegulatorLocation = 0x06,
    CmdSelfTest = 0x07,
    CmdSetDate = 0x08,
    CmdSetTime = 0x09,
    CmdResetInstrument = 0x0A,
    CmdClearLogData = 0x0B,
    CmdStartCalibration = 0x0C,
    CmdSetTimeRemaining = 0x0D,
    CmdSetTagMemory = 0x0E,
    CmdReadRadioModule = 0x0F,
};

// Setting offsets in the data memory image (first page).
constexpr int kOffsetTemperatureAlarm = 4;
constexpr int kOffsetCylinderType = 5;
constexpr int kOffsetTagMemory = 12;
constexpr int kOffsetRegulatorLocation = 13;
constexpr int kOffsetTimeRemaining = 15;

constexpr quint8 kCylinder4500 = 0xAA, kCylinder3000 = 0xBB, kCylinder2216 = 0x00;
constexpr quint8 kTagMemoryDelete24h = 0x00, kTagMemoryKeep = 0xAA;
constexpr quint8 kLocationMMR = 0x55, kLocationBMR = 0xAA;
constexpr quint8 kTimeRemaining0Psi = 0x00, kTimeRemainingLowAlarm = 0xAA;

// Temperature table conversions (round half to even on the exact quotient). Inputs below the
// table extend its first segment; above it, or too far below for a 32-bit result, give fallback.
int RawToFahrenheit(int raw, int fallback);
int FahrenheitToRaw(int fahrenheit, int fallback);

// Byte shown as "%2.2x" and read as a decimal number; a nibble above 9 reads as 0.
int BcdToInt(quint8 byte);
// Value 0..99 written as its BCD byte (decimal text read as hexadecimal); 0 for other values,
// which have no BCD form (callers send nothing for them).
quint8 IntToBcd(int value);
// "%2.2x" of a byte: two upper-case hexadecimal digits.
QString Hex2(quint8 byte);

// Old firmware: major and minor as decimal readings of the BCD bytes.
bool IsOldFirmware(int major, int minor);
// Radio module query: major byte (as hex) is 3 and the minor byte is at least 0x10.
bool HasRadioModule(quint8 majorByte, quint8 minorByte);

// Decade date rules for old firmware. ExpandDecadeDate returns no date for a date after
// 31.12.2009 and for a date after today + 7 days.
std::optional<QDate> ExpandDecadeDate(const QDate& date, const QDate& today);
QDate FoldDecadeDate(const QDate& date);

// Answer data of command 0x01.
struct InstrumentData {
    quint8 id = 0;
    quint8 hour = 0, minute = 0, day = 0, month = 0, year = 0;  // BCD bytes as received
    quint8 sid1 = 0, sid2 = 0, sid3 = 0;                        // serial, MSB first
    quint8 fwMajor = 0, fwMinor = 0;                            // BCD bytes
    quint8 type = 0;
    quint32 serial() const { return (quint32(sid1) << 16) | (quint32(sid2) << 8) | sid3; }
};
// Missing bytes read as 0.
InstrumentData DecodeInstrumentData(const QByteArray& answer);

// Answer data of command 0x0F.
struct RadioModuleData {
    quint32 serial = 0;  // bytes 2..4, MSB first
    quint8 fwMajor = 0, fwMinor = 0;
    quint8 preferredBaseId = 0;
    QString firmwareText() const;  // "%2.2x.%2.2x"
};
RadioModuleData DecodeRadioModuleData(const QByteArray& answer);

// Settings as read from the settings page (missing bytes read as 0).
enum class Cylinder { Psi4500, Psi3000, Psi2216, None };
enum class TimeRemaining { Psi0, LowAlarm, None };
enum class RegulatorLocation { MMR, BMR, None };
enum class TagMemory { Delete24h, Keep, None };

struct InstrumentSettings {
    bool temperatureAlarm = false;  // raw threshold != 0
    int temperature = 160;          // degrees Fahrenheit as the window shows it
    Cylinder cylinder = Cylinder::None;
    TimeRemaining timeRemaining = TimeRemaining::None;
    RegulatorLocation location = RegulatorLocation::None;
    TagMemory tagMemory = TagMemory::None;
};
InstrumentSettings DecodeSettingsPage(const QByteArray& page);

// Codes to write (each group yields exactly one code).
quint8 CylinderCode(Cylinder c);
quint8 LocationCode(RegulatorLocation l);
quint8 TimeRemainingCode(TimeRemaining t);
quint8 TagMemoryCode(TagMemory m);
// Temperature threshold to send: 0 when off, else FahrenheitToRaw(min(f held 120..180, 171)).
quint8 TemperatureAlarmRaw(bool alarmOn, int fahrenheit);
// Shown value for a raw threshold: 160 for raw 0, else RawToFahrenheit, 180 above 170.
// Not held within 120..180: the field does that.
int TemperatureForDisplay(quint8 raw);

// Setting texts as the windows and the command-line tool show them.
QString CylinderText(Cylinder c);            // "4500 PSI" ...; empty for None
QString TimeRemainingText(TimeRemaining t);  // "0 PSI" | "Low Alarm Set Point"
QString LocationText(RegulatorLocation l);   // "MMR" | "BMR"
QString TagMemoryText(TagMemory m);          // "Delete after 24 hours off" | "Keep current ID ..."

}  // namespace vek
