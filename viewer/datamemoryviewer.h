#pragma once
// The data memory viewer: header with serial and totals, the chart of one session at a time,
// the session list and, for service staff, the hex view, the record log and the session table.
// The creator sets the file path (and may preset the header labels), shows the window modally
// and deletes it afterwards; the file is loaded and decoded when the window is shown.
#include "core/clock.h"
#include "core/paths.h"
#include "core/settings.h"
#include "ui/msgdialog.h"
#include "viewer/chartexport.h"
#include "datalog/datamemory.h"
#include "viewer/printing.h"
#include "datalog/sessionstats.h"
#include "datalog/units.h"

#include <QPageSize>

#include <QDialog>
#include <QLabel>
#include <QString>
#include <functional>
#include <utility>

class QAction;
class QMenu;
class QScrollArea;
class QToolButton;
class QStatusBar;
class QSplitter;
class QTableWidget;

namespace vek {

class ListView;
class Memo;
class PageControl;
class Panel;
class ToolBar;
class SessionChart;

class DataMemoryViewer : public QDialog {
    Q_OBJECT
public:
    // settings: Debug shows the service tabs, Version 2 charts without temperature. folders:
    // where exports and reports are offered; clock: today's date for the sessions' years (it
    // outlives the window). messages: how it tells what went wrong.
    DataMemoryViewer(const VekSettings& settings, const Folders& folders, const Clock& clock,
                     QWidget* parent = nullptr, Messages messages = Messages());
    ~DataMemoryViewer() override;

    // Path of the data memory file to show; set before showing.
    // The caption names the file: "Data Memory - 12345_20261214_0930.DataLog".
    void setFileName(const QString& path);
    QString fileName() const { return filePath_; }
    // The file and what its creator knows of it; the other header values stay empty until
    // loading. A title names the window, exports and reports in place of the file; the session
    // with the given start is selected when the file is loaded.
    void setDataLog(const DataLogToShow& log);

    // Shows the window modally (loading happens as it appears); returns the dialog result.
    int showModal() { return exec(); }

    void selectSession(int row, bool selected);
    // Exports without asking: the selected session as CSV, PNG or PDF, or all sessions as CSV.
    // False with a message when there is nothing to export or the file cannot be written.
    enum class ExportKind { SessionCsv, AllSessionsCsv, Png, Pdf };
    bool exportTo(ExportKind kind, const QString& path, QString* error);
    bool exportTo(int session, ExportFormat format, const QString& path, QString* error);
    // Checks that there is something to export, asks for the file name (the type chosen in the
    // dialog decides the format; its extension is added when missing), exports and names the
    // written file in the status line; a failure is shown.
    void exportWithDialog(ExportKind kind);
    // Test seam: answers the save dialog in its place (the file name and the chosen filter).
    using SaveFileAsker = std::function<QString(QWidget* parent, const QString& suggested,
                                                const QStringList& filters, QString* chosen)>;
    void setSaveFileAsker(SaveFileAsker asker) { saveFileAsker_ = std::move(asker); }
    // The printer set-up and the page printing of "Print"; the real ones unless a test answers.
    void setPrintHooks(PrintHooks hooks) { printHooks_ = std::move(hooks); }
    // "Export…" of the chart's context menu: the kind follows the chosen file type.
    void exportChooseKind();
    // The lines the printout and the PDF add under the session's title: serial and totals, and
    // what the file lacks when it is no whole download.
    QStringList printTitleLines() const;
    // The session report of the selected session (or of all) written to `path` without asking.
    bool reportTo(bool allSessions, const QString& path, QString* error);
    // What the technician should know of the last report that was written all the same (a logo
    // that cannot be read, told once a window), taken so that it is told once; empty: nothing.
    QString takeReportNote() { return std::exchange(reportNote_, QString()); }
    // Asks for the file name, then reportTo; a failure is shown, and so is its note.
    void reportWithDialog(bool allSessions);
    void showTableRowMinutes();
    void closeWindow();
    void printSession();

    // Whether the Debug setting showed the tabs.
    bool debugTabs() const { return debugTabs_; }
    // Everything decoded by the last loading.
    const DataMemoryContent& content() const { return content_; }

    // Controls, named after their role.
    QStatusBar* statusLine = nullptr;  // what the last export wrote
    ToolBar* toolBar = nullptr;
    QAction* closeAction = nullptr;
    QAction* printAction = nullptr;
    QAction* exportAction = nullptr;  // its menu: the four exports
    QMenu* exportMenu = nullptr;
    QAction* reportAction = nullptr;  // "Report…": its menu, the selected session or all
    QMenu* reportMenu = nullptr;
    QToolButton* exportButton = nullptr;  // Tab reaches both; Ctrl+E and Ctrl+R open their menus
    QToolButton* reportButton = nullptr;
    PageControl* pages = nullptr;
    QWidget* diagramPage = nullptr;  // "Diagram"
    QWidget* debugPage = nullptr;    // "Debug"

    Panel* headerPanel = nullptr;     // header
    QLabel* serialCaption = nullptr;  // "Serial #:"
    QLabel* serialLabel = nullptr;
    QLabel* tagCaption = nullptr;  // "TAG:"
    QLabel* tagLabel = nullptr;
    QLabel* uploadTimeCaption = nullptr;  // "Instrument Upload Time:"
    QLabel* uploadTimeLabel = nullptr;
    QLabel* pressurizationsCaption = nullptr;  // "Cumulative pressurizations:"
    QLabel* pressurizationsLabel = nullptr;
    QLabel* cumulativeTimeCaption = nullptr;  // "Cumulative Time:"
    QLabel* cumulativeTimeLabel = nullptr;
    QLabel* identifierCaption = nullptr;  // "Identifier:"
    QLabel* identifierLabel = nullptr;

    Panel* sessionPanel = nullptr;     // session list with its title bar
    Panel* sessionTitleBar = nullptr;  // "Session" title bar
    ListView* sessionList = nullptr;
    QScrollArea* chartScroll = nullptr;  // the chart, scrolled when the lanes need more height
    SessionChart* chart = nullptr;
    QLabel* chartHint = nullptr;         // "Wheel or drag to zoom, Home to reset", until first used
    QLabel* statsLabel = nullptr;        // the selected session's figures, under the chart
    QScrollArea* statsBox = nullptr;     // their room, the same for any number of lines
    QSplitter* chartSplitter = nullptr;  // the chart above, the summary below
    Panel* summaryTitleBar = nullptr;    // "Summary"
    QTableWidget* summaryTable = nullptr;  // one sortable row per session

    Memo* hexView = nullptr;           // hex view
    Memo* recordLog = nullptr;         // record log
    ListView* sessionTable = nullptr;  // session table

    QLabel* noticeLabel = nullptr;  // what a file cut short or left by a failed download lacks

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Keeps the Summary's height the technician left for the next viewer.
    void done(int result) override;

private:
    void buildWindow();
    void loadFile();
    void buildDiagramPage();
    void buildDebugPage();
    void showNotices();
    void buildSummaryPane(QWidget* parent);
    void fillSummary();
    // The file's cylinder type, the low-air share of the settings and the creator's capacity.
    StatsOptions statsOptionsOf() const;
    void summaryRowClicked(int tableRow);
    // The Summary pane's height with room for that many rows; the split placed for the rows
    // there are (or as the technician left it).
    int summaryHeightFor(int rows) const;
    void placeSummarySplit();

    Folders folders_;
    const Clock& clock_;
    QString filePath_;
    QString nameBase_;  // what suggested names begin with: the file's base name or the title
    std::optional<quint32> selectStart_;   // the session to select after loading
    std::optional<double> freeAirLitres_;  // the creator's capacity; a file alone knows none
    SaveFileAsker saveFileAsker_;
    PrintHooks printHooks_;
    Messages messages_;
    DataMemoryContent content_;
    bool debugTabs_ = false;
    bool withTemperature_ = true;  // Version 2: no temperature series
    Units units_ = Units::PsiF;
    int lowAirPercent_ = kDefaultLowAirPercent;
    QPageSize::PageSizeId paper_ = QPageSize::A4;
    VekSettings reportSettings_;  // the brigade and its logo
    QString reportNote_;
    bool logoTold_ = false;
    bool loaded_ = false;
    int rememberedSummary_ = 0;  // 0: none
    bool summaryMoved_ = false;
};

}  // namespace vek
