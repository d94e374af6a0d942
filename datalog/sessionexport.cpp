/*
 * Builds CSV text from sessions, either one session or all of them in one table. HeaderFields and
 * SampleFields form the two halves of each table and must list the same columns in the same order,
 * because nothing checks one against the other. The remaining minutes are computed for a whole
 * session first and then matched to its samples by index.
 */
#include "datalog/sessionexport.h"

#include "core/csvtext.h"
#include "core/textroutines.h"
#include "datalog/units.h"

#include <QStringList>

namespace vek {

namespace {

QStringList HeaderFields()
{
    QStringList fields{QStringLiteral("time"), QStringLiteral("module_time"),
                       QStringLiteral("minute"), QStringLiteral("pressure_psi"),
                       QStringLiteral("temperature_f")};
    // The flag columns follow the index order of MinuteFlag, which SampleFields walks in the same
    // way.
    for (int i = 0; i < kMinuteFlagCount; ++i)
        fields << MinuteFlagTitle(i);
    // Metric columns last, so that readers of the older columns find them where they were.
    fields << QStringLiteral("pressure_bar") << QStringLiteral("temperature_c")
           << QStringLiteral("to_low_air_min") << QStringLiteral("to_empty_min");
    return fields;
}

// An unknown value gives an empty cell, not 0, which would read as no time left.
QString MinutesCell(const std::optional<double>& minutes)
{
    return minutes ? QString::number(*minutes, 'f', 1) : QString();
}

QStringList SampleFields(const Session& s, const std::optional<QDateTime>& shownStart,
                         const MinuteSample& m, const SampleTimeLeft& left)
{
    QStringList fields{ShownTimeText(shownStart, s, m), IsoTimeText(s.sampleTime(m)),
                       QString::number(m.minute), QString::number(m.pressurePsi),
                       QString::number(m.temperatureF)};
    for (int i = 0; i < kMinuteFlagCount; ++i)
        fields << (MinuteFlag(m, i) ? QStringLiteral("1") : QStringLiteral("0"));
    fields << QString::number(PsiToBar(m.pressurePsi), 'f', 1)
           << QString::number(FahrenheitToCelsius(m.temperatureF), 'f', 1)
           << MinutesCell(left.toLowAirMin) << MinutesCell(left.toEmptyMin);
    return fields;
}

// The record pads a name with blanks to its 18 characters.
QString NameCell(const QString& name)
{
    // Control characters go first, since one behind the padding would stop the loop before it
    // reached the blanks. Only trailing blanks are cut; leading ones stay.
    QString cell = WithoutControlCharacters(name);
    while (cell.endsWith(QLatin1Char(' ')))
        cell.chop(1);
    return CsvTextCell(cell);
}

// The minutes left of every sample, in sample order.
QList<SampleTimeLeft> TimeLeftOf(const Session& session, const StatsOptions& options)
{
    const std::optional<SessionStats> stats = ComputeSessionStats(session, options);
    // Without figures the list is empty, and value(i) in the callers then returns a default entry
    // for each sample, so the rows are still written.
    return stats ? stats->timeLeft : QList<SampleTimeLeft>();
}

}  // namespace

QByteArray SessionCsv(const Session& session, bool oldFirmware, const QDate& today,
                      const StatsOptions& options)
{
    const std::optional<QDateTime> shown = ShownStart(session, oldFirmware, today);
    const QList<SampleTimeLeft> left = TimeLeftOf(session, options);
    QString out;
    AppendCsvRow(out, HeaderFields());
    for (qsizetype i = 0; i < session.samples.size(); ++i)
        AppendCsvRow(out, SampleFields(session, shown, session.samples.at(i), left.value(i)));
    return out.toUtf8();
}

QByteArray AllSessionsCsv(const QList<Session>& sessions, bool oldFirmware, const QDate& today,
                          const StatsOptions& options)
{
    QString out;
    AppendCsvRow(out,
                 QStringList{QStringLiteral("session"), QStringLiteral("name")} + HeaderFields());
    // The number comes from the position in the list, so a session without samples writes no row
    // but still uses up its number.
    for (qsizetype n = 0; n < sessions.size(); ++n) {
        const Session& s = sessions.at(n);
        const std::optional<QDateTime> shown = ShownStart(s, oldFirmware, today);
        const QString name = NameCell(s.name);
        const QList<SampleTimeLeft> left = TimeLeftOf(s, options);
        // The two leading cells match the "session" and "name" titles put before HeaderFields
        // above; the name is prepared once per session and repeated on each row.
        for (qsizetype i = 0; i < s.samples.size(); ++i)
            AppendCsvRow(out, QStringList{QString::number(n + 1), name}
                                  + SampleFields(s, shown, s.samples.at(i), left.value(i)));
    }
    return out.toUtf8();
}

}  // namespace vek
