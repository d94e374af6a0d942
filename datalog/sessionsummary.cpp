/*
 * Turns a session's figures into the words and table rows a reader sees. Both StatsSentences
 * overloads choose how a cylinder change is told, by clock or by minute, and pass that text to one
 * shared builder, so the rest of the wording is the same. That builder takes finished figures and
 * leaves out a clause when its optional figure is empty. SummaryRows instead computes the figures
 * itself for each session and pairs each text with a sort value. Its cells, the column titles and
 * the alignment rule depend on the same column order and must change together.
 */
#include "datalog/sessionsummary.h"

#include "core/datetimeformat.h"
#include "core/numbertext.h"

#include <limits>

namespace vek {

QString MinutesText(qint64 minutes)
{
    return CountText(minutes, QStringLiteral("minute"), QStringLiteral("minutes"));
}

namespace {

// "cylinder changed at minute 44 and minute 80" where no clock is at hand.
QString CylinderChangeMinutes(const SessionStats& s)
{
    QStringList at;
    // Starts at 1 because the first cylinder was worn from the start; each later one marks a
    // change.
    for (qsizetype i = 1; i < s.cylinders.size(); ++i)
        at << QStringLiteral("minute %1").arg(s.cylinders.at(i).startMinute);
    if (at.isEmpty())
        return QString();
    // The last entry is taken off first so that it follows "and" instead of a comma: 44, 80 and 95
    // give "minute 44, minute 80 and minute 95".
    const QString last = at.takeLast();
    return QStringLiteral("cylinder changed at ")
           + (at.isEmpty() ? last : at.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last);
}

// "Air drawn from minute 1; low air (1,485 psi) at minute 28, 27 minutes later".
QString AirDrawAndLowAir(const SessionStats& s, Units units)
{
    if (!s.airDrawStartMinute)
        return QStringLiteral("No air drawn (the pressure stayed above 98 % of its first reading)");
    QString text = QStringLiteral("Air drawn from minute %1").arg(*s.airDrawStartMinute);
    // Without a threshold, as when the cylinder type is unknown or does not fit, the sentence ends
    // here; "not reached" would claim a comparison that was never made.
    if (!s.lowAirPsi)
        return text;
    text += QStringLiteral("; low air (%1) ").arg(PressureText(*s.lowAirPsi, units));
    if (!s.lowAirMinute)
        return text + QStringLiteral("not reached");
    text += QStringLiteral("at minute %1").arg(*s.lowAirMinute);
    if (s.minutesToLowAir)
        text += QStringLiteral(", ") + MinutesText(*s.minutesToLowAir) + QStringLiteral(" later");
    return text;
}

QStringList Sentences(const SessionStats& s, Units units, const QString& change)
{
    QStringList lines;
    QString air = QStringLiteral("Air used: ") + PressureText(s.airUsedPsi, units);
    // Both are tested because a type that does not fit still has its ratedPsi but no usedPercent.
    // With 3,120 psi used of 4,500 the share is 69.3 %.
    if (s.ratedPsi && s.usedPercent)
        air += QStringLiteral(" (%1 % of a %2 cylinder)")
                   .arg(FigureText(*s.usedPercent, 1), PressureText(*s.ratedPsi, units));
    // This is the session's whole duration, while the rate that follows is taken over the
    // cylinders' minutes, so dividing the two printed figures need not give the printed rate.
    air += QStringLiteral(" in ") + MinutesText(s.durationMin);
    if (s.meanRatePsiPerMin)
        air += QStringLiteral(", ") + RateText(*s.meanRatePsiPerMin, units);
    if (const QString litres = LitresText(s); !litres.isEmpty())
        air += QStringLiteral(", ") + litres;
    if (!change.isEmpty())
        air += QStringLiteral("; ") + change;
    lines << air;
    if (const QString misfit = RatedPressureMisfitText(s, units); !misfit.isEmpty())
        lines << misfit;
    lines << AirDrawAndLowAir(s, units);
    lines << QStringLiteral("Pressure: %1 at the start, %2 at the end, lowest %3, highest %4")
                 .arg(PressureText(s.startPsi, units), PressureText(s.endPsi, units),
                      PressureText(s.minPsi, units), PressureText(s.maxPsi, units));
    lines << QStringLiteral("Highest temperature: ") + TemperatureText(s.maxTemperatureF, units);

    QStringList alarms;
    for (SessionAlarm a : kSessionAlarms) {
        const AlarmStats& st = s.alarm(a);
        // Testing firstMinute as well guards the dereference below. The two texts fill %1 and %2
        // in one call, which leaves %3 for the number.
        if (st.minutes > 0 && st.firstMinute)
            alarms << QStringLiteral("%1 %2 from minute %3")
                          .arg(SessionAlarmTitle(a), MinutesText(st.minutes))
                          .arg(*st.firstMinute);
    }
    lines << QStringLiteral("Alarms: ")
                 + (alarms.isEmpty() ? QStringLiteral("none") : alarms.join(QStringLiteral("; ")));
    // A response time exists only with both an evacuation and a confirmation; failing that, an
    // evacuation alone is reported as unconfirmed, and without one no line is added.
    if (s.evacuationResponseMin)
        lines << QStringLiteral("Evacuation confirmed %1 after it was called")
                     .arg(MinutesText(*s.evacuationResponseMin));
    else if (const auto& evac = s.alarm(SessionAlarm::Evacuation).firstMinute)
        lines
            << QStringLiteral("Evacuation called at minute %1, not confirmed after it").arg(*evac);
    if (s.radioLostMinutes > 0)
        lines << QStringLiteral("Radio link lost: ") + MinutesText(s.radioLostMinutes);
    if (s.gapMinutes > 0)
        lines << QStringLiteral("Minutes without a record: %1").arg(s.gapMinutes);
    return lines;
}

}  // namespace

QStringList StatsSentences(const Session& session, const SessionStats& stats, Units units)
{
    return Sentences(stats, units, CylinderChangeText(session, stats));
}

QStringList StatsSentences(const SessionStats& stats, Units units)
{
    return Sentences(stats, units, CylinderChangeMinutes(stats));
}

QString SessionHeading(const Session& session, bool oldFirmware, const QDate& today)
{
    const std::optional<QDateTime> shown = ShownStart(session, oldFirmware, today);
    QString heading = QStringLiteral("Session: ")
                      + (shown ? DisplayDateTime(*shown) : QStringLiteral("unavailable"))
                      + QStringLiteral(" - Duration: ") + MinutesText(session.durationMinutes());
    if (!session.name.isEmpty())
        heading += QStringLiteral(" - Name: ") + session.name;
    return heading;
}

QStringList SummaryColumnTitles(Units units)
{
    const QString p = PressureUnit(units);
    return {QStringLiteral("Start"),    QStringLiteral("Duration"),
            QStringLiteral("Name"),     QStringLiteral("Start ") + p,
            QStringLiteral("End ") + p, QStringLiteral("Air used ") + p,
            p + QStringLiteral("/min"), QStringLiteral("Max. ") + TemperatureUnit(units),
            QStringLiteral("Low air"),  QStringLiteral("Alarms")};
}

bool SummaryColumnRightAligned(int column)
{
    // Counted from 0: start, end and air used, rate, temperature. Duration, column 1, stays left
    // because its cell carries the word "minutes".
    return column >= 3 && column <= 7;
}

QList<QList<SummaryCell>> SummaryRows(const QList<Session>& sessions, const StatsOptions& options,
                                      bool oldFirmware, const QDate& today, Units units)
{
    QList<QList<SummaryCell>> rows;
    for (const Session& session : sessions) {
        const std::optional<SessionStats> st = ComputeSessionStats(session, options);
        // A session without samples gets no row, so a row's index may differ from the session's
        // index in the list.
        if (!st)
            continue;
        const std::optional<QDateTime> shown = ShownStart(session, oldFirmware, today);
        QStringList alarms;
        for (SessionAlarm a : kSessionAlarms)
            if (st->alarm(a).minutes > 0)
                alarms << SessionAlarmTitle(a);
        // The key stays in psi whatever unit is shown, so switching units or rounding the text
        // cannot change the sort order.
        const auto pressure = [units](int psi) {
            return SummaryCell{PressureNumber(psi, units), psi};
        };
        // Missing values get keys outside the normal range: -1 for an unavailable start, -1e9 for
        // no rate. Low air sorts by minute offset, with -1 for no threshold, below minute 0, and
        // the largest qint64 for "not reached", after every real minute. The threshold is tested
        // first so that an unknown type shows a dash. A session.start of 14:07 with low air at
        // minute 28 shows "14:35". Alarms sort by how many kinds occurred, not by their minutes.
        rows.append(QList<SummaryCell>{
            // ISO order, which no reader takes for another day; the list keeps its own form.
            {shown ? DisplayDateTime(*shown) : QStringLiteral("unavailable"),
             shown ? QVariant(shown->toSecsSinceEpoch()) : QVariant(qint64(-1))},
            {MinutesText(st->durationMin), st->durationMin},
            {session.name.trimmed(), session.name.trimmed()},
            pressure(st->startPsi),
            pressure(st->endPsi),
            pressure(st->airUsedPsi),
            st->meanRatePsiPerMin
                ? SummaryCell{units == Units::BarC ? FigureText(PsiToBar(*st->meanRatePsiPerMin), 1)
                                                   : FigureText(*st->meanRatePsiPerMin, 1),
                              *st->meanRatePsiPerMin}
                : SummaryCell{QStringLiteral("\u2013"), -1e9},
            {TemperatureNumber(st->maxTemperatureF, units), st->maxTemperatureF},
            !st->lowAirPsi ? SummaryCell{QStringLiteral("\u2013"), qint64(-1)}
            : st->lowAirMinute
                ? SummaryCell{session.start.addSecs(*st->lowAirMinute * 60)
                                  .toString(QStringLiteral("hh:mm")),
                              *st->lowAirMinute}
                : SummaryCell{QStringLiteral("not reached"), std::numeric_limits<qint64>::max()},
            {alarms.isEmpty() ? QStringLiteral("none") : alarms.join(QStringLiteral(", ")),
             qint64(alarms.size())},
        });
    }
    return rows;
}

}  // namespace vek
