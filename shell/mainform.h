#pragma once
// The program's frame: two tool buttons, the docked tool, the log panel and the menus.
#include "core/log.h"
#include "core/settings.h"
#include "ui/toolwindow.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QMenuBar;

namespace vek {

class Channel;
class LinkBackend;
class TCButton;
class TCLabel;
class TCMemo;
class TCPanel;

struct MainFormOptions {
    QString iniPath;   // settings file; empty: DefaultIniPath()
    bool iniNamed = false;  // named with --ini: it must be readable, else a message and defaults
    QString linkChoice;  // d2xx | serial | serial:PORT | sim; empty: the settings key Link
    // Makes the link's backend instead of the link choice (tests).
    std::function<std::unique_ptr<LinkBackend>()> backendFactory;
};

class TMainForm : public QMainWindow, public ToolHost {
    Q_OBJECT
public:
    static constexpr int kDesignClientWidth = 790;
    static constexpr int kDesignClientHeight = 552;
    static constexpr int kDebugPanelHeight = 142;

    explicit TMainForm(const MainFormOptions& options = MainFormOptions(), QWidget* parent = nullptr);
    ~TMainForm() override;

    // ToolHost
    int AccessLevel() const override { return accessLevel_; }
    void ToolBusyChanged(bool busy) override;

    // Menu handlers (also the picture buttons' clicks).
    void VekLink1Click();
    void agWriter1Click();
    void Exit1Click();
    void ChangeUser1Click();
    void Info1Click();
    // Places DockPanel and BtnPanel (run on every resize of the client area).
    void FormResize();

    ToolWindow* InstrumentWindow() const { return instrument_; }
    ToolWindow* TagWriterWindow() const { return tagWriter_; }
    ToolWindow* CurrentTool() const;
    const VekSettings& Settings() const { return settings_; }
    // The program's channel while the window is open; none after the shutdown.
    Channel* LinkChannel() const { return channel_.get(); }
    // The client area (below the menu bar) in which the panels are placed.
    QWidget* ClientArea() const { return client_; }
    // True once the link is shut down (the window has really closed).
    bool IsShutDown() const { return shutDown_; }
    // A close was asked for while the tool was busy; it happens when the action ends.
    bool ClosePending() const { return closePending_; }

    // Controls, named by their role.
    QMenuBar* MainMenu1 = nullptr;
    QMenu* File1 = nullptr;
    QAction* VekLink1 = nullptr;
    QAction* agWriter1 = nullptr;
    QAction* Exit1 = nullptr;
    QMenu* Options1 = nullptr;
    QAction* ChangeUser1 = nullptr;
    QMenu* Help1 = nullptr;
    QAction* Info1 = nullptr;
    TCPanel* BtnPanel = nullptr;
    TCButton* CButton1 = nullptr;
    TCButton* CButton2 = nullptr;
    QWidget* DockPanel = nullptr;
    TCPanel* DebugPanel = nullptr;
    TCLabel* CLabel1 = nullptr;
    TCMemo* DebugMemo = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void FormCreate(const MainFormOptions& options);
    void StartLink(const MainFormOptions& options);
    void Shutdown();
    void OpenTool(ToolKind kind);
    void CloseTool(QPointer<ToolWindow>& tool);

    QWidget* client_ = nullptr;
    VekSettings settings_;
    int accessLevel_ = 0;
    QPointer<ToolWindow> instrument_;
    QPointer<ToolWindow> tagWriter_;
    std::unique_ptr<Channel> channel_;
    bool logSinkInstalled_ = false;
    LogSink previousSink_;
    bool shutDown_ = false;
    bool closePending_ = false;
};

}  // namespace vek
