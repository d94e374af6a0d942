#include "history/historywindow.h"

#include "core/datetimeformat.h"
#include "core/numbertext.h"
#include "core/paths.h"
#include "core/textroutines.h"
#include "history/historyimport.h"
#include "history/historytables.h"
#include "history/historytext.h"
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

namespace {

// Roles beside kSortRole (historytables.h).
constexpr int kIdRole = Qt::UserRole + 1;
// On a session row's first cell: the serial, the start minutes and the name the viewer shows it by.
constexpr int kSerialRole = Qt::UserRole + 6;
constexpr int kStartRole = Qt::UserRole + 3;
constexpr int kTitleRole = Qt::UserRole + 4;

// "12345 2026-10-02 13-40": the instrument and the time, as the viewer's caption and the names
// it offers for exports and reports (no character a file name cannot hold).
QString ViewerTitle(const QString& serial, const QDateTime& time)
{
    return time.isValid() ? serial + u' ' + time.toString(QStringLiteral("yyyy-MM-dd hh-mm"))
                          : serial;
}

// What the viewer is shown for the session in a row: the session selected, named by its start.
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
// The service state word of an instrument's row ("overdue", "due"), for the filter.
constexpr int kWordRole = Qt::UserRole + 5;

// A record's time as `veklink-cli history` prints it: local, "2026-10-02 13:40".
QString LocalTime(const QDateTime& utc)
{
    return utc.isValid() ? DisplayLocal(utc) : QStringLiteral("-");
}

// Marks a date field whose text was refused: a red frame, the reason as its tip. An empty reason
// takes the mark away.
void MarkRefused(QLineEdit* field, const QString& reason)
{
    field->setProperty("refused", !reason.isEmpty());
    field->setToolTip(reason);
    field->setStyleSheet(reason.isEmpty() ? QString()
                                          : QStringLiteral("QLineEdit { border: 2px solid "
                                                           "rgb(200, 0, 0); background: "
                                                           "rgb(255, 214, 204); }"));
}

QString Hours(qint64 minutes)
{
    return FigureText(double(minutes) / 60.0, 1);
}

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
        const std::optional<QDateTime> shown = s.shownStart(today);
        auto* first = ValueCell(text.start, shown ? TimeValue(*shown) : QVariant());
        first->setData(kIdRole, s.downloads.isEmpty() ? qint64(0) : s.downloads.last());
        if (withSerial) {
            auto* serial = Cell(s.serial);
            serial->setData(kIdRole, first->data(kIdRole));
            table->setItem(row, col++, serial);
        }
        table->setItem(row, col++, first);
        table->setItem(row, col++,
                       ValueCell(FigureText(s.durationMin), double(s.durationMin), true));
        table->setItem(row, col++, Cell(s.name));
        table->setItem(row, col++, Cell(text.downloads));
        // Last, as the one column that may be long.
        auto* alarms = Cell(text.alarms);
        alarms->setToolTip(alarms->text());
        table->setItem(row, col++, alarms);
        QTableWidgetItem* head = table->item(row, 0);
        head->setData(kSerialRole, s.serial);
        head->setData(kStartRole, s.startMinutes);
        head->setData(kTitleRole, ViewerTitle(s.serial, shown.value_or(QDateTime())));
    }
    table->setSortingEnabled(true);
    table->resizeColumnsToContents();
}

// The widget dialog with files shown: "Open" takes what is selected, data log files or folders
// alike (the platform's dialogs pick one kind only); a double click still enters a folder.
class ImportPicker : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    QStringList picked;

    void accept() override
    {
        const QStringList chosen = selectedFiles();
        for (const QString& path : chosen)
            if (!QFileInfo::exists(path)) {
                QFileDialog::accept();  // says what is missing
                return;
            }
        if (chosen.isEmpty())
            return;
        picked = chosen;
        QDialog::accept();
    }
};

}  // namespace

QStringList PickDataLogsToImport(QWidget* parent, const QString& folder)
{
    ImportPicker dialog(parent, QStringLiteral("Import Data Logs"), folder,
                        QStringLiteral("VEK DataLog (*.DataLog);;All files (*)"));
    dialog.setObjectName(QStringLiteral("importPicker"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Files or folders:"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Import"));
    return dialog.exec() == QDialog::Accepted ? dialog.picked : QStringList();
}

QString ImportDataLogsWithProgress(QWidget* parent, HistoryWorker& worker, const QStringList& paths,
                                   const Messages& messages)
{
    struct Run {
        bool opened = false;
        QString error;
        QStringList problems;
        ImportSummary sum;
    };
    QProgressDialog progress(QStringLiteral("Importing data logs..."), QStringLiteral("Cancel"), 0,
                             0, parent);
    progress.setWindowTitle(QStringLiteral("Import Data Logs"));
    WidenToTitle(&progress);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(&progress, &QProgressDialog::canceled, [cancel] { *cancel = true; });
    // The dialog and this frame live until the answer (or the end of the worker) ends the loop.
    QEventLoop loop;
    QObject::connect(&worker, &QObject::destroyed, &loop, &QEventLoop::quit);
    QPointer<QProgressDialog> shown(&progress);
    std::optional<Run> result;
    const HistoryRecord stamp = worker.newRecord(HistoryKind::Download);
    worker.post(
        [&, shown, stamp, paths, cancel](HistoryRecorder& recorder, const HistoryReply& reply) {
            Run run;
            if (HistoryStore* store = recorder.store(&run.error)) {
                run.opened = true;
                const QStringList files = CollectDataLogFiles(paths, &run.problems);
                run.sum = ImportDataLogs(*store, files, stamp, [&](int done, int total) {
                    reply([&, shown, done, total] {
                        if (!shown)
                            return;
                        progress.setMaximum(total);
                        progress.setValue(done);
                        progress.setLabelText(QStringLiteral("Importing data logs: %1 of %2")
                                                  .arg(FigureText(done), FigureText(total)));
                    });
                    return !cancel->load() && !reply.stopRequested();
                });
            }
            reply([&, shown, run] {
                if (!shown)
                    return;
                result = run;
                loop.quit();
            });
        });
    loop.exec();
    progress.reset();
    if (!result) {
        const QString closed = QStringLiteral("The import was stopped: the program closes.");
        return closed;
    }
    if (!result->opened) {
        messages.show(result->error, DialogKind::Error, DialogButton::OK);
        return result->error;
    }
    const ImportSummary& sum = result->sum;
    messages.show(ImportReportText(sum, result->problems),
                  sum.failed > 0 ? DialogKind::Error : DialogKind::Information, DialogButton::OK);
    return sum.text();
}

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
    const HistoryQueue queue(recorder.config().queuePath);
    if (const int aside = queue.rejectedCount(); aside > 0)
        parts << QStringLiteral("%1 set aside in %2")
                     .arg(FigureText(aside), QDir::toNativeSeparators(queue.rejectedPath()));
    return parts.isEmpty() ? QString()
                           : QStringLiteral("History: ") + parts.join(QStringLiteral(", "));
}

HistoryWindow::HistoryWindow(ToolHost* host, HistoryToolContext context)
    : ToolWindow(host), context_(std::move(context))
{
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("History"));
    resize(960, 600);
    BuildControls();
    Refresh();
}

void HistoryWindow::BuildControls()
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
    connect(syncButton, &QPushButton::clicked, this, &HistoryWindow::SyncNow);
    connect(importButton, &QPushButton::clicked, this, &HistoryWindow::ImportFolder);
    connect(refreshButton, &QPushButton::clicked, this, &HistoryWindow::Refresh);

    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    layout->addWidget(pages, 1);

    // Instruments
    auto* instruments = new QWidget(pages);
    auto* il = new QVBoxLayout(instruments);
    instrumentFilter = new QLineEdit(instruments);
    instrumentFilter->setObjectName(QStringLiteral("instrumentFilter"));
    instrumentFilter->setPlaceholderText(
        QStringLiteral("Filter: serial, type, firmware, \"overdue\" or \"due\""));
    instrumentFilter->setClearButtonEnabled(true);
    instrumentCount = new QLabel(instruments);
    instrumentCount->setObjectName(QStringLiteral("instrumentCount"));
    instrumentTable =
        NewTable(instruments,
                 {QStringLiteral("Serial"), QStringLiteral("Type"), QStringLiteral("Firmware"),
                  QStringLiteral("Last seen"), QStringLiteral("Last download"),
                  QStringLiteral("Sessions"), QStringLiteral("Operating hours"),
                  QStringLiteral("Pressurizations"), QStringLiteral("Service due")},
                 QStringLiteral("instrumentTable"), 0, Qt::AscendingOrder);
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(instrumentFilter, 1);
    filterRow->addWidget(instrumentCount);
    il->addLayout(filterRow);
    il->addWidget(instrumentTable, 1);
    pages->addTab(instruments, QStringLiteral("Instruments"));
    connect(instrumentFilter, &QLineEdit::textChanged, this, &HistoryWindow::FilterInstruments);
    // The keyboard starts in the filter when the tool is opened.
    setFocusProxy(instrumentFilter);
    // A double click or Enter on a row.
    connect(instrumentTable, &QTableWidget::activated, this, [this](const QModelIndex& index) {
        if (QTableWidgetItem* item = instrumentTable->item(index.row(), 0))
            ShowInstrument(item->text());
    });

    // One instrument
    auto* one = new QWidget(pages);
    auto* ol = new QVBoxLayout(one);
    instrumentTitle =
        new QLabel(QStringLiteral("Double-click an instrument to see its history."), one);
    instrumentTitle->setObjectName(QStringLiteral("instrumentTitle"));
    QFont bold = instrumentTitle->font();
    bold.setBold(true);
    instrumentTitle->setFont(bold);
    instrumentTitle->setWordWrap(true);
    ol->addWidget(instrumentTitle);
    auto* split = new QSplitter(Qt::Vertical, one);
    timeLine = new QTreeWidget(split);
    timeLine->setObjectName(QStringLiteral("timeLine"));
    timeLine->setRootIsDecorated(false);
    timeLine->setAlternatingRowColors(true);
    timeLine->setHeaderLabels({QStringLiteral("Time"), QStringLiteral("Event"),
                               QStringLiteral("Outcome"), QStringLiteral("What"),
                               QStringLiteral("Technician"), QStringLiteral("Workstation")});
    timeLine->sortByColumn(0, Qt::AscendingOrder);
    timeLine->setSortingEnabled(true);
    auto* lower = new QWidget(split);
    auto* ll = new QHBoxLayout(lower);
    ll->setContentsMargins(0, 0, 0, 0);
    auto* dlBox = new QWidget(lower);
    auto* dl = new QVBoxLayout(dlBox);
    dl->setContentsMargins(0, 0, 0, 0);
    downloadTable = NewTable(dlBox,
                             {QStringLiteral("#"), QStringLiteral("Downloaded"),
                              QStringLiteral("Complete"), QStringLiteral("File")},
                             QStringLiteral("downloadTable"), 1, Qt::AscendingOrder);
    auto* dlButtons = new QHBoxLayout;
    auto* openDl = new QPushButton(QStringLiteral("Open in &Viewer"), dlBox);
    auto* saveDl = new QPushButton(QStringLiteral("Save as &Data Log..."), dlBox);
    dlButtons->addWidget(openDl);
    dlButtons->addWidget(saveDl);
    dl->addWidget(downloadTable, 1);
    dl->addLayout(dlButtons);
    connect(openDl, &QPushButton::clicked, this, &HistoryWindow::OpenSelectedDownload);
    connect(saveDl, &QPushButton::clicked, this, &HistoryWindow::SaveSelectedDownload);
    instrumentSessions =
        NewTable(lower,
                 {QStringLiteral("Start"), QStringLiteral("Minutes"), QStringLiteral("Name"),
                  QStringLiteral("Downloads"), QStringLiteral("Alarms")},
                 QStringLiteral("instrumentSessions"), 0, Qt::DescendingOrder);
    ll->addWidget(dlBox, 2);
    ll->addWidget(instrumentSessions, 3);
    split->addWidget(timeLine);
    split->addWidget(lower);
    ol->addWidget(split, 1);
    pages->addTab(one, QStringLiteral("Instrument"));
    connect(pages, &QTabWidget::currentChanged, this, [this](int page) {
        if (page == 1)
            ShowSelectedInstrument();
    });
    connect(instrumentSessions, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (QTableWidgetItem* item = instrumentSessions->item(row, 0))
            OpenDownload(item->data(kIdRole).toLongLong(), SessionToShow(instrumentSessions, row));
    });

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
    alarmSearch->addItem(QStringLiteral("Any alarm or none"), QString());
    for (int i = 1; i < kMinuteFlagCount; ++i)
        alarmSearch->addItem(MinuteFlagTitle(i), MinuteFlagKey(i));
    auto* searchButton = new QPushButton(QStringLiteral("&Search"), search);
    searchButton->setObjectName(QStringLiteral("searchButton"));
    searchButton->setDefault(true);
    auto* openSession = new QPushButton(QStringLiteral("Open in &Viewer"), search);
    form->addWidget(nameSearch, 2);
    form->addWidget(serialSearch, 1);
    form->addWidget(sinceSearch, 1);
    form->addWidget(untilSearch, 1);
    form->addWidget(alarmSearch, 1);
    form->addWidget(searchButton);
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
    sl->addWidget(sessionTable, 1);
    sl->addLayout(below);
    pages->addTab(search, QStringLiteral("Sessions"));
    for (QLineEdit* e : {nameSearch, serialSearch, sinceSearch, untilSearch})
        connect(e, &QLineEdit::returnPressed, this, &HistoryWindow::SearchSessions);
    // A refused date's mark goes with the first change to it.
    for (QLineEdit* e : {sinceSearch, untilSearch})
        connect(e, &QLineEdit::textEdited, this, [e] { MarkRefused(e, QString()); });
    connect(searchButton, &QPushButton::clicked, this, &HistoryWindow::SearchSessions);
    connect(openSession, &QPushButton::clicked, this, &HistoryWindow::OpenSelectedSession);
    connect(sessionTable, &QTableWidget::cellDoubleClicked, this,
            [this](int, int) { OpenSelectedSession(); });
}

template <typename Result>
void HistoryWindow::Ask(std::function<Result(HistoryRecorder&)> question,
                        std::function<void(const Result&)> answer)
{
    ++waiting_;
    context_.worker->ask<Result>(this, std::move(question),
                                 [this, answer = std::move(answer)](const Result& result) {
                                     --waiting_;
                                     answer(result);
                                 });
}

namespace {

// What the pages ask the history thread; opened is false (with the reason) when the database
// could not be used. A question that failed closes the connection, which the next one opens
// again.
struct Overview {
    bool opened = false;
    QString error;
    int waiting = 0;
    QList<InstrumentSummary> instruments;
};

struct InstrumentPage {
    bool opened = false;
    QString error;
    std::optional<InstrumentSummary> instrument;
    QList<HistoryEventRow> events;
    QList<DownloadRow> downloads;
    QList<StoredSession> sessions;
};

struct FoundSessions {
    bool opened = false;
    QString error;
    QList<StoredSession> sessions;
    int total = 0;
};

struct StoredFile {
    bool opened = false;
    bool ok = false;
    QString error;
    QString name;
    QByteArray bytes;
};

template <typename Answer>
HistoryStore* OpenFor(HistoryRecorder& recorder, Answer& answer)
{
    HistoryStore* store = recorder.store(&answer.error);
    answer.opened = store != nullptr;
    return store;
}

template <typename Answer>
void CloseAfterFailure(HistoryRecorder& recorder, const Answer& answer)
{
    if (!answer.error.isEmpty())
        recorder.closeConnection();
}

}  // namespace

void HistoryWindow::Refresh()
{
    Ask<Overview>(
        [](HistoryRecorder& recorder) {
            Overview o;
            if (HistoryStore* store = OpenFor(recorder, o)) {
                o.waiting = recorder.waiting();
                o.instruments = store->instruments(&o.error);
                CloseAfterFailure(recorder, o);
            }
            return o;
        },
        [this](const Overview& o) {
            if (!o.opened) {
                stateLabel->setText(o.error);
                return;
            }
            const HistoryConfig& c = context_.worker->config();
            stateLabel->setToolTip(c.address.display());
            stateLabel->setText(
                QStringLiteral("History: %1%2")
                    .arg(c.address.display(),
                         o.waiting > 0 ? QStringLiteral(" - %1 waiting")
                                             .arg(CountText(o.waiting, QStringLiteral("record"),
                                                            QStringLiteral("records")))
                                       : QString()));
            if (!o.error.isEmpty())
                return;
            FillInstruments(o.instruments);
            if (!shownSerial_.isEmpty())
                ShowInstrument(shownSerial_);
        });
}

void HistoryWindow::FillInstruments(const QList<InstrumentSummary>& list)
{
    const QDate today = context_.clock->today();
    // Rows stay where they are put while the table is filled; then the heading sorts them.
    instrumentTable->setSortingEnabled(false);
    instrumentTable->setRowCount(0);
    for (const InstrumentSummary& s : list) {
        const int row = instrumentTable->rowCount();
        instrumentTable->insertRow(row);
        const bool overdue = s.overdue(today);
        const QString word = ServiceStateWord(s, today);
        const QString due = s.serviceDue ? DisplayDate(*s.serviceDue) : QStringLiteral("-");
        const QList<QTableWidgetItem*> cells = {
            Cell(s.serial),
            ValueCell(s.type ? QString::number(*s.type) : QStringLiteral("-"),
                      s.type ? QVariant(*s.type) : QVariant(), true),
            Cell(s.firmware),
            ValueCell(LocalTime(s.lastSeen), TimeValue(s.lastSeen)),
            ValueCell(LocalTime(s.lastDownload) + FileTimeMark(s.lastDownloadFileTime),
                      TimeValue(s.lastDownload)),
            ValueCell(FigureText(s.sessions), s.sessions, true),
            ValueCell(Hours(s.operatingMinutes), double(s.operatingMinutes), true),
            ValueCell(FigureText(s.pressurizations), double(s.pressurizations), true),
            ValueCell(word.isEmpty() ? due : due + u' ' + word,
                      s.serviceDue ? QVariant(double(s.serviceDue->toJulianDay())) : QVariant())};
        cells.last()->setData(kWordRole, word);
        for (int c = 0; c < cells.size(); ++c) {
            if (overdue) {
                cells[c]->setBackground(QColor(255, 214, 204));
                cells[c]->setForeground(QColor(150, 0, 0));
            } else if (!word.isEmpty()) {
                cells[c]->setBackground(QColor(255, 240, 200));
            }
            instrumentTable->setItem(row, c, cells[c]);
        }
    }
    instrumentTable->setSortingEnabled(true);
    instrumentTable->resizeColumnsToContents();
    FilterInstruments();
}

void HistoryWindow::FilterInstruments()
{
    const QString f = instrumentFilter->text().trimmed();
    const int all = instrumentTable->rowCount();
    int shown = 0;
    for (int row = 0; row < all; ++row) {
        bool match = f.isEmpty();
        for (int c = 0; c < 3 && !match; ++c)
            match = instrumentTable->item(row, c)->text().contains(f, Qt::CaseInsensitive);
        // The service state by its word ("due" finds the overdue too), not by its date: a serial
        // typed would find every date that holds its digits.
        if (!match)
            match = instrumentTable->item(row, 8)->data(kWordRole).toString().contains(
                f, Qt::CaseInsensitive);
        instrumentTable->setRowHidden(row, !match);
        shown += match ? 1 : 0;
    }
    instrumentCount->setText(
        shown == all ? CountText(all, QStringLiteral("instrument"), QStringLiteral("instruments"))
                     : QStringLiteral("%1 of %2")
                           .arg(FigureText(shown), CountText(all, QStringLiteral("instrument"),
                                                             QStringLiteral("instruments"))));
}

void HistoryWindow::ShowSelectedInstrument()
{
    const QModelIndexList rows = instrumentTable->selectionModel()->selectedRows();
    if (rows.isEmpty() || instrumentTable->isRowHidden(rows.first().row()))
        return;
    const QString serial = instrumentTable->item(rows.first().row(), 0)->text();
    if (serial != shownSerial_)
        ShowInstrument(serial);
}

void HistoryWindow::ShowInstrument(const QString& serial)
{
    Ask<InstrumentPage>(
        [serial](HistoryRecorder& recorder) {
            InstrumentPage p;
            HistoryStore* store = OpenFor(recorder, p);
            if (!store)
                return p;
            p.instrument = store->instrument(serial, &p.error);
            if (p.instrument) {
                p.events = store->events(serial, &p.error);
                p.downloads = store->downloads(serial, &p.error);
                SessionQuery q;
                q.serial = serial;
                q.newestFirst = true;
                q.withStats = false;
                p.sessions = store->sessions(q, &p.error);
            }
            CloseAfterFailure(recorder, p);
            return p;
        },
        [this, serial](const InstrumentPage& p) {
            if (!p.opened)
                stateLabel->setText(p.error);
            if (!p.instrument)
                return;
            const InstrumentSummary& inst = *p.instrument;
            shownSerial_ = serial;
            const bool overdue = inst.overdue(context_.clock->today());
            instrumentTitle->setStyleSheet(overdue ? QStringLiteral("color: rgb(150, 0, 0);")
                                                   : QString());
            instrumentTitle->setText(
                QStringLiteral("Serial # %1 - firmware %2%3 - %4, %5 - service due %6%7")
                    .arg(
                        inst.serial, inst.firmware,
                        inst.radio.isEmpty() ? QString() : QStringLiteral(" - radio ") + inst.radio,
                        CountText(inst.downloads, QStringLiteral("download"),
                                  QStringLiteral("downloads")),
                        CountText(inst.sessions, QStringLiteral("session"),
                                  QStringLiteral("sessions")),
                        inst.serviceDue ? DisplayDate(*inst.serviceDue) : QStringLiteral("-"),
                        overdue ? QStringLiteral(" OVERDUE") : QString()));
            timeLine->setSortingEnabled(false);
            timeLine->clear();
            for (const HistoryEventRow& e : p.events) {
                auto* item = new SortTreeItem(
                    timeLine, QStringList{LocalTime(e.timeUtc), HistoryEventTitle(e),
                                          e.ok ? QStringLiteral("ok") : QStringLiteral("failed"),
                                          HistoryEventWhat(e), e.technician, e.host});
                item->setData(0, kSortRole, TimeValue(e.timeUtc));
                if (!e.ok)
                    item->setForeground(2, QColor(170, 0, 0));
            }
            timeLine->setSortingEnabled(true);
            for (int c = 0; c < timeLine->columnCount(); ++c)
                timeLine->resizeColumnToContents(c);
            downloadTable->setSortingEnabled(false);
            downloadTable->setRowCount(0);
            for (const DownloadRow& d : p.downloads) {
                const int row = downloadTable->rowCount();
                downloadTable->insertRow(row);
                auto* id = ValueCell(QString::number(d.id), double(d.id), true);
                id->setData(kIdRole, d.id);
                id->setData(kTitleRole, d.timeUtc.toLocalTime());
                downloadTable->setItem(row, 0, id);
                downloadTable->setItem(row, 1,
                                       ValueCell(LocalTime(d.timeUtc) + FileTimeMark(d.fileTime),
                                                 TimeValue(d.timeUtc)));
                downloadTable->setItem(
                    row, 2, Cell(d.complete ? QStringLiteral("yes") : QStringLiteral("no")));
                downloadTable->setItem(row, 3, Cell(d.fileName));
            }
            downloadTable->setSortingEnabled(true);
            downloadTable->resizeColumnsToContents();
            FillSessionRows(instrumentSessions, p.sessions, false, context_.clock->today());
            pages->setCurrentIndex(1);
        });
}

void HistoryWindow::SearchSessions()
{
    SessionQuery q;
    if (!ReadSearchDates(&q))
        return;
    q.name = nameSearch->text();
    q.serial = serialSearch->text().trimmed();
    q.alarm = alarmSearch->currentData().toString();
    q.limit = sessionSearchLimit;
    q.newestFirst = true;
    q.withStats = false;
    Ask<FoundSessions>(
        [q](HistoryRecorder& recorder) {
            FoundSessions f;
            if (HistoryStore* store = OpenFor(recorder, f)) {
                f.sessions = store->sessions(q, &f.error);
                f.total = int(f.sessions.size()) < q.limit ? int(f.sessions.size())
                                                           : store->sessionCount(q, &f.error);
                CloseAfterFailure(recorder, f);
            }
            return f;
        },
        [this, limit = q.limit](const FoundSessions& f) {
            if (!f.opened) {
                stateLabel->setText(f.error);
                return;
            }
            FillSessionRows(sessionTable, f.sessions, true, context_.clock->today());
            searchResult->setStyleSheet(QString());
            const int found = int(f.sessions.size());
            if (found < limit) {
                searchResult->setText(
                    CountText(found, QStringLiteral("session"), QStringLiteral("sessions")));
            } else {
                searchResult->setText(
                    QStringLiteral(
                        "Showing the newest %1 of %2 sessions; narrow the search to see the rest.")
                        .arg(FigureText(found), FigureText(f.total)));
            }
            if (!f.error.isEmpty())
                stateLabel->setText(f.error);
        });
}

bool HistoryWindow::ReadSearchDates(SessionQuery* query)
{
    QStringList refusals;
    QLineEdit* first = nullptr;
    for (const auto& [field, date] :
         {std::pair{sinceSearch, &query->since}, std::pair{untilSearch, &query->until}}) {
        const QString refusal = ReadSearchDate(field->text(), date);
        MarkRefused(field, refusal);
        if (refusal.isEmpty())
            continue;
        refusals << refusal;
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

void HistoryWindow::SyncNow()
{
    if (!context_.worker || IsBusy())
        return;
    // Busy until the history thread answers: the main window keeps its menus and closing back,
    // and reads the history's counts again when it ends.
    SetBusy(true);
    Ask<SyncOutcome>(
        [](HistoryRecorder& recorder) { return HistoryWorker::SyncQueue(recorder); },
        [this](const SyncOutcome& s) {
            const QString text = s.summary();
            if (!s.ok || s.setAside > 0) {
                QStringList lines{text};
                for (const SetAsideRecord& r : s.refused)
                    lines << QStringLiteral("Record %1 set aside: %2").arg(r.key, r.reason);
                if (!s.message.isEmpty())
                    lines << s.message;
                Messenger().show(lines.join(u'\r'), DialogKind::Error, DialogButton::OK);
            }
            Refresh();
            SetBusy(false);
            if (Host())
                Host()->ReportOutcome(text);
        });
}

void HistoryWindow::ImportFolder()
{
    if (!context_.worker || IsBusy())
        return;
    const QStringList picked = PickDataLogsToImport(this, context_.folders.dataLog());
    if (picked.isEmpty())
        return;
    SetBusy(true);
    const QString text = ImportDataLogsWithProgress(this, *context_.worker, picked, Messenger());
    Refresh();
    SetBusy(false);
    if (Host())
        Host()->ReportOutcome(text);
}

namespace {

StoredFile StoredDataLog(HistoryRecorder& recorder, qint64 id)
{
    StoredFile f;
    if (HistoryStore* store = OpenFor(recorder, f)) {
        f.ok = store->datalog(id, &f.name, &f.bytes, &f.error);
        CloseAfterFailure(recorder, f);
    }
    return f;
}

}  // namespace

void HistoryWindow::OpenDownload(qint64 id, DataLogToShow log)
{
    if (id <= 0)
        return;
    Ask<StoredFile>(
        [id](HistoryRecorder& recorder) { return StoredDataLog(recorder, id); },
        [this, id, log](const StoredFile& f) mutable {
            if (!f.opened) {
                stateLabel->setText(f.error);
                return;
            }
            if (!f.ok) {
                Messenger().show(f.error, DialogKind::Error, DialogButton::OK);
                return;
            }
            // The viewer reads files; the stored image goes to the work folder under
            // its own name.
            QDir().mkpath(context_.folders.work());
            const QString path =
                QDir(context_.folders.work())
                    .filePath(
                        QStringLiteral("history-%1-%2").arg(id).arg(QFileInfo(f.name).fileName()));
            QString error;
            if (!WriteFileAtomically(path, f.bytes, &error)) {
                Messenger().show(error, DialogKind::Error, DialogButton::OK);
                return;
            }
            log.path = path;
            if (context_.openDataLog)
                context_.openDataLog(this, log);
        });
}

void HistoryWindow::SaveDownload(qint64 id)
{
    Ask<StoredFile>(
        [id](HistoryRecorder& recorder) { return StoredDataLog(recorder, id); },
        [this](const StoredFile& f) {
            if (!f.opened) {
                stateLabel->setText(f.error);
                return;
            }
            if (!f.ok) {
                Messenger().show(f.error, DialogKind::Error, DialogButton::OK);
                return;
            }
            const QString filter = QStringLiteral("VEK DataLog (*.DataLog)");
            QString path = QFileDialog::getSaveFileName(
                this, QStringLiteral("Save as Data Log"),
                QDir(context_.folders.dataLog()).filePath(f.name), filter);
            if (path.isEmpty())
                return;
            // The type implies the extension, as with the viewer's exports.
            path = WithFilterSuffix(path, filter);
            QString error;
            if (!WriteFileAtomically(path, f.bytes, &error)) {
                Messenger().show(error, DialogKind::Error, DialogButton::OK);
                return;
            }
            if (Host())
                Host()->ReportOutcome(
                    QStringLiteral("Data log saved to %1").arg(QDir::toNativeSeparators(path)));
        });
}

void HistoryWindow::OpenSelectedDownload()
{
    const int row = downloadTable->currentRow();
    if (row < 0)
        return;
    // A download is named by its instrument and its time; no session is selected.
    DataLogToShow log;
    log.serial = shownSerial_;
    log.title =
        ViewerTitle(shownSerial_, downloadTable->item(row, 0)->data(kTitleRole).toDateTime());
    OpenDownload(downloadTable->item(row, 0)->data(kIdRole).toLongLong(), log);
}

void HistoryWindow::SaveSelectedDownload()
{
    const int row = downloadTable->currentRow();
    if (row >= 0)
        SaveDownload(downloadTable->item(row, 0)->data(kIdRole).toLongLong());
}

void HistoryWindow::OpenSelectedSession()
{
    const int row = sessionTable->currentRow();
    if (row >= 0)
        OpenDownload(sessionTable->item(row, 0)->data(kIdRole).toLongLong(),
                     SessionToShow(sessionTable, row));
}

ToolFactory HistoryToolFactory(HistoryToolContext context)
{
    return [context](ToolHost& host, Channel&, const VekSettings&) -> ToolWindow* {
        return new HistoryWindow(&host, context);
    };
}

}  // namespace vek
