#pragma once
// What a read learns about the instrument, what the technician may change before a write, and
// the texts both are shown with. No widgets: the window and the command-line tool format the
// same values the same way.
#include "codec/codec.h"

#include <QDate>
#include <QString>
#include <optional>

namespace vek {

// The radio module of firmware 3.10 and later (command 0x0F).
struct RadioModule {
    quint32 serial = 0;
    quint8 firmwareMajor = 0, firmwareMinor = 0;  // BCD bytes
    quint8 baseId = 0;                            // the preferred base
    bool operator==(const RadioModule&) const = default;
};

// The instrument as its identity answer (command 0x01) describes it.
struct InstrumentIdentity {
    quint8 address = 0;
    // The clock as the instrument sent it: BCD bytes, shown digit for digit even when a nibble
    // is no decimal digit.
    quint8 hour = 0, minute = 0, day = 0, month = 0, year = 0;
    quint32 serial = 0;
    quint8 firmwareMajor = 0, firmwareMinor = 0;  // BCD bytes
    quint8 type = 0;
    std::optional<RadioModule> radio;

    bool oldFirmware() const;
    // The stored date; none when its bytes form no date.
    std::optional<QDate> storedDate() const;
    // The date to show: old firmware keeps only the year in the decade, so its date is
    // expanded towards today and has no reading after 2009.
    std::optional<QDate> shownDate(const QDate& today) const;
    bool operator==(const InstrumentIdentity&) const = default;
};

// The answer bytes of command 0x01 as an identity (without the radio module).
InstrumentIdentity IdentityFromAnswer(const QByteArray& answer);
RadioModule RadioModuleFromAnswer(const QByteArray& answer);

// The settings the window starts with before anything was read.
inline constexpr InstrumentSettings kStartSettings{true,
                                                   160,
                                                   Cylinder::Psi4500,
                                                   TimeRemaining::Psi0,
                                                   RegulatorLocation::MMR,
                                                   TagMemory::Delete24h};

// What "Write Settings" sends: the clock as the technician entered it (checked by the write,
// whose refusals quote it) and the settings.
struct InstrumentEntries {
    QString date;             // the short date; empty: the PC's date and time
    QString time;             // hh:nn
    bool usePcClock = false;  // "Use PC Date and Time"
    InstrumentSettings settings = kStartSettings;
};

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
