#include "viewer/chartexport.h"

#include "viewer/chart.h"
#include "viewer/printing.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPixmap>

namespace vek {

QByteArray ChartPng(SessionChart& chart)
{
    const double ratio = chart.devicePixelRatioF();
    const QPixmap picture = chart.toPixmap(chart.width(), chart.height(), ratio);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (picture.isNull() || !buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
        return QByteArray();
    return bytes;
}

QByteArray ChartPdf(SessionChart& chart, const QStringList& extraTitleLines)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return QByteArray();
    const QStringList shown = chart.TitleLines();
    bool drawn = false;
    {
        QPdfWriter pdf(&buffer);
        pdf.setCreator(QStringLiteral("VekLink"));
        pdf.setTitle(shown.value(0));
        pdf.setPageOrientation(QPageLayout::Landscape);
        // The print margins count from the paper's edge, as on a printer.
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        for (const QString& line : extraTitleLines)
            chart.AppendTitleLine(line);
        QCPPainter painter;
        if (painter.begin(&pdf)) {
            PaintChartPage(painter, QRectF(0, 0, pdf.width(), pdf.height()), chart);
            drawn = painter.end();
        }
    }
    chart.SetTitle(shown);
    chart.replot();
    return drawn ? bytes : QByteArray();
}

}  // namespace vek
