#pragma once
// The one CSV writer of the program: RFC 4180 quoting, CRLF line ends, and text from the module
// kept from being read as a formula. Every CSV file the program writes is made of these rows.
#include <QList>
#include <QString>
#include <QStringList>

namespace vek {

// One field, quoted when it holds a comma, a quote or a line break.
QString CsvField(const QString& text);
// A cell of text that came from the module (a name, a serial): without control characters, and
// with an apostrophe in front when it begins with =, +, -, @, tab or carriage return, so that no
// spreadsheet takes it for a formula.
QString CsvTextCell(const QString& text);
// Appends the fields as one row (each through CsvField) with its CRLF.
void AppendCsvRow(QString& out, const QStringList& fields);

// A row read from a CSV text, with the line it starts on (1 for the first).
struct CsvRow {
    int line = 0;
    QStringList fields;
};
// The rows of an RFC 4180 text (CRLF or LF line ends, quoted fields with doubled quotes and line
// breaks); blank lines are left out. False with the line when a quoted field is not closed.
bool ReadCsvRows(const QString& text, QList<CsvRow>* rows, QString* error);

}  // namespace vek
