/*
 * Turns the minute samples of one session into figures, and those figures into JSON and short
 * texts. ComputeSessionStats first splits the samples into cylinders wherever the pressure jumps
 * up, then walks them once for extremes, alarms, the start of air draw and low air. From these it
 * derives the percentages, litres and per-sample estimates of the time left. A figure that cannot
 * be worked out stays an empty optional, which becomes null in the JSON and is left out of the
 * litre and time-left texts. The text functions for misfit, cylinder change, litres and time left
 * read finished stats, whereas AlarmRuns goes back to the samples themselves.
 */
#include "datalog/sessionstats.h"

#include "datalog/datamemory.h"

#include "core/numbertext.h"

#include <QJsonArray>
#include <QJsonValue>
#include <algorithm>
#include <cmath>
#include <vector>

namespace vek {

namespace {

// Halves go away from zero, so 12.25 gives 12.3 and -12.25 gives -12.3; the prediction error can
// be negative.
double OneDecimal(double v)
{
    return std::round(v * 10.0) / 10.0;
}

// Null keeps "no such minute" apart from a real 0, which is a valid minute offset.
QJsonValue OrNull(const std::optional<qint64>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QJsonValue OrNull(const std::optional<double>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

// Distinct minutes among the samples. The walk's offsets never fall, so one pass counts them;
// anything else is sorted first rather than trusted.
qint64 DistinctMinutes(const QList<MinuteSample>& samples)
{
    const auto byMinute = [](const MinuteSample& a, const MinuteSample& b) {
        return a.minute < b.minute;
    };
    std::vector<qint64> sorted;
    // Only samples out of order are copied and sorted; for minutes 5, 3, 5 that gives 3, 5, 5 and
    // a count of 2.
    if (!std::is_sorted(samples.begin(), samples.end(), byMinute)) {
        sorted.reserve(size_t(samples.size()));
        for (const MinuteSample& m : samples)
            sorted.push_back(m.minute);
        std::sort(sorted.begin(), sorted.end());
        return qint64(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
    }
    qint64 distinct = 0;
    // In sorted samples equal minutes stand side by side, so comparing with the neighbour is
    // enough: 0, 1, 1, 4 counts 3.
    for (qsizetype i = 0; i < samples.size(); ++i)
        if (i == 0 || samples.at(i).minute != samples.at(i - 1).minute)
            ++distinct;
    return distinct;
}

}  // namespace

QString SessionAlarmKey(SessionAlarm a)
{
    return MinuteFlagKey(SessionAlarmFlag(a));
}

QString SessionAlarmTitle(SessionAlarm a)
{
    return MinuteFlagTitle(SessionAlarmFlag(a));
}

// The index must follow the legend order of MinuteFlag, as the key, title and sample test of an
// alarm all go through it. Flag 0 is the radio link, which is no alarm here.
int SessionAlarmFlag(SessionAlarm a)
{
    switch (a) {
    case SessionAlarm::Motion: return 6;
    case SessionAlarm::Manual: return 5;
    case SessionAlarm::Temperature: return 4;
    case SessionAlarm::LowBattery: return 3;
    case SessionAlarm::Evacuation: return 2;
    case SessionAlarm::EvacuationConfirmed: return 1;
    }
    return 0;
}

bool SampleHasAlarm(const MinuteSample& sample, SessionAlarm a)
{
    return MinuteFlag(sample, SessionAlarmFlag(a));
}

// With no cylinder type there is no rating, and the figures that need one (low air, percentage
// used, litres) stay empty.
std::optional<int> RatedPressurePsi(Cylinder cylinder)
{
    switch (cylinder) {
    case Cylinder::Psi4500: return 4500;
    case Cylinder::Psi3000: return 3000;
    case Cylinder::Psi2216: return 2216;
    case Cylinder::None: break;
    }
    return std::nullopt;
}

namespace {

// Rises of more than a tenth of the rated pressure, or of 300 psi without one, start a cylinder.
QList<CylinderRun> CylinderRuns(const QList<MinuteSample>& samples, std::optional<int> ratedPsi,
                                QList<qsizetype>* firstIndex)
{
    // Both sides of the test are multiplied by ten, which keeps it in whole numbers. For 4500 psi
    // a rise of 450 stays on the same cylinder (4500 > 4500 is false) and 451 starts a new one;
    // without a rating 301 does.
    const int tenTimesThreshold = ratedPsi ? *ratedPsi : 3000;
    QList<CylinderRun> runs;
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const MinuteSample& m = samples.at(i);
        // The rise is measured from the sample just before, so a slow climb over several minutes
        // stays on one cylinder. The first sample opens the first run, which is why runs.last()
        // below is valid.
        if (i == 0 || (m.pressurePsi - samples.at(i - 1).pressurePsi) * 10 > tenTimesThreshold) {
            runs.append({m.minute, m.minute, m.pressurePsi, m.pressurePsi});
            // Kept in step with runs: entry n is the sample index at which run n begins, and
            // TimeLeft uses it to bound each cylinder.
            firstIndex->append(i);
        } else {
            runs.last().endMinute = m.minute;
            runs.last().endPsi = m.pressurePsi;
        }
    }
    return runs;
}

// The rate over the latest sample at least five minutes earlier on the same cylinder, from the
// air-draw start on. Offsets never fall, so one pointer per cylinder finds that sample.
QList<SampleTimeLeft> TimeLeft(const QList<MinuteSample>& samples,
                               const QList<qsizetype>& cylinderStarts,
                               std::optional<qsizetype> airDrawIndex, std::optional<int> lowAirPsi)
{
    constexpr qint64 kWindowMinutes = 5;
    // One entry per sample, at the same index; entries without an estimate stay empty, so callers
    // may index the result like the samples even when no air was drawn.
    QList<SampleTimeLeft> left(samples.size());
    if (!airDrawIndex)
        return left;
    // The search starts afresh on each cylinder, since a rate taken across a change would set the
    // new cylinder's pressure against the old one's.
    for (qsizetype c = 0; c < cylinderStarts.size(); ++c) {
        const qsizetype begin = cylinderStarts.at(c);
        const qsizetype end =
            c + 1 < cylinderStarts.size() ? cylinderStarts.at(c + 1) : samples.size();
        std::optional<qsizetype> then;
        for (qsizetype i = begin; i < end; ++i) {
            const MinuteSample& now = samples.at(i);
            qsizetype next = then ? *then + 1 : begin;
            // Moves on to the last sample at least five minutes back and never returns, so a
            // cylinder is walked in linear time. With a sample every minute from 0, minute 6 is
            // compared with minute 1.
            while (next < i && samples.at(next).minute <= now.minute - kWindowMinutes)
                then = next++;
            // Only the current sample must lie at or after the air-draw start; the earlier one may
            // lie before it.
            if (i < *airDrawIndex || !then)
                continue;
            const MinuteSample& earlier = samples.at(*then);
            const qint64 minutes = now.minute - earlier.minute;
            // This can only happen when offsets fall; it also keeps the divisor below from being
            // zero or negative.
            if (minutes < kWindowMinutes)
                continue;
            const double rate = double(earlier.pressurePsi - now.pressurePsi) / double(minutes);
            // Steady or rising pressure gives no time left, and a zero rate must not reach the
            // divisions below.
            if (rate <= 0)
                continue;
            SampleTimeLeft& l = left[i];
            // For example, 3900 psi falling to 3400 in five minutes is 100 psi a minute: 34
            // minutes to empty, and 24 to a low-air mark of 1000. At or below the mark only the
            // time to empty is set.
            l.toEmptyMin = OneDecimal(now.pressurePsi / rate);
            if (lowAirPsi && now.pressurePsi > *lowAirPsi)
                l.toLowAirMin = OneDecimal((now.pressurePsi - *lowAirPsi) / rate);
        }
    }
    return left;
}

}  // namespace

std::optional<SessionStats> ComputeSessionStats(const Session& session, std::optional<int> ratedPsi)
{
    return ComputeSessionStats(session, StatsOptionsFor(ratedPsi));
}

std::optional<SessionStats> ComputeSessionStats(const Session& session, const StatsOptions& options)
{
    const QList<MinuteSample>& samples = session.samples;
    if (samples.isEmpty())
        return std::nullopt;
    const MinuteSample& first = samples.first();
    const MinuteSample& last = samples.last();
    // A rating of zero or less counts as none, so the later divisions by it are sound.
    const std::optional<int> ratedPsi =
        options.ratedPsi && *options.ratedPsi > 0 ? options.ratedPsi : std::nullopt;

    SessionStats s;
    s.durationMin = session.durationMinutes();
    s.startPsi = first.pressurePsi;
    s.endPsi = last.pressurePsi;
    s.minPsi = s.maxPsi = first.pressurePsi;
    s.maxTemperatureF = first.temperatureF;
    s.ratedPsi = ratedPsi;
    QList<qsizetype> cylinderStarts;
    s.cylinders = CylinderRuns(samples, ratedPsi, &cylinderStarts);
    // Sums the time within each cylinder, leaving out the minutes between the last sample of one
    // and the first of the next: runs 0 to 10 and 12 to 20 give 18.
    qint64 cylinderMinutes = 0;
    for (const CylinderRun& c : std::as_const(s.cylinders)) {
        s.airUsedPsi += c.usedPsi();
        cylinderMinutes += c.endMinute - c.startMinute;
        // A cylinder may start up to ten percent above its rating: with 3000 psi, 3300 still fits
        // and 3301 does not. One misfit is enough to drop the figures based on the rating for the
        // whole session.
        if (ratedPsi && qint64(c.startPsi) * 10 > qint64(*ratedPsi) * 11)
            s.ratedPsiFits = false;
    }
    // Zero when each cylinder has a single minute; there is then no rate to give.
    if (cylinderMinutes != 0)
        s.meanRatePsiPerMin = OneDecimal(double(s.airUsedPsi) / double(cylinderMinutes));
    // A share of a cylinder that was not the one worn tells nothing of low air.
    if (ratedPsi && s.ratedPsiFits)
        s.lowAirPsi = int(std::lround(double(*ratedPsi) * options.lowAirPercent / 100.0));
    std::optional<qsizetype> airDrawIndex;
    qint64 lowest = first.minute, highest = first.minute;
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const MinuteSample& m = samples.at(i);
        s.minPsi = std::min(s.minPsi, m.pressurePsi);
        s.maxPsi = std::max(s.maxPsi, m.pressurePsi);
        s.maxTemperatureF = std::max(s.maxTemperatureF, m.temperatureF);
        lowest = std::min(lowest, m.minute);
        highest = std::max(highest, m.minute);
        if (!m.radioLink)
            ++s.radioLostMinutes;
        // In kSessionAlarms order; the fields themselves, for a long session's sake.
        const std::array<bool, kSessionAlarmCount> on = {m.motionAlarm,      m.manualAlarm,
                                                         m.temperatureAlarm, m.lowBatteryAlarm,
                                                         m.evacuation,       m.evacuationConfirmed};
        // The index a picks both the flag in the array above and the slot in s.alarms, so the
        // array's order decides which alarm is counted.
        for (int a = 0; a < kSessionAlarmCount; ++a) {
            if (!on[size_t(a)])
                continue;
            AlarmStats& st = s.alarms[size_t(a)];
            ++st.minutes;
            if (!st.firstMinute)
                st.firstMinute = m.minute;
        }
        // The 2 % rule: air is drawn once the pressure has fallen to 98 % of the first reading.
        if (!airDrawIndex && qint64(m.pressurePsi) * 100 <= qint64(first.pressurePsi) * 98) {
            // Set once, against the session's first reading even after a change of cylinder: from
            // 4500 psi it is the first sample at 4410 or less.
            airDrawIndex = i;
            s.airDrawStartMinute = m.minute;
        }
        // Tested without regard to the air draw, so a session that begins below the mark has low
        // air at its first sample.
        if (s.lowAirPsi && !s.lowAirMinute && m.pressurePsi <= *s.lowAirPsi)
            s.lowAirMinute = m.minute;
    }
    // Minutes between the earliest and latest sample that have none of their own: 0, 1, 1, 4 spans
    // 5 with 3 distinct, so 2 are missing. Minutes before the first sample are not counted, though
    // durationMin includes them.
    s.gapMinutes = (highest - lowest + 1) - DistinctMinutes(samples);

    // Only the first minute of each alarm counts. Both in the same minute give 0; a confirmation
    // first seen before the evacuation gives no figure.
    const auto& evac = s.alarm(SessionAlarm::Evacuation).firstMinute;
    const auto& confirmed = s.alarm(SessionAlarm::EvacuationConfirmed).firstMinute;
    if (evac && confirmed && *confirmed >= *evac)
        s.evacuationResponseMin = *confirmed - *evac;

    if (ratedPsi && s.ratedPsiFits) {
        // Can pass 100 when cylinders were changed: 5400 psi used at a rating of 4500 is 120
        // percent.
        s.usedPercent = OneDecimal(double(s.airUsedPsi) / double(*ratedPsi) * 100.0);
        if (options.freeAirLitres)
            SetLitres(&s, *ratedPsi, cylinderMinutes, *options.freeAirLitres);
    }

    // Low air already at the air-draw start (or before it) leaves no time to count.
    if (s.lowAirMinute && s.airDrawStartMinute && *s.lowAirMinute >= *s.airDrawStartMinute)
        s.minutesToLowAir = *s.lowAirMinute - *s.airDrawStartMinute;

    // Needs the cylinder starts, the air-draw index and the low-air pressure, so it must come
    // after the walk; the prediction error below reads its result.
    s.timeLeft = TimeLeft(samples, cylinderStarts, airDrawIndex, s.lowAirPsi);
    if (s.lowAirMinute) {
        // The estimate ten minutes ahead of low air, or the latest one before that.
        const qint64 target = *s.lowAirMinute - 10;
        std::optional<qsizetype> at;
        for (qsizetype i = 0; i < samples.size() && samples.at(i).minute <= target; ++i)
            at = i;
        // Only this one sample is asked; if it has no estimate, no earlier one is tried. With low
        // air at minute 40 and 12.5 minutes estimated at minute 30 the error is 2.5: positive
        // means low air came sooner than estimated.
        if (at && s.timeLeft.at(*at).toLowAirMin)
            s.predictionErrorMin = OneDecimal(*s.timeLeft.at(*at).toLowAirMin
                                              - double(*s.lowAirMinute - samples.at(*at).minute));
    }
    return s;
}

// The same keys, in the same order, as SessionStatsJson inserts at the top level; a key added
// there belongs here too.
QStringList SessionStatsKeys()
{
    return {QStringLiteral("durationMin"),
            QStringLiteral("startPsi"),
            QStringLiteral("endPsi"),
            QStringLiteral("minPsi"),
            QStringLiteral("maxPsi"),
            QStringLiteral("airUsedPsi"),
            QStringLiteral("meanRatePsiPerMin"),
            QStringLiteral("gapMinutes"),
            QStringLiteral("maxTemperatureF"),
            QStringLiteral("alarms"),
            QStringLiteral("radioLostMinutes"),
            QStringLiteral("evacuationResponseMin"),
            QStringLiteral("ratedPsi"),
            QStringLiteral("usedPercent"),
            QStringLiteral("cylinders"),
            QStringLiteral("ratedPsiFits"),
            QStringLiteral("airDrawStartMinute"),
            QStringLiteral("lowAirPsi"),
            QStringLiteral("lowAirMinute"),
            QStringLiteral("minutesToLowAir"),
            QStringLiteral("predictionErrorMin"),
            QStringLiteral("airUsedLitres"),
            QStringLiteral("meanRateLitresPerMin")};
}

// One flat order for all levels of the JSON: top level, cylinders, alarm names and the members of
// each alarm. It is needed because QJsonObject keeps its keys sorted by name, not in order of
// insertion.
QStringList SessionStatsMemberOrder()
{
    QStringList order = SessionStatsKeys();
    // The top level has none of these, so a cylinder's members come out in this order.
    order.insert(1, QStringLiteral("startMinute"));
    // The fixed positions 1 and 2 rely on durationMin being the first key, so that both minutes
    // come ahead of startPsi.
    order.insert(2, QStringLiteral("endMinute"));
    order.insert(order.indexOf(QStringLiteral("endPsi")) + 1, QStringLiteral("usedPsi"));
    for (SessionAlarm a : kSessionAlarms)
        order << SessionAlarmKey(a);
    order << QStringLiteral("minutes") << QStringLiteral("firstMinute");
    return order;
}

// Every key is written for every session, with null for a missing figure. The per-sample timeLeft
// estimates are not part of the object.
QJsonObject SessionStatsJson(const SessionStats& s)
{
    QJsonObject alarms;
    for (SessionAlarm a : kSessionAlarms) {
        const AlarmStats& st = s.alarm(a);
        alarms.insert(SessionAlarmKey(a),
                      QJsonObject{{QStringLiteral("minutes"), QJsonValue(st.minutes)},
                                  {QStringLiteral("firstMinute"), OrNull(st.firstMinute)}});
    }
    QJsonArray cylinders;
    for (const CylinderRun& c : s.cylinders)
        cylinders.append(QJsonObject{{QStringLiteral("startMinute"), QJsonValue(c.startMinute)},
                                     {QStringLiteral("endMinute"), QJsonValue(c.endMinute)},
                                     {QStringLiteral("startPsi"), c.startPsi},
                                     {QStringLiteral("endPsi"), c.endPsi},
                                     {QStringLiteral("usedPsi"), c.usedPsi()}});
    // Passing an optional int to OrNull would be ambiguous, as it converts equally well to both
    // overloads.
    const auto intOrNull = [](const std::optional<int>& v) {
        return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
    };
    QJsonObject o;
    o.insert(QStringLiteral("durationMin"), QJsonValue(s.durationMin));
    o.insert(QStringLiteral("startPsi"), s.startPsi);
    o.insert(QStringLiteral("endPsi"), s.endPsi);
    o.insert(QStringLiteral("minPsi"), s.minPsi);
    o.insert(QStringLiteral("maxPsi"), s.maxPsi);
    o.insert(QStringLiteral("airUsedPsi"), s.airUsedPsi);
    o.insert(QStringLiteral("meanRatePsiPerMin"), OrNull(s.meanRatePsiPerMin));
    o.insert(QStringLiteral("gapMinutes"), QJsonValue(s.gapMinutes));
    o.insert(QStringLiteral("maxTemperatureF"), s.maxTemperatureF);
    o.insert(QStringLiteral("alarms"), alarms);
    o.insert(QStringLiteral("radioLostMinutes"), QJsonValue(s.radioLostMinutes));
    o.insert(QStringLiteral("evacuationResponseMin"), OrNull(s.evacuationResponseMin));
    o.insert(QStringLiteral("ratedPsi"), intOrNull(s.ratedPsi));
    o.insert(QStringLiteral("usedPercent"), OrNull(s.usedPercent));
    o.insert(QStringLiteral("cylinders"), cylinders);
    o.insert(QStringLiteral("ratedPsiFits"), s.ratedPsiFits);
    o.insert(QStringLiteral("airDrawStartMinute"), OrNull(s.airDrawStartMinute));
    o.insert(QStringLiteral("lowAirPsi"), intOrNull(s.lowAirPsi));
    o.insert(QStringLiteral("lowAirMinute"), OrNull(s.lowAirMinute));
    o.insert(QStringLiteral("minutesToLowAir"), OrNull(s.minutesToLowAir));
    o.insert(QStringLiteral("predictionErrorMin"), OrNull(s.predictionErrorMin));
    o.insert(QStringLiteral("airUsedLitres"), OrNull(s.airUsedLitres));
    o.insert(QStringLiteral("meanRateLitresPerMin"), OrNull(s.meanRateLitresPerMin));
    return o;
}

QString RatedPressureMisfitText(const SessionStats& s, Units units)
{
    if (s.ratedPsiFits || !s.ratedPsi)
        return QString();
    int starts = s.startPsi;
    // Finds the first cylinder that fails the same test as in ComputeSessionStats, and the two
    // must agree. With 3000 psi and cylinders starting at 2900 and 4400, the text names 4400, not
    // the session's start.
    for (const CylinderRun& c : s.cylinders)
        if (qint64(c.startPsi) * 10 > qint64(*s.ratedPsi) * 11) {
            starts = c.startPsi;
            break;
        }
    return QStringLiteral(
               "The cylinder type set when the data was read (%1) does not fit this "
               "session (it starts at %2).")
        .arg(PressureText(*s.ratedPsi, units), PressureText(starts, units));
}

QString CylinderChangeText(const Session& session, const SessionStats& s)
{
    QStringList clocks;
    // Starts at 1 because the first run is the beginning of the session, not a change. The clock
    // times come from the stored start, not from ShownStart.
    for (qsizetype i = 1; i < s.cylinders.size(); ++i)
        clocks << session.start.addSecs(s.cylinders.at(i).startMinute * 60)
                      .toString(QStringLiteral("hh:mm"));
    if (clocks.isEmpty())
        return QString();
    // Taking the last one off lets it be joined with "and": "10:05, 10:31 and 10:58", or a lone
    // "10:05".
    const QString lastClock = clocks.takeLast();
    return QStringLiteral("cylinder changed at ")
           + (clocks.isEmpty()
                  ? lastClock
                  : clocks.join(QStringLiteral(", ")) + QStringLiteral(" and ") + lastClock);
}

// Expects airUsedPsi to be set already and ratedPsi not to be zero. 2250 psi of a 4500 psi
// cylinder holding 1800 litres is 900 litres, and over 30 minutes 30 a minute. The rate is taken
// from the unrounded litres.
void SetLitres(SessionStats* s, int ratedPsi, qint64 cylinderMinutes, double freeAirLitres)
{
    const double litres = double(s->airUsedPsi) / double(ratedPsi) * freeAirLitres;
    s->airUsedLitres = OneDecimal(litres);
    if (cylinderMinutes != 0)
        s->meanRateLitresPerMin = OneDecimal(litres / double(cylinderMinutes));
}

QString LitresText(const SessionStats& s)
{
    if (!s.airUsedLitres)
        return QString();
    // "About": the capacity and the pressure steps of 10 psi allow no finer figure.
    QString text = QStringLiteral("about %1 L")
                       .arg(FigureText(qint64(std::lround(*s.airUsedLitres / 10.0) * 10)));
    if (s.meanRateLitresPerMin)
        text += QStringLiteral(", %1 L/min")
                    .arg(FigureText(qint64(std::lround(*s.meanRateLitresPerMin))));
    return text;
}

// Time to low air goes first; once the pressure is at or below that mark only the time to empty
// remains, so the text changes over by itself.
QString TimeLeftText(const SampleTimeLeft& left)
{
    if (left.toLowAirMin)
        return QStringLiteral("about %1 min to low air")
            .arg(FigureText(qint64(std::lround(*left.toLowAirMin))));
    if (left.toEmptyMin)
        return QStringLiteral("about %1 min to empty")
            .arg(FigureText(qint64(std::lround(*left.toEmptyMin))));
    return QString();
}

QList<AlarmRun> AlarmRuns(const Session& session)
{
    QList<AlarmRun> runs;
    for (SessionAlarm a : kSessionAlarms) {
        std::optional<AlarmRun> open;
        for (const MinuteSample& m : session.samples) {
            const bool on = SampleHasAlarm(m, a);
            // A run ends at a sample without the alarm or at a skipped minute: alarms at 3, 4, 5
            // and 8 give the runs 3 to 5 and 8 to 8, even if 6 and 7 were never recorded.
            if (open && (!on || m.minute > open->lastMinute + 1)) {
                runs.append(*open);
                open.reset();
            }
            if (!on)
                continue;
            // A repeated minute leaves the end as it is, and an earlier one cannot pull it back.
            if (open)
                open->lastMinute = std::max(open->lastMinute, m.minute);
            else
                open = AlarmRun{a, m.minute, m.minute};
        }
        // An alarm still on at the last sample has nothing after it to close its run.
        if (open)
            runs.append(*open);
    }
    // The runs were gathered alarm by alarm; the stable sort puts them in order of time and keeps
    // the kSessionAlarms order for those that start in the same minute.
    std::stable_sort(runs.begin(), runs.end(), [](const AlarmRun& x, const AlarmRun& y) {
        return x.firstMinute < y.firstMinute;
    });
    return runs;
}

}  // namespace vek
