#include "viewer/printing.h"

#include "core/paths.h"
#include "viewer/chart.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>

namespace vek {

QRectF ChartPrintRect(const QRectF& page, const QSizeF& chartSize, const QMarginsF& m)
{
    const QRectF inner(page.left() + page.width() * m.left() / 100.0,
                       page.top() + page.height() * m.top() / 100.0,
                       page.width() * (100.0 - m.left() - m.right()) / 100.0,
                       page.height() * (100.0 - m.top() - m.bottom()) / 100.0);
    if (chartSize.isEmpty() || inner.isEmpty())
        return inner;
    const QSizeF fitted = chartSize.scaled(inner.size(), Qt::KeepAspectRatio);
    return QRectF(inner.left() + (inner.width() - fitted.width()) / 2.0,
                  inner.top() + (inner.height() - fitted.height()) / 2.0, fitted.width(),
                  fitted.height());
}

QSizeF ChartPaintSize(const SessionChart& chart)
{
    if (chart.width() >= 200 && chart.height() >= 150)
        return QSizeF(chart.size());
    return QSizeF(830, 600);
}

void PaintChartPage(QCPPainter& painter, const QRectF& page, SessionChart& chart)
{
    // Laid out at the screen width and in the proportions of the page inside its margins, so
    // that the chart fills that area instead of a strip of it.
    const QRectF inner = ChartPrintRect(page, QSizeF(), SessionChart::printMarginsPercent());
    if (inner.isEmpty())
        return;
    // Wide enough that the page's height gives every lane its least height.
    const double width =
        qMax(ChartPaintSize(chart).width(), SessionChart::minimumChartHeight(chart.seriesActive(2))
                                                * inner.width() / inner.height());
    const QSizeF size(width, width * inner.height() / inner.width());
    const QRectF target = ChartPrintRect(page, size, SessionChart::printMarginsPercent());
    if (target.isEmpty())
        return;
    painter.save();
    painter.translate(target.topLeft());
    // The chart is laid out at its screen size and scaled onto the page as a whole; its fonts
    // are pixel-sized, so texts keep their proportions on any device.
    const double scale = target.width() / size.width();
    painter.scale(scale, scale);
    chart.toPainter(&painter, int(size.width()), int(size.height()));
    painter.restore();
    // Back to the layout of the screen.
    chart.replot();
}

namespace {

// The printer's page as a PDF in memory, with the printer's paper, orientation and resolution.
QByteArray PdfOfPage(const QPrinter& printer, SessionChart& chart)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return QByteArray();
    {
        QPdfWriter pdf(&buffer);
        pdf.setCreator(QStringLiteral("VekLink"));
        pdf.setTitle(printer.docName());
        pdf.setResolution(printer.resolution());
        pdf.setPageLayout(printer.pageLayout());
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));  // margins count from the paper's edge
        QCPPainter painter;
        if (!painter.begin(&pdf))
            return QByteArray();
        PaintChartPage(painter, QRectF(0, 0, pdf.width(), pdf.height()), chart);
        if (!painter.end())
            return QByteArray();
    }
    return bytes;
}

}  // namespace

bool PrintChart(QPrinter& printer, SessionChart& chart, QString* error)
{
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        const QByteArray pdf = PdfOfPage(printer, chart);
        return !pdf.isEmpty() && WriteFileAtomically(printer.outputFileName(), pdf, error);
    }
    printer.setFullPage(true);  // margins count from the paper's edge
    QCPPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    PaintChartPage(painter, QRectF(QPointF(0, 0), paper.size()), chart);
    return painter.end();
}

bool RunPrinterSetup(QPrinter& printer, QWidget* parent)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace vek
