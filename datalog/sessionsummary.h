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
// cylinder) in 41 minutes, 76.1 psi/min".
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
QList<QList<SummaryCell>> SummaryRows(const QList<Session>& sessions, std::optional<int> ratedPsi,
                                      bool oldFirmware, const QDate& today, Units units);

}  // namespace vek
