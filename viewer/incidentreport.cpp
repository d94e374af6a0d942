/*
 * Turns an incident into a PDF report: heading fields, the pressure chart, a table with a row per
 * wearer and a time-ordered list of alarms. The table and alarm functions return plain text lists,
 * and IncidentPdf lays them out. It prepares a frame and a body callback and hands both to
 * RenderReportPdf with a painter of the kind the chart needs. The callback reports through its
 * bool result whether its drawing calls succeeded.
 */
#include "viewer/incidentreport.h"

#include "core/numbertext.h"
#include "viewer/incidentchart.h"
#include "viewer/reportpage.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <algorithm>
#include <qcustomplot.h>

namespace vek {

namespace {

QString ClockOrDash(const std::optional<QDateTime>& t)
{
    return t && t->isValid() ? t->toString(QStringLiteral("hh:mm")) : QStringLiteral("-");
}

QString OrDash(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

QStringList DetailLines(const IncidentDetails& d)
{
    QStringList lines;
    const QList<QPair<QString, QString>> fields{{QStringLiteral("Incident"), d.number},
                                                {QStringLiteral("Title"), d.title},
                                                {QStringLiteral("Place"), d.place},
                                                {QStringLiteral("Officer"), d.officer}};
    for (const auto& [label, value] : fields)
        if (!value.isEmpty())
            lines << label + QStringLiteral(": ") + value;
    return lines;
}

// One row of cells in columns of the given shares of the width.
bool TableRow(ReportPages& pages, const QStringList& cells, const QList<double>& shares,
              const QFont& font)
{
    // Rows are 1.6 times the font size: 8.5 points give 13.6 points, converted to page pixels. The
    // font must be set in points, as pointSizeF() is -1 for one set in pixels.
    const double height = font.pointSizeF() * pages.pixelsPerPoint() * 1.6;
    return pages.box(height, [&](QPainter& p, const QRectF& r) {
        p.setFont(font);
        p.setPen(Qt::black);
        const QFontMetricsF m(font, p.device());
        double x = r.left();
        // Stops at the shorter list, so a cell without a share is dropped instead of read out of
        // range.
        for (qsizetype i = 0; i < cells.size() && i < shares.size(); ++i) {
            const double w = r.width() * shares.at(i);
            // Keeps about one character free at the right of each column, so an elided text does
            // not run into the next.
            const double room = w - m.averageCharWidth();
            p.drawText(QRectF(x, r.top(), room, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       m.elidedText(cells.at(i), Qt::ElideRight, room));
            x += w;
        }
    });
}

}  // namespace

QStringList IncidentTableHeadings(Units units)
{
    return {QStringLiteral("Wearer"),   QStringLiteral("Serial"),
            QStringLiteral("Start"),    QStringLiteral("Air draw"),
            QStringLiteral("Minutes"),  QStringLiteral("Air used (%1)").arg(PressureUnit(units)),
            QStringLiteral("Low air"),  QStringLiteral("Evacuation"),
            QStringLiteral("Confirmed")};
}

// The nine cells must stay in the order of IncidentTableHeadings and of the column shares in
// IncidentPdf; a column added here has to be added in both.
QList<QStringList> IncidentTableRows(const Incident& incident, Units units)
{
    QList<QStringList> rows;
    for (const IncidentWearer& w : incident.wearers) {
        rows.append(
            {w.label(), OrDash(w.serial),
             w.start ? w.start->toString(QStringLiteral("yyyy-MM-dd hh:mm")) : QStringLiteral("-"),
             ClockOrDash(w.airDrawStart()), FigureText(w.stats.durationMin),
             PressureNumber(w.stats.airUsedPsi, units), ClockOrDash(w.lowAir()),
             ClockOrDash(w.firstTime(SessionAlarm::Evacuation)),
             ClockOrDash(w.firstTime(SessionAlarm::EvacuationConfirmed))});
    }
    return rows;
}

QStringList IncidentAlarmLines(const Incident& incident)
{
    struct Line {
        QDateTime time;
        QString text;
    };
    QList<Line> lines;
    for (const IncidentWearer& w : incident.wearers)
        for (const IncidentAlarm& a : w.alarms())
            if (a.time.isValid())
                lines.append({a.time, a.time.toString(QStringLiteral("hh:mm"))
                                          + QStringLiteral("  ") + w.label() + QStringLiteral("  ")
                                          + a.name});
    // Alarms are gathered wearer by wearer, so they need sorting; the stable sort keeps the
    // wearers' order for alarms at the same time.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.time < b.time; });
    QStringList out;
    for (const Line& l : lines)
        out << l.text;
    return out;
}

QString SuggestedIncidentReportName(const Incident& incident)
{
    // The incident number names the file; without one the first wearer's start does, if there is
    // one. A number of 24/117 becomes incident_24_117.pdf.
    QString key = incident.details.number;
    if (key.isEmpty() && !incident.wearers.isEmpty() && incident.wearers.first().start)
        key = incident.wearers.first().start->toString(QStringLiteral("yyyy-MM-dd hh-mm"));
    // Only what every file system takes in a name.
    key.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9 ._-]")), QStringLiteral("_"));
    return key.isEmpty() ? QStringLiteral("incident.pdf")
                         : QStringLiteral("incident_%1.pdf").arg(key.trimmed());
}

QByteArray IncidentPdf(const Incident& incident, const IncidentReportOptions& options)
{
    // The chart is a widget and needs a QApplication; a console or GUI-only application object, or
    // an incident without wearers, gives an empty result.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || incident.wearers.isEmpty())
        return QByteArray();
    // 12-pixel labels come out at about 8 pt across the page width.
    const QSize chartSize(760, 430);
    // Lives until the function returns, because the body below holds it by reference and draws it
    // while RenderReportPdf runs.
    IncidentChart chart;
    chart.resize(chartSize);
    chart.setIncident(incident, options.units);
    chart.replot();

    ReportFrame frame;
    frame.title = QStringLiteral("Incident Report");
    frame.brigade = options.brigade;
    frame.logo = options.logo;
    frame.headerLines = DetailLines(incident.details);
    frame.madeOn = options.madeOn;
    frame.madeBy = options.madeBy;
    frame.paper = options.paper;
    frame.signatures = {QStringLiteral("Technician"), QStringLiteral("Officer in charge")};
    QStringList notices;
    for (const IncidentWearer& w : incident.wearers) {
        // Only the first 16 characters of the checksum go into the source list.
        if (!w.fileName.isEmpty())
            frame.sources.append({w.fileName, w.sha256.left(16)});
        for (const QString& n : w.notices)
            notices << w.label() + QStringLiteral(": ") + n;
    }

    const auto body = [&](ReportPages& pages) {
        pages.setNotices(notices);
        const QFont heading = ReportFont(11, true), text = ReportFont(9.5);
        const QFont small = ReportFont(8.5), smallBold = ReportFont(8.5, true);
        // Once a step fails, ok stays false and the later && skips the remaining drawing calls;
        // the space() calls still run.
        bool ok = true;
        if (!incident.details.notes.isEmpty())
            ok = pages.line(QStringLiteral("Notes: ") + incident.details.notes, text, 0.5);
        // Keeps the chart's 760 to 430 proportions at full page width: on a page 1520 wide it is
        // 860 high, and the scale below is 2 both ways.
        const double height = pages.width() * chartSize.height() / chartSize.width();
        ok = ok && pages.box(height, [&](QPainter& p, const QRectF& r) {
            p.save();
            p.translate(r.topLeft());
            p.scale(r.width() / chartSize.width(), r.height() / chartSize.height());
            // The painter is the chart's own kind: RenderReportPdf is handed one below.
            chart.toPainter(static_cast<QCPPainter*>(&p), chartSize.width(), chartSize.height());
            p.restore();
        });
        pages.space(0.5, text);
        ok = ok && pages.line(QStringLiteral("Wearers"), heading, 0.3);
        // One share per heading, nine in all; together they add up to 1, the full row width.
        const QList<double> shares{0.17, 0.08, 0.15, 0.08, 0.08, 0.12, 0.08, 0.12, 0.12};
        ok = ok && TableRow(pages, IncidentTableHeadings(options.units), shares, smallBold);
        for (const QStringList& r : IncidentTableRows(incident, options.units))
            ok = ok && TableRow(pages, r, shares, small);
        pages.space(0.6, text);
        ok = ok && pages.line(QStringLiteral("Alarm events"), heading, 0.3);
        const QStringList alarms = IncidentAlarmLines(incident);
        if (alarms.isEmpty())
            ok = ok && pages.line(QStringLiteral("none"), text);
        for (const QString& a : alarms)
            ok = ok && pages.line(a, text, 0.05);
        return ok;
    };
    QCPPainter painter;
    return RenderReportPdf(frame, body, &painter);
}

}  // namespace vek
