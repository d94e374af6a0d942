/*
 * Writes sessions as CSV text, one row per minute sample. Both exports build their rows from
 * HeaderFields and SampleFields, and AllSessionsCsv puts the session number and name in front. The
 * shown start is worked out once per session and passed along for each row, where the sample's own
 * minute is added to it. The rows grow in one string that is encoded as UTF-8 at the end.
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
    for (int i = 0; i < kMinuteFlagCount; ++i)
        fields << MinuteFlagTitle(i);
    // Metric columns last, so that readers of the older columns find them where they were.
    fields << QStringLiteral("pressure_bar") << QStringLiteral("temperature_c");
    return fields;
}

// The order here must match HeaderFields column for column; a field added to one and not the other
// shifts the values under wrong titles.
QStringList SampleFields(const Session& s, const std::optional<QDateTime>& shownStart,
                         const MinuteSample& m)
{
    QStringList fields{ShownTimeText(shownStart, s, m), IsoTimeText(s.SampleTime(m)),
                       QString::number(m.minute), QString::number(m.pressurePsi),
                       QString::number(m.temperatureF)};
    for (int i = 0; i < kMinuteFlagCount; ++i)
        fields << (MinuteFlag(m, i) ? QStringLiteral("1") : QStringLiteral("0"));
    fields << QString::number(PsiToBar(m.pressurePsi), 'f', 1)
           << QString::number(FahrenheitToCelsius(m.temperatureF), 'f', 1);
    return fields;
}

// The record pads a name with blanks to its 18 characters.
QString NameCell(const QString& name)
{
    QString cell = WithoutControlCharacters(name);
    // Only blanks at the end go; those inside a name stay.
    while (cell.endsWith(QLatin1Char(' ')))
        cell.chop(1);
    return CsvTextCell(cell);
}

}  // namespace

QByteArray SessionCsv(const Session& session, bool oldFirmware, const QDate& today)
{
    const std::optional<QDateTime> shown = ShownStart(session, oldFirmware, today);
    QString out;
    AppendCsvRow(out, HeaderFields());
    for (const MinuteSample& m : session.samples)
        AppendCsvRow(out, SampleFields(session, shown, m));
    return out.toUtf8();
}

QByteArray AllSessionsCsv(const QList<Session>& sessions, bool oldFirmware, const QDate& today)
{
    QString out;
    AppendCsvRow(out,
                 QStringList{QStringLiteral("session"), QStringLiteral("name")} + HeaderFields());
    // The number is the place in the list, so a session without samples writes no row but still
    // uses up its number.
    for (qsizetype n = 0; n < sessions.size(); ++n) {
        const Session& s = sessions.at(n);
        const std::optional<QDateTime> shown = ShownStart(s, oldFirmware, today);
        const QString name = NameCell(s.name);
        for (const MinuteSample& m : s.samples)
            AppendCsvRow(out,
                         QStringList{QString::number(n + 1), name} + SampleFields(s, shown, m));
    }
    return out.toUtf8();
}

}  // namespace vek
