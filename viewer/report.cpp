#include "viewer/report.h"

#include "core/settings.h"
#include "core/textroutines.h"
#include "viewer/chart.h"
#include "viewer/chartexport.h"
#include "datalog/sessionstats.h"
#include "datalog/sessionsummary.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QPdfWriter>
#include <qcustomplot.h>

namespace vek {

namespace {

QFont ReportFont(double points, bool bold = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Lays out lines and pictures down the printable area, starting a new page when one is full.
class PageFlow {
public:
    PageFlow(QPdfWriter& pdf, QCPPainter& painter, const QStringList& header)
        : pdf_(pdf), painter_(painter), header_(header)
    {
    }
    bool begin()
    {
        if (!painter_.begin(&pdf_))
            return false;
        area_ = QRectF(0, 0, pdf_.width(), pdf_.height());
        drawHeader();
        return true;
    }
    bool newPage()
    {
        if (!pdf_.newPage())
            return false;
        drawHeader();
        return true;
    }
    double left() const { return area_.height() - y_; }
    double width() const { return area_.width(); }
    bool ensure(double height) { return left() >= height || newPage(); }
    bool line(const QString& text, const QFont& font, double gapAfter = 0.25)
    {
        painter_.setFont(font);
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
    void space(double lines, const QFont& font)
    {
        y_ += QFontMetricsF(font, &pdf_).height() * lines;
    }
    bool chart(SessionChart& chart, const QSize& layoutSize)
    {
        const double scale = width() / layoutSize.width();
        const double height = layoutSize.height() * scale;
        if (!ensure(height))
            return false;
        painter_.save();
        painter_.translate(0, y_);
        painter_.scale(scale, scale);
        chart.toPainter(&painter_, layoutSize.width(), layoutSize.height());
        painter_.restore();
        y_ += height;
        return true;
    }

private:
    void drawHeader()
    {
        y_ = 0;
        const QFont title = ReportFont(14, true);
        const QFont body = ReportFont(9);
        painter_.setPen(Qt::black);
        painter_.setFont(title);
        const QFontMetricsF tm(title, &pdf_);
        painter_.drawText(QRectF(0, 0, width(), tm.height()), Qt::AlignLeft,
                          QStringLiteral("Incident Report"));
        y_ += tm.height() * 1.2;
        painter_.setFont(body);
        const QFontMetricsF bm(body, &pdf_);
        // Two columns of instrument lines.
        const qsizetype half = (header_.size() + 1) / 2;
        for (qsizetype i = 0; i < half; ++i) {
            painter_.drawText(QRectF(0, y_, width() / 2, bm.height()), Qt::AlignLeft,
                              header_.at(i));
            if (i + half < header_.size())
                painter_.drawText(QRectF(width() / 2, y_, width() / 2, bm.height()), Qt::AlignLeft,
                                  header_.at(i + half));
            y_ += bm.height();
        }
        y_ += bm.height() * 0.4;
        painter_.setPen(QPen(QColor(120, 120, 120), 2));
        painter_.drawLine(QPointF(0, y_), QPointF(width(), y_));
        painter_.setPen(Qt::black);
        y_ += bm.height() * 0.8;
    }

    QPdfWriter& pdf_;
    QCPPainter& painter_;
    QStringList header_;
    QRectF area_;
    double y_ = 0;
};

}  // namespace

QPageSize::PageSizeId PaperFromSetting(const QString& value, const QLocale& locale)
{
    return PaperSizeOf(value, locale) == QLatin1String("Letter") ? QPageSize::Letter
                                                                 : QPageSize::A4;
}

QStringList ReportInstrumentLines(const DataMemoryContent& content)
{
    const UploadHeader& h = content.header;
    const QString cylinder = CylinderText(content.cylinder);
    return {
        QStringLiteral("Serial #: ") + (h.present ? h.serial : QStringLiteral("----")),
        QStringLiteral("Firmware: %1.%2").arg(content.status.fwMajor).arg(content.status.fwMinor),
        QStringLiteral("Instrument Upload Time: ")
            + (h.present ? h.uploadDate + QLatin1Char(' ') + h.uploadTime : QStringLiteral("----")),
        QStringLiteral("Cumulative Time: %1 minutes").arg(content.status.cumulativeTime),
        QStringLiteral("Cumulative pressurizations: %1")
            .arg(content.status.cumulativePressurizations),
        QStringLiteral("Cylinder Type: ")
            + (cylinder.isEmpty() ? QStringLiteral("unknown") : cylinder)};
}

QString SuggestedReportName(const QString& base, int session)
{
    return (base.isEmpty() ? QStringLiteral("report") : base)
           + (session < 0 ? QStringLiteral("_report")
                          : QStringLiteral("_session%1_report").arg(session + 1))
           + QStringLiteral(".pdf");
}

QByteArray IncidentReportPdf(const DataMemoryContent& content, const QList<int>& sessions,
                             const ReportOptions& options)
{
    const QList<Session>& all = content.walk.sessions;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !content.statusOk
        || sessions.isEmpty())
        return QByteArray();
    for (int i : sessions)
        if (i < 0 || i >= all.size())
            return QByteArray();

    const std::optional<int>& rated = content.ratedPressurePsi;
    // Wide and low: across the page width, with room for the figures above it.
    const QSize chartSize(1000, 820);
    SessionChart chart;
    chart.resize(chartSize);
    chart.SetUnits(options.units);
    chart.SetSeriesActive(2, options.withTemperature);
    chart.SetupChartAxes(options.withTemperature);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return QByteArray();
    bool ok = true;
    {
        QPdfWriter pdf(&buffer);
        pdf.setCreator(QStringLiteral("VekLink"));
        pdf.setTitle(QStringLiteral("Incident Report"));
        pdf.setResolution(300);
        pdf.setPageSize(QPageSize(options.paper));
        pdf.setPageOrientation(QPageLayout::Portrait);
        pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        QCPPainter painter;
        PageFlow flow(pdf, painter, ReportInstrumentLines(content));
        ok = flow.begin();
        const QFont heading = ReportFont(12, true);
        const QFont body = ReportFont(9.5);
        const QFont label = ReportFont(9.5, true);
        for (qsizetype n = 0; ok && n < sessions.size(); ++n) {
            const Session& s = all.at(sessions.at(n));
            if (n > 0)
                ok = flow.newPage();
            const QString title = SessionHeading(s, content.oldFirmware, options.today);
            ok = ok && flow.line(title, heading, 0.5);
            if (const std::optional<SessionStats> st = ComputeSessionStats(s, rated))
                for (const QString& sentence : StatsSentences(*st, options.units))
                    ok = ok && flow.line(sentence, body);
            flow.space(0.4, body);
            const QList<AlarmEvent> events = AlarmEvents(s);
            ok = ok && flow.line(QStringLiteral("Alarm events"), label);
            if (events.isEmpty())
                ok = ok && flow.line(QStringLiteral("none"), body);
            for (const AlarmEvent& e : events)
                ok = ok && flow.line(e.text(), body, 0.1);
            flow.space(0.6, body);
            ShowSession(chart, s, QString());
            chart.SetTitle({});
            chart.replot();
            ok = ok && flow.chart(chart, chartSize);
        }
        if (painter.isActive())
            ok = painter.end() && ok;
    }
    return ok ? bytes : QByteArray();
}

}  // namespace vek
