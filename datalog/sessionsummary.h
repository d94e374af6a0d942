#pragma once
// The words and rows in which the viewer's summary, the statistics under the chart and the
// session report tell a session's figures. Texts only; the windows and the report place them.
#include "datalog/sessions.h"
#include "datalog/sessionstats.h"
#include "datalog/units.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace vek {

// "1 minute", "41 minutes".
QString MinutesText(qint64 minutes);

// The figures in sentences, the first one as "Air used: 3,120 psi (69.3 % of a 4,500 psi
// cylinder) in 41 minutes, 76.1 psi/min", with ", about 1,450 L, 35 L/min" where the litres are
// known and "; cylinder changed at 14:51" after a change; the misfit of the cylinder type in a
// sentence of its own, then the air-draw start and low air.
QStringList StatsSentences(const Session& session, const SessionStats& stats, Units units);
// The same where the session is not at hand: a change is told by its minute ("cylinder changed
// at minute 44").
QStringList StatsSentences(const SessionStats& stats, Units units);

// A session's heading in the report: "Session: 2026-10-02 13:40 - Duration: 41 minutes - Name:
// MILLER ANNA", the start as shown (corrected for an old module) in ISO order.
QString SessionHeading(const Session& session, bool oldFirmware, const QDate& today);

// The summary table: one row per session, every cell with the text shown and the value it
// sorts by.
struct SummaryCell {
    QString text;
    QVariant sortKey;
};
QStringList SummaryColumnTitles(Units units);
// The figures' columns (start, end and air used, the rate, the highest temperature) stand
// right-aligned, the texts left.
bool SummaryColumnRightAligned(int column);
// Before the alarms, the clock time of low air: "14:35", "not reached", or "–" when the
// cylinder type is unknown.
QList<QList<SummaryCell>> SummaryRows(const QList<Session>& sessions, const StatsOptions& options,
                                      bool oldFirmware, const QDate& today, Units units);

}  // namespace vek
