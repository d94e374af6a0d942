/*
 * Builds CSV rows in a caller's string, quoting fields only where needed. AppendCsvRow does not
 * guard against formulas, so text from outside has to pass through CsvTextCell before it is put in
 * the list.
 */
#include "core/csvtext.h"

#include "core/textroutines.h"

namespace vek {

namespace {

bool StartsFormula(const QString& text, const QString& leads)
{
    return !text.isEmpty() && leads.contains(text.front());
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
    // Text with nothing left after cleaning stays empty instead of becoming a lone apostrophe.
    return guard && !cell.isEmpty() ? QLatin1Char('\'') + cell : cell;
}

void AppendCsvRow(QString& out, const QStringList& fields)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        out += CsvField(fields.at(i));
    }
    out += QStringLiteral("\r\n");
}

}  // namespace vek
