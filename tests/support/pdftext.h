#pragma once
// The text of a PDF as poppler's pdftotext finds it, page by page, each page's whitespace runs
// made one space. Empty when pdftotext is not installed or cannot read the file.
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace vek::test {

inline QString PdfToText()
{
    return QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
}

inline QStringList PdfPageTexts(const QString& path, const QStringList& extra = {})
{
    if (PdfToText().isEmpty())
        return {};
    QProcess reader;
    reader.start(PdfToText(), extra + QStringList{path, QStringLiteral("-")});
    if (!reader.waitForFinished(30000) || reader.exitCode() != 0)
        return {};
    // A form feed ends each page.
    QStringList pages = QString::fromUtf8(reader.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    for (QString& page : pages)
        page = page.simplified();
    return pages;
}

}  // namespace vek::test
