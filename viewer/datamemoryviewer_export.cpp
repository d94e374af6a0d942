/*
 * Writes the viewer's sessions to CSV, PNG or PDF files, produces PDF reports and prints the
 * chart. The two exportTo overloads and reportTo do the work without any dialog and hand failures
 * back as a false result with a text. The WithDialog methods wrap them: they ask for a path, call
 * the worker, and turn its outcome into a message or a status line. An empty path means the user
 * cancelled, and the method ends quietly. The row selected in sessionList decides which session is
 * meant, and -1 stands for all of them.
 */
#include "viewer/datamemoryviewer.h"

#include "core/technician.h"
#include "datalog/sessionexport.h"
#include "ui/controls.h"
#include "viewer/chart.h"
#include "viewer/report.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPrinter>
#include <QStatusBar>

// The viewer's exports, reports and printing of what it shows.
namespace vek {

QStringList DataMemoryViewer::printTitleLines() const
{
    // From what the file holds, not from the labels: a creator's preset is no part of it.
    return content_.statusOk ? ContentPrintLines(content_) : QStringList();
}

// Translates a kind into the session index and format the other overload takes: the selected row,
// or -1 for all sessions.
bool DataMemoryViewer::exportTo(ExportKind kind, const QString& path, QString* error)
{
    // Whatever is neither PNG nor PDF is CSV, AllSessionsCsv included; the index passed on below
    // tells that one apart from a single session.
    const ExportFormat format = kind == ExportKind::Png   ? ExportFormat::Png
                                : kind == ExportKind::Pdf ? ExportFormat::Pdf
                                                          : ExportFormat::Csv;
    const int row = sessionList->selectedRow();
    if (kind != ExportKind::AllSessionsCsv && row < 0) {
        if (error)
            *error = QStringLiteral("Select a session to export.");
        return false;
    }
    return exportTo(kind == ExportKind::AllSessionsCsv ? -1 : row, format, path, error);
}

bool DataMemoryViewer::exportTo(int session, ExportFormat format, const QString& path,
                                QString* error)
{
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // Only a bad negative index, or all sessions of an empty list, is stopped here. An index past
    // the end goes on to ExportSessions, whose problem code is turned into a text below.
    if (session < -1 || (session == -1 && content_.walk.sessions.isEmpty()))
        return fail(QStringLiteral("There is no session to export."));
    // The chart on the screen shows the selected session: its picture is the one exported.
    const bool shown = session >= 0 && session == sessionList->selectedRow();
    const ExportResult out =
        ExportSessions(content_, session, format, withTemperature_, clock_.today(),
                       shown ? chart : nullptr, lowAirPercent_);
    // None leaves the switch and goes on to the write; the other listed problems return before the
    // file is written.
    switch (out.problem) {
    case ExportProblem::None: break;
    case ExportProblem::NotRead: return fail(content_.error);
    case ExportProblem::NoSuchSession: return fail(QStringLiteral("Select a session to export."));
    case ExportProblem::NoSession: return fail(QStringLiteral("There is no session to export."));
    case ExportProblem::PngOfAll:
        return fail(QStringLiteral("A PNG picture holds one session; select one."));
    case ExportProblem::NotDrawn: return fail(QStringLiteral("The diagram could not be drawn."));
    }
    return WriteFileAtomically(path, out.bytes, error);
}

void DataMemoryViewer::exportWithDialog(ExportKind kind)
{
    const bool all = kind == ExportKind::AllSessionsCsv;
    const int row = all ? -1 : sessionList->selectedRow();
    // Before the file name is asked for: nothing to export is said at once.
    const QString nothing =
        all ? (content_.walk.sessions.isEmpty() ? QStringLiteral("There is no session to export.")
                                                : QString())
            : (row < 0 ? QStringLiteral("Select a session to export.") : QString());
    if (!nothing.isEmpty()) {
        messages_.show(nothing, DialogKind::Information, DialogButton::OK);
        return;
    }
    // The dialog offers every format that fits; the menu item's own comes first.
    struct Offer {
        ExportFormat format;
        const char* filter;
    };
    QList<Offer> offers{{ExportFormat::Csv, "CSV files (*.csv)"},
                        {ExportFormat::Png, "PNG pictures (*.png)"},
                        {ExportFormat::Pdf, "PDF documents (*.pdf)"}};
    // The index relies on PNG being second in the list above, so reordering the offers means
    // changing it too.
    if (all)
        offers.removeAt(1);  // a picture holds one session
    const ExportFormat preferred = kind == ExportKind::Png   ? ExportFormat::Png
                                   : kind == ExportKind::Pdf ? ExportFormat::Pdf
                                                             : ExportFormat::Csv;
    QStringList filters;
    // Starts as the preferred format's filter, so the dialog opens on it, and comes back holding
    // the one the user picked.
    QString chosen;
    for (const Offer& o : offers) {
        filters << QLatin1String(o.filter);
        if (o.format == preferred)
            chosen = filters.last();
    }
    const QString suggested =
        QDir(folders_.dataLog()).filePath(SuggestedExportName(nameBase_, row, preferred));
    QString path;
    if (saveFileAsker_) {
        path = saveFileAsker_(this, suggested, filters, &chosen);
    } else {
        path = QFileDialog::getSaveFileName(this, QStringLiteral("Export"), suggested,
                                            filters.join(QStringLiteral(";;")), &chosen);
    }
    if (path.isEmpty())
        return;
    // The filter picked in the dialog outranks the menu item: starting from PNG and picking the
    // CSV filter writes CSV. A returned filter that matches no offer leaves the preferred format.
    ExportFormat format = preferred;
    for (const Offer& o : offers)
        if (chosen == QLatin1String(o.filter))
            format = o.format;
    path = WithExportSuffix(path, format);
    QString error;
    if (!exportTo(row, format, path, &error)) {
        messages_.show(error, DialogKind::Error, DialogButton::OK);
        return;
    }
    statusLine->showMessage(QStringLiteral("Exported to %1").arg(QDir::toNativeSeparators(path)));
}

void DataMemoryViewer::exportChooseKind()
{
    exportMenu->popup(QCursor::pos());
}

bool DataMemoryViewer::reportTo(bool allSessions, const QString& path, QString* error)
{
    const QList<Session>& sessions = content_.walk.sessions;
    const int row = sessionList->selectedRow();
    // Indexes into content_.walk.sessions: 0 to size - 1 for all sessions, otherwise the selected
    // row if it lies in the list. An empty result covers both no sessions and no selection, and
    // the error text tells them apart by allSessions.
    QList<int> chosen;
    if (allSessions) {
        for (int i = 0; i < sessions.size(); ++i)
            chosen << i;
    } else if (row >= 0 && row < sessions.size()) {
        chosen << row;
    }
    if (chosen.isEmpty()) {
        if (error)
            *error = allSessions ? QStringLiteral("There is no session to report.")
                                 : QStringLiteral("Select a session to report.");
        return false;
    }
    ReportOptions options;
    QString logoProblem;
    TakeReportSettings(reportSettings_, &options, &logoProblem);
    // Said once a window, not with every report it writes.
    if (!logoProblem.isEmpty() && !logoTold_) {
        logoTold_ = true;
        // The problem does not stop the report; it is parked here for the caller to pick up, since
        // this method shows nothing itself.
        reportNote_ = logoProblem;
    }
    options.units = units_;
    options.paper = paper_;
    options.withTemperature = withTemperature_;
    options.today = clock_.today();
    options.madeOn = clock_.now();
    // Read at each report: Options > "Technician…" may have named another meanwhile.
    options.madeBy = KnownTechnician(DefaultTechnicianFile(folders_));
    options.sourceName = QFileInfo(filePath_).fileName();
    const QByteArray pdf = SessionReportPdf(content_, chosen, options);
    if (pdf.isEmpty()) {
        if (error)
            *error = QStringLiteral("The report could not be drawn.");
        return false;
    }
    return WriteFileAtomically(path, pdf, error);
}

void DataMemoryViewer::reportWithDialog(bool allSessions)
{
    const int row = sessionList->selectedRow();
    const QString suggested =
        QDir(folders_.dataLog()).filePath(SuggestedReportName(nameBase_, allSessions ? -1 : row));
    const QString path = AskReportPdfPath(this, suggested, saveFileAsker_);
    if (path.isEmpty())
        return;
    QString error;
    if (!reportTo(allSessions, path, &error)) {
        messages_.show(error, DialogKind::Error, DialogButton::OK);
        return;
    }
    statusLine->showMessage(
        QStringLiteral("Report written to %1").arg(QDir::toNativeSeparators(path)));
    // A failed report returns above without taking the note, so it stays stored until a later one
    // takes it.
    if (const QString note = takeReportNote(); !note.isEmpty())
        messages_.show(note, DialogKind::Warning, DialogButton::OK);
}

// Prints the chart with extra title lines for the paper, then puts the old title back whether or
// not the printing worked. The titles change only after the set-up is accepted, so cancelling
// needs no restoring.
void DataMemoryViewer::printSession()
{
    QPrinter printer(QPrinter::HighResolution);
    // The set-up starts from the paper the settings name (or the locale's), as the report does.
    printer.setPageSize(QPageSize(paper_));
    printer.setPageOrientation(QPageLayout::Landscape);
    // Cancel means cancel: nothing printed, nothing changed.
    if (!printHooks_.setup || !printHooks_.setup(printer, this))
        return;
    const QStringList shown = chart->titleLines();
    for (const QString& line : printTitleLines())
        chart->appendTitleLine(line);
    QString error;
    // A missing hook counts as a failure with no error text, which gives the plain message below.
    const bool printed = printHooks_.printPage && printHooks_.printPage(printer, *chart, &error);
    // The window stays as it was: the session line is still the chart's title.
    chart->setTitle(shown);
    chart->replot();
    if (!printed)
        messages_.show(error.isEmpty()
                           ? QStringLiteral("The diagram could not be printed.")
                           : QStringLiteral("The diagram could not be printed. %1.").arg(error),
                       DialogKind::Error, DialogButton::OK);
}

}  // namespace vek
