#pragma once
// The chart as a picture file: PNG as it is on the screen, PDF as the printed page.
#include "viewer/datamemory.h"
#include "viewer/sessions.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

namespace vek {

class SessionChart;

// The chart's size where there is no window to take it from (veklink-cli).
constexpr QSize kDetachedChartSize(1000, 650);

// What the viewer shows of a selected session: its title line, its minutes, the time axis over
// all of them.
void ShowSession(SessionChart& chart, const Session& session, const QString& title);

// The lines a printed page adds under the session's title: serial number and the totals, as
// the viewer's header shows them.
QStringList PrintHeaderLines(const QString& serial, const QString& cumulativePressurizations,
                             const QString& cumulativeTime);

// At the chart's size times its device pixel ratio; empty when it cannot be drawn.
QByteArray ChartPng(SessionChart& chart);
// One landscape page: the chart's title, then extraTitleLines, then the chart, laid out as the
// printout. The chart's title is restored afterwards. Empty when it cannot be drawn.
QByteArray ChartPdf(SessionChart& chart, const QStringList& extraTitleLines);
// One such page per session, in list order; each page's title is the session's in `titles`.
// The chart is left showing the last session. Empty when there is no session or it cannot be
// drawn.
QByteArray SessionsPdf(SessionChart& chart, const QList<Session>& sessions,
                       const QStringList& titles, const QStringList& extraTitleLines);

// Sessions of a loaded file drawn without a window (veklink-cli): a new chart at
// kDetachedChartSize shows them as the viewer would. `index` counts from 0; -1 stands for all
// sessions, which only a PDF holds (one page each). The notices of a file that is no whole
// download stand under the title. Empty when there is no such session, the file's status block
// was not read, or the chart cannot be drawn. Needs a QApplication.
enum class ChartFileKind { Png, Pdf };
QByteArray DetachedChartFile(const DataMemoryContent& content, int index, ChartFileKind kind,
                             bool withTemperature, const QDate& today);

}  // namespace vek
