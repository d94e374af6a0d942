#pragma once
// Printing of the viewer's chart: one page with the chart and its title lines filling the page
// inside the print margins.
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <functional>

class QCPPainter;
class QPrinter;
class QString;
class QWidget;

namespace vek {

class SessionChart;

// Where the chart goes on a page: the page less the margins (percent of the page's width and
// height), shrunk to the chart's proportions and centred in what is left.
QRectF ChartPrintRect(const QRectF& page, const QSizeF& chartSize, const QMarginsF& marginsPercent);

// The size the chart is laid out at for a page: its size on the screen, or a landscape default
// while it has none.
QSizeF ChartPaintSize(const SessionChart& chart);

// Paints the chart with its title onto a page that fills `page` in the painter's coordinates,
// filling the page inside the print margins.
// Any paint device serves: a printer, a PDF file, an image.
void PaintChartPage(QCPPainter& painter, const QRectF& page, SessionChart& chart);

// Prints one page on the printer as it is set up. False when the printer cannot be opened.
// Printed into a PDF file ("Print to File"), the page is drawn in memory and the file written
// whole, as an export is: a full disk leaves no cut file, and error names the file and why.
bool PrintChart(QPrinter& printer, SessionChart& chart, QString* error = nullptr);

// The printer set-up dialog; true when the user confirms it.
bool RunPrinterSetup(QPrinter& printer, QWidget* parent);

// What a window prints through: the real set-up dialog and printer unless a test that made the
// window answers them in their place.
struct PrintHooks {
    std::function<bool(QPrinter& printer, QWidget* parent)> setup = RunPrinterSetup;
    std::function<bool(QPrinter& printer, SessionChart& chart, QString* error)> printPage =
        PrintChart;
};

}  // namespace vek
