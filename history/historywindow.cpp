/*
 * Runs the History window's session search, queue sync and data log import, and builds its
 * controls. Work on the database goes to the history worker as one function, and a second function
 * brings the answer back to the widgets. Each session row carries its serial, title, start and
 * download id as hidden data on its first cell; opening and picking sessions read them there,
 * because sorting moves the rows. Sync and import keep the window busy from start to answer, so
 * neither starts while the other runs. HistoryStatusText stands apart and asks the recorder it is
 * given directly.
 */
#include "history/historywindow.h"

#include "core/datetimeformat.h"
#include "core/numbertext.h"
#include "core/paths.h"
#include "core/textroutines.h"
#include "history/historyimport.h"
#include "history/historytables.h"
#include "history/historytext.h"
#include "history/historywindowparts.h"
#include "ui/fitform.h"
#include "ui/msgdialog.h"
#include "datalog/sessions.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <atomic>
#include <optional>

namespace vek {

using namespace historyparts;

namespace historyparts {

// The title is the serial and the start, as in "1234 2025-06-01 14-02"; an invalid time leaves the
// serial alone.
QString ViewerTitle(const QString& serial, const QDateTime& time)
{
    return time.isValid() ? serial + u' ' + time.toString(QStringLiteral("yyyy-MM-dd hh-mm"))
                          : serial;
}

// Reads back what FillSessionRows stored on column 0. A row without a cell there gives a default
// DataLogToShow.
DataLogToShow SessionToShow(const QTableWidget* table, int row)
{
    DataLogToShow log;
    if (const QTableWidgetItem* first = table->item(row, 0)) {
        log.serial = first->data(kSerialRole).toString();
        log.title = first->data(kTitleRole).toString();
        log.sessionStart = quint32(first->data(kStartRole).toLongLong());
    }
    return log;
}

QString LocalTime(const QDateTime& utc)
{
    return utc.isValid() ? DisplayLocal(utc) : QStringLiteral("-");
}

// Sets and clears with the same call: an empty reason takes away the property, the tip and the red
// frame together, so the three cannot disagree.
void MarkRefused(QLineEdit* field, const QString& reason)
{
    field->setProperty("refused", !reason.isEmpty());
    field->setToolTip(reason);
    field->setStyleSheet(reason.isEmpty() ? QString()
                                          : QStringLiteral("QLineEdit { border: 2px solid "
                                                           "rgb(200, 0, 0); background: "
                                                           "rgb(255, 214, 204); }"));
}

// Divides as double, so that 90 minutes come out as 1.5 hours and not as 1.
QString Hours(qint64 minutes)
{
    return FigureText(double(minutes) / 60.0, 1);
}

// Fills a table whose headings must be Start, Minutes, Name, Downloads and Alarms, in that order,
// with Serial in front when withSerial is set. The running column number lets both layouts share
// the code, and the data that describe the whole row go on whichever cell ends up in column 0.
void FillSessionRows(QTableWidget* table, const QList<StoredSession>& sessions, bool withSerial,
                     const QDate& today)
{
    // Rows stay where they are put while the table is filled; then the heading sorts them.
    table->setSortingEnabled(false);
    table->setRowCount(0);
    for (const StoredSession& s : sessions) {
        const int row = table->rowCount();
        table->insertRow(row);
        int col = 0;
        const SessionRowText text = SessionRowOf(s, today);
        // The row text holds the start only as words; the date itself is needed for sorting and
        // for the title. A start that is "unavailable" gets no sort value and so sorts below all
        // dates.
        const std::optional<QDateTime> shown = s.shownStart(today);
        auto* first = ValueCell(text.start, shown ? TimeValue(*shown) : QVariant());
        // A session may be held by several downloads; the last in its list is the one that gets
        // opened. 0 stands for none.
        first->setData(kIdRole, s.downloads.isEmpty() ? qint64(0) : s.downloads.last());
        if (withSerial) {
            auto* serial = Cell(s.serial);
            // With a serial column the start is no longer in column 0, where readers look for the
            // id, so the id is copied over.
            serial->setData(kIdRole, first->data(kIdRole));
            table->setItem(row, col++, serial);
        }
        table->setItem(row, col++, first);
        // Sorted by the number, so that 9 minutes come before 10, which their texts would not
        // give.
        table->setItem(row, col++,
                       ValueCell(FigureText(s.durationMin), double(s.durationMin), true));
        table->setItem(row, col++, Cell(s.name));
        table->setItem(row, col++, Cell(text.downloads));
        // Last, as the one column that may be long.
        auto* alarms = Cell(text.alarms);
        alarms->setToolTip(alarms->text());
        table->setItem(row, col++, alarms);
        // Fetched only now, when the cells are in place: before setItem there would be no item in
        // column 0 to carry the data.
        QTableWidgetItem* head = table->item(row, 0);
        head->setData(kSerialRole, s.serial);
        head->setData(kStartRole, s.startMinutes);
        head->setData(kTitleRole, ViewerTitle(s.serial, shown.value_or(QDateTime())));
    }
    // Switching sorting back on sorts at once. From here on a row number says nothing about the
    // place in the sessions list, so later code must go by the data on the row.
    table->setSortingEnabled(true);
    table->resizeColumnsToContents();
}

}  // namespace historyparts

namespace {

// The widget dialog with files shown: "Open" takes what is selected, data log files or folders
// alike (the platform's dialogs pick one kind only); a double click still enters a folder.
class ImportPicker : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    // Filled only when the dialog closes with existing paths; it stays empty after a cancel.
    QStringList picked;

    void accept() override
    {
        const QStringList chosen = selectedFiles();
        for (const QString& path : chosen)
            if (!QFileInfo::exists(path)) {
                // The base class reports the missing file in its own way. picked is not set on
                // this path.
                QFileDialog::accept();  // says what is missing
                return;
            }
        if (chosen.isEmpty())
            return;
        picked = chosen;
        // Goes past QFileDialog::accept, which in a file mode would enter a selected folder
        // instead of closing the dialog with it.
        QDialog::accept();
    }
};

}  // namespace

QStringList PickDataLogsToImport(QWidget* parent, const QString& folder)
{
    ImportPicker dialog(parent, QStringLiteral("Import Data Logs"), folder,
                        QStringLiteral("VEK DataLog (*.DataLog);;All files (*)"));
    dialog.setObjectName(QStringLiteral("importPicker"));
    // The accept override and the changed labels belong to Qt's widget dialog, so the platform's
    // own dialog must stay off.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Files or folders:"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Import"));
    return dialog.exec() == QDialog::Accepted ? dialog.picked : QStringList();
}

// Posts the import to the worker and waits in a local event loop, so the window keeps painting and
// Cancel works. Progress and the final result come back as replies; the last one stores the result
// and ends the loop. Returns the line for the caller to report: the summary, the reason the
// database did not open, or that the program closes.
QString ImportDataLogsWithProgress(QWidget* parent, HistoryWorker& worker, const QStringList& paths,
                                   const Messages& messages)
{
    // What the job brings back. opened stays false when there was no store, and error then holds
    // the reason.
    struct Run {
        bool opened = false;
        QString error;
        QStringList problems;
        ImportSummary sum;
    };
    // A range of 0 to 0 shows a busy bar until the first progress reply brings the number of
    // files.
    QProgressDialog progress(QStringLiteral("Importing data logs..."), QStringLiteral("Cancel"), 0,
                             0, parent);
    progress.setWindowTitle(QStringLiteral("Import Data Logs"));
    WidenToTitle(&progress);
    progress.setWindowModality(Qt::WindowModal);
    // An import that ends within 300 ms shows no progress dialog at all.
    progress.setMinimumDuration(300);
    // Shared, because the job may still read the flag after this function has returned, and
    // atomic, because the job reads it on the worker's side while the dialog sets it here.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // Cancel only raises the flag. The loop goes on until the job notices it and sends its last
    // reply, so a cancelled import still reports what it has done.
    QObject::connect(&progress, &QProgressDialog::canceled, [cancel] { *cancel = true; });
    // The dialog and this frame live until the answer (or the end of the worker) ends the loop.
    QEventLoop loop;
    // Without this a worker that goes away before answering would leave the loop waiting forever.
    QObject::connect(&worker, &QObject::destroyed, &loop, &QEventLoop::quit);
    // Replies hold references to this frame, so each one checks this pointer before it touches
    // anything else: once the dialog is gone, so is the frame.
    QPointer<QProgressDialog> shown(&progress);
    std::optional<Run> result;
    // Made once, before posting, and passed along for the whole run.
    const HistoryRecord stamp = worker.newRecord(HistoryKind::Download);
    // What the job itself uses is captured by value, since it can outlive this frame; the
    // references are for the replies alone.
    worker.post(
        [&, shown, stamp, paths, cancel](HistoryRecorder& recorder, const HistoryReply& reply) {
            Run run;
            // Without a store the import is skipped, but the final reply below is still sent, as
            // the loop depends on it.
            if (HistoryStore* store = recorder.store(&run.error)) {
                run.opened = true;
                const QStringList files = CollectDataLogFiles(paths, &run.problems);
                run.sum = ImportDataLogs(*store, files, stamp, [&](int done, int total) {
                    // Widgets may be touched only on their own thread, so the numbers travel in a
                    // reply. They are copied, because the callback has returned by the time the
                    // reply runs.
                    reply([&, shown, done, total] {
                        if (!shown)
                            return;
                        progress.setMaximum(total);
                        progress.setValue(done);
                        progress.setLabelText(QStringLiteral("Importing data logs: %1 of %2")
                                                  .arg(FigureText(done), FigureText(total)));
                    });
                    // Returning false stops the import, either on Cancel or because the worker is
                    // asked to end.
                    return !cancel->load() && !reply.stopRequested();
                });
            }
            // run is copied into the reply, as the job's own is gone when this executes. The
            // result must be stored before the loop is told to quit.
            reply([&, shown, run] {
                if (!shown)
                    return;
                result = run;
                loop.quit();
            });
        });
    loop.exec();
    // Takes the progress dialog away before a message comes up, and keeps it from still appearing
    // after a short import.
    progress.reset();
    // No result means that the loop ended with the worker, not with an answer. No message box is
    // opened then, as the program is closing.
    if (!result) {
        const QString closed = QStringLiteral("The import was stopped: the program closes.");
        return closed;
    }
    if (!result->opened) {
        messages.show(result->error, DialogKind::Error, DialogButton::OK);
        return result->error;
    }
    const ImportSummary& sum = result->sum;
    // The user sees the full report with its problems, while the caller gets only the short
    // summary. A single failed file is enough to show it as an error.
    messages.show(ImportReportText(sum, result->problems),
                  sum.failed > 0 ? DialogKind::Error : DialogKind::Information, DialogButton::OK);
    return sum.text();
}

// Builds the short status line, for example "History: 2 instruments overdue, 3 records waiting".
// It is empty when the history is off or there is nothing to tell.
QString HistoryStatusText(HistoryRecorder& recorder, const Clock& clock)
{
    if (!recorder.enabled())
        return {};
    QStringList parts;
    QString error;
    if (HistoryStore* store = recorder.store(&error)) {
        const int overdue = store->overdueCount(clock.today(), &error);
        if (overdue > 0)
            parts << CountText(overdue, QStringLiteral("instrument"), QStringLiteral("instruments"))
                         + QStringLiteral(" overdue");
    } else {
        parts << QStringLiteral("database not reached");
    }
    const int waiting = recorder.waiting();
    if (waiting > 0)
        parts << CountText(waiting, QStringLiteral("record"), QStringLiteral("records"))
                     + QStringLiteral(" waiting");
    // Records waiting and records set aside are counted even when the database is not reached,
    // which is when they matter most to the user.
    const HistoryQueue queue(recorder.config().queuePath);
    if (const int aside = queue.rejectedCount(); aside > 0)
        parts << QStringLiteral("%1 set aside in %2")
                     .arg(FigureText(aside), QDir::toNativeSeparators(queue.rejectedPath()));
    return parts.isEmpty() ? QString()
                           : QStringLiteral("History: ") + parts.join(QStringLiteral(", "));
}

// buildControls creates the tab widget, so it goes before the other pages, and refresh comes last,
// when there are widgets to fill.
HistoryWindow::HistoryWindow(ToolHost* host, HistoryToolContext context)
    : ToolWindow(host), context_(std::move(context))
{
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("History"));
    resize(960, 600);
    buildControls();
    buildDuePage();
    buildWearersPage();
    refresh();
}

void HistoryWindow::buildControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    stateLabel = new QLabel(this);
    stateLabel->setObjectName(QStringLiteral("stateLabel"));
    // A long database address is cut rather than widen the window; the tip shows it whole.
    stateLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Mnemonics clear of the main window's menus (Alt+F, Alt+O, Alt+H).
    syncButton = new QPushButton(QStringLiteral("S&ync now"), this);
    syncButton->setObjectName(QStringLiteral("syncButton"));
    importButton = new QPushButton(QStringLiteral("&Import Folder..."), this);
    importButton->setObjectName(QStringLiteral("importButton"));
    auto* refreshButton = new QPushButton(QStringLiteral("&Refresh"), this);
    top->addWidget(stateLabel, 1);
    top->addWidget(importButton);
    top->addWidget(syncButton);
    top->addWidget(refreshButton);
    layout->addLayout(top);
    connect(syncButton, &QPushButton::clicked, this, &HistoryWindow::syncNow);
    connect(importButton, &QPushButton::clicked, this, &HistoryWindow::importFolder);
    connect(refreshButton, &QPushButton::clicked, this, &HistoryWindow::refresh);

    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    layout->addWidget(pages, 1);
    buildInstrumentsPage();
    buildInstrumentPage();

    // Sessions across all instruments
    auto* search = new QWidget(pages);
    auto* sl = new QVBoxLayout(search);
    auto* form = new QHBoxLayout;
    nameSearch = new QLineEdit(search);
    nameSearch->setObjectName(QStringLiteral("nameSearch"));
    nameSearch->setPlaceholderText(QStringLiteral("Wearer name"));
    serialSearch = new QLineEdit(search);
    serialSearch->setObjectName(QStringLiteral("serialSearch"));
    serialSearch->setPlaceholderText(QStringLiteral("Serial #"));
    sinceSearch = new QLineEdit(search);
    sinceSearch->setObjectName(QStringLiteral("sinceSearch"));
    sinceSearch->setPlaceholderText(QStringLiteral("From yyyy-mm-dd"));
    untilSearch = new QLineEdit(search);
    untilSearch->setObjectName(QStringLiteral("untilSearch"));
    untilSearch->setPlaceholderText(QStringLiteral("To yyyy-mm-dd"));
    alarmSearch = new QComboBox(search);
    alarmSearch->setObjectName(QStringLiteral("alarmSearch"));
    // The empty key beside this entry puts no condition on alarms, so sessions without any are
    // found too.
    alarmSearch->addItem(QStringLiteral("Any alarm or none"), QString());
    // Starts at 1 as SessionAlarmsText does, so the choices are the same flags that the Alarms
    // column can name.
    for (int i = 1; i < kMinuteFlagCount; ++i)
        alarmSearch->addItem(MinuteFlagTitle(i), MinuteFlagKey(i));
    auto* searchButton = new QPushButton(QStringLiteral("&Search"), search);
    searchButton->setObjectName(QStringLiteral("searchButton"));
    searchButton->setDefault(true);
    auto* openSession = new QPushButton(QStringLiteral("Open in &Viewer"), search);
    incidentButton = new QPushButton(QStringLiteral("In&cident\u2026"), search);
    incidentButton->setObjectName(QStringLiteral("incidentButton"));
    form->addWidget(nameSearch, 2);
    form->addWidget(serialSearch, 1);
    form->addWidget(sinceSearch, 1);
    form->addWidget(untilSearch, 1);
    form->addWidget(alarmSearch, 1);
    form->addWidget(searchButton);
    // The headings must keep the order in which FillSessionRows writes with a serial column.
    // Column 1 is the start, so the newest sessions stand on top.
    sessionTable =
        NewTable(search,
                 {QStringLiteral("Serial"), QStringLiteral("Start"), QStringLiteral("Minutes"),
                  QStringLiteral("Name"), QStringLiteral("Downloads"), QStringLiteral("Alarms")},
                 QStringLiteral("sessionTable"), 1, Qt::DescendingOrder);
    sl->addLayout(form);
    searchResult = new QLabel(search);
    searchResult->setObjectName(QStringLiteral("searchResult"));
    auto* below = new QHBoxLayout;
    below->addWidget(searchResult, 1);
    below->addWidget(openSession);
    below->addWidget(incidentButton);
    // Several rows can be selected, as selectedSessionPicks takes them all; opening in the viewer
    // goes by the current row alone.
    sessionTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    sl->addWidget(sessionTable, 1);
    sl->addLayout(below);
    pages->addTab(search, QStringLiteral("Sessions"));
    for (QLineEdit* e : {nameSearch, serialSearch, sinceSearch, untilSearch})
        connect(e, &QLineEdit::returnPressed, this, &HistoryWindow::searchSessions);
    // A refused date's mark goes with the first change to it.
    for (QLineEdit* e : {sinceSearch, untilSearch})
        connect(e, &QLineEdit::textEdited, this, [e] { MarkRefused(e, QString()); });
    connect(searchButton, &QPushButton::clicked, this, &HistoryWindow::searchSessions);
    connect(openSession, &QPushButton::clicked, this, &HistoryWindow::openSelectedSession);
    connect(incidentButton, &QPushButton::clicked, this, &HistoryWindow::openIncidentOfSelected);
    connect(sessionTable, &QTableWidget::cellDoubleClicked, this,
            [this](int, int) { openSelectedSession(); });
}

// Collects the fields into a query, has the history thread run it, and fills the table from the
// answer.
void HistoryWindow::searchSessions()
{
    SessionQuery q;
    // On a refused date nothing is asked; the reason is already on screen by then.
    if (!readSearchDates(&q))
        return;
    q.name = nameSearch->text();
    q.serial = serialSearch->text().trimmed();
    q.alarm = alarmSearch->currentData().toString();
    q.limit = sessionSearchLimit;
    q.newestFirst = true;
    // The list shows no figures: the statistics stay on the server.
    q.withStats = false;
    // The first function works on a copy of the query and touches no widgets; the second runs with
    // the answer and does.
    ask<FoundSessions>(
        [q](HistoryRecorder& recorder) {
            FoundSessions f;
            if (HistoryStore* store = OpenFor(recorder, f)) {
                SessionPage page = store->searchSessions(q, &f.error);
                f.sessions = std::move(page.sessions);
                f.total = page.total;
                CloseAfterFailure(recorder, f);
            }
            return f;
        },
        [this, limit = q.limit](const FoundSessions& f) {
            // When the database did not open, the earlier list and its count stay as they are and
            // only the state line changes.
            if (!f.opened) {
                stateLabel->setText(f.error);
                return;
            }
            FillSessionRows(sessionTable, f.sessions, true, context_.clock->today());
            // Takes back the red that a refused date may have left on this label.
            searchResult->setStyleSheet(QString());
            const int found = int(f.sessions.size());
            // Fewer rows than the limit means that the list is whole and its size is the count.
            // With a limit of 1000, 240 rows are simply 240 sessions, while 1000 rows out of 3200
            // are announced as the newest of that total. The limit is the one captured with the
            // query, so it fits this answer.
            if (found < limit) {
                searchResult->setText(
                    CountText(found, QStringLiteral("session"), QStringLiteral("sessions")));
            } else if (f.total < 0) {
                // The count failed (its reason is shown below): no number is made up.
                searchResult->setText(
                    QStringLiteral("Showing the newest %1 sessions; narrow the search to see the "
                                   "rest.")
                        .arg(FigureText(found)));
            } else {
                searchResult->setText(
                    QStringLiteral(
                        "Showing the newest %1 of %2 sessions; narrow the search to see the rest.")
                        .arg(FigureText(found), FigureText(f.total)));
            }
            // A search can bring rows and an error together, so the error is shown beside the list
            // and does not replace it.
            if (!f.error.isEmpty())
                stateLabel->setText(f.error);
        });
}

// Checks both dates before giving up, so that two wrong ones are marked and explained in one go.
// Returns false when either is refused; the query must not be used then.
bool HistoryWindow::readSearchDates(SessionQuery* query)
{
    QStringList refusals;
    QLineEdit* first = nullptr;
    // Each field is paired with the place in the query its date is written to; an empty field
    // leaves an invalid date there, which means no bound.
    for (const auto& [field, date] :
         {std::pair{sinceSearch, &query->since}, std::pair{untilSearch, &query->until}}) {
        const QString refusal = ReadSearchDate(field->text(), date);
        MarkRefused(field, refusal);
        if (refusal.isEmpty())
            continue;
        refusals << refusal;
        // The cursor goes to the first refused field, in reading order.
        if (!first)
            first = field;
    }
    if (refusals.isEmpty())
        return true;
    // No search on a date that is none: the list would look like its answer.
    sessionTable->setRowCount(0);
    searchResult->setStyleSheet(QStringLiteral("color: rgb(170, 0, 0);"));
    searchResult->setText(refusals.join(u' '));
    first->setFocus();
    return false;
}

void HistoryWindow::syncNow()
{
    if (!context_.worker || isBusy())
        return;
    // Busy until the history thread answers: the main window keeps its menus and closing back,
    // and reads the history's counts again when it ends.
    setBusy(true);
    ask<SyncOutcome>(
        [](HistoryRecorder& recorder) { return HistoryWorker::syncQueue(recorder); },
        [this](const SyncOutcome& s) {
            const QString text = s.summary();
            // A box comes up only for a failure or for records set aside, each listed with its
            // reason; a plain success goes to the host as one line.
            if (!s.ok || s.setAside > 0) {
                QStringList lines{text};
                for (const SetAsideRecord& r : s.refused)
                    lines << QStringLiteral("Record %1 set aside: %2").arg(r.key, r.reason);
                if (!s.message.isEmpty())
                    lines << s.message;
                messenger().show(lines.join(u'\r'), DialogKind::Error, DialogButton::OK);
            }
            refresh();
            setBusy(false);
            if (host())
                host()->reportOutcome(text);
        });
}

void HistoryWindow::importFolder()
{
    if (!context_.worker || isBusy())
        return;
    // Picking comes before the busy state, so a cancelled dialog has nothing to undo.
    const QStringList picked = PickDataLogsToImport(this, context_.folders.dataLog());
    if (picked.isEmpty())
        return;
    // The import below runs its own event loop, so other events are still handled meanwhile; the
    // busy state makes syncNow and importFolder return at once.
    setBusy(true);
    const QString text = ImportDataLogsWithProgress(this, *context_.worker, picked, messenger());
    // Done whatever the outcome, since an import that was cancelled or partly failed may have
    // stored some files.
    refresh();
    setBusy(false);
    if (host())
        host()->reportOutcome(text);
}

void HistoryWindow::openSelectedSession()
{
    // The current row is -1 while nothing is chosen, and then nothing opens.
    const int row = sessionTable->currentRow();
    if (row >= 0)
        openDownload(sessionTable->item(row, 0)->data(kIdRole).toLongLong(),
                     SessionToShow(sessionTable, row));
}

// Gives each selected session as its download id and start minute. selectedRows yields one index
// per fully selected row, so a session is not taken once for each of its cells.
QList<StoredSessionPick> HistoryWindow::selectedSessionPicks() const
{
    QList<StoredSessionPick> picks;
    for (const QModelIndex& index : sessionTable->selectionModel()->selectedRows())
        if (const QTableWidgetItem* first = sessionTable->item(index.row(), 0))
            picks.append(
                {first->data(kIdRole).toLongLong(), quint32(first->data(kStartRole).toLongLong())});
    return picks;
}

// The returned factory keeps its own copy of the context. Each call copies it again and puts in
// the settings passed to that call, so a window opened later gets the settings of that moment and
// the kept context stays unchanged. The channel is not used, and the caller receives a plain
// pointer to the new window.
ToolFactory HistoryToolFactory(HistoryToolContext context)
{
    return [context](ToolHost& host, Channel&, const VekSettings& settings) -> ToolWindow* {
        HistoryToolContext withSettings = context;
        withSettings.dueRules = DueRulesOf(settings);
        withSettings.serviceChecks = settings.serviceChecks;
        withSettings.paperSize = settings.paperSize;
        return new HistoryWindow(&host, withSettings);
    };
}

}  // namespace vek
