// The "Instrument" page: one instrument's time line, downloads and sessions.
#include "core/datetimeformat.h"
#include "core/numbertext.h"
#include "core/paths.h"
#include "core/textroutines.h"
#include "history/historytables.h"
#include "history/historytext.h"
#include "history/historywindow.h"
#include "history/historywindowparts.h"
#include "history/workshopstore.h"
#include "ui/msgdialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vek {

using namespace historyparts;

// Lays out the title, the register, the time line, and the downloads beside the sessions. It loads
// nothing: showInstrument fills the page when an instrument is double-clicked or this tab is
// opened with one selected.
void HistoryWindow::buildInstrumentPage()
{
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
    // Oldest event first. The sort column is chosen before sorting is enabled, so enabling it uses
    // this column and direction.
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
    connect(openDl, &QPushButton::clicked, this, &HistoryWindow::openSelectedDownload);
    connect(saveDl, &QPushButton::clicked, this, &HistoryWindow::saveSelectedDownload);
    // Sessions start with the newest on top, unlike the downloads and the time line, which run
    // from the oldest.
    instrumentSessions =
        NewTable(lower,
                 {QStringLiteral("Start"), QStringLiteral("Minutes"), QStringLiteral("Name"),
                  QStringLiteral("Downloads"), QStringLiteral("Alarms")},
                 QStringLiteral("instrumentSessions"), 0, Qt::DescendingOrder);
    ll->addWidget(dlBox, 2);
    ll->addWidget(instrumentSessions, 3);
    buildWorkshopPart(split);
    split->addWidget(timeLine);
    split->addWidget(lower);
    // The time line takes most of a small screen; the register and the downloads keep a part.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    split->setStretchFactor(2, 2);
    ol->addWidget(split, 1);
    pages->addTab(one, QStringLiteral("Instrument"));
    // The 1 is this page's position among the tabs, as in the setCurrentIndex call of
    // showInstrument. Adding or moving a tab before it means changing both.
    connect(pages, &QTabWidget::currentChanged, this, [this](int page) {
        if (page == 1)
            showSelectedInstrument();
    });
    // The first cell of a session row carries the id of the download to open, and SessionToShow
    // tells the viewer which session of it is meant.
    connect(instrumentSessions, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (QTableWidgetItem* item = instrumentSessions->item(row, 0))
            openDownload(item->data(kIdRole).toLongLong(), SessionToShow(instrumentSessions, row));
    });
}

void HistoryWindow::showSelectedInstrument()
{
    const QModelIndexList rows = instrumentTable->selectionModel()->selectedRows();
    // A selected row can be hidden. It then counts as no selection, so the page does not jump to
    // an instrument the user cannot see in the list.
    if (rows.isEmpty() || instrumentTable->isRowHidden(rows.first().row()))
        return;
    const QString serial = instrumentTable->item(rows.first().row(), 0)->text();
    // An instrument already on the page is not asked for again, so coming back to the tab leaves
    // its rows and selections alone.
    if (serial != shownSerial_)
        showInstrument(serial);
}

// Reads everything the page needs in one question and fills it in one answer, so the title, time
// line, tables and register belong to the same instrument.
void HistoryWindow::showInstrument(const QString& serial)
{
    ask<InstrumentPage>(
        [serial](HistoryRecorder& recorder) {
            InstrumentPage p;
            HistoryStore* store = OpenFor(recorder, p);
            if (!store)
                return p;
            p.instrument = store->instrument(serial, &p.error);
            // The other queries run only for a serial the store knows; otherwise the answer goes
            // back with no instrument, and the window half stops there.
            if (p.instrument) {
                p.events = store->events(serial, &p.error);
                p.downloads = store->downloads(serial, &p.error);
                SessionQuery q;
                q.serial = serial;
                q.newestFirst = true;
                q.withStats = false;
                p.sessions = store->sessions(q, &p.error);
                WorkshopStore workshop(*store);
                p.entry = workshop.registerEntry(serial, &p.error);
                p.services = StandingServices(workshop.serviceRecords(serial, &p.error));
            }
            CloseAfterFailure(recorder, p);
            return p;
        },
        [this, serial](const InstrumentPage& p) {
            if (!p.opened)
                stateLabel->setText(p.error);
            // Without an instrument the page, shownSerial_ and the current tab stay as they were.
            // This also ends the case above, where the database could not be opened.
            if (!p.instrument)
                return;
            const InstrumentSummary& inst = *p.instrument;
            // Changed only together with the rows below, because openSelectedDownload takes the
            // serial of a download from here and not from the table.
            shownSerial_ = serial;
            const bool overdue = inst.overdue(context_.clock->today());
            // The empty style sheet matters: it takes the red off again when an overdue instrument
            // was shown before.
            instrumentTitle->setStyleSheet(overdue ? QStringLiteral("color: rgb(150, 0, 0);")
                                                   : QString());
            // The values go into one arg call, which replaces the placeholders in a single pass,
            // so a percent sign and digit inside a set name are not taken for a placeholder.
            // Serial 1001 in set BA-07 begins "Serial # 1001 (BA-07)", and without a set just
            // "Serial # 1001".
            instrumentTitle->setText(
                QStringLiteral("Serial # %1 - firmware %2%3 - %4, %5 - service due %6%7")
                    .arg(
                        p.entry.set && !p.entry.set->isEmpty()
                            ? QStringLiteral("%1 (%2)").arg(inst.serial, *p.entry.set)
                            : inst.serial,
                        inst.firmware,
                        inst.radio.isEmpty() ? QString() : QStringLiteral(" - radio ") + inst.radio,
                        CountText(inst.downloads, QStringLiteral("download"),
                                  QStringLiteral("downloads")),
                        CountText(inst.sessions, QStringLiteral("session"),
                                  QStringLiteral("sessions")),
                        // No service on record: due now, as the due list says.
                        inst.serviceDue ? DisplayDate(*inst.serviceDue) : QStringLiteral("now"),
                        overdue ? QStringLiteral(" OVERDUE") : QString()));
            // Sorting stays off while filling, because an item joins the tree when it is
            // constructed, before its sort value is set.
            timeLine->setSortingEnabled(false);
            timeLine->clear();
            for (const HistoryEventRow& e : p.events) {
                auto* item = new SortTreeItem(
                    timeLine, QStringList{LocalTime(e.timeUtc), HistoryEventTitle(e),
                                          e.ok ? QStringLiteral("ok") : QStringLiteral("failed"),
                                          HistoryEventWhat(e), e.technician, e.host});
                // The time itself is kept as the sort value, since the local text in the column
                // need not sort in time order.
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
                // Column 0 also carries what the buttons need later: the id as a whole number
                // under kIdRole, and the local time for the viewer's title under kTitleRole.
                auto* id = ValueCell(QString::number(d.id), double(d.id), true);
                id->setData(kIdRole, d.id);
                id->setData(kTitleRole, d.timeUtc.toLocalTime());
                downloadTable->setItem(row, 0, id);
                // The mark from FileTimeMark goes into the text only; the sort value is the plain
                // time, so the mark cannot affect the order.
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
            fillWorkshop(p.entry, p.services);
            // Brings the page forward when the request came from another tab, such as a
            // double-click in the due list.
            pages->setCurrentIndex(1);
        });
}

namespace {

// Runs inside a question, on the recorder's side. The serial is needed only for the cylinder's
// capacity; saveDownload leaves it out, and the register is then not read.
StoredFile StoredDataLog(HistoryRecorder& recorder, qint64 id, const QString& serial = QString())
{
    StoredFile f;
    if (HistoryStore* store = OpenFor(recorder, f)) {
        f.ok = store->datalog(id, &f.name, &f.bytes, &f.error);
        CloseAfterFailure(recorder, f);
        // The register's capacity lets the viewer tell litres; a register that cannot be read
        // only leaves them out.
        if (f.ok && !serial.isEmpty()) {
            // The register gets an error text of its own, so its failure cannot spoil a data log
            // already read. It still closes the connection, as other failed questions do.
            QString registerError;
            f.freeAirLitres =
                WorkshopStore(*store).registerEntry(serial, &registerError).freeAirLitres;
            if (!registerError.isEmpty())
                recorder.closeConnection();
        }
    }
    return f;
}

// Whether the stored file came back to be used; else why not: a database that could not be
// reached on the state line, a file that could not be read in a message.
bool StoredFileCame(const StoredFile& f, QLabel* state, const Messages& messages)
{
    if (!f.opened) {
        state->setText(f.error);
        return false;
    }
    if (!f.ok) {
        messages.show(f.error, DialogKind::Error, DialogButton::OK);
        return false;
    }
    return true;
}

}  // namespace

void HistoryWindow::openDownload(qint64 id, DataLogToShow log)
{
    // A cell without a stored id converts to 0, so such a row ends here without a question.
    if (id <= 0)
        return;
    // The viewer reads files: the history thread puts the stored image into the work folder
    // under its own name, so the window never waits on the disk.
    ask<StoredFile>(
        [id, serial = log.serial, work = context_.folders.work()](HistoryRecorder& recorder) {
            StoredFile f = StoredDataLog(recorder, id, serial);
            if (f.opened && f.ok) {
                QDir().mkpath(work);
                // The id keeps downloads with equal file names apart: id 12 with "a.DataLog"
                // becomes "history-12-a.DataLog". Taking only fileName() drops a folder in the
                // stored name, so the file stays directly in the work folder.
                f.workPath = QDir(work).filePath(
                    QStringLiteral("history-%1-%2").arg(id).arg(QFileInfo(f.name).fileName()));
                // The result of the write replaces ok, so a file that was read but could not be
                // written is reported like one that could not be read.
                f.ok = WriteFileAtomically(f.workPath, f.bytes, &f.error);
            }
            return f;
        },
        [this, log](const StoredFile& f) mutable {
            if (!StoredFileCame(f, stateLabel, messenger()))
                return;
            // The log is this lambda's own copy, completed here with what only the answer knows:
            // the path, and the capacity if the register has one.
            log.path = f.workPath;
            if (f.freeAirLitres)
                log.freeAirLitres = *f.freeAirLitres;
            if (context_.openDataLog)
                context_.openDataLog(this, log);
        });
}

// Fetches the file before asking where to save it, because the proposed name comes from the stored
// download.
void HistoryWindow::saveDownload(qint64 id)
{
    ask<StoredFile>([id](HistoryRecorder& recorder) { return StoredDataLog(recorder, id); },
                    [this](const StoredFile& f) {
                        if (!StoredFileCame(f, stateLabel, messenger()))
                            return;
                        const QString filter = QStringLiteral("VEK DataLog (*.DataLog)");
                        QString path = QFileDialog::getSaveFileName(
                            this, QStringLiteral("Save as Data Log"),
                            QDir(context_.folders.dataLog()).filePath(f.name), filter);
                        if (path.isEmpty())
                            return;
                        // The type implies the extension, as with the viewer's exports.
                        path = WithFilterSuffix(path, filter);
                        // The bytes are copied into the writer, as the answer f is only borrowed
                        // for the length of this call.
                        writeFileFromWorker(
                            path, [bytes = f.bytes] { return bytes; },
                            QStringLiteral("Data log saved to %1"));
                    });
}

void HistoryWindow::openSelectedDownload()
{
    // The table gives -1 when it has no current row, and item() would then return null.
    const int row = downloadTable->currentRow();
    if (row < 0)
        return;
    // A download is named by its instrument and its time; no session is selected.
    DataLogToShow log;
    log.serial = shownSerial_;
    log.title =
        ViewerTitle(shownSerial_, downloadTable->item(row, 0)->data(kTitleRole).toDateTime());
    // The id comes from the cell and not from the row number, which changes with sorting.
    openDownload(downloadTable->item(row, 0)->data(kIdRole).toLongLong(), log);
}

void HistoryWindow::saveSelectedDownload()
{
    const int row = downloadTable->currentRow();
    if (row >= 0)
        saveDownload(downloadTable->item(row, 0)->data(kIdRole).toLongLong());
}

}  // namespace vek
