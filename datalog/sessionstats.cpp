/*
 * Turns the minute samples of one session into figures, a JSON object of those figures, and a list
 * of alarm runs. ComputeSessionStats does the counting in one pass over the samples and derives
 * the rate, gaps, evacuation response and percentage afterwards; SessionStatsJson only reshapes
 * its result. AlarmRuns works from the samples on its own, yet asks the same SampleHasAlarm, so
 * both agree on what counts as an alarm. Nothing here keeps state between calls.
 */
#include "datalog/sessionstats.h"

#include "datalog/datamemory.h"

#include <QJsonValue>
#include <algorithm>
#include <cmath>
#include <vector>

namespace vek {

namespace {

double OneDecimal(double v)
{
    return std::round(v * 10.0) / 10.0;
}

// A figure that could not be computed is written as null, not left out, so the key is present for
// every session.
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
    // Compares strictly by offset, so repeated minutes still count as sorted and take the single
    // pass below.
    const auto byMinute = [](const MinuteSample& a, const MinuteSample& b) {
        return a.minute < b.minute;
    };
    std::vector<qint64> sorted;
    if (!std::is_sorted(samples.begin(), samples.end(), byMinute)) {
        sorted.reserve(size_t(samples.size()));
        for (const MinuteSample& m : samples)
            sorted.push_back(m.minute);
        // Sorting brings equal offsets together, which std::unique needs: 5, 3, 5 becomes 3, 5, 5
        // and yields 2.
        std::sort(sorted.begin(), sorted.end());
        return qint64(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
    }
    qint64 distinct = 0;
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

// Ties the alarm order of the figures to the legend order of MinuteFlag. Key, title and
// SampleHasAlarm all go through this mapping, so a change here shifts all three together. The 0
// after the switch is reached only by a value outside the enumerators.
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

// Start, end and rate follow the stored order of the samples, while the gap count uses the lowest
// and highest offset found. Alarm and radio minutes count samples, so two records of the same
// minute add two.
std::optional<SessionStats> ComputeSessionStats(const Session& session, std::optional<int> ratedPsi)
{
    const QList<MinuteSample>& samples = session.samples;
    if (samples.isEmpty())
        return std::nullopt;
    const MinuteSample& first = samples.first();
    const MinuteSample& last = samples.last();

    SessionStats s;
    s.durationMin = session.durationMinutes();
    s.startPsi = first.pressurePsi;
    s.endPsi = last.pressurePsi;
    // Extremes start from the first sample, not from zero; otherwise the lowest pressure would
    // stay 0 and a session wholly below 0 °F would report 0.
    s.minPsi = s.maxPsi = first.pressurePsi;
    s.maxTemperatureF = first.temperatureF;
    qint64 lowest = first.minute, highest = first.minute;
    for (const MinuteSample& m : samples) {
        s.minPsi = std::min(s.minPsi, m.pressurePsi);
        s.maxPsi = std::max(s.maxPsi, m.pressurePsi);
        s.maxTemperatureF = std::max(s.maxTemperatureF, m.temperatureF);
        lowest = std::min(lowest, m.minute);
        highest = std::max(highest, m.minute);
        if (!m.radioLink)
            ++s.radioLostMinutes;
        for (int i = 0; i < kSessionAlarmCount; ++i) {
            if (!SampleHasAlarm(m, kSessionAlarms[size_t(i)]))
                continue;
            AlarmStats& a = s.alarms[size_t(i)];
            ++a.minutes;
            // Only the first hit in stored order is kept. The test is on the optional, not its
            // value, since offset 0 is a valid first minute.
            if (!a.firstMinute)
                a.firstMinute = m.minute;
        }
    }
    s.airUsedPsi = s.startPsi - s.endPsi;
    // The rate divides by the time between the first and last sample, one less than the duration
    // when the session begins at offset 0. From 4500 to 4140 psi over offsets 0 to 9 is 360 / 9 =
    // 40.0 psi per minute. With a zero span the rate stays empty and no division takes place.
    const qint64 span = last.minute - first.minute;
    if (span != 0)
        s.meanRatePsiPerMin = OneDecimal(double(s.airUsedPsi) / double(span));
    // Offsets 0, 1 and 4 cover 5 minutes with 3 distinct ones, so 2 are gaps. Counting distinct
    // minutes keeps repeated records from hiding a gap.
    s.gapMinutes = (highest - lowest + 1) - DistinctMinutes(samples);

    const auto& evac = s.alarm(SessionAlarm::Evacuation).firstMinute;
    const auto& confirmed = s.alarm(SessionAlarm::EvacuationConfirmed).firstMinute;
    // A first evacuation at 12 and a first confirmation at 14 give 2, the same minute gives 0, and
    // a first confirmation before the evacuation gives no response time.
    if (evac && confirmed && *confirmed >= *evac)
        s.evacuationResponseMin = *confirmed - *evac;

    s.ratedPsi = ratedPsi;
    // 1800 psi used of 4500 gives 40.0; a refill during the session makes the percentage negative,
    // as it does airUsedPsi.
    if (ratedPsi && *ratedPsi > 0)
        s.usedPercent = OneDecimal(double(s.airUsedPsi) / double(*ratedPsi) * 100.0);
    return s;
}

// QJsonObject keeps its keys sorted by name, so the order of insertion is lost and this list
// carries it instead. The names must match those in SessionStatsJson exactly.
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
            QStringLiteral("usedPercent")};
}

QJsonObject SessionStatsJson(const SessionStats& s)
{
    QJsonObject alarms;
    // Every alarm gets an entry, even one that never came: its minutes are 0 and its firstMinute
    // is null.
    for (SessionAlarm a : kSessionAlarms) {
        const AlarmStats& st = s.alarm(a);
        alarms.insert(SessionAlarmKey(a),
                      QJsonObject{{QStringLiteral("minutes"), QJsonValue(st.minutes)},
                                  {QStringLiteral("firstMinute"), OrNull(st.firstMinute)}});
    }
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
    o.insert(QStringLiteral("ratedPsi"),
             s.ratedPsi ? QJsonValue(*s.ratedPsi) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("usedPercent"), OrNull(s.usedPercent));
    return o;
}

// Walks the samples once per alarm with at most one run open. With the flag set at minutes 3, 4
// and 6 the result is the runs 3 to 4 and 6 to 6.
QList<AlarmRun> AlarmRuns(const Session& session)
{
    QList<AlarmRun> runs;
    for (SessionAlarm a : kSessionAlarms) {
        std::optional<AlarmRun> open;
        for (const MinuteSample& m : session.samples) {
            const bool on = SampleHasAlarm(m, a);
            // A cleared flag or a jump of more than one minute ends the run. After a jump with the
            // flag set, the same sample goes on to open the next run below.
            if (open && (!on || m.minute > open->lastMinute + 1)) {
                runs.append(*open);
                open.reset();
            }
            if (!on)
                continue;
            if (open)
                open->lastMinute = std::max(open->lastMinute, m.minute);
            else
                open = AlarmRun{a, m.minute, m.minute};
        }
        // A run that lasts to the final sample has nothing after it to close it, so it is added
        // here.
        if (open)
            runs.append(*open);
    }
    // Runs were added alarm by alarm, so a stable sort leaves those with the same first minute in
    // kSessionAlarms order; std::sort would not promise that.
    std::stable_sort(runs.begin(), runs.end(), [](const AlarmRun& x, const AlarmRun& y) {
        return x.firstMinute < y.firstMinute;
    });
    return runs;
}

}  // namespace vek
