#pragma once
// The wearers of stored sessions, decoded from the downloads the store holds, for an incident on
// one clock. No widgets: the History tool asks it on the history thread, veklink-cli directly.
#include "datalog/incident.h"
#include "history/historystore.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace vek {

// A stored session: the download that holds it and its start as the start record holds it.
struct StoredSessionPick {
    qint64 download = 0;
    quint32 startMinutes = 0;
};

// The wearers of the picked sessions; false with the store's reason when a download cannot be
// read. A pick whose download no longer holds the session is passed over.
bool StoredIncidentWearers(HistoryStore& store, const QList<StoredSessionPick>& picks,
                           const QDate& today, QList<IncidentWearer>* wearers, QString* error);

// The picks of every stored session that runs at some time in [from, until) on the zone-free
// clock of the shown starts.
bool SessionsRunningBetween(HistoryStore& store, const QDateTime& from, const QDateTime& until,
                            const QDate& today, QList<StoredSessionPick>* picks, QString* error);

}  // namespace vek
