/*
 * Formats identity bytes, clock entries and numbers as the texts a user sees, and turns typed
 * temperature text into a bounded number. The functions keep no state. TemperatureEntryFor bounds
 * the number once and derives field text and bar position from it.
 */
#include "instrument/instrumentidentity.h"

#include "core/datetimeformat.h"
#include "core/textroutines.h"

namespace vek {

QString EntryDateText(const std::optional<QDate>& date)
{
    return date ? FormatShortDate(*date) : QString();
}

QString EntryTimeText(const QTime& time, const std::optional<InstrumentIdentity>& identity)
{
    if (time.isValid())
        return time.toString(QStringLiteral("hh:mm"));
    return identity ? ClockTimeText(*identity) : QString();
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
    // Text that is no whole number arrives here as 0, so an empty field gives 120, as does "95";
    // "200" gives 180.
    return qBound(120, value, 180);
}

int TrackPositionForTemperature(int fahrenheit)
{
    for (int p = 0; p <= 12; ++p) {
        // Values between two steps take the higher one: 125 fails 120 at p = 0 and passes 130 at p
        // = 1.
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
    // Uses the bounded value, so typed "200" gives text "180" and position 6.
    entry.trackPosition = TrackPositionForTemperature(entry.fahrenheit);
    return entry;
}

}  // namespace vek
