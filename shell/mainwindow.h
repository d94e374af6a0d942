#pragma once
// The program's frame: two tool buttons, the docked tool, the log panel and the menus.
#include "connect/startup.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/recentfiles.h"
#include "core/settings.h"
#include "ui/toolwindow.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;

namespace vek {

class Channel;
class LinkBackend;
class Button;
class Label;
class Memo;
class Panel;

struct MainWindowOptions {
    // folders: where "Work" and "DataLog" are made at start and data logs are looked for.
    explicit MainWindowOptions(Folders dataFolders) : folders(std::move(dataFolders)) {}

    QString iniPath;        // settings file; empty: DefaultIniPath(folders)
    bool iniNamed = false;  // named with --ini: it must be readable, else a message and defaults
    std::optional<LinkChoice> linkChoice;  // --link; none: the settings key Link, the remembered
    // Makes the link's backend instead of the link choice (tests).
    std::function<std::unique_ptr<LinkBackend>()> backendFactory;
    // Shows a data log file in the viewer; the program sets it (the shell knows no viewer).
    std::function<void(QWidget* parent, const QString& path, const VekSettings& settings)>
        openDataLog;
    // Why a file is no data log ("it holds text."), empty when it is one; the program sets it
    // (the shell knows no data memory). Unset: every regular file is shown.
    std::function<QString(const QString& path)> dataLogProblem;
    // File > "Incident from Data Logs…": picks data log files and shows their sessions on one
    // clock; the program sets it (the shell knows no data memory). None: no such entry.
    std::function<void(QWidget* parent)> openIncident;
    // The start read by the program (settings file and link), so that the file is read once a
    // run; none: the window reads it from iniPath, iniNamed and linkChoice.
    std::optional<Startup> startup;
    // Where the recent files are kept; empty: RecentFilesStorePath(folders).
    QString recentFilesPath;
    // The service history, given by the program (the shell knows no database): File > "Import
    // Data Logs…" (returns what the import did, empty when nothing was picked), Options >
    // "Technician…" and the status bar's counts. None: no such entries.
    std::function<QString(QWidget* parent)> importDataLogs;
    std::function<void(QWidget* parent)> chooseTechnician;
    // The status bar's text as the program knows it now (it must not wait: the program asks its
    // history thread again and sends the answer through the function followHistoryStatus is
    // given, which the window hands it once, with itself as the receiver).
    std::function<QString()> historyStatus;
    std::function<void(QObject* window, std::function<void(const QString&)> show)>
        followHistoryStatus;
    // The tools behind "VekLink", "Tag Writer" and "History"; an unset one shows a placeholder.
    ToolFactories tools;
    // How the window and its tools show messages and ask questions.
    Messages messages;
    Folders folders;
};

class MainWindow : public QMainWindow, public ToolHost {
    Q_OBJECT
public:
    static constexpr int kDesignClientWidth = 790;
    static constexpr int kDesignClientHeight = 552;
    static constexpr int kLogPanelHeight = 142;

    explicit MainWindow(const MainWindowOptions& options, QWidget* parent = nullptr);
    ~MainWindow() override;

    // ToolHost
    int accessLevel() const override { return accessLevel_; }
    void toolBusyChanged(bool busy) override;
    void reportOutcome(const QString& text) override;
    void dataLogWritten(const QString& path) override;
    const Messages& toolMessages() const override { return options_.messages; }

    // Menu handlers (also the picture buttons' clicks).
    void instrumentClicked();
    void tagWriterClicked();
    void historyClicked();
    // File > "Import Data Logs…", Options > "Technician…".
    void importDataLogsClicked();
    void technicianClicked();
    // The history's counts in the status bar, asked again.
    void updateHistoryStatus();
    // Shows the history's text in the status bar (hidden when empty).
    void showHistoryStatus(const QString& text);
    void exitClicked();
    void changeUserClicked();
    void infoClicked();
    // File > "Open Data Log…": asks for a file and opens it.
    void chooseDataLog();
    // Opens a data log file in the viewer, without the box, and puts it first in the recent
    // files. Also what a dropped file and the file named at start-up do.
    void openDataLog(const QString& path);
    QStringList recentDataLogs() const { return recent_.files(); }
    // "Connect to Interface Box": the link start-up again, after closing the open channel.
    void connectBoxClicked();
    // "Interface Box…": pick the link, remember it for later runs and connect with it.
    void interfaceBoxClicked();
    // The link choice the next start-up uses ("Serial:/dev/ttyUSB0"); empty when the settings
    // file's Link key names no link.
    QString linkChoiceText() const;
    // Places dockPanel and toolButtonPanel (run on every resize of the client area).
    void placePanels();

    ToolWindow* instrumentTool() const { return instrument_; }
    ToolWindow* tagWriterTool() const { return tagWriter_; }
    ToolWindow* historyTool() const { return history_; }
    ToolWindow* currentTool() const;
    const VekSettings& settings() const { return settings_; }
    // The one channel of the window's life; "Connect to Interface Box" puts a new backend on it.
    Channel& linkChannel() const { return *channel_; }
    // The client area (below the menu bar) in which the panels are placed.
    QWidget* clientArea() const { return client_; }
    // True once the link is shut down (the window has really closed).
    bool isShutDown() const { return shutDown_; }
    // A close was asked for while the tool was busy; it happens when the action ends.
    bool closePending() const { return closePending_; }

    // Controls, named by their role.
    QMenuBar* mainMenu = nullptr;
    QMenu* fileMenu = nullptr;
    QAction* instrumentAction = nullptr;
    QAction* tagWriterAction = nullptr;
    QAction* historyAction = nullptr;
    QAction* importDataLogsAction = nullptr;
    QAction* technicianAction = nullptr;
    QAction* openDataLogAction = nullptr;
    QAction* incidentAction = nullptr;  // "Incident from Data Logs…"
    QList<QAction*> recentFileActions;  // always kMaxCount, the unused ones hidden
    QAction* exitAction = nullptr;
    QMenu* optionsMenu = nullptr;
    QAction* changeUserAction = nullptr;
    QAction* connectBoxAction = nullptr;
    QAction* interfaceBoxAction = nullptr;
    QMenu* helpMenu = nullptr;
    QAction* infoAction = nullptr;
    Panel* toolButtonPanel = nullptr;
    Button* instrumentButton = nullptr;
    Button* tagWriterButton = nullptr;
    Button* historyButton = nullptr;
    QWidget* dockPanel = nullptr;
    Panel* logPanel = nullptr;
    Label* logTitle = nullptr;
    Memo* logView = nullptr;
    // Status bar: the last action's outcome, the link in use, the access level.
    QLabel* outcomeLabel = nullptr;
    QLabel* linkLabel = nullptr;
    QLabel* accessLabel = nullptr;
    QLabel* historyLabel = nullptr;  // instruments overdue, records waiting

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildControls();
    void buildDataLogMenu();
    void buildHistoryControls();
    QPointer<ToolWindow>& toolSlot(ToolKind kind);
    void updateRecentFileActions();
    void startUp(const MainWindowOptions& options);
    void startLink();
    void shutdown();
    void openTool(ToolKind kind);
    // Docks a tool that fills the client area (ToolWindow::fillsHost).
    void openFillingTool(ToolWindow* tool);
    void closeTool(QPointer<ToolWindow>& tool);
    void updateStatusBar();

    std::function<void(QWidget*, const QString&, const VekSettings&)> openDataLog_;
    std::function<QString(const QString&)> dataLogProblem_;
    MainWindowOptions options_;
    RecentFiles recent_;
    QWidget* client_ = nullptr;
    VekSettings settings_;
    std::optional<LinkChoice> link_;  // this run's link; none: refused (linkRefused_ says why)
    QString linkRefused_;
    int accessLevel_ = 0;
    QPointer<ToolWindow> instrument_;
    QPointer<ToolWindow> tagWriter_;
    QPointer<ToolWindow> history_;
    std::unique_ptr<Channel> channel_;
    // The log panel while Debug is on (also the channel's log); nothing otherwise.
    LogSink log_;
    bool shutDown_ = false;
    bool closePending_ = false;
};

}  // namespace vek
