#include "datalog/sessionevents.h"

#include "datalog/sessionsummary.h"

#include <algorithm>

namespace vek {

QString SessionEvent::text() const
{
    switch (kind) {
    case RadioRegained:
        return QStringLiteral("%1  Radio link regained (minute %2)").arg(clock).arg(minute);
    case RadioLost:
        return QStringLiteral("%1  Radio link lost, %2 (from minute %3)")
            .arg(clock, MinutesText(minutes))
            .arg(minute);
    case Alarm: break;
    }
    return QStringLiteral("%1  %2, %3 (from minute %4)")
        .arg(clock, SessionAlarmTitle(alarm), MinutesText(minutes))
        .arg(minute);
}

QList<SessionEvent> SessionEvents(const Session& session)
{
    QList<SessionEvent> events;
    for (const AlarmRun& r : AlarmRuns(session)) {
        SessionEvent e;
        e.minute = r.firstMinute;
        e.minutes = r.minutes();
        e.alarm = r.alarm;
        events.append(e);
    }
    // The lane shows the link while it is up; a loss lasts until a minute has it again (minutes
    // without a record say nothing of it).
    std::optional<SessionEvent> lost;
    for (const MinuteSample& m : session.samples) {
        if (!m.radioLink) {
            if (!lost) {
                lost = SessionEvent{SessionEvent::RadioLost, m.minute, 1, {}, {}};
            } else {
                lost->minutes = m.minute - lost->minute + 1;
            }
            continue;
        }
        if (lost) {
            events.append(*lost);
            events.append(SessionEvent{SessionEvent::RadioRegained, m.minute, 1, {}, {}});
            lost.reset();
        }
    }
    if (lost)
        events.append(*lost);
    std::stable_sort(
        events.begin(), events.end(),
        [](const SessionEvent& x, const SessionEvent& y) { return x.minute < y.minute; });
    for (SessionEvent& e : events)
        // The time of day is the module's own; only an old module's date is in doubt.
        e.clock = session.start.addSecs(e.minute * 60).toString(QStringLiteral("hh:mm"));
    return events;
}

}  // namespace vek
