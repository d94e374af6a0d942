/*
 * Turns lists of fields into CSV text and CSV text back into rows. AppendCsvRow quotes through
 * CsvField but adds no formula guard, so module text has to pass through CsvTextCell first.
 * ReadCsvRows makes one pass over the characters, and its two lambdas close a field or a row on
 * shared state.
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
    // Doubling comes before the outer quotes are added, or those would be doubled too: a"b becomes
    // "a""b".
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
    // A text that is empty once cleaned stays empty instead of becoming a lone apostrophe.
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

bool ReadCsvRows(const QString& text, QList<CsvRow>* rows, QString* error)
{
    rows->clear();
    int line = 1, rowLine = 1;
    QStringList fields;
    QString field;
    // quoted makes endField keep the field's blanks; any tells a row with content from a blank
    // line.
    bool quoted = false, inQuotes = false, any = false;
    auto endField = [&]() {
        fields << (quoted ? field : field.trimmed());
        field.clear();
        quoted = false;
    };
    auto endRow = [&]() {
        endField();
        if (any)
            rows->append({rowLine, fields});
        fields.clear();
        any = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                inQuotes = false;
            } else {
                if (c == u'\n')
                    ++line;
                field += c;
            }
            continue;
        }
        // Blanks before an opening quote are dropped; after other text, as in ab"c, the quote is
        // an ordinary character.
        if (c == u'"' && field.trimmed().isEmpty()) {
            field.clear();
            inQuotes = quoted = any = true;
        } else if (c == u',') {
            endField();
            // A lone comma counts as content: it gives a row of two empty fields.
            any = true;
        } else if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            // The LF that follows ends the row, so CRLF counts as one line.
            continue;
        } else if (c == u'\n' || c == u'\r') {
            endRow();
            rowLine = ++line;
        } else {
            field += c;
            if (!c.isSpace())
                any = true;
        }
    }
    if (inQuotes) {
        *error = QStringLiteral("line %1: a quoted field is not closed").arg(rowLine);
        return false;
    }
    // Closes a last row without a line break; after a final line break any is false and nothing is
    // added.
    endRow();
    return true;
}

}  // namespace vek
