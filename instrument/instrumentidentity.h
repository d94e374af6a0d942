#pragma once
// What a read learns about the instrument, what the technician may change before a write, and
// the texts both are shown with. No widgets: the window and the command-line tool format the
// same values the same way.
#include "codec/codec.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <optional>

namespace vek {

// The settings the window starts with before anything was read.
inline constexpr InstrumentSettings kStartSettings{true,
                                                   160,
                                                   Cylinder::Psi4500,
                                                   TimeRemaining::Psi0,
                                                   RegulatorLocation::MMR,
                                                   TagMemory::Delete24h};

// What "Write Settings" sends: the clock as the technician entered it (checked by the write) and
// the settings.
struct InstrumentEntries {
    std::optional<QDate> date;  // none: the PC's date and time
    QTime time;                 // whole minutes; invalid when no time of day is known
    bool usePcClock = false;    // "Use PC Date and Time"
    InstrumentSettings settings = kStartSettings;
};

// The "Date" field's text of an entry: the short date, empty for none.
QString EntryDateText(const std::optional<QDate>& date);
// The "Time" field's text of an entry, "09:15". A time of day the instrument's clock bytes do not
// form shows as those bytes (ClockTimeText); empty when there is neither.
QString EntryTimeText(const QTime& time,
                      const std::optional<InstrumentIdentity>& identity = std::nullopt);

// "Instr. ID": "1A"; "0" for address 0, which every instrument answers; empty before any read.
QString InstrumentIdText(std::optional<quint8> address);
// The serial number in decimal, and as it goes to the clipboard (eight digits).
QString SerialText(quint32 serial);
QString SerialClipboardText(quint32 serial);
// "03.12": the firmware bytes as sent.
QString FirmwareText(quint8 major, quint8 minor);
// "09:15": the clock bytes as sent.
QString ClockTimeText(const InstrumentIdentity& identity);

// The Temperature field after editing: its text (a value within 120..180 keeps what was typed),
// the value and the track bar's position.
struct TemperatureEntry {
    QString text;
    int fahrenheit = 0;
    int trackPosition = 0;
};
TemperatureEntry TemperatureEntryFor(const QString& typed);

// Temperature field rules shared with the window's track bar.
int TemperatureFromText(const QString& text);     // whole number or 0, held within 120..180
int TrackPositionForTemperature(int fahrenheit);  // smallest p with 120 + 10p >= value
int TemperatureForTrackPosition(int position);    // position * 10 + 120

}  // namespace vek
