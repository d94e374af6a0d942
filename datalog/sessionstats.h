#pragma once
// What happened in a session, in figures: how long, how much air and how fast, how hot, and when
// each alarm came. Computed once from the typed samples; the viewer, the command line, the report
// and the service history all read these same figures.
#include "codec/codec.h"
#include "datalog/sessions.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace vek {

// The flags counted as alarms, in the order the figures list them.
enum class SessionAlarm {
    Motion,
    Manual,
    Temperature,
    LowBattery,
    Evacuation,
    EvacuationConfirmed
};
constexpr int kSessionAlarmCount = 6;
constexpr std::array<SessionAlarm, kSessionAlarmCount> kSessionAlarms = {
    SessionAlarm::Motion,     SessionAlarm::Manual,     SessionAlarm::Temperature,
    SessionAlarm::LowBattery, SessionAlarm::Evacuation, SessionAlarm::EvacuationConfirmed};

QString SessionAlarmKey(SessionAlarm a);    // "motionAlarm", ..., "evacuationConfirmed"
QString SessionAlarmTitle(SessionAlarm a);  // the chart's legend name: "Motion Alarm", ...
// The chart's flag index (MinuteFlag) of the alarm: its lane.
int SessionAlarmFlag(SessionAlarm a);
bool SampleHasAlarm(const MinuteSample& sample, SessionAlarm a);

struct AlarmStats {
    qint64 minutes = 0;                 // samples with the flag set
    std::optional<qint64> firstMinute;  // offset of the first of them
};

struct SessionStats {
    qint64 durationMin = 0;  // the session's duration
    int startPsi = 0;        // first sample
    int endPsi = 0;          // last sample
    int minPsi = 0;
    int maxPsi = 0;
    int airUsedPsi = 0;                       // start - end; negative after a refill
    std::optional<double> meanRatePsiPerMin;  // one decimal; none when one minute holds all
    qint64 gapMinutes = 0;                    // minutes without a record between first and last
    int maxTemperatureF = 0;
    std::array<AlarmStats, kSessionAlarmCount> alarms{};  // in kSessionAlarms order
    qint64 radioLostMinutes = 0;
    std::optional<qint64> evacuationResponseMin;  // first confirmation - first evacuation
    std::optional<int> ratedPsi;                  // from the cylinder type
    std::optional<double> usedPercent;            // of ratedPsi, one decimal

    const AlarmStats& alarm(SessionAlarm a) const { return alarms[size_t(a)]; }
};

// Rated pressure of a cylinder type; none for a code that names no cylinder.
std::optional<int> RatedPressurePsi(Cylinder cylinder);

// The figures of a session; none for a session without samples.
std::optional<SessionStats> ComputeSessionStats(const Session& session,
                                                std::optional<int> ratedPsi);

// The `stats` object that `decode --json` prints for a session.
QJsonObject SessionStatsJson(const SessionStats& stats);
// Its keys in the order they are printed.
QStringList SessionStatsKeys();

// One run of an alarm: consecutive samples, each at most a minute after the one before, all with
// the flag set. The chart shades it and the report lists it.
struct AlarmRun {
    SessionAlarm alarm = SessionAlarm::Motion;
    qint64 firstMinute = 0;
    qint64 lastMinute = 0;
    qint64 minutes() const { return lastMinute - firstMinute + 1; }
};

// Every run of every alarm, ordered by first minute, then by alarm order.
QList<AlarmRun> AlarmRuns(const Session& session);

}  // namespace vek
