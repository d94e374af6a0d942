// The main window's part of the service history: the "History" tool with its menu entry and
// button, File > "Import Data Logs…", Options > "Technician…" and the status bar's counts. The
// program hands in what they do; the shell only places them.
#include "shell/mainwindow.h"
#include "ui/controls.h"

#include <QLabel>
#include <QMenu>
#include <QStatusBar>

namespace vek {

void MainWindow::buildHistoryControls()
{
    // The history's entries as a group of their own, apart from the recent files above.
    fileMenu->addSeparator();
    historyAction =
        fileMenu->addAction(QStringLiteral("&History"), this, &MainWindow::historyClicked);
    historyAction->setObjectName(QStringLiteral("historyAction"));
    importDataLogsAction = fileMenu->addAction(QStringLiteral("I&mport Data Logs\u2026"), this,
                                               &MainWindow::importDataLogsClicked);
    importDataLogsAction->setObjectName(QStringLiteral("importDataLogsAction"));
    importDataLogsAction->setEnabled(bool(options_.importDataLogs));
    if (options_.followHistoryStatus)
        options_.followHistoryStatus(this,
                                     [this](const QString& text) { showHistoryStatus(text); });
}

QPointer<ToolWindow>& MainWindow::toolSlot(ToolKind kind)
{
    switch (kind) {
    case ToolKind::Instrument: return instrument_;
    case ToolKind::TagWriter: return tagWriter_;
    case ToolKind::History: break;
    }
    return history_;
}

void MainWindow::historyClicked()
{
    openTool(ToolKind::History);
}

void MainWindow::importDataLogsClicked()
{
    if (currentTool() && currentTool()->isBusy())
        return;
    // "Last action" tells this import, not the one before.
    if (const QString done = options_.importDataLogs ? options_.importDataLogs(this) : QString();
        !done.isEmpty())
        reportOutcome(done);
    updateHistoryStatus();
}

void MainWindow::technicianClicked()
{
    if (options_.chooseTechnician)
        options_.chooseTechnician(this);
}

void MainWindow::updateHistoryStatus()
{
    showHistoryStatus(options_.historyStatus ? options_.historyStatus() : QString());
}

void MainWindow::showHistoryStatus(const QString& text)
{
    if (!historyLabel) {
        historyLabel = new QLabel(this);
        historyLabel->setObjectName(QStringLiteral("StatusHistory"));
        statusBar()->addPermanentWidget(historyLabel);
    }
    historyLabel->setText(text);
    historyLabel->setVisible(!text.isEmpty());
}

}  // namespace vek
