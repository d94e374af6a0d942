#pragma once
// The words the History tool and veklink-cli use for stored events and sessions, so that the
// window and the terminal tell the same history the same way.
#include "history/historystore.h"

#include <QString>

namespace vek {

// "Read Settings", "Write Settings", "Download", "Tag read", "Tag write", "Selftest", "Start
// Calibration", "Reset Instrument", "Clear Log Data Memory".
QString HistoryEventTitle(const HistoryEventRow& e);
// What a write changed ("Cylinder Type: 4500 PSI → 3000 PSI; clock set to ..."); a tag's content
// and outcome ("Name "Miller"; Tag written"); the message of every other event.
QString HistoryEventWhat(const HistoryEventRow& e);
// The legend names of a session's stored alarm keys (",key,key,"), comma separated.
QString SessionAlarmsText(const QString& alarms);

}  // namespace vek
