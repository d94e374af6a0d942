#pragma once
// The chart as a picture file: PNG as it is on the screen, PDF as the printed page.
#include "datalog/datamemory.h"
#include "datalog/sessions.h"
#include "datalog/sessionstats.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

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
QByteArray ChartPngWithNotices(SessionChart& chart, const QStringList& notices);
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

// The lines a printout and a PDF carry under the session's title (serial number and totals),
// made from the file's decoded content.
QStringList ContentPrintLines(const DataMemoryContent& content);

// One export of a loaded file, for the viewer's "Export" menu and `veklink-cli export` alike:
// the checks and the bytes. `session` counts from 0 in list order; -1 stands for all sessions
// (one CSV table, or a PDF page each; a PNG holds one session). `shown`: the window's chart while
// it shows that session, drawn at its size and zoom; null draws a chart of its own.
enum class ExportFormat { Csv, Png, Pdf };
constexpr int kAllSessions = -1;
enum class ExportProblem {
    None,
    NotRead,        // the status block could not be read: content.error says why
    NoSuchSession,  // no session of that number
    NoSession,      // a chart of all sessions of a file that holds none
    PngOfAll,       // a PNG of all sessions
    NotDrawn        // the chart could not be drawn
};
struct ExportResult {
    QByteArray bytes;
    ExportProblem problem = ExportProblem::None;
};
// lowAirPercent: the setting, for the CSV's minutes left.
ExportResult ExportSessions(const DataMemoryContent& content, int session, ExportFormat format,
                            bool withTemperature, const QDate& today, SessionChart* shown = nullptr,
                            int lowAirPercent = kDefaultLowAirPercent);

// ".csv", ".png", ".pdf"; the path with it appended unless it ends so already (any letter
// case); and the name an export is offered under, from the data log's base name (or the name
// the window shows it by): "<log>_session2.csv", "<log>.csv" for all sessions, "sessions.csv"
// without one.
QString ExportSuffix(ExportFormat format);
QString WithExportSuffix(const QString& path, ExportFormat format);
QString SuggestedExportName(const QString& baseName, int session, ExportFormat format);

// Answers a save dialog in a test's place: the file name and the chosen filter.
using SaveFileAsker = std::function<QString(QWidget* parent, const QString& suggested,
                                            const QStringList& filters, QString* chosen)>;
// The PDF file a report goes to: asked with the asker when one is given, else with the save
// dialog titled "Report"; ".pdf" added when missing. Empty when cancelled.
QString AskReportPdfPath(QWidget* parent, const QString& suggested, const SaveFileAsker& asker);

}  // namespace vek
