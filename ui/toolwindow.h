#pragma once
// What the main window needs of a docked tool (the instrument window, the tag writer), and the
// factories through which the program plugs those tools in.
#include "ui/msgdialog.h"

#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>

namespace vek {

class Channel;
struct VekSettings;

// The main window as a tool sees it.
class ToolHost {
public:
    virtual ~ToolHost() = default;
    // 0 basic, 1 extended, 2 full; a new instrument window takes it over at creation.
    virtual int accessLevel() const = 0;
    // The tool's busy flag changed: "File", "Options" and "Help" are enabled exactly when not busy.
    virtual void toolBusyChanged(bool busy) = 0;
    // The outcome of the last action, for the status bar ("Selftest sent to 1A: acknowledged").
    virtual void reportOutcome(const QString& text) { Q_UNUSED(text); }
    // A download wrote this data log file: it goes into the recent files.
    virtual void dataLogWritten(const QString& path) { Q_UNUSED(path); }
    // How the tool shows its messages and asks its questions: the main window's way.
    virtual const Messages& toolMessages() const = 0;
};

// A tool window: created without a parent (its size is then its undocked, designed size),
// docked into the main window's dockPanel, shown, closed (its closeEvent tidies up) and
// deleted by the main window.
class ToolWindow : public QWidget {
    Q_OBJECT
public:
    explicit ToolWindow(ToolHost* host, QWidget* parent = nullptr);
    ~ToolWindow() override;

    ToolHost* host() const { return host_; }
    // How the tool shows messages: its host's way; the dialog when it has no host.
    const Messages& messenger() const;

    // Only the instrument window depends on the level.
    virtual void applyAccessLevel(int level);

    // Busy while an action talks to the box: the main window's menus are disabled and the
    // window is not closed until the action has ended.
    bool isBusy() const { return busy_; }
    // Nothing when the flag already has this value; otherwise store it and tell the host.
    void setBusy(bool busy);
    // A running action that can be stopped (a read or a download: it leaves the module as it
    // was); cancelWork asks it to stop after the current read call.
    virtual bool canCancel() const { return false; }
    virtual void cancelWork() {}
    // The running action as its button names it ("Read Settings", "Write Tag"), or "A download";
    // empty while idle.
    virtual QString runningAction() const { return QString(); }
    // The link was started again: the buttons that need the box follow the new `box ready`.
    virtual void boxReadyChanged() {}

    // A tool that takes the whole client area above the log panel and follows the main window's
    // size (the History tool); the others keep their designed size, centred.
    virtual bool fillsHost() const { return false; }

    // Outer size (with the window frame while undocked) and client size.
    QSize outerSize() const;
    QSize clientSize() const;

    // Docks into panel without alignment, then fills it completely.
    void dockInto(QWidget* panel);

private:
    ToolHost* host_;
    bool busy_ = false;
};

enum class ToolKind { Instrument, TagWriter, History };

// A tool gets what it works with from the main window: the channel to the box (the same object
// for the window's life) and the settings read at start.
using ToolFactory =
    std::function<ToolWindow*(ToolHost& host, Channel& channel, const VekSettings& settings)>;

// The tools the program hands to the main window; an empty one stands for a tool not plugged in.
struct ToolFactories {
    ToolFactory instrument;
    ToolFactory tagWriter;
    ToolFactory history;
    // The factory of the tool, or one that makes a placeholder window naming the tool.
    ToolFactory of(ToolKind kind) const;
};
// Menu caption of the tool: "VekLink", "Tag Writer", "History".
QString ToolCaption(ToolKind kind);

// Stand-in for a tool whose window is not plugged in: a plain panel saying which tool it is.
class PlaceholderTool : public ToolWindow {
    Q_OBJECT
public:
    PlaceholderTool(ToolKind kind, ToolHost* host);
    ToolKind kind() const { return kind_; }

private:
    ToolKind kind_;
};

}  // namespace vek
