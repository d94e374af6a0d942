#include "viewer/incidentreport.h"

#include "core/numbertext.h"
#include "viewer/incidentchart.h"

#include <QApplication>
#include <QBuffer>
#include <QFontMetricsF>
#include <QPdfWriter>
#include <QRegularExpression>
#include <algorithm>
#include <qcustomplot.h>

namespace vek {

namespace {

QFont PageFont(double points, bool bold = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

QString ClockOrDash(const std::optional<QDateTime>& t)
{
    return t && t->isValid() ? t->toString(QStringLiteral("hh:mm")) : QStringLiteral("-");
}

QString OrDash(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// Lines, tables and the chart down the page; a footer with "Page N of M" on each page. The
// total is known only after a first pass, so the report is drawn twice.
class IncidentPages {
public:
    IncidentPages(QPdfWriter& pdf, QCPPainter& painter, const QString& footer, int total)
        : pdf_(pdf), painter_(painter), footer_(footer), total_(total)
    {
    }
    bool begin()
    {
        if (!painter_.begin(&pdf_))
            return false;
        const double footerHeight = QFontMetricsF(PageFont(8), &pdf_).height() * 2;
        area_ = QRectF(0, 0, pdf_.width(), pdf_.height() - footerHeight);
        return true;
    }
    bool end()
    {
        drawFooter();
        return painter_.end();
    }
    int pages() const { return page_; }
    double width() const { return area_.width(); }
    double left() const { return area_.height() - y_; }
    bool ensure(double height)
    {
        if (left() >= height)
            return true;
        drawFooter();
        if (!pdf_.newPage())
            return false;
        ++page_;
        y_ = 0;
        return true;
    }
    bool line(const QString& text, const QFont& font, double gapAfter = 0.2)
    {
        painter_.setFont(font);
        painter_.setPen(Qt::black);
        const QFontMetricsF m(font, &pdf_);
        const QRectF box =
            m.boundingRect(QRectF(0, 0, width(), 1e6), Qt::TextWordWrap | Qt::AlignLeft, text);
        if (!ensure(box.height()))
            return false;
        painter_.drawText(QRectF(0, y_, width(), box.height()), Qt::TextWordWrap | Qt::AlignLeft,
                          text);
        y_ += box.height() + m.height() * gapAfter;
        return true;
    }
    // One row of cells in columns of the given shares of the width.
    bool row(const QStringList& cells, const QList<double>& shares, const QFont& font)
    {
        const QFontMetricsF m(font, &pdf_);
        if (!ensure(m.height() * 1.3))
            return false;
        painter_.setFont(font);
        painter_.setPen(Qt::black);
        double x = 0;
        for (qsizetype i = 0; i < cells.size() && i < shares.size(); ++i) {
            const double w = width() * shares.at(i);
            painter_.drawText(QRectF(x, y_, w - m.averageCharWidth(), m.height()),
                              Qt::AlignLeft | Qt::AlignVCenter,
                              m.elidedText(cells.at(i), Qt::ElideRight, w - m.averageCharWidth()));
            x += w;
        }
        y_ += m.height() * 1.3;
        return true;
    }
    void space(double lines, const QFont& font)
    {
        y_ += QFontMetricsF(font, &pdf_).height() * lines;
    }
    bool chart(QCustomPlot& plot, const QSize& layoutSize)
    {
        const double scale = width() / layoutSize.width();
        const double height = layoutSize.height() * scale;
        if (!ensure(height))
            return false;
        painter_.save();
        painter_.translate(0, y_);
        painter_.scale(scale, scale);
        plot.toPainter(&painter_, layoutSize.width(), layoutSize.height());
        painter_.restore();
        y_ += height;
        return true;
    }

private:
    void drawFooter()
    {
        const QFont f = PageFont(8);
        const QFontMetricsF m(f, &pdf_);
        painter_.setFont(f);
        painter_.setPen(Qt::black);
        const QRectF box(0, pdf_.height() - m.height() * 1.2, width(), m.height());
        painter_.drawText(box, Qt::AlignLeft, footer_);
        painter_.drawText(box, Qt::AlignRight,
                          QStringLiteral("Page %1 of %2").arg(page_).arg(std::max(total_, page_)));
    }

    QPdfWriter& pdf_;
    QCPPainter& painter_;
    QString footer_;
    int total_ = 0;
    int page_ = 1;
    QRectF area_;
    double y_ = 0;
};

QStringList DetailLines(const IncidentDetails& d)
{
    QStringList lines;
    const QList<QPair<QString, QString>> fields{{QStringLiteral("Incident"), d.number},
                                                {QStringLiteral("Title"), d.title},
                                                {QStringLiteral("Place"), d.place},
                                                {QStringLiteral("Officer"), d.officer},
                                                {QStringLiteral("Notes"), d.notes}};
    for (const auto& [label, value] : fields)
        if (!value.isEmpty())
            lines << label + QStringLiteral(": ") + value;
    return lines;
}

// Draws the whole report; the page count it reached, or 0 when drawing failed.
int DrawReport(QPdfWriter& pdf, const Incident& incident, const IncidentReportOptions& options,
               IncidentChart& chart, const QSize& chartSize, int total)
{
    QString footer = QStringLiteral("Made on %1")
                         .arg(options.madeOn.toString(QStringLiteral("yyyy-MM-dd hh:mm t")));
    if (!options.madeBy.isEmpty())
        footer += QStringLiteral(" by ") + options.madeBy;
    QCPPainter painter;
    IncidentPages pages(pdf, painter, footer, total);
    if (!pages.begin())
        return 0;
    const QFont title = PageFont(14, true), heading = PageFont(11, true), body = PageFont(9.5);
    const QFont small = PageFont(8.5), smallBold = PageFont(8.5, true);
    bool ok = pages.line(QStringLiteral("Incident Report"), title, 0.4);
    for (const QString& l : DetailLines(incident.details))
        ok = ok && pages.line(l, body, 0.1);
    pages.space(0.5, body);
    ok = ok && pages.chart(chart, chartSize);
    pages.space(0.5, body);
    ok = ok && pages.line(QStringLiteral("Wearers"), heading, 0.3);
    const QList<double> shares{0.17, 0.08, 0.15, 0.08, 0.08, 0.12, 0.08, 0.12, 0.12};
    ok = ok && pages.row(IncidentTableHeadings(options.units), shares, smallBold);
    for (const QStringList& r : IncidentTableRows(incident, options.units))
        ok = ok && pages.row(r, shares, small);
    pages.space(0.6, body);
    ok = ok && pages.line(QStringLiteral("Alarm events"), heading, 0.3);
    const QStringList alarms = IncidentAlarmLines(incident);
    if (alarms.isEmpty())
        ok = ok && pages.line(QStringLiteral("none"), body);
    for (const QString& a : alarms)
        ok = ok && pages.line(a, body, 0.05);
    pages.space(0.6, body);
    ok = ok && pages.line(QStringLiteral("Sources"), heading, 0.3);
    for (const IncidentWearer& w : incident.wearers)
        ok = ok && pages.line(w.label() + QStringLiteral(": ") + w.source, small, 0.05);
    const int reached = pages.pages();
    ok = pages.end() && ok;
    return ok ? reached : 0;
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
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.time < b.time; });
    QStringList out;
    for (const Line& l : lines)
        out << l.text;
    return out;
}

QString SuggestedIncidentReportName(const Incident& incident)
{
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
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || incident.wearers.isEmpty())
        return QByteArray();
    // 12-pixel labels come out at about 8 pt across the page width.
    const QSize chartSize(760, 430);
    IncidentChart chart;
    chart.resize(chartSize);
    chart.SetIncident(incident, options.units);
    chart.replot();

    const auto draw = [&](int total, QByteArray* bytes) {
        QBuffer buffer(bytes);
        if (!buffer.open(QIODevice::WriteOnly))
            return 0;
        QPdfWriter pdf(&buffer);
        pdf.setCreator(QStringLiteral("VekLink"));
        pdf.setTitle(QStringLiteral("Incident Report"));
        pdf.setResolution(300);
        pdf.setPageSize(QPageSize(options.paper));
        pdf.setPageOrientation(QPageLayout::Portrait);
        pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        return DrawReport(pdf, incident, options, chart, chartSize, total);
    };
    QByteArray first, bytes;
    const int total = draw(0, &first);
    if (total == 0 || draw(total, &bytes) != total)
        return QByteArray();
    return bytes;
}

}  // namespace vek
