#pragma once
// The words the History tool and veklink-cli use for stored events and sessions, so that the
// window and the terminal tell the same history the same way.
#include "history/historystore.h"

#include <QString>
#include <optional>

namespace vek {

// "Read Settings", "Write Settings", "Download", "Tag read", "Tag write", "Selftest", "Start
// Calibration", "Reset Instrument", "Clear Log Data Memory".
QString HistoryEventTitle(const HistoryEventRow& e);
// What a write changed ("Cylinder Type: 4500 PSI → 3000 PSI; clock set to ..."); a tag's content
// and outcome ("Name "Miller"; Tag written"); the message of every other event.
QString HistoryEventWhat(const HistoryEventRow& e);
// The legend names of a session's stored alarm keys (",key,key,"), comma separated.
QString SessionAlarmsText(const QString& alarms);

// The cells of a stored session that the History tool's session lists and `history show` both
// show; each adds the duration and the wearer in its own way.
struct SessionRowText {
    QString start;         // the start the viewer shows, "yyyy-MM-dd hh:mm"; "unavailable"
    QString downloads;     // the ids of the downloads that hold it: "3, 7"
    QString alarms;        // SessionAlarmsText
    QString airDrawStart;  // the clock time air was first drawn, "14:02"; empty: none
    QString airUsed;       // "4,510 psi"; empty without figures
    QString lowAir;        // the clock time of low air, "14:35", or "not reached"; empty: unknown
    QString litres;        // "about 1,450 L, 35 L/min"; empty without the capacity or figures
};
// freeAirLitres: the instrument's cylinder capacity from the register, where it is known.
SessionRowText SessionRowOf(const StoredSession& s, const QDate& today,
                            std::optional<int> freeAirLitres = std::nullopt);

// The air figures of the stored statistics, as minutes of the session; none where the figures
// hold none (or the session was stored without them). The litres, with the free-air capacity, as
// the figures of the file would tell them; none where the cylinder type is unknown or not worn.
struct StoredAirFigures {
    std::optional<qint64> airDrawStartMinute, lowAirMinute;
    std::optional<int> airUsedPsi, lowAirPsi;
    std::optional<double> airUsedLitres, meanRateLitresPerMin;
};
StoredAirFigures AirFiguresOf(const StoredSession& s,
                              std::optional<int> freeAirLitres = std::nullopt);

// How many days before its due date an instrument's service counts as due.
inline constexpr int kServiceDueSoonDays = 30;
// The service state in one word: "overdue" once the due date has passed, "due" from
// kServiceDueSoonDays before it and without a service on record, empty otherwise.
QString ServiceStateWord(const InstrumentSummary& s, const QDate& today);
// A search date as typed: empty text is no bound (an invalid date); otherwise YYYY-MM-DD. Returns
// the refusal ("01.06.2025 is not a date; use 2025-06-01.") or empty with *date set.
QString ReadSearchDate(const QString& typed, QDate* date);

}  // namespace vek
