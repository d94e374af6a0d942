#pragma once
// A session as the public SCBA data object: one object per minute under the object's own names
// where the module has the measure, beside the minute's time as shown.
// docs/scba-session.schema.json describes the file with its units.
#include "datalog/sessions.h"
#include "datalog/sessionstats.h"

#include <QDate>
#include <QJsonArray>
#include <QStringList>

namespace vek {

// time (as the chart shows it), moduleTime (the module's clock), pressurePsi, ScbaStart (air has
// been drawn: the pressure fell to 98 % of the first reading or below), ScbaToAlarm and
// ScbaToZero (estimated seconds to the low-air alarm and to empty; null where not known),
// ScbaPass (the motion alarm is on), ScbaTempAmb (the module's temperature in °C).
QJsonArray ScbaSessionJson(const Session& session, const SessionStats& stats, bool oldFirmware,
                           const QDate& today);
// The members in the order they are written.
QStringList ScbaJsonKeys();

}  // namespace vek
