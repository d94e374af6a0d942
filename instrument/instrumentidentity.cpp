#include "instrument/instrumentidentity.h"

#include "core/datetimeformat.h"
#include "core/textroutines.h"

namespace vek {

bool InstrumentIdentity::oldFirmware() const
{
    return IsOldFirmware(BcdToInt(firmwareMajor), BcdToInt(firmwareMinor));
}

std::optional<QDate> InstrumentIdentity::storedDate() const
{
    const QDate date(2000 + BcdToInt(year), BcdToInt(month), BcdToInt(day));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QDate> InstrumentIdentity::shownDate(const QDate& today) const
{
    const std::optional<QDate> stored = storedDate();
    if (!stored || !oldFirmware())
        return stored;
    return ExpandDecadeDate(*stored, today);
}

InstrumentIdentity IdentityFromAnswer(const QByteArray& answer)
{
    const InstrumentData data = DecodeInstrumentData(answer);
    InstrumentIdentity id;
    id.address = data.id;
    id.hour = data.hour;
    id.minute = data.minute;
    id.day = data.day;
    id.month = data.month;
    id.year = data.year;
    id.serial = data.serial();
    id.firmwareMajor = data.fwMajor;
    id.firmwareMinor = data.fwMinor;
    id.type = data.type;
    return id;
}

RadioModule RadioModuleFromAnswer(const QByteArray& answer)
{
    const RadioModuleData data = DecodeRadioModuleData(answer);
    return RadioModule{data.serial, data.fwMajor, data.fwMinor, data.preferredBaseId};
}

QString InstrumentIdText(std::optional<quint8> address)
{
    if (!address)
        return QString();
    return *address == 0 ? QStringLiteral("0") : Hex2(*address);
}

QString SerialText(quint32 serial)
{
    return QString::number(serial);
}

QString SerialClipboardText(quint32 serial)
{
    return PadText(SerialText(serial), QStringLiteral("0"), 8, PadSide::Left);
}

QString FirmwareText(quint8 major, quint8 minor)
{
    return Hex2(major) + QLatin1Char('.') + Hex2(minor);
}

QString ClockTimeText(const InstrumentIdentity& identity)
{
    return Hex2(identity.hour) + QLatin1Char(':') + Hex2(identity.minute);
}

int TemperatureFromText(const QString& text)
{
    bool ok = false;
    int value = text.toInt(&ok, 10);
    if (!ok)
        value = 0;
    return qBound(120, value, 180);
}

int TrackPositionForTemperature(int fahrenheit)
{
    for (int p = 0; p <= 12; ++p) {
        if (fahrenheit <= 120 + 10 * p)
            return p;
    }
    return 12;
}

int TemperatureForTrackPosition(int position)
{
    return position * 10 + 120;
}

TemperatureEntry TemperatureEntryFor(const QString& typed)
{
    TemperatureEntry entry;
    bool ok = false;
    const int number = typed.toInt(&ok, 10);
    entry.fahrenheit = TemperatureFromText(typed);
    // A value within the range keeps its text (125 stays 125 between two steps).
    entry.text = ok && number == entry.fahrenheit ? typed : QString::number(entry.fahrenheit);
    entry.trackPosition = TrackPositionForTemperature(entry.fahrenheit);
    return entry;
}

}  // namespace vek
