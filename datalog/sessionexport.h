#pragma once
// Sessions as CSV for spreadsheets: one row per minute under a header row, RFC 4180 quoting,
// CRLF line ends, UTF-8. Times are ISO 8601 local times without zone.
#include "core/csvtext.h"
#include "datalog/sessions.h"
#include "datalog/sessionstats.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

namespace vek {

// Columns time (as the chart and the session list show it: old firmware's decades brought
// forward, the time of day only when no date is sound), module_time (the module's clock as
// stored), minute, pressure_psi, temperature_f, then one per flag under its legend name (1 set,
// 0 clear), pressure_bar, temperature_c, and the minutes left at the sample's rate,
// to_low_air_min and to_empty_min (one decimal, empty where none). The options give the
// figures' cylinder type and low air.
QByteArray SessionCsv(const Session& session, bool oldFirmware, const QDate& today,
                      const StatsOptions& options);
// All sessions in one table: the columns above after `session` (numbered from 1 in list order)
// and `name` (without the blanks that pad it in the record).
QByteArray AllSessionsCsv(const QList<Session>& sessions, bool oldFirmware, const QDate& today,
                          const StatsOptions& options);

}  // namespace vek
