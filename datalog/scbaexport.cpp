/*
 * Writes a session as a JSON array with one object per sample, in sample order. Each object joins
 * the sample's own readings with the figures that ComputeSessionStats made for the same index, so
 * the stats passed in must belong to this session.
 */
#include "datalog/scbaexport.h"

#include "datalog/units.h"

#include <QJsonObject>
#include <QJsonValue>
#include <cmath>

namespace vek {

namespace {

// Minutes become whole seconds, rounded to nearest: 12.34 minutes is 740.4 seconds and gives 740.
QJsonValue SecondsOrNull(const std::optional<double>& minutes)
{
    return minutes ? QJsonValue(qint64(std::llround(*minutes * 60.0)))
                   : QJsonValue(QJsonValue::Null);
}

}  // namespace

QJsonArray ScbaSessionJson(const Session& session, const SessionStats& stats, bool oldFirmware,
                           const QDate& today)
{
    const std::optional<QDateTime> shown = ShownStart(session, oldFirmware, today);
    const std::optional<qint64>& drawn = stats.airDrawStartMinute;
    QJsonArray out;
    for (qsizetype i = 0; i < session.samples.size(); ++i) {
        const MinuteSample& m = session.samples.at(i);
        // A sample beyond the end of timeLeft gets a default entry instead of an out-of-range
        // read.
        const SampleTimeLeft left =
            i < stats.timeLeft.size() ? stats.timeLeft.at(i) : SampleTimeLeft{};
        QJsonObject o;
        o[QStringLiteral("time")] = ShownTimeText(shown, session, m);
        o[QStringLiteral("moduleTime")] = IsoTimeText(session.sampleTime(m));
        o[QStringLiteral("pressurePsi")] = m.pressurePsi;
        // Stays true from the first minute of drawn air to the session's end, and is false
        // throughout when no such minute is known.
        o[QStringLiteral("ScbaStart")] = drawn && m.minute >= *drawn;
        o[QStringLiteral("ScbaToAlarm")] = SecondsOrNull(left.toLowAirMin);
        o[QStringLiteral("ScbaToZero")] = SecondsOrNull(left.toEmptyMin);
        o[QStringLiteral("ScbaPass")] = m.motionAlarm;
        // Rounds to one decimal by way of tenths: 70 °F is 21.11 °C, which becomes 211 tenths and
        // then 21.1.
        o[QStringLiteral("ScbaTempAmb")] =
            std::round(FahrenheitToCelsius(m.temperatureF) * 10.0) / 10.0;
        out.append(o);
    }
    return out;
}

QStringList ScbaJsonKeys()
{
    return {QStringLiteral("time"),        QStringLiteral("moduleTime"),
            QStringLiteral("pressurePsi"), QStringLiteral("ScbaStart"),
            QStringLiteral("ScbaToAlarm"), QStringLiteral("ScbaToZero"),
            QStringLiteral("ScbaPass"),    QStringLiteral("ScbaTempAmb")};
}

}  // namespace vek
