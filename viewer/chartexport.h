#pragma once
// The chart as a picture file: PNG as it is on the screen, PDF as the printed page.
#include <QByteArray>
#include <QStringList>

namespace vek {

class SessionChart;

// At the chart's size times its device pixel ratio; empty when it cannot be drawn.
QByteArray ChartPng(SessionChart& chart);
// One landscape page: the chart's title, then extraTitleLines, then the chart, laid out as the
// printout. The chart's title is restored afterwards. Empty when it cannot be drawn.
QByteArray ChartPdf(SessionChart& chart, const QStringList& extraTitleLines);

}  // namespace vek
