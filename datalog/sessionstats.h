#pragma once
// What happened in a session, in figures: how long, how much air and how fast, how hot, and when
// each alarm came. Computed once from the typed samples; the viewer, the command line, the report
// and the service history all read these same figures.
#include "codec/codec.h"
#include "core/settings.h"  // kDefaultLowAirPercent
#include "datalog/sessions.h"
#include "datalog/units.h"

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

// One cylinder of a session, between changes: a rise of more than a tenth of the rated pressure
// from one sample to the next is a fresh cylinder, not air coming back.
struct CylinderRun {
    qint64 startMinute = 0, endMinute = 0;  // offsets in the session
    int startPsi = 0, endPsi = 0;
    int usedPsi() const { return startPsi - endPsi; }
};

// What is left at one sample, at the rate of the last five minutes or more; one decimal.
struct SampleTimeLeft {
    std::optional<double> toLowAirMin, toEmptyMin;
};

// What the figures take besides the samples.
struct StatsOptions {
    std::optional<int> ratedPsi;                // from the cylinder type; none when unknown
    int lowAirPercent = kDefaultLowAirPercent;  // share of ratedPsi that is low air
    std::optional<double> freeAirLitres;        // the cylinder's free-air capacity
};

// A file's options: its cylinder type and the low-air setting, no capacity.
inline StatsOptions StatsOptionsFor(std::optional<int> ratedPsi,
                                    int lowAirPercent = kDefaultLowAirPercent)
{
    StatsOptions o;
    o.ratedPsi = ratedPsi;
    o.lowAirPercent = lowAirPercent;
    return o;
}

struct SessionStats {
    qint64 durationMin = 0;  // the session's duration
    int startPsi = 0;        // first sample
    int endPsi = 0;          // last sample
    int minPsi = 0;
    int maxPsi = 0;
    int airUsedPsi = 0;  // the sum of the cylinders' usedPsi
    // airUsedPsi over the cylinders' minutes, one decimal; none when they hold no minute.
    std::optional<double> meanRatePsiPerMin;
    qint64 gapMinutes = 0;  // minutes without a record between first and last
    int maxTemperatureF = 0;
    std::array<AlarmStats, kSessionAlarmCount> alarms{};  // in kSessionAlarms order
    qint64 radioLostMinutes = 0;
    std::optional<qint64> evacuationResponseMin;  // first confirmation - first evacuation
    std::optional<int> ratedPsi;                  // from the cylinder type
    std::optional<double> usedPercent;  // of ratedPsi, one decimal; none when it does not fit

    QList<CylinderRun> cylinders;  // at least one
    // False when a cylinder starts above 110 % of ratedPsi: the type set when the data was read
    // is not the one worn.
    bool ratedPsiFits = true;
    std::optional<qint64> airDrawStartMinute;  // first minute at or below 98 % of the first
    // ratedPsi x lowAirPercent / 100, rounded; none when the type does not fit.
    std::optional<int> lowAirPsi;
    std::optional<qint64> lowAirMinute;     // first minute at or below lowAirPsi
    std::optional<qint64> minutesToLowAir;  // lowAirMinute - airDrawStartMinute
    // toLowAirMin ten minutes before low air less the minutes that really remained.
    std::optional<double> predictionErrorMin;
    std::optional<double> airUsedLitres, meanRateLitresPerMin;  // with the free-air capacity
    QList<SampleTimeLeft> timeLeft;  // one per sample, in the session's sample order

    const AlarmStats& alarm(SessionAlarm a) const { return alarms[size_t(a)]; }
};

// Rated pressure of a cylinder type; none for a code that names no cylinder.
std::optional<int> RatedPressurePsi(Cylinder cylinder);

// The figures of a session; none for a session without samples.
std::optional<SessionStats> ComputeSessionStats(const Session& session,
                                                const StatsOptions& options);
// With the rated pressure alone: the default low-air share, no litres.
std::optional<SessionStats> ComputeSessionStats(const Session& session,
                                                std::optional<int> ratedPsi);

// "The cylinder type set when the data was read (3,000 psi) does not fit this session (it
// starts at 4,500 psi)."; empty when it fits.
QString RatedPressureMisfitText(const SessionStats& stats, Units units);
// "cylinder changed at 14:51" (the module's clock), "cylinder changed at 14:51 and 15:40";
// empty without a change.
QString CylinderChangeText(const Session& session, const SessionStats& stats);
// airUsedLitres and meanRateLitresPerMin from airUsedPsi as a share of a cylinder of ratedPsi
// (which must fit) holding that much free air; the rate none without the cylinders' minutes.
void SetLitres(SessionStats* stats, int ratedPsi, qint64 cylinderMinutes, double freeAirLitres);
// "about 1,450 L, 35 L/min"; empty without the litres.
QString LitresText(const SessionStats& stats);
// "about 12 min to low air", or "about 4 min to empty" below it; empty when not known.
QString TimeLeftText(const SampleTimeLeft& left);

// The `stats` object that `decode --json` prints for a session.
QJsonObject SessionStatsJson(const SessionStats& stats);
// Its keys in the order they are printed.
QStringList SessionStatsKeys();
// Every member name at every depth (the alarms' and the cylinders' too) in an order that prints
// each object's members as documented.
QStringList SessionStatsMemberOrder();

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
