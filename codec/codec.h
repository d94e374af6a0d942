#pragma once
// The instrument's command set, answer layouts, setting codes, clock encoding, firmware rules and
// the temperature table. Pure functions; the flows and windows build on them.
#include "codec/datamemorylayout.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>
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

// Setting codes; their offsets in the status block are in datamemorylayout.h.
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

// The radio module of firmware 3.10 and later: the answer data of command 0x0F.
struct RadioModule {
    quint32 serial = 0;                           // bytes 2..4, most significant first
    quint8 firmwareMajor = 0, firmwareMinor = 0;  // bytes 5 and 6, BCD
    quint8 baseId = 0;                            // byte 7: the preferred base
    bool operator==(const RadioModule&) const = default;
};
// Missing bytes read as 0.
RadioModule DecodeRadioModuleData(const QByteArray& answer);
// The eight answer bytes, as the module sends them.
QByteArray EncodeRadioModuleData(const RadioModule& radio);

// The instrument as its answer to command 0x01 describes it (the radio module is asked apart).
struct InstrumentIdentity {
    quint8 address = 0;  // byte 0: the instrument's ID
    // The clock as the instrument sent it: BCD bytes, shown digit for digit even when a nibble
    // is no decimal digit.
    quint8 hour = 0, minute = 0, day = 0, month = 0, year = 0;
    quint32 serial = 0;                           // bytes 7..9, most significant first
    quint8 firmwareMajor = 0, firmwareMinor = 0;  // BCD bytes
    quint8 type = 0;
    std::optional<RadioModule> radio;

    bool oldFirmware() const;
    // The stored date; none when its bytes form no date.
    std::optional<QDate> storedDate() const;
    // The stored time of day; invalid when its bytes form none.
    QTime storedTime() const;
    // The date to show: old firmware keeps only the year in the decade, so its date is
    // expanded towards today and has no reading after 2009.
    std::optional<QDate> shownDate(const QDate& today) const;
    bool operator==(const InstrumentIdentity&) const = default;
};
// Missing bytes read as 0; no radio module.
InstrumentIdentity DecodeInstrumentData(const QByteArray& answer);
// The thirteen answer bytes, as the module sends them (the radio module is not among them).
QByteArray EncodeInstrumentData(const InstrumentIdentity& identity);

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
// The cylinder type byte of the status block of a file whose image begins at dataStart.
Cylinder CylinderInStatusBlock(const QByteArray& file, qsizetype dataStart);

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
