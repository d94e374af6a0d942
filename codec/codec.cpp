/*
 * Converts between the instrument's bytes and typed values in both directions: identity and radio
 * answers, the settings page, BCD digits, dates stored within one decade, and temperature
 * thresholds. Decoders read through ByteAt and BigEndianAt, so a short answer decodes with zeros
 * instead of failing; encoders allocate the full answer first and write at the same offsets.
 * InstrumentIdentity keeps the clock and firmware bytes as received and interprets them only when
 * its methods are called. Both temperature directions share one table and one interpolation. No
 * state changes between calls, so the order of calls does not matter.
 */
#include "codec/codec.h"

#include <algorithm>
#include <limits>

namespace vek {

namespace {

// The fahrenheit and raw columns must both rise from row to row, because Interpolate searches by
// either one and takes the first row with a larger key, and the row before it, as its segment. The
// raw column ends at 255, so a threshold byte never lies above the table.
struct TemperatureRow {
    qint32 celsius, fahrenheit, raw;
};

// Celsius is kept with the table for reference; neither conversion uses it.
constexpr TemperatureRow kTemperatureTable[] = {
    {0, 32, 19},    {5, 41, 23},    {10, 50, 28},   {15, 59, 35},   {20, 68, 44},   {25, 77, 56},
    {30, 86, 69},   {35, 95, 81},   {40, 104, 94},  {45, 113, 112}, {50, 122, 131}, {55, 131, 150},
    {60, 140, 169}, {65, 149, 194}, {70, 158, 219}, {71, 160, 222}, {75, 167, 244}, {77, 171, 255},
};
constexpr int kTemperatureRows = int(std::size(kTemperatureTable));

// numerator / denominator (denominator > 0) to the nearest integer, an exact half to even.
qint64 DivideRoundHalfEven(qint64 numerator, qint64 denominator)
{
    qint64 q = numerator / denominator;
    qint64 r = numerator % denominator;
    if (r < 0) {  // floor division
        q -= 1;
        r += denominator;
    }
    // Comparing twice the remainder with the denominator finds the half without fractions. For
    // -162 / 4 the truncated -40 rest -2 becomes -41 rest 2; twice 2 equals 4 and -41 is odd, so
    // the result is -40.
    const qint64 twice = 2 * r;
    if (twice > denominator || (twice == denominator && (q & 1) != 0))
        q += 1;
    return q;
}

// The member pointers choose the direction: key is the column searched for x, value the column
// answered from. Raw 20 lies between 19 and 23, so it gives 32 + 9 * 1 / 4 = 34.25, rounded to 34.
int Interpolate(int x, int fallback, qint32 TemperatureRow::*key, qint32 TemperatureRow::*value)
{
    for (int row = 0; row < kTemperatureRows; ++row) {
        const TemperatureRow& cur = kTemperatureTable[row];
        if (x < cur.*key) {
            if (row == 0)
                continue;  // below the table: extend the first segment
            const TemperatureRow& prev = kTemperatureTable[row - 1];
            // Below the table the second factor is negative: raw 1 gives 9 * (1 - 19) = -162,
            // hence 32 - 40 = -8. The product is formed in 64 bits because x may be any int.
            const qint64 numerator = qint64(cur.*value - prev.*value) * (qint64(x) - prev.*key);
            const qint64 result =
                prev.*value + DivideRoundHalfEven(numerator, qint64(cur.*key - prev.*key));
            if (result < std::numeric_limits<int>::min()
                || result > std::numeric_limits<int>::max())
                return fallback;  // far below the table: no 32-bit answer
            return int(result);
        }
        // Without this test the top key, raw 255, would fall through to the fallback, as no row
        // has a larger key.
        if (x == cur.*key)
            return cur.*value;
    }
    return fallback;
}

// The identity answer (command 0x01): ID, a byte not used, hour, minute, day, month, year
// (BCD), serial (three bytes), firmware major and minor (BCD), type.
constexpr int kIdentityAddress = 0;
// Minute, day, month and year follow the hour byte directly and are addressed as kIdentityHour + 1
// to + 4.
constexpr int kIdentityHour = 2;
constexpr int kIdentitySerial = 7;
constexpr int kIdentityFirmware = 10;
constexpr int kIdentityType = 12;
constexpr int kIdentityAnswerSize = 13;
// The radio module answer (command 0x0F): two bytes not used, serial, firmware, preferred base.
constexpr int kRadioSerial = 2;
constexpr int kRadioFirmware = 5;
constexpr int kRadioBaseId = 7;
constexpr int kRadioAnswerSize = 8;

// Used for the settings page and for a file's status block, so both read a cylinder code alike.
Cylinder CylinderFromCode(quint8 code)
{
    switch (code) {
    case kCylinder4500: return Cylinder::Psi4500;
    case kCylinder3000: return Cylinder::Psi3000;
    case kCylinder2216: return Cylinder::Psi2216;
    default: return Cylinder::None;
    }
}

}  // namespace

int RawToFahrenheit(int raw, int fallback)
{
    return Interpolate(raw, fallback, &TemperatureRow::raw, &TemperatureRow::fahrenheit);
}

int FahrenheitToRaw(int fahrenheit, int fallback)
{
    return Interpolate(fahrenheit, fallback, &TemperatureRow::fahrenheit, &TemperatureRow::raw);
}

int BcdToInt(quint8 byte)
{
    const int high = byte >> 4, low = byte & 0x0F;
    if (high > 9 || low > 9)
        return 0;  // its two-digit text is no decimal number
    return high * 10 + low;
}

// Inverse of BcdToInt for valid bytes: 59 gives 0x59 and back. The 0 for other values is also the
// byte of a real 0, so a caller has to check the range itself.
quint8 IntToBcd(int value)
{
    // The decimal text read as hexadecimal; only 0..99 has a BCD byte.
    if (value < 0 || value > 99)
        return 0;
    return quint8(((value / 10) << 4) | (value % 10));
}

// arg() writes hexadecimal digits in lower case, hence toUpper(): 0x0A is first "0a", then "0A".
QString Hex2(quint8 byte)
{
    return QStringLiteral("%1").arg(uint(byte), 2, 16, QLatin1Char('0')).toUpper();
}

// Versions 2 and 3 have separate limits: 2.11 and 3.12 are old, 2.12 and 3.13 are not, nor is any
// major above 3.
bool IsOldFirmware(int major, int minor)
{
    return major < 2 || (major == 2 && minor < 12) || (major == 3 && minor < 13);
}

// Takes the bytes undecoded, unlike IsOldFirmware: 0x10 is the BCD form of 10. Firmware 3.10 to
// 3.12 therefore has a radio module and still counts as old.
bool HasRadioModule(quint8 majorByte, quint8 minorByte)
{
    return majorByte == 0x03 && minorByte >= 0x10;
}

std::optional<QDate> ExpandDecadeDate(const QDate& date, const QDate& today)
{
    static const QDate kLastStoredDate(2009, 12, 31);
    if (!date.isValid() || !today.isValid() || date > kLastStoredDate)
        return std::nullopt;
    // The result must lie in the ten years that end a week after today. With today 01.05.2024 the
    // window is 08.05.2014 to 08.05.2024: a stored 07.05.2004 becomes 07.05.2024, while 08.05.2004
    // stops at 08.05.2014, the first date that fits.
    const QDate windowEnd = today.addDays(7);
    const QDate windowStart = windowEnd.addYears(-10);
    // A date after the window end cannot be brought into it (PC clock before 24.12.2009).
    if (date > windowEnd)
        return std::nullopt;
    // Whole decades in one step from the stored date, so that a 29 February only moves when the
    // final year has none (not when a year passed on the way lacks it).
    int decades = 0;
    QDate result = date;
    while (result < windowStart)
        result = date.addYears(10 * ++decades);
    if (result > windowEnd)
        return std::nullopt;
    return result;
}

// Dates up to 2009 and invalid dates come back unchanged; later ones land in 2000 to 2009, so
// 15.06.2017 becomes 15.06.2007. Where the target year has no 29 February, addYears gives the
// 28th: 29.02.2012 becomes 28.02.2002.
QDate FoldDecadeDate(const QDate& date)
{
    static const QDate kLastStoredDate(2009, 12, 31);
    if (!date.isValid())
        return date;
    if (date <= kLastStoredDate)
        return date;
    // All decades in one step: 29.02.2024 becomes 29.02.2004, not 28.02.2004 by way of 2014.
    return date.addYears(-10 * ((date.year() - 2000) / 10));
}

bool InstrumentIdentity::oldFirmware() const
{
    return IsOldFirmware(BcdToInt(firmwareMajor), BcdToInt(firmwareMinor));
}

// A month or day byte with a nibble above 9 reads as 0, which QDate rejects, so such bytes give no
// date.
std::optional<QDate> InstrumentIdentity::storedDate() const
{
    const QDate date(2000 + BcdToInt(year), BcdToInt(month), BcdToInt(day));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// The round trip through IntToBcd exposes bad bytes: 0x1A reads as 0 and encodes to 0x00, which
// differs. Without it such an hour would pass as midnight. Values like hour 24 pass this test but
// are rejected by QTime.
QTime InstrumentIdentity::storedTime() const
{
    // BcdToInt reads a nibble above 9 as 0: such a byte forms no time at all.
    if (IntToBcd(BcdToInt(hour)) != hour || IntToBcd(BcdToInt(minute)) != minute)
        return QTime();
    return QTime(BcdToInt(hour), BcdToInt(minute));
}

std::optional<QDate> InstrumentIdentity::shownDate(const QDate& today) const
{
    const std::optional<QDate> stored = storedDate();
    if (!stored || !oldFirmware())
        return stored;
    return ExpandDecadeDate(*stored, today);
}

InstrumentIdentity DecodeInstrumentData(const QByteArray& answer)
{
    InstrumentIdentity d;
    d.address = ByteAt(answer, kIdentityAddress);
    d.hour = ByteAt(answer, kIdentityHour);
    d.minute = ByteAt(answer, kIdentityHour + 1);
    d.day = ByteAt(answer, kIdentityHour + 2);
    d.month = ByteAt(answer, kIdentityHour + 3);
    d.year = ByteAt(answer, kIdentityHour + 4);
    d.serial = BigEndianAt(answer, kIdentitySerial, 3);
    d.firmwareMajor = ByteAt(answer, kIdentityFirmware);
    d.firmwareMinor = ByteAt(answer, kIdentityFirmware + 1);
    d.type = ByteAt(answer, kIdentityType);
    return d;
}

// The buffer needs its full size before PutBigEndian, which does not extend it. Byte 1 stays 0,
// and only the low 24 bits of the serial are written.
QByteArray EncodeInstrumentData(const InstrumentIdentity& identity)
{
    QByteArray answer(kIdentityAnswerSize, '\0');
    answer[kIdentityAddress] = char(identity.address);
    const quint8 clock[] = {identity.hour, identity.minute, identity.day, identity.month,
                            identity.year};
    // The array order must match the offsets DecodeInstrumentData reads from kIdentityHour on.
    for (int i = 0; i < 5; ++i)
        answer[kIdentityHour + i] = char(clock[i]);
    PutBigEndian(answer, kIdentitySerial, 3, identity.serial);
    answer[kIdentityFirmware] = char(identity.firmwareMajor);
    answer[kIdentityFirmware + 1] = char(identity.firmwareMinor);
    answer[kIdentityType] = char(identity.type);
    return answer;
}

RadioModule DecodeRadioModuleData(const QByteArray& answer)
{
    RadioModule d;
    d.serial = BigEndianAt(answer, kRadioSerial, 3);
    d.firmwareMajor = ByteAt(answer, kRadioFirmware);
    d.firmwareMinor = ByteAt(answer, kRadioFirmware + 1);
    d.baseId = ByteAt(answer, kRadioBaseId);
    return d;
}

QByteArray EncodeRadioModuleData(const RadioModule& radio)
{
    QByteArray answer(kRadioAnswerSize, '\0');
    PutBigEndian(answer, kRadioSerial, 3, radio.serial);
    answer[kRadioFirmware] = char(radio.firmwareMajor);
    answer[kRadioFirmware + 1] = char(radio.firmwareMinor);
    answer[kRadioBaseId] = char(radio.baseId);
    return answer;
}

// Codes that match no case become None. An empty page reads as zeros and still yields values:
// alarm off with 160 shown, Psi2216, Delete24h and Psi0; only the location is None, since 0 is
// neither of its codes.
InstrumentSettings DecodeSettingsPage(const QByteArray& page)
{
    InstrumentSettings s;
    const quint8 raw = ByteAt(page, kOffsetTemperatureAlarm);
    s.temperatureAlarm = raw != 0;
    s.temperature = TemperatureForDisplay(raw);

    s.cylinder = CylinderFromCode(ByteAt(page, kOffsetCylinderType));
    switch (ByteAt(page, kOffsetTagMemory)) {
    case kTagMemoryDelete24h: s.tagMemory = TagMemory::Delete24h; break;
    case kTagMemoryKeep: s.tagMemory = TagMemory::Keep; break;
    default: s.tagMemory = TagMemory::None; break;
    }
    switch (ByteAt(page, kOffsetRegulatorLocation)) {
    case kLocationMMR: s.location = RegulatorLocation::MMR; break;
    case kLocationBMR: s.location = RegulatorLocation::BMR; break;
    default: s.location = RegulatorLocation::None; break;
    }
    switch (ByteAt(page, kOffsetTimeRemaining)) {
    case kTimeRemaining0Psi: s.timeRemaining = TimeRemaining::Psi0; break;
    case kTimeRemainingLowAlarm: s.timeRemaining = TimeRemaining::LowAlarm; break;
    default: s.timeRemaining = TimeRemaining::None; break;
    }
    return s;
}

Cylinder CylinderInStatusBlock(const QByteArray& file, qsizetype dataStart)
{
    return CylinderFromCode(StatusBlockByte(file, dataStart, kOffsetCylinderType));
}

// None is sent as the 2216 code. The three functions below likewise map None to a real code: BMR,
// low alarm and keep.
quint8 CylinderCode(Cylinder c)
{
    switch (c) {
    case Cylinder::Psi4500: return kCylinder4500;
    case Cylinder::Psi3000: return kCylinder3000;
    default: return kCylinder2216;
    }
}

quint8 LocationCode(RegulatorLocation l)
{
    return l == RegulatorLocation::MMR ? kLocationMMR : kLocationBMR;
}

quint8 TimeRemainingCode(TimeRemaining t)
{
    return t == TimeRemaining::Psi0 ? kTimeRemaining0Psi : kTimeRemainingLowAlarm;
}

quint8 TagMemoryCode(TagMemory m)
{
    return m == TagMemory::Delete24h ? kTagMemoryDelete24h : kTagMemoryKeep;
}

quint8 TemperatureAlarmRaw(bool alarmOn, int fahrenheit)
{
    if (!alarmOn)
        return 0;
    // 180, the top of the field, travels as the table's last row.
    const int f = std::min(std::clamp(fahrenheit, 120, 180), 171);
    // Over 120 to 171 the table gives 127 to 255, so the value fits a byte, the fallback is not
    // reached, and an alarm that is on never becomes 0, the code for off.
    return quint8(FahrenheitToRaw(f, 255));
}

int TemperatureForDisplay(quint8 raw)
{
    if (raw == 0)
        return 160;  // alarm off: the field shows its usual value
    const int t = RawToFahrenheit(raw, 180);
    // Raw 253 gives 170 and is shown as such; 254 and 255 give 171 and are shown as 180, so a
    // field value of 180 survives being sent and read back.
    return t > 170 ? 180 : t;
}

QString CylinderText(Cylinder c)
{
    switch (c) {
    case Cylinder::Psi4500: return QStringLiteral("4500 PSI");
    case Cylinder::Psi3000: return QStringLiteral("3000 PSI");
    case Cylinder::Psi2216: return QStringLiteral("2216 PSI");
    default: return QString();
    }
}

QString TimeRemainingText(TimeRemaining t)
{
    switch (t) {
    case TimeRemaining::Psi0: return QStringLiteral("0 PSI");
    case TimeRemaining::LowAlarm: return QStringLiteral("Low Alarm Set Point");
    default: return QString();
    }
}

// An unknown code was decoded to None, so it shows as an empty text rather than as its byte value.
QString LocationText(RegulatorLocation l)
{
    switch (l) {
    case RegulatorLocation::MMR: return QStringLiteral("MMR");
    case RegulatorLocation::BMR: return QStringLiteral("BMR");
    default: return QString();
    }
}

QString TagMemoryText(TagMemory m)
{
    switch (m) {
    case TagMemory::Delete24h: return QStringLiteral("Delete after 24 hours off");
    case TagMemory::Keep: return QStringLiteral("Keep current ID in memory until next ID Tag read");
    default: return QString();
    }
}

}  // namespace vek
