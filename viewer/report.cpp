#include "viewer/report.h"

#include "core/settings.h"
#include "datalog/sessionevents.h"
#include "datalog/sessionstats.h"
#include "datalog/sessionsummary.h"
#include "viewer/chart.h"
#include "viewer/chartexport.h"
#include "viewer/chartparts.h"

#include <QApplication>
#include <qcustomplot.h>

namespace vek {

namespace {

// The chart's texts are sized in pixels (11 for the lane and axis labels); drawn this many
// points high on paper, they stay legible.
constexpr double kChartLabelPoints = 8.5;
constexpr int kChartLabelPixels = 11;
// The last chart shares its page with the closing block only when its lanes keep this much more
// than their least height: squeezed to the least, the temperature's labels crowd.
constexpr double kShareWithClosing = 1.3;

// The chart as the report draws it: the series' names in the legend dark enough to read on
// white paper, in their own hues.
void ReadyForPaper(SessionChart& chart)
{
    for (int i = 1; i <= SessionChart::kSeriesCount; ++i)
        if (QCPPlottableLegendItem* item = chart.legend->itemWithPlottable(chart.series(i)))
            item->setTextColor(ReadableOnWhite(SessionChart::seriesColor(i)));
}

// The chart across the page width in the height the page has left: the labels keep their
// size on paper, and a page with too little room for every lane passes the chart to the next.
// The last chart leaves room for the closing block where the lanes still have theirs.
bool PlaceChart(ReportPages& pages, SessionChart& chart, QCPPainter& painter, bool withTemperature,
                bool last)
{
    const double widthPoints = pages.width() / pages.pixelsPerPoint();
    const int layoutWidth = int(widthPoints * kChartLabelPixels / kChartLabelPoints);
    const double scale = pages.width() / layoutWidth;
    const int least = SessionChart::minimumChartHeight(withTemperature);
    if (pages.left() / scale < least)
        pages.newPage();
    double free = pages.left();
    if (last && (free - pages.closingHeight()) / scale >= least * kShareWithClosing)
        free -= pages.closingHeight();
    const int layoutHeight = std::max(least, int(free / scale) - 2);
    return pages.box(layoutHeight * scale, [&](QPainter&, const QRectF& box) {
        chart.resize(layoutWidth, layoutHeight);
        painter.translate(box.topLeft());
        painter.scale(scale, scale);
        chart.toPainter(&painter, layoutWidth, layoutHeight);
    });
}

}  // namespace

QPageSize::PageSizeId PaperFromSetting(const QString& value, const QLocale& locale)
{
    return PaperSizeOf(value, locale) == QLatin1String("Letter") ? QPageSize::Letter
                                                                 : QPageSize::A4;
}

void TakeReportSettings(const VekSettings& settings, ReportOptions* options, QString* logoProblem)
{
    options->paper = PaperFromSetting(settings.paperSize);
    options->brigade = settings.reportBrigade;
    options->logo = ReportLogo::load(settings.reportLogo, logoProblem);
    options->lowAirPercent = settings.lowAirPercent;
}

QStringList ReportInstrumentLines(const DataMemoryContent& content, Units units)
{
    const UploadHeader& h = content.header;
    QString cylinder = CylinderText(content.cylinder);
    if (cylinder.isEmpty())
        cylinder = QStringLiteral("unknown");
    else if (units != Units::PsiF && content.ratedPressurePsi)
        cylinder = PressureText(*content.ratedPressurePsi, units) + QStringLiteral(" (") + cylinder
                   + QLatin1Char(')');
    return {
        QStringLiteral("Serial #: ") + (h.present ? h.serial : QStringLiteral("----")),
        QStringLiteral("Firmware: %1.%2").arg(content.status.fwMajor).arg(content.status.fwMinor),
        QStringLiteral("Instrument Upload Time: ")
            + (h.present ? h.uploadDate + QLatin1Char(' ') + h.uploadTime : QStringLiteral("----")),
        QStringLiteral("Cumulative Time: %1 minutes").arg(content.status.cumulativeTime),
        QStringLiteral("Cumulative pressurizations: %1")
            .arg(content.status.cumulativePressurizations),
        QStringLiteral("Cylinder Type: ") + cylinder};
}

QStringList SessionReportSignatures()
{
    return {QStringLiteral("Technician"), QStringLiteral("Officer in charge")};
}

// The index counts from 0 and the name from 1: base "log" with session 0 gives
// "log_session1_report.pdf".
QString SuggestedReportName(const QString& base, int session)
{
    return (base.isEmpty() ? QStringLiteral("report") : base)
           + (session < 0 ? QStringLiteral("_report")
                          : QStringLiteral("_session%1_report").arg(session + 1))
           + QStringLiteral(".pdf");
}

QByteArray SessionReportPdf(const DataMemoryContent& content, const QList<int>& sessions,
                            const ReportOptions& options)
{
    const QList<Session>& all = content.walk.sessions;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !content.statusOk
        || sessions.isEmpty())
        return QByteArray();
    for (int i : sessions)
        if (i < 0 || i >= all.size())
            return QByteArray();

    ReportFrame frame;
    frame.title = QStringLiteral("Session Report");
    frame.brigade = options.brigade;
    frame.logo = options.logo;
    frame.headerLines = ReportInstrumentLines(content, options.units);
    frame.madeOn = options.madeOn;
    frame.madeBy = options.madeBy;
    frame.sources = {ReportSourceOf(
        options.sourceName.isEmpty() ? QStringLiteral("data log") : options.sourceName,
        content.walk.file)};
    frame.signatures = SessionReportSignatures();
    frame.paper = options.paper;

    SessionChart chart;
    chart.setUnits(options.units);
    chart.setSeriesActive(2, options.withTemperature);
    chart.setupChartAxes(options.withTemperature);
    ReadyForPaper(chart);
    const std::optional<int>& rated = content.ratedPressurePsi;
    const QFont heading = ReportFont(12, true);
    const QFont body = ReportFont(9.5);
    const QFont label = ReportFont(9.5, true);
    QCPPainter painter;
    const ReportBody layout = [&](ReportPages& pages) {
        // Every session comes from this one file: what it lacks stands on every page.
        pages.setNotices(content.notices);
        for (qsizetype n = 0; n < sessions.size(); ++n) {
            const Session& s = all.at(sessions.at(n));
            pages.newPage();
            if (!pages.line(SessionHeading(s, content.oldFirmware, options.today), heading, 0.5))
                return false;
            if (const std::optional<SessionStats> st =
                    ComputeSessionStats(s, StatsOptionsFor(rated, options.lowAirPercent))) {
                // The figures in per cent stand on a cylinder type that may not be the one worn:
                // that sentence stands out in red, once.
                const QString misfit = RatedPressureMisfitText(*st, options.units);
                for (const QString& sentence : StatsSentences(s, *st, options.units))
                    if (sentence != misfit && !pages.line(sentence, body))
                        return false;
                if (!misfit.isEmpty() && !pages.line(misfit, label, 0.25, ReportWarningColor()))
                    return false;
            }
            pages.space(0.4, body);
            const QList<SessionEvent> events = SessionEvents(s);
            if (!pages.line(QStringLiteral("Alarm events"), label))
                return false;
            if (events.isEmpty() && !pages.line(QStringLiteral("none"), body))
                return false;
            for (const SessionEvent& e : events)
                if (!pages.line(e.text(), body, 0.1))
                    return false;
            pages.space(0.6, body);
            if (pages.drawing()) {
                ShowSession(chart, s, QString());
                chart.setTitle({});
            }
            if (!PlaceChart(pages, chart, painter, options.withTemperature,
                            n + 1 == sessions.size()))
                return false;
        }
        return true;
    };
    return RenderReportPdf(frame, layout, &painter);
}

}  // namespace vek
