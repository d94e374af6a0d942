#include "ui/toolwindow.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vek {

ToolWindow::ToolWindow(ToolHost* host, QWidget* parent) : QWidget(parent), host_(host)
{
}

ToolWindow::~ToolWindow() = default;

void ToolWindow::applyAccessLevel(int)
{
}

const Messages& ToolWindow::messenger() const
{
    // Static because a reference is returned: it must still exist when the caller uses it.
    static const Messages dialog;
    return host_ ? host_->toolMessages() : dialog;
}

void ToolWindow::setBusy(bool busy)
{
    if (busy == busy_)
        return;
    // Stored before the host is told, so a host that asks isBusy() from toolBusyChanged() gets the
    // new value.
    busy_ = busy;
    if (host_)
        host_->toolBusyChanged(busy);
}

QSize ToolWindow::outerSize() const
{
    return isWindow() ? frameGeometry().size() : size();
}

QSize ToolWindow::clientSize() const
{
    return size();
}

void ToolWindow::dockInto(QWidget* panel)
{
    // Changing the parent also hides the widget, so the caller has to show it after docking.
    setParent(panel);  // turns the window into a child of the panel
    setGeometry(0, 0, panel->width(), panel->height());
    // Keeps filling the panel when the panel changes size.
    if (!panel->layout()) {
        // Constructed with the panel, the layout installs itself there, so panel->layout() below
        // is not null. A layout already present is reused.
        auto* fill = new QVBoxLayout(panel);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->setSpacing(0);
    }
    panel->layout()->addWidget(this);
}

ToolFactory ToolFactories::of(ToolKind kind) const
{
    const ToolFactory& chosen = kind == ToolKind::Instrument  ? instrument
                                : kind == ToolKind::TagWriter ? tagWriter
                                                              : history;
    if (chosen)
        return chosen;
    // kind is captured by value because the factory outlives this call. The placeholder gets a
    // host but no parent, so the caller owns it until it is docked.
    return [kind](ToolHost& host, Channel&, const VekSettings&) -> ToolWindow* {
        return new PlaceholderTool(kind, &host);
    };
}

QString ToolCaption(ToolKind kind)
{
    switch (kind) {
    case ToolKind::Instrument: return QStringLiteral("VekLink");
    case ToolKind::TagWriter: return QStringLiteral("Tag Writer");
    case ToolKind::History: return QStringLiteral("History");
    }
    return {};
}

PlaceholderTool::PlaceholderTool(ToolKind kind, ToolHost* host) : ToolWindow(host), kind_(kind)
{
    static const char* const names[] = {"PlaceholderInstrument", "PlaceholderTagWriter",
                                        "PlaceholderHistory"};
    // Indexed by the enumerator's value: the names must stay in the order of ToolKind, with one
    // entry for each kind.
    setObjectName(QString::fromLatin1(names[int(kind)]));
    setWindowTitle(ToolCaption(kind));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(239, 233, 224));
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(ToolCaption(kind), this);
    label->setObjectName(QStringLiteral("ToolNameLabel"));
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setPointSize(16);
    f.setBold(true);
    label->setFont(f);
    layout->addStretch(1);
    layout->addWidget(label);
    auto* note = new QLabel(kind == ToolKind::Instrument ? QStringLiteral("Instrument window")
                                                         : QStringLiteral("ID tag writer"),
                            this);
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(note);
    layout->addStretch(1);
    resize(600, 400);
}

}  // namespace vek
