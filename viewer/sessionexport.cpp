/*
 * Turns sessions into CSV text, one row per minute sample. HeaderFields gives the column names,
 * SampleFields the values in the same order, and AppendRow quotes, joins and ends each row. Only
 * position ties a value to its column, so a change to one list needs the same change in the other.
 * AllSessionsCsv puts the session's number and name in front of the same columns.
 */
#include "viewer/sessionexport.h"

#include "core/textroutines.h"
#include "viewer/units.h"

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

QStringList SampleFields(const Session& s, const std::optional<QDateTime>& shownStart,
                         const MinuteSample& m)
{
    QStringList fields{ShownTimeText(shownStart, s, m), IsoTimeText(s.SampleTime(m)),
                       QString::number(m.minute), QString::number(m.pressurePsi),
                       QString::number(m.temperatureF)};
    for (int i = 0; i < kMinuteFlagCount; ++i)
        fields << (MinuteFlag(m, i) ? QStringLiteral("1") : QStringLiteral("0"));
    // QString::number writes a decimal point whatever the locale, so these values never hold the
    // separating comma.
    fields << QString::number(PsiToBar(m.pressurePsi), 'f', 1)
           << QString::number(FahrenheitToCelsius(m.temperatureF), 'f', 1);
    return fields;
}

// Quotes each field itself, so callers pass raw text; a field quoted beforehand would have its
// quotes doubled.
void AppendRow(QString& out, const QStringList& fields)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        out += CsvField(fields.at(i));
    }
    out += QStringLiteral("\r\n");
}

bool StartsFormula(const QString& text, const QString& leads)
{
    // The check for empty text comes first because front() needs at least one character.
    return !text.isEmpty() && leads.contains(text.front());
}

// The record pads a name with blanks to its 18 characters.
QString NameCell(const QString& name)
{
    QString cell = WithoutControlCharacters(name);
    // Trimmed after the control characters are gone, since one at the end would shield the blanks
    // before it. A name of blanks alone becomes an empty cell.
    while (cell.endsWith(QLatin1Char(' ')))
        cell.chop(1);
    return CsvTextCell(cell);
}

}  // namespace

QString CsvField(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer pair is added: 5" pipe becomes "5"" pipe".
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString CsvTextCell(const QString& text)
{
    const QString cell = WithoutControlCharacters(text);
    // A control character in front may hide a formula behind it; once dropped, the formula
    // would lead.
    const bool guard = StartsFormula(text, QStringLiteral("=+-@\t\r"))
                       || StartsFormula(cell, QStringLiteral("=+-@"));
    // The apostrophe takes the first place from the formula sign: a tab followed by =1+1 becomes
    // '=1+1. A text of control characters alone stays empty.
    return guard && !cell.isEmpty() ? QLatin1Char('\'') + cell : cell;
}

QByteArray SessionCsv(const Session& session, bool oldFirmware, const QDate& today)
{
    const std::optional<QDateTime> shown = ShownStart(session, oldFirmware, today);
    QString out;
    AppendRow(out, HeaderFields());
    // A session without samples gives the header row alone.
    for (const MinuteSample& m : session.samples)
        AppendRow(out, SampleFields(session, shown, m));
    return out.toUtf8();
}

QByteArray AllSessionsCsv(const QList<Session>& sessions, bool oldFirmware, const QDate& today)
{
    QString out;
    AppendRow(out, QStringList{QStringLiteral("session"), QStringLiteral("name")} + HeaderFields());
    for (qsizetype n = 0; n < sessions.size(); ++n) {
        const Session& s = sessions.at(n);
        const std::optional<QDateTime> shown = ShownStart(s, oldFirmware, today);
        const QString name = NameCell(s.name);
        // A session without samples adds no row but keeps its number, so if the first of two is
        // empty the rows start at 2.
        for (const MinuteSample& m : s.samples)
            AppendRow(out, QStringList{QString::number(n + 1), name} + SampleFields(s, shown, m));
    }
    return out.toUtf8();
}

}  // namespace vek
