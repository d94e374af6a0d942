#include "viewer/sessionexport.h"

#include "viewer/units.h"

#include <QStringList>

namespace vek {

namespace {

QStringList HeaderFields()
{
    QStringList fields{QStringLiteral("time"), QStringLiteral("minute"),
                       QStringLiteral("pressure_psi"), QStringLiteral("temperature_f")};
    for (int i = 0; i < kMinuteFlagCount; ++i)
        fields << MinuteFlagTitle(i);
    // Metric columns last, so that readers of the older columns find them where they were.
    fields << QStringLiteral("pressure_bar") << QStringLiteral("temperature_c");
    return fields;
}

QStringList SampleFields(const Session& s, const MinuteSample& m)
{
    QStringList fields{IsoTimeText(s.SampleTime(m)), QString::number(m.minute),
                       QString::number(m.pressurePsi), QString::number(m.temperatureF)};
    for (int i = 0; i < kMinuteFlagCount; ++i)
        fields << (MinuteFlag(m, i) ? QStringLiteral("1") : QStringLiteral("0"));
    fields << QString::number(PsiToBar(m.pressurePsi), 'f', 1)
           << QString::number(FahrenheitToCelsius(m.temperatureF), 'f', 1);
    return fields;
}

void AppendRow(QString& out, const QStringList& fields)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        out += CsvField(fields.at(i));
    }
    out += QStringLiteral("\r\n");
}

}  // namespace

QString CsvField(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray SessionCsv(const Session& session)
{
    QString out;
    AppendRow(out, HeaderFields());
    for (const MinuteSample& m : session.samples)
        AppendRow(out, SampleFields(session, m));
    return out.toUtf8();
}

QByteArray AllSessionsCsv(const QList<Session>& sessions)
{
    QString out;
    AppendRow(out, QStringList{QStringLiteral("session"), QStringLiteral("name")} + HeaderFields());
    for (qsizetype n = 0; n < sessions.size(); ++n) {
        const Session& s = sessions.at(n);
        for (const MinuteSample& m : s.samples)
            AppendRow(out, QStringList{QString::number(n + 1), s.name} + SampleFields(s, m));
    }
    return out.toUtf8();
}

}  // namespace vek
