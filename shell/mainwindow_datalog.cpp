// The main window's way to data log files without the box: File > "Open Data Log…", the recent
// files under it, a file dropped on the window, and several files' sessions as one incident.
#include "core/paths.h"
#include "shell/mainwindow.h"
#include "ui/msgdialog.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>

namespace vek {

namespace {

// The one local file or folder a drag carries, or empty. Whatever it is, opening it says so:
// a folder or a text file is refused with a message instead of being ignored.
QString DraggedDataLog(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1)
        return QString();
    const QUrl url = mime->urls().first();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

}  // namespace

void MainWindow::buildDataLogMenu()
{
    fileMenu->addSeparator();
    openDataLogAction = fileMenu->addAction(QStringLiteral("&Open Data Log\u2026"), this,
                                            &MainWindow::chooseDataLog);
    openDataLogAction->setObjectName(QStringLiteral("openDataLogAction"));
    openDataLogAction->setShortcut(QKeySequence::Open);
    openDataLogAction->setEnabled(bool(openDataLog_));
    incidentAction = fileMenu->addAction(QStringLiteral("In&cident from Data Logs\u2026"), this,
                                         [this] { options_.openIncident(this); });
    incidentAction->setObjectName(QStringLiteral("incidentAction"));
    incidentAction->setVisible(bool(options_.openIncident));
    for (int i = 0; i < RecentFiles::kMaxCount; ++i) {
        QAction* a = fileMenu->addAction(QString());
        a->setObjectName(QStringLiteral("recentFileAction%1").arg(i + 1));
        connect(a, &QAction::triggered, this, [this, a] { openDataLog(a->data().toString()); });
        recentFileActions.append(a);
    }
    updateRecentFileActions();
    setAcceptDrops(true);
}

void MainWindow::updateRecentFileActions()
{
    const QStringList files = recent_.files();
    for (int i = 0; i < recentFileActions.size(); ++i) {
        QAction* a = recentFileActions.at(i);
        const bool used = i < files.size();
        a->setVisible(used);
        a->setData(used ? files.at(i) : QString());
        a->setText(used ? QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(files.at(i)).fileName())
                        : QString());
        a->setToolTip(used ? files.at(i) : QString());
    }
}

void MainWindow::chooseDataLog()
{
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Open Data Log"), options_.folders.dataLog(),
        QStringLiteral("Data log files (*.DataLog);;All files (*)"));
    if (!path.isEmpty())
        openDataLog(path);
}

void MainWindow::openDataLog(const QString& path)
{
    if (path.isEmpty() || !openDataLog_)
        return;
    const QFileInfo info(path);
    const QString shown = QDir::toNativeSeparators(path);
    QString problem;
    if (info.isDir())
        problem = QStringLiteral("it is a folder.");
    else if (info.exists() && !info.isFile())
        problem = QStringLiteral("it is not a regular file.");
    else if (info.isFile() && dataLogProblem_)
        problem = dataLogProblem_(path);
    if (!info.exists() || !problem.isEmpty()) {
        // A recent file that was moved, deleted or replaced leaves the list; a file that is no
        // data log never enters it, and no empty viewer opens.
        recent_.remove(path);
        updateRecentFileActions();
        options_.messages.show(
            problem.isEmpty() ? QStringLiteral("The file %1 cannot be found.").arg(shown)
                              : QStringLiteral("%1 is not a data log file: %2").arg(shown, problem),
            DialogKind::Error, DialogButton::OK);
        return;
    }
    recent_.add(path);
    updateRecentFileActions();
    openDataLog_(this, info.absoluteFilePath(), settings_);
}

void MainWindow::dataLogWritten(const QString& path)
{
    recent_.add(path);
    updateRecentFileActions();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Not while a tool is busy: the menus are off then as well.
    if (fileMenu->menuAction()->isEnabled() && !DraggedDataLog(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QString path = DraggedDataLog(event->mimeData());
    if (path.isEmpty() || !fileMenu->menuAction()->isEnabled())
        return;
    event->acceptProposedAction();
    openDataLog(path);
}

}  // namespace vek
