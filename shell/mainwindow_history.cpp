// The main window's part of the service history: the "History" tool with its menu entry and
// button, File > "Import Data Logs…", Options > "Technician…" and the status bar's counts. The
// program hands in what they do; the shell only places them.
#include "shell/mainwindow.h"
#include "ui/controls.h"

#include <QLabel>
#include <QMenu>
#include <QStatusBar>

namespace vek {

void MainWindow::BuildHistoryControls()
{
    // The history's entries as a group of their own, apart from the recent files above.
    fileMenu->addSeparator();
    historyAction =
        fileMenu->addAction(QStringLiteral("&History"), this, &MainWindow::HistoryClicked);
    historyAction->setObjectName(QStringLiteral("historyAction"));
    importDataLogsAction = fileMenu->addAction(QStringLiteral("I&mport Data Logs\u2026"), this,
                                               &MainWindow::ImportDataLogsClicked);
    importDataLogsAction->setObjectName(QStringLiteral("importDataLogsAction"));
    importDataLogsAction->setEnabled(bool(options_.importDataLogs));
}

QPointer<ToolWindow>& MainWindow::ToolSlot(ToolKind kind)
{
    switch (kind) {
    case ToolKind::Instrument: return instrument_;
    case ToolKind::TagWriter: return tagWriter_;
    case ToolKind::History: break;
    }
    return history_;
}

void MainWindow::HistoryClicked()
{
    OpenTool(ToolKind::History);
}

void MainWindow::ImportDataLogsClicked()
{
    if (CurrentTool() && CurrentTool()->IsBusy())
        return;
    if (options_.importDataLogs)
        options_.importDataLogs(this);
    UpdateHistoryStatus();
}

void MainWindow::TechnicianClicked()
{
    if (options_.chooseTechnician)
        options_.chooseTechnician(this);
}

void MainWindow::UpdateHistoryStatus()
{
    if (!historyLabel) {
        historyLabel = new QLabel(this);
        historyLabel->setObjectName(QStringLiteral("StatusHistory"));
        statusBar()->addPermanentWidget(historyLabel);
    }
    const QString text = options_.historyStatus ? options_.historyStatus() : QString();
    historyLabel->setText(text);
    historyLabel->setVisible(!text.isEmpty());
}

}  // namespace vek
