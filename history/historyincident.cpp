/*
 * Finds the stored sessions that overlap a time window and turns chosen sessions into wearers for
 * an incident. SessionsRunningBetween filters the store's rows and yields picks;
 * StoredIncidentWearers takes picks, decodes each one's download and finds the session in it by
 * its start minutes. Both append to the caller's list, which may keep what was added before a
 * failure.
 */
#include "history/historyincident.h"

#include "history/workshopstore.h"

#include <QTimeZone>

namespace vek {

namespace {

// A session's start and end as stored are a day apart at most: a cylinder or a few.
constexpr int kLongestSessionDays = 1;

}  // namespace

bool StoredIncidentWearers(HistoryStore& store, const QList<StoredSessionPick>& picks,
                           const QDate& today, QList<IncidentWearer>* wearers, QString* error)
{
    for (const StoredSessionPick& pick : picks) {
        QString fileName;
        QByteArray bytes;
        if (!store.datalog(pick.download, &fileName, &bytes, error))
            return false;
        const DataMemoryContent content = LoadDataMemory(bytes, fileName);
        int index = -1;
        // The first session with the pick's start wins; index stays -1 when none has it.
        for (int i = 0; i < content.walk.sessions.size() && index < 0; ++i)
            if (content.walk.sessions.at(i).startMinutes == pick.startMinutes)
                index = i;
        std::optional<IncidentWearer> w = IncidentWearerOf(
            content, index, today,
            QStringLiteral("download %1 (%2)").arg(pick.download).arg(fileName), fileName);
        if (w)
            wearers->append(std::move(*w));
    }
    // The set each wearer's instrument has in the workshop's register now; a file knows none.
    QList<RegisterEntry> entries;
    if (!wearers->isEmpty()) {
        QString problem;
        entries = WorkshopStore(store).registerEntries(&problem);
        if (!problem.isEmpty()) {
            *error = problem;
            return false;
        }
    }
    // This covers wearers the caller already had in the list too. If a serial occurs twice in the
    // register, the later entry with a set wins.
    for (IncidentWearer& w : *wearers)
        for (const RegisterEntry& e : entries)
            if (!w.serial.isEmpty() && e.serial == w.serial && e.set)
                w.set = *e.set;
    return true;
}

bool SessionsRunningBetween(HistoryStore& store, const QDateTime& from, const QDateTime& until,
                            const QDate& today, QList<StoredSessionPick>* picks, QString* error)
{
    SessionQuery query;
    // The query goes by date: a session from 23:50 the day before still runs at 00:10.
    query.since = from.date().addDays(-kLongestSessionDays);
    query.until = until.date();
    QString problem;
    const QList<StoredSession> stored = store.sessions(query, &problem);
    if (!problem.isEmpty()) {
        *error = problem;
        return false;
    }
    for (const StoredSession& s : stored) {
        const std::optional<QDateTime> shown = s.shownStart(today);
        if (!shown || s.downloads.isEmpty())
            continue;
        // The shown clock is labelled UTC, not converted, so from and until must carry that label
        // too.
        const QDateTime start(shown->date(), shown->time(), QTimeZone::utc());
        // The window is half open: a session from 10:00 to 10:30 is left out when from is 10:30 or
        // until is 10:00.
        if (start >= until || start.addSecs(s.durationMin * 60) <= from)
            continue;
        // The latest download holds the session as the module last gave it.
        picks->append({s.downloads.last(), quint32(s.startMinutes)});
    }
    return true;
}

}  // namespace vek
