#pragma once
// Sessions as CSV for spreadsheets: one row per minute under a header row, RFC 4180 quoting,
// CRLF line ends, UTF-8. Times are ISO 8601 local times of the module's clock as stored.
#include "viewer/sessions.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace vek {

// One field, quoted when it holds a comma, a quote or a line break.
QString CsvField(const QString& text);

// Columns time, minute, pressure_psi, temperature_f, then one per flag under its legend name
// (1 set, 0 clear).
QByteArray SessionCsv(const Session& session);
// All sessions in one table: the columns above after `session` (numbered from 1 in list order)
// and `name`.
QByteArray AllSessionsCsv(const QList<Session>& sessions);

}  // namespace vek
