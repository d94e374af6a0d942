#pragma once
// The "History" tool: the instruments with their service state, one instrument's time line,
// downloads and sessions, and the session search across all instruments. It only shows what
// the history store answers.
#include "core/clock.h"
#include "core/paths.h"
#include "history/historyrecorder.h"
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

// What the program gives the tool: the recorder it shares with the flows, and the viewer.
struct HistoryToolContext {
    // folders: where imports start, downloads are saved and opened from; clock: today's date for
    // what is due. The recorder and the clock outlive the tool.
    HistoryToolContext(HistoryRecorder& historyRecorder, Folders dataFolders, const Clock& today)
        : recorder(&historyRecorder), folders(std::move(dataFolders)), clock(&today)
    {
    }
    HistoryRecorder* recorder;
    Folders folders;
    const Clock* clock;
    // Shows a data log file in the viewer.
    std::function<void(QWidget* parent, const QString& path)> openDataLog;
};

// "Imported 3 data logs: ..." after a progress dialog, with the files that were skipped.
// Returns the closing text.
QString ImportDataLogsWithProgress(QWidget* parent, HistoryRecorder& recorder,
                                   const QStringList& paths, const Messages& messages);
// The status bar's text: "History: 2 instruments overdue, 1 record waiting"; empty when there is
// nothing to say.
QString HistoryStatusText(HistoryRecorder& recorder, const Clock& clock);

class HistoryWindow : public ToolWindow {
    Q_OBJECT
public:
    HistoryWindow(ToolHost* host, HistoryToolContext context);

    // Reads everything again from the database.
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

    QTabWidget* pages = nullptr;
    QLabel* stateLabel = nullptr;  // where the history lives, what waits
    QPushButton* syncButton = nullptr;
    QPushButton* importButton = nullptr;
    // Instruments
    QLineEdit* instrumentFilter = nullptr;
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
    QLabel* searchResult = nullptr;  // how many were found, and how many are listed

private:
    void BuildControls();
    void FillInstruments();
    void FilterInstruments();
    bool OpenDownload(qint64 id);
    HistoryStore* Store();

    HistoryToolContext context_;
    QString shownSerial_;
};

// Makes the tool for the main window.
ToolFactory HistoryToolFactory(HistoryToolContext context);

}  // namespace vek
