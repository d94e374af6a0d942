#pragma once
// The "History" tool: the instruments with their service state, one instrument's register entry,
// services, time line, downloads and sessions, the session search across all instruments, the
// due list and the wearer roster. It only shows what the history store answers and hands what
// the technician records to the history thread.
#include "core/clock.h"
#include "core/paths.h"
#include "datalog/datamemory.h"
#include "datalog/incident.h"
#include "history/historyincident.h"
#include "history/historyworker.h"
#include "history/workshop.h"
#include "ui/toolwindow.h"

#include <QStringList>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QTreeWidget;

namespace vek {

// What the program gives the tool: the history thread it shares with the flows, and the viewer.
struct HistoryToolContext {
    // folders: where imports start, downloads are saved and opened from; clock: today's date for
    // what is due. The worker and the clock outlive the tool.
    HistoryToolContext(HistoryWorker& historyWorker, Folders dataFolders, const Clock& today)
        : worker(&historyWorker), folders(std::move(dataFolders)), clock(&today)
    {
    }
    HistoryWorker* worker;
    Folders folders;
    const Clock* clock;
    // What is due when, and the check list a service starts with (the settings').
    DueRules dueRules;
    QStringList serviceChecks;
    // The due list's first span: what falls due within so many days, and everything overdue.
    int dueWithinDays = 30;
    // PaperSize: the due list's and the certificates' paper.
    QString paperSize;
    // Shows a data log file in the viewer: a stored download's copy, named by its instrument and
    // time, with the session it was opened for selected.
    std::function<void(QWidget* parent, const DataLogToShow& log)> openDataLog;
    // Shows the sessions' wearers on one clock (the tool knows no viewer).
    std::function<void(QWidget* parent, const Incident& incident)> openIncident;
};

// Where a file is saved or read from, asked of the user; empty when cancelled. The tool's own
// file dialogs unless a test puts its own in.
using FileQuestion = std::function<QString(QWidget* parent, const QString& caption,
                                           const QString& path, const QString& filter)>;

// The import's one picker, for File > "Import Data Logs…" and the tool's button alike: data log
// files and folders (searched through) in one dialog. Empty when cancelled.
QStringList PickDataLogsToImport(QWidget* parent, const QString& folder);
// "Imported 3 data logs: ..." after a progress dialog, with the files that were skipped. The
// files are looked for and imported on the history thread; the dialog's "Cancel" stops the import
// after the file in hand. Returns the closing text.
QString ImportDataLogsWithProgress(QWidget* parent, HistoryWorker& worker, const QStringList& paths,
                                   const Messages& messages);
// The status bar's text: "History: 2 instruments overdue, 1 record waiting"; empty when there is
// nothing to say. Asks the database: run it on the history thread.
QString HistoryStatusText(HistoryRecorder& recorder, const Clock& clock);

class HistoryWindow : public ToolWindow {
    Q_OBJECT
public:
    HistoryWindow(ToolHost* host, HistoryToolContext context);

    // Takes the main window's whole client area and follows its size.
    bool fillsHost() const override { return true; }

    // Reads everything again from the database. This and the other questions below are asked on
    // the history thread; the pages are filled when the answer comes.
    void refresh();
    // Shows one instrument on the "Instrument" page.
    void showInstrument(const QString& serial);
    void searchSessions();
    void syncNow();
    void importFolder();
    // The "Due" page's list again, for the days it is set to.
    void refreshDue();
    void saveDueCsv();
    void saveDuePdf();
    void printDue();
    // The shown instrument's register entry in its dialog; a service in its dialog; the selected
    // service's certificate as a PDF.
    void editRegister();
    void recordService();
    void saveCertificate();
    void refreshWearers();
    void importRoster();
    // The selected download in the viewer, or saved as a data log file byte for byte.
    void openSelectedDownload();
    void saveSelectedDownload();
    void openSelectedSession();
    // "Incident…": the selected sessions' wearers on one clock.
    void openIncidentOfSelected();
    QList<StoredSessionPick> selectedSessionPicks() const;
    // Questions asked and not answered yet.
    bool isWaiting() const { return waiting_ > 0; }

    QTabWidget* pages = nullptr;
    QLabel* stateLabel = nullptr;  // where the history lives, what waits
    QPushButton* syncButton = nullptr;
    QPushButton* importButton = nullptr;
    // Instruments
    QLineEdit* instrumentFilter = nullptr;
    QLabel* instrumentCount = nullptr;  // how many instruments are listed, of how many
    QTableWidget* instrumentTable = nullptr;
    // Instrument
    QLabel* instrumentTitle = nullptr;
    QTreeWidget* timeLine = nullptr;
    QTableWidget* downloadTable = nullptr;
    QTableWidget* instrumentSessions = nullptr;
    QLabel* registerText = nullptr;  // the register entry, field by field
    QPushButton* editRegisterButton = nullptr;
    QPushButton* recordServiceButton = nullptr;
    QTableWidget* serviceTable = nullptr;
    QPushButton* certificateButton = nullptr;
    // Sessions
    QLineEdit* nameSearch = nullptr;
    QLineEdit* serialSearch = nullptr;
    QLineEdit* sinceSearch = nullptr;
    QLineEdit* untilSearch = nullptr;
    QComboBox* alarmSearch = nullptr;
    QTableWidget* sessionTable = nullptr;
    QPushButton* incidentButton = nullptr;
    QLabel* searchResult = nullptr;  // how many were found, how many are listed, or a refusal
    // The most sessions one search lists (the newest); tests set a small one.
    int sessionSearchLimit = kSessionSearchLimit;
    // Due
    QSpinBox* dueWithin = nullptr;
    QLabel* dueCount = nullptr;
    QTableWidget* dueTable = nullptr;
    QPushButton* dueCsvButton = nullptr;
    QPushButton* duePdfButton = nullptr;
    QPushButton* duePrintButton = nullptr;
    // Wearers
    QLabel* wearerCount = nullptr;
    QTableWidget* wearerTable = nullptr;
    QPushButton* importRosterButton = nullptr;
    // The file dialogs of the saves and the roster's import.
    FileQuestion saveFileName;
    FileQuestion openFileName;
    // The printer's set-up dialog; true to print. The real one unless a test puts its own in.
    std::function<bool(QWidget* parent, QPrinter& printer)> printerSetup;

private:
    void buildControls();
    void buildInstrumentsPage();
    void buildInstrumentPage();
    // The register entry and the services above the time line.
    void buildWorkshopPart(QSplitter* split);
    void buildDuePage();
    void buildWearersPage();
    void fillWorkshop(const RegisterEntry& entry, const QList<ServiceRecord>& services);
    // Makes the file's bytes and writes them on the history thread; says where they went.
    void writeFileFromWorker(const QString& path, std::function<QByteArray()> bytes,
                             const QString& saved);
    QString askSavePath(const QString& caption, const QString& name, const QString& filter);
    void fillInstruments(const QList<InstrumentSummary>& list);
    void filterInstruments();
    // The instrument of the selected row on the "Instrument" page, unless it is shown already.
    void showSelectedInstrument();
    // From and To as the search takes them; false when one is no date (the field is marked and
    // searchResult says why).
    bool readSearchDates(SessionQuery* query);
    // Asks question on the history thread; answer gets its result here.
    template <typename Result>
    void ask(std::function<Result(HistoryRecorder&)> question,
             std::function<void(const Result&)> answer);
    // The stored download's file: to the viewer, or saved where the user says.
    void openDownload(qint64 id, DataLogToShow log);
    void saveDownload(qint64 id);

    HistoryToolContext context_;
    QString shownSerial_;
    RegisterEntry shownEntry_;
    QList<ServiceRecord> shownServices_;
    QList<DueItem> dueItems_;
    int waiting_ = 0;
};

// Makes the tool for the main window.
// The settings' rules and check list go into the context.
ToolFactory HistoryToolFactory(HistoryToolContext context);

}  // namespace vek
