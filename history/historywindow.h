#pragma once
// The "History" tool: the instruments with their service state, one instrument's time line,
// downloads and sessions, and the session search across all instruments. It only shows what
// the history store answers.
#include "core/clock.h"
#include "core/paths.h"
#include "datalog/datamemory.h"
#include "datalog/incident.h"
#include "history/historyincident.h"
#include "history/historyworker.h"
#include "ui/toolwindow.h"

#include <QStringList>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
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
    // Shows a data log file in the viewer: a stored download's copy, named by its instrument and
    // time, with the session it was opened for selected.
    std::function<void(QWidget* parent, const DataLogToShow& log)> openDataLog;
    // Shows the sessions' wearers on one clock (the tool knows no viewer).
    std::function<void(QWidget* parent, const Incident& incident)> openIncident;
};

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
    bool FillsHost() const override { return true; }

    // Reads everything again from the database. This and the other questions below are asked on
    // the history thread; the pages are filled when the answer comes.
    void Refresh();
    // Shows one instrument on the "Instrument" page.
    void ShowInstrument(const QString& serial);
    void SearchSessions();
    void SyncNow();
    void ImportFolder();
    // The selected download in the viewer, or saved as a data log file byte for byte.
    void OpenSelectedDownload();
    void SaveSelectedDownload();
    void OpenSelectedSession();
    // "Incident…": the selected sessions' wearers on one clock.
    void OpenIncidentOfSelected();
    QList<StoredSessionPick> SelectedSessionPicks() const;
    // Questions asked and not answered yet.
    bool IsWaiting() const { return waiting_ > 0; }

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

private:
    void BuildControls();
    void FillInstruments(const QList<InstrumentSummary>& list);
    void FilterInstruments();
    // The instrument of the selected row on the "Instrument" page, unless it is shown already.
    void ShowSelectedInstrument();
    // From and To as the search takes them; false when one is no date (the field is marked and
    // searchResult says why).
    bool ReadSearchDates(SessionQuery* query);
    // Asks question on the history thread; answer gets its result here.
    template <typename Result>
    void Ask(std::function<Result(HistoryRecorder&)> question,
             std::function<void(const Result&)> answer);
    // The stored download's file: to the viewer, or saved where the user says.
    void OpenDownload(qint64 id, DataLogToShow log);
    void SaveDownload(qint64 id);

    HistoryToolContext context_;
    QString shownSerial_;
    int waiting_ = 0;
};

// Makes the tool for the main window.
ToolFactory HistoryToolFactory(HistoryToolContext context);

}  // namespace vek
