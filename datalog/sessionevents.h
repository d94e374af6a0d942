#pragma once
// What happened in a session, minute by minute, as the report lists it: every alarm run, the
// evacuation call and its confirmation among them, and each loss and return of the radio link,
// in time order with the clock time of the minute.
#include "datalog/sessions.h"
#include "datalog/sessionstats.h"

#include <QList>
#include <QString>

namespace vek {

struct SessionEvent {
    enum Kind { Alarm, RadioLost, RadioRegained };
    Kind kind = Alarm;
    qint64 minute = 0;   // offset of its first minute in the session
    qint64 minutes = 1;  // how long the alarm or the loss lasted (a regain: 1)
    SessionAlarm alarm = SessionAlarm::Motion;  // of an alarm
    QString clock;  // "hh:mm" of the minute, the module's own time of day
    // "14:27  Motion Alarm, 3 minutes (from minute 20)", "14:30  Radio link lost, 2 minutes
    // (from minute 23)", "14:32  Radio link regained (minute 25)"
    QString text() const;
};

// In time order; within a minute the alarms in legend order, then the radio link.
QList<SessionEvent> SessionEvents(const Session& session);

}  // namespace vek
