#include "datalog/scbaexport.h"

#include "datalog/units.h"

#include <QJsonObject>
#include <QJsonValue>
#include <cmath>

namespace vek {

namespace {

QJsonValue SecondsOrNull(const std::optional<double>& minutes)
{
    return minutes ? QJsonValue(qint64(std::llround(*minutes * 60.0)))
                   : QJsonValue(QJsonValue::Null);
}

struct TimeLeftAt {
    std::optional<double> toLowAirMin, toEmptyMin;
};

std::optional<qint64> AirDrawStart(const SessionStats&)
{
    return std::nullopt;
}

TimeLeftAt TimeLeft(const SessionStats&, qsizetype)
{
    return {};
}

}  // namespace

QJsonArray ScbaSessionJson(const Session& session, const SessionStats& stats, bool oldFirmware,
                           const QDate& today)
{
    const std::optional<QDateTime> shown = ShownStart(session, oldFirmware, today);
    const std::optional<qint64> drawn = AirDrawStart(stats);
    QJsonArray out;
    for (qsizetype i = 0; i < session.samples.size(); ++i) {
        const MinuteSample& m = session.samples.at(i);
        const TimeLeftAt left = TimeLeft(stats, i);
        QJsonObject o;
        o[QStringLiteral("time")] = ShownTimeText(shown, session, m);
        o[QStringLiteral("moduleTime")] = IsoTimeText(session.SampleTime(m));
        o[QStringLiteral("pressurePsi")] = m.pressurePsi;
        o[QStringLiteral("ScbaStart")] = drawn && m.minute >= *drawn;
        o[QStringLiteral("ScbaToAlarm")] = SecondsOrNull(left.toLowAirMin);
        o[QStringLiteral("ScbaToZero")] = SecondsOrNull(left.toEmptyMin);
        o[QStringLiteral("ScbaPass")] = m.motionAlarm;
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
