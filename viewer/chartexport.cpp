/*
 * Turns sessions into CSV, PNG or PDF bytes and settles the file names they are saved under.
 * ExportSessions checks the request first, then takes one of three paths: a table made from the
 * session data, the window's chart as it stands, or a temporary chart through DetachedChartFile.
 * Both PDF functions end in WritePdf, which brings each page's content onto one chart and paints
 * it. Where lines are added under a title, the chart is only borrowed: its title is saved,
 * extended, drawn and put back. Failure to draw travels as an empty byte array, which
 * ExportSessions reports as NotDrawn.
 */
#include "viewer/chartexport.h"

#include "viewer/chart.h"
#include "viewer/printing.h"
#include "datalog/sessionexport.h"

#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPixmap>
#include <functional>

namespace vek {

namespace {

// A landscape PDF with one page per call of drawPage (which shows what the page holds on the
// chart); each page carries the chart's title with extraTitleLines under it.
QByteArray WritePdf(SessionChart& chart, int pageCount, const std::function<void(int)>& showPage,
                    const QStringList& extraTitleLines)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (pageCount < 1 || !buffer.open(QIODevice::WriteOnly))
        return QByteArray();
    bool drawn = false;
    {
        // The inner block ends the writer's life before bytes is returned. The painter is declared
        // after the writer, so it is destroyed ahead of the device it paints on.
        QPdfWriter pdf(&buffer);
        pdf.setCreator(QStringLiteral("VekLink"));
        pdf.setPageOrientation(QPageLayout::Landscape);
        // The print margins count from the paper's edge, as on a printer.
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QCPPainter painter;
        for (int page = 0; page < pageCount; ++page) {
            // Must come before the title is saved: ShowSession sets a new title for each page, and
            // saving first would put the previous page's title back.
            showPage(page);
            const QStringList shown = chart.titleLines();
            if (page == 0)
                pdf.setTitle(shown.value(0));  // before begin(): it goes into the file's head
            if (page == 0 && !painter.begin(&pdf))
                break;
            // begin() has already opened the first page, so only later ones ask for a new page.
            if (page > 0 && !pdf.newPage())
                break;
            for (const QString& line : extraTitleLines)
                chart.appendTitleLine(line);
            PaintChartPage(painter, QRectF(0, 0, pdf.width(), pdf.height()), chart);
            // Takes the extra lines off again; otherwise they would pile up from page to page when
            // showPage sets no title.
            chart.setTitle(shown);
            // Becomes true only when the last page is painted: of three pages, page 2 sets it, and
            // a break before that leaves it false, so no partial document is returned.
            drawn = page + 1 == pageCount;
        }
        if (painter.isActive())
            drawn = painter.end() && drawn;
    }
    chart.replot();
    return drawn ? bytes : QByteArray();
}

}  // namespace

void ShowSession(SessionChart& chart, const Session& session, const QString& title)
{
    chart.setTitle({title});
    chart.plotSession(session);
    // After plotSession, because the full time range is taken from the points now plotted; a zoom
    // left from another session would otherwise hide some of them.
    chart.undoZoom();
}

QStringList PrintHeaderLines(const QString& serial, const QString& cumulativePressurizations,
                             const QString& cumulativeTime)
{
    return {QStringLiteral("Serial #: ") + serial,
            QStringLiteral("Cumulative pressurizations: ") + cumulativePressurizations,
            QStringLiteral("Cumulative Time: ") + cumulativeTime};
}

QByteArray ChartPng(SessionChart& chart)
{
    const double ratio = chart.devicePixelRatioF();
    // Width and height are in widget units and the ratio scales them: a 1000 x 650 chart at ratio
    // 2 gives 2000 x 1300 pixels.
    const QPixmap picture = chart.toPixmap(chart.width(), chart.height(), ratio);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (picture.isNull() || !buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
        return QByteArray();
    return bytes;
}

// The picture tells what the file lacks under the session's title; the chart is left as it was.
QByteArray ChartPngWithNotices(SessionChart& chart, const QStringList& notices)
{
    if (notices.isEmpty())
        return ChartPng(chart);
    // toPixmap lays out and draws the chart anew, so the notices appear in the picture without a
    // replot before it.
    const QStringList shown = chart.titleLines();
    for (const QString& notice : notices)
        chart.appendTitleLine(notice);
    const QByteArray bytes = ChartPng(chart);
    chart.setTitle(shown);
    chart.replot();
    return bytes;
}

QByteArray ChartPdf(SessionChart& chart, const QStringList& extraTitleLines)
{
    return WritePdf(
        chart, 1, [](int) {}, extraTitleLines);
}

QByteArray SessionsPdf(SessionChart& chart, const QList<Session>& sessions,
                       const QStringList& titles, const QStringList& extraTitleLines)
{
    return WritePdf(
        chart, int(sessions.size()),
        [&](int page) { ShowSession(chart, sessions.at(page), titles.value(page)); },
        extraTitleLines);
}

QStringList ContentPrintLines(const DataMemoryContent& content)
{
    const UploadHeader& h = content.header;
    const HeaderSummary summary = MakeHeaderSummary(
        h.present, h.serial, h.uploadDate, h.uploadTime, content.status.cumulativePressurizations,
        content.status.cumulativeTime, true, content.firstNameTag);
    return PrintHeaderLines(summary.serial, summary.cumulativePressurizations,
                            summary.cumulativeTime)
           + content.notices;
}

ExportResult ExportSessions(const DataMemoryContent& content, int session, ExportFormat format,
                            bool withTemperature, const QDate& today, SessionChart* shown,
                            int lowAirPercent)
{
    ExportResult r;
    const QList<Session>& sessions = content.walk.sessions;
    const bool all = session == kAllSessions;
    // The first check that fails decides the problem: a PNG of all sessions is reported as
    // PngOfAll even when the file holds none. Negative numbers other than kAllSessions end as
    // NoSuchSession.
    if (!content.statusOk)
        r.problem = ExportProblem::NotRead;
    else if (all && format == ExportFormat::Png)
        r.problem = ExportProblem::PngOfAll;
    else if (all && sessions.isEmpty() && format != ExportFormat::Csv)
        r.problem = ExportProblem::NoSession;  // a CSV of none is its header row
    else if (!all && (session < 0 || session >= sessions.size()))
        r.problem = ExportProblem::NoSuchSession;
    if (r.problem != ExportProblem::None)
        return r;
    if (format == ExportFormat::Csv) {
        const StatsOptions options = StatsOptionsFor(content.ratedPressurePsi, lowAirPercent);
        r.bytes = all ? AllSessionsCsv(sessions, content.oldFirmware, today, options)
                      : SessionCsv(sessions.at(session), content.oldFirmware, today, options);
    } else if (shown && !all) {
        // The window's chart already has its lanes and session, so withTemperature plays no part
        // here. A PNG gets only the notices under the title, a PDF the serial number and totals as
        // well.
        r.bytes = format == ExportFormat::Png ? ChartPngWithNotices(*shown, content.notices)
                                              : ChartPdf(*shown, ContentPrintLines(content));
    } else {
        // The session number passes through unchanged, since DetachedChartFile also takes -1 for
        // all sessions.
        r.bytes = DetachedChartFile(
            content, session, format == ExportFormat::Png ? ChartFileKind::Png : ChartFileKind::Pdf,
            withTemperature, today);
    }
    if (r.bytes.isEmpty())
        r.problem = ExportProblem::NotDrawn;
    return r;
}

QString ExportSuffix(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Png: return QStringLiteral(".png");
    case ExportFormat::Pdf: return QStringLiteral(".pdf");
    // Leaves the switch for the shared return below, so that every path returns a suffix.
    case ExportFormat::Csv: break;
    }
    return QStringLiteral(".csv");
}

QString WithExportSuffix(const QString& path, ExportFormat format)
{
    const QString suffix = ExportSuffix(format);
    // Appends and never replaces: "log.pdf" exported as CSV becomes "log.pdf.csv", while "LOG.CSV"
    // stays as it is.
    return path.endsWith(suffix, Qt::CaseInsensitive) ? path : path + suffix;
}

QString SuggestedExportName(const QString& base, int session, ExportFormat format)
{
    // Sessions count from 0 in the code and from 1 in names, so session 0 gives "_session1".
    return (base.isEmpty() ? QStringLiteral("sessions") : base)
           + (session < 0 ? QString() : QStringLiteral("_session%1").arg(session + 1))
           + ExportSuffix(format);
}

QByteArray DetachedChartFile(const DataMemoryContent& content, int index, ChartFileKind kind,
                             bool withTemperature, const QDate& today)
{
    const QList<Session>& sessions = content.walk.sessions;
    const bool all = index == -1;
    // A widget needs a QApplication; a plain QCoreApplication, or none, makes the cast null. The
    // conditional then checks all sessions for a PDF with at least one page, and a single index
    // for its range.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !content.statusOk
        || (all ? kind != ChartFileKind::Pdf || sessions.isEmpty()
                : index < 0 || index >= sessions.size()))
        return QByteArray();
    // Made for every session in list order, so that a title's position matches its session's, as
    // SessionsPdf expects.
    QStringList titles;
    for (const Session& session : sessions)
        titles.append(SessionTitle(session, content.oldFirmware, today));

    SessionChart chart;
    chart.resize(kDetachedChartSize);
    // Series 2 is the temperature. Dropping its lane alone is not enough: the series must be off
    // too, or the legend would still list it.
    chart.setSeriesActive(2, withTemperature);
    chart.setupChartAxes(withTemperature);
    const QStringList extra = ContentPrintLines(content);
    if (all)
        return SessionsPdf(chart, sessions, titles, extra);
    ShowSession(chart, sessions.at(index), titles.value(index));
    if (kind == ChartFileKind::Pdf)
        return ChartPdf(chart, extra);
    return ChartPngWithNotices(chart, content.notices);
}

QString AskReportPdfPath(QWidget* parent, const QString& suggested, const SaveFileAsker& asker)
{
    const QStringList filters{QStringLiteral("PDF documents (*.pdf)")};
    QString chosen = filters.first();
    // A cancelled dialog gives an empty path, which is returned as it is; adding the suffix would
    // turn it into a file named ".pdf".
    const QString path = asker ? asker(parent, suggested, filters, &chosen)
                               : QFileDialog::getSaveFileName(parent, QStringLiteral("Report"),
                                                              suggested, filters.first(), &chosen);
    // The one type there is implies the extension, as with Export.
    return path.isEmpty() ? path : WithExportSuffix(path, ExportFormat::Pdf);
}

}  // namespace vek
