#include "history/historywindow.h"

#include "core/datetimeformat.h"
#include "core/paths.h"
#include "core/textroutines.h"
#include "history/historyimport.h"
#include "history/historytext.h"
#include "ui/fitform.h"
#include "ui/msgdialog.h"
#include "viewer/sessions.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vek {

namespace {

constexpr int kIdRole = Qt::UserRole + 1;

QString LocalTime(const QDateTime& utc)
{
    return utc.isValid() ? utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm"))
                         : QStringLiteral("-");
}

QTableWidget* NewTable(QWidget* parent, const QStringList& headers, const QString& name)
{
    auto* t = new QTableWidget(0, int(headers.size()), parent);
    t->setObjectName(name);
    t->setHorizontalHeaderLabels(headers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    t->setAlternatingRowColors(true);
    return t;
}

QTableWidgetItem* Cell(const QString& text, bool right = false)
{
    auto* item = new QTableWidgetItem(text);
    if (right)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QString Hours(qint64 minutes)
{
    return QLocale::system().toString(double(minutes) / 60.0, 'f', 1);
}

void FillSessionRows(QTableWidget* table, const QList<StoredSession>& sessions, bool withSerial,
                     const QDate& today)
{
    table->setRowCount(0);
    for (const StoredSession& s : sessions) {
        const int row = table->rowCount();
        table->insertRow(row);
        int col = 0;
        const std::optional<QDateTime> shown = s.shownStart(today);
        auto* first = Cell(shown ? shown->toString(QStringLiteral("yyyy-MM-dd hh:mm"))
                                 : QStringLiteral("unavailable"));
        first->setData(kIdRole, s.downloads.isEmpty() ? qint64(0) : s.downloads.last());
        if (withSerial) {
            auto* serial = Cell(s.serial);
            serial->setData(kIdRole, first->data(kIdRole));
            table->setItem(row, col++, serial);
        }
        table->setItem(row, col++, first);
        table->setItem(row, col++, Cell(QString::number(s.durationMin), true));
        table->setItem(row, col++, Cell(s.name));
        QStringList ids;
        for (qint64 id : s.downloads)
            ids << QString::number(id);
        table->setItem(row, col++, Cell(ids.join(QStringLiteral(", "))));
        // Last, as the one column that may be long.
        auto* alarms = Cell(SessionAlarmsText(s.alarms));
        alarms->setToolTip(alarms->text());
        table->setItem(row, col++, alarms);
    }
    table->resizeColumnsToContents();
}

}  // namespace

QString ImportDataLogsWithProgress(QWidget* parent, HistoryRecorder& recorder,
                                   const QStringList& paths, const Messages& messages)
{
    QString error;
    HistoryStore* store = recorder.store(&error);
    if (!store) {
        messages.show(error, DialogKind::Error, DialogButton::OK);
        return error;
    }
    QStringList problems;
    const QStringList files = CollectDataLogFiles(paths, &problems);
    QProgressDialog progress(QStringLiteral("Importing data logs..."), QStringLiteral("Cancel"), 0,
                             int(files.size()), parent);
    progress.setWindowTitle(QStringLiteral("Import Data Logs"));
    WidenToTitle(&progress);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    const ImportSummary sum = ImportDataLogs(
        *store, files, recorder.newRecord(QStringLiteral("download")), [&](int done, int total) {
            progress.setMaximum(total);
            progress.setValue(done);
            progress.setLabelText(
                QStringLiteral("Importing data logs: %1 of %2").arg(done).arg(total));
            QApplication::processEvents();
            return !progress.wasCanceled();
        });
    progress.reset();
    problems += sum.problems;
    QString text = sum.text();
    if (!problems.isEmpty()) {
        const int shown = 15;
        text += QStringLiteral("\r\rSkipped:\r") + problems.mid(0, shown).join(u'\r');
        if (problems.size() > shown)
            text += QStringLiteral("\r... and %1 more").arg(problems.size() - shown);
    }
    messages.show(text, sum.failed > 0 ? DialogKind::Error : DialogKind::Information,
                  DialogButton::OK);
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
            parts << (overdue == 1 ? QStringLiteral("1 instrument overdue")
                                   : QStringLiteral("%1 instruments overdue").arg(overdue));
    } else {
        parts << QStringLiteral("database not reached");
    }
    const int waiting = recorder.waiting();
    if (waiting > 0)
        parts << (waiting == 1 ? QStringLiteral("1 record waiting")
                               : QStringLiteral("%1 records waiting").arg(waiting));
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
    syncButton = new QPushButton(QStringLiteral("Sync now"), this);
    syncButton->setObjectName(QStringLiteral("syncButton"));
    importButton = new QPushButton(QStringLiteral("Import Folder..."), this);
    importButton->setObjectName(QStringLiteral("importButton"));
    auto* refreshButton = new QPushButton(QStringLiteral("Refresh"), this);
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
    instrumentFilter->setPlaceholderText(QStringLiteral("Filter: serial, type or firmware"));
    instrumentFilter->setClearButtonEnabled(true);
    instrumentTable =
        NewTable(instruments,
                 {QStringLiteral("Serial"), QStringLiteral("Type"), QStringLiteral("Firmware"),
                  QStringLiteral("Last seen"), QStringLiteral("Last download"),
                  QStringLiteral("Sessions"), QStringLiteral("Operating hours"),
                  QStringLiteral("Pressurizations"), QStringLiteral("Service due")},
                 QStringLiteral("instrumentTable"));
    il->addWidget(instrumentFilter);
    il->addWidget(instrumentTable, 1);
    pages->addTab(instruments, QStringLiteral("Instruments"));
    connect(instrumentFilter, &QLineEdit::textChanged, this, &HistoryWindow::FilterInstruments);
    connect(instrumentTable, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (QTableWidgetItem* item = instrumentTable->item(row, 0))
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
    ol->addWidget(instrumentTitle);
    auto* split = new QSplitter(Qt::Vertical, one);
    timeLine = new QTreeWidget(split);
    timeLine->setObjectName(QStringLiteral("timeLine"));
    timeLine->setRootIsDecorated(false);
    timeLine->setAlternatingRowColors(true);
    timeLine->setHeaderLabels({QStringLiteral("Time"), QStringLiteral("Event"),
                               QStringLiteral("Outcome"), QStringLiteral("What"),
                               QStringLiteral("Technician"), QStringLiteral("Workstation")});
    auto* lower = new QWidget(split);
    auto* ll = new QHBoxLayout(lower);
    ll->setContentsMargins(0, 0, 0, 0);
    auto* dlBox = new QWidget(lower);
    auto* dl = new QVBoxLayout(dlBox);
    dl->setContentsMargins(0, 0, 0, 0);
    downloadTable = NewTable(dlBox,
                             {QStringLiteral("#"), QStringLiteral("Downloaded"),
                              QStringLiteral("Complete"), QStringLiteral("File")},
                             QStringLiteral("downloadTable"));
    auto* dlButtons = new QHBoxLayout;
    auto* openDl = new QPushButton(QStringLiteral("Open in Viewer"), dlBox);
    auto* saveDl = new QPushButton(QStringLiteral("Save as Data Log..."), dlBox);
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
                 QStringLiteral("instrumentSessions"));
    ll->addWidget(dlBox, 2);
    ll->addWidget(instrumentSessions, 3);
    split->addWidget(timeLine);
    split->addWidget(lower);
    ol->addWidget(split, 1);
    pages->addTab(one, QStringLiteral("Instrument"));
    connect(instrumentSessions, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (QTableWidgetItem* item = instrumentSessions->item(row, 0))
            OpenDownload(item->data(kIdRole).toLongLong());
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
    auto* searchButton = new QPushButton(QStringLiteral("Search"), search);
    searchButton->setObjectName(QStringLiteral("searchButton"));
    searchButton->setDefault(true);
    auto* openSession = new QPushButton(QStringLiteral("Open in Viewer"), search);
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
                 QStringLiteral("sessionTable"));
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
    connect(searchButton, &QPushButton::clicked, this, &HistoryWindow::SearchSessions);
    connect(openSession, &QPushButton::clicked, this, &HistoryWindow::OpenSelectedSession);
    connect(sessionTable, &QTableWidget::cellDoubleClicked, this,
            [this](int, int) { OpenSelectedSession(); });
}

HistoryStore* HistoryWindow::Store()
{
    QString error;
    HistoryStore* store = context_.recorder ? context_.recorder->store(&error) : nullptr;
    if (!store)
        stateLabel->setText(error.isEmpty() ? QStringLiteral("The history is turned off.") : error);
    return store;
}

void HistoryWindow::Refresh()
{
    if (!Store())
        return;
    const HistoryConfig& c = context_.recorder->config();
    const int waiting = context_.recorder->waiting();
    stateLabel->setText(
        QStringLiteral("History: %1%2")
            .arg(c.address.display(),
                 waiting > 0 ? QStringLiteral(" - %1 records wait").arg(waiting) : QString()));
    FillInstruments();
    if (!shownSerial_.isEmpty())
        ShowInstrument(shownSerial_);
}

void HistoryWindow::FillInstruments()
{
    HistoryStore* store = Store();
    if (!store)
        return;
    QString error;
    const QList<InstrumentSummary> list = store->instruments(&error);
    const QDate today = context_.clock->today();
    instrumentTable->setRowCount(0);
    for (const InstrumentSummary& s : list) {
        const int row = instrumentTable->rowCount();
        instrumentTable->insertRow(row);
        const bool overdue = s.overdue(today);
        const QString due = s.serviceDue ? FormatShortDate(*s.serviceDue) : QStringLiteral("-");
        const QList<QTableWidgetItem*> cells = {
            Cell(s.serial),
            Cell(s.type ? QString::number(*s.type) : QStringLiteral("-"), true),
            Cell(s.firmware),
            Cell(LocalTime(s.lastSeen)),
            Cell(LocalTime(s.lastDownload)),
            Cell(QString::number(s.sessions), true),
            Cell(Hours(s.operatingMinutes), true),
            Cell(QString::number(s.pressurizations), true),
            Cell(overdue ? due + QStringLiteral(" overdue") : due)};
        for (int c = 0; c < cells.size(); ++c) {
            if (overdue) {
                cells[c]->setBackground(QColor(255, 214, 204));
                cells[c]->setForeground(QColor(150, 0, 0));
            }
            instrumentTable->setItem(row, c, cells[c]);
        }
    }
    instrumentTable->resizeColumnsToContents();
    FilterInstruments();
}

void HistoryWindow::FilterInstruments()
{
    const QString f = instrumentFilter->text().trimmed();
    for (int row = 0; row < instrumentTable->rowCount(); ++row) {
        bool match = f.isEmpty();
        for (int c = 0; c < 3 && !match; ++c)
            match = instrumentTable->item(row, c)->text().contains(f, Qt::CaseInsensitive);
        instrumentTable->setRowHidden(row, !match);
    }
}

void HistoryWindow::ShowInstrument(const QString& serial)
{
    HistoryStore* store = Store();
    if (!store)
        return;
    QString error;
    const std::optional<InstrumentSummary> inst = store->instrument(serial, &error);
    if (!inst)
        return;
    shownSerial_ = serial;
    instrumentTitle->setText(
        QStringLiteral("Serial # %1 - firmware %2%3 - %4 downloads, %5 sessions - service due %6")
            .arg(inst->serial, inst->firmware,
                 inst->radio.isEmpty() ? QString() : QStringLiteral(" - radio ") + inst->radio)
            .arg(inst->downloads)
            .arg(inst->sessions)
            .arg(inst->serviceDue ? FormatShortDate(*inst->serviceDue) : QStringLiteral("-")));
    timeLine->clear();
    for (const HistoryEventRow& e : store->events(serial, &error)) {
        auto* item =
            new QTreeWidgetItem(timeLine, {LocalTime(e.timeUtc), HistoryEventTitle(e),
                                           e.ok ? QStringLiteral("ok") : QStringLiteral("failed"),
                                           HistoryEventWhat(e), e.technician, e.host});
        if (!e.ok)
            item->setForeground(2, QColor(170, 0, 0));
    }
    for (int c = 0; c < timeLine->columnCount(); ++c)
        timeLine->resizeColumnToContents(c);
    downloadTable->setRowCount(0);
    for (const DownloadRow& d : store->downloads(serial, &error)) {
        const int row = downloadTable->rowCount();
        downloadTable->insertRow(row);
        auto* id = Cell(QString::number(d.id), true);
        id->setData(kIdRole, d.id);
        downloadTable->setItem(row, 0, id);
        downloadTable->setItem(row, 1, Cell(LocalTime(d.timeUtc)));
        downloadTable->setItem(row, 2,
                               Cell(d.complete ? QStringLiteral("yes") : QStringLiteral("no")));
        downloadTable->setItem(row, 3, Cell(d.fileName));
    }
    downloadTable->resizeColumnsToContents();
    SessionQuery q;
    q.serial = serial;
    FillSessionRows(instrumentSessions, store->sessions(q, &error), false, context_.clock->today());
    pages->setCurrentIndex(1);
}

void HistoryWindow::SearchSessions()
{
    HistoryStore* store = Store();
    if (!store)
        return;
    SessionQuery q;
    q.name = nameSearch->text();
    q.serial = serialSearch->text().trimmed();
    q.since = QDate::fromString(sinceSearch->text().trimmed(), Qt::ISODate);
    q.until = QDate::fromString(untilSearch->text().trimmed(), Qt::ISODate);
    q.alarm = alarmSearch->currentData().toString();
    q.limit = kSessionSearchLimit;
    QString error;
    const QList<StoredSession> found = store->sessions(q, &error);
    FillSessionRows(sessionTable, found, true, context_.clock->today());
    const QLocale english(QLocale::English);
    if (found.size() < kSessionSearchLimit) {
        searchResult->setText(
            found.size() == 1 ? QStringLiteral("1 session")
                              : QStringLiteral("%1 sessions").arg(english.toString(found.size())));
    } else {
        const int total = store->sessionCount(q, &error);
        searchResult->setText(
            QStringLiteral(
                "Showing the first %1 of %2 sessions; narrow the search to see the rest.")
                .arg(english.toString(found.size()), english.toString(total)));
    }
    if (!error.isEmpty())
        stateLabel->setText(error);
}

void HistoryWindow::SyncNow()
{
    if (!context_.recorder)
        return;
    // Busy while it runs: the main window keeps its menus and closing back, and reads the
    // history's counts again when it ends.
    SetBusy(true);
    const SyncOutcome s = context_.recorder->sync();
    const QString text = QStringLiteral("Synced %1 records, %2 already known, %3 waiting")
                             .arg(s.written)
                             .arg(s.known)
                             .arg(s.waiting);
    if (!s.ok)
        Messenger().show(text + u'\r' + s.message, DialogKind::Error, DialogButton::OK);
    Refresh();
    SetBusy(false);
    if (Host())
        Host()->ReportOutcome(text);
}

void HistoryWindow::ImportFolder()
{
    if (!context_.recorder)
        return;
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Import Data Logs"), context_.folders.dataLog());
    if (folder.isEmpty())
        return;
    SetBusy(true);
    const QString text =
        ImportDataLogsWithProgress(this, *context_.recorder, {folder}, Messenger());
    Refresh();
    SetBusy(false);
    if (Host())
        Host()->ReportOutcome(text);
}

bool HistoryWindow::OpenDownload(qint64 id)
{
    HistoryStore* store = Store();
    if (!store || id <= 0)
        return false;
    QString name, error;
    QByteArray bytes;
    if (!store->datalog(id, &name, &bytes, &error)) {
        Messenger().show(error, DialogKind::Error, DialogButton::OK);
        return false;
    }
    // The viewer reads files; the stored image goes to the work folder under its own name.
    QDir().mkpath(context_.folders.work());
    const QString path =
        QDir(context_.folders.work())
            .filePath(QStringLiteral("history-%1-%2").arg(id).arg(QFileInfo(name).fileName()));
    if (!WriteFileAtomically(path, bytes, &error)) {
        Messenger().show(error, DialogKind::Error, DialogButton::OK);
        return false;
    }
    if (context_.openDataLog)
        context_.openDataLog(this, path);
    return true;
}

void HistoryWindow::OpenSelectedDownload()
{
    const int row = downloadTable->currentRow();
    if (row >= 0)
        OpenDownload(downloadTable->item(row, 0)->data(kIdRole).toLongLong());
}

void HistoryWindow::SaveSelectedDownload()
{
    const int row = downloadTable->currentRow();
    HistoryStore* store = Store();
    if (row < 0 || !store)
        return;
    QString name, error;
    QByteArray bytes;
    if (!store->datalog(downloadTable->item(row, 0)->data(kIdRole).toLongLong(), &name, &bytes,
                        &error)) {
        Messenger().show(error, DialogKind::Error, DialogButton::OK);
        return;
    }
    const QString filter = QStringLiteral("VEK DataLog (*.DataLog)");
    QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save as Data Log"),
                                     QDir(context_.folders.dataLog()).filePath(name), filter);
    if (path.isEmpty())
        return;
    // The type implies the extension, as with the viewer's exports.
    path = WithFilterSuffix(path, filter);
    if (!WriteFileAtomically(path, bytes, &error)) {
        Messenger().show(error, DialogKind::Error, DialogButton::OK);
        return;
    }
    if (Host())
        Host()->ReportOutcome(
            QStringLiteral("Data log saved to %1").arg(QDir::toNativeSeparators(path)));
}

void HistoryWindow::OpenSelectedSession()
{
    const int row = sessionTable->currentRow();
    if (row >= 0)
        OpenDownload(sessionTable->item(row, 0)->data(kIdRole).toLongLong());
}

ToolFactory HistoryToolFactory(HistoryToolContext context)
{
    return [context](ToolHost& host, Channel&, const VekSettings&) -> ToolWindow* {
        return new HistoryWindow(&host, context);
    };
}

}  // namespace vek
