// The "Due" page (every service and cylinder date due within the days set, and every overdue
// one, saved as CSV or PDF) and the "Wearers" page (the roster and its import).
#include "core/datetimeformat.h"
#include "core/numbertext.h"
#include "history/historyprint.h"
#include "history/historytables.h"
#include "history/historywindow.h"
#include "history/historywindowparts.h"
#include "history/workshopio.h"
#include "history/workshopstore.h"
#include "ui/msgdialog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vek {

using namespace historyparts;

namespace {

// Columns of the due list.
enum DueColumn { kDueStatus, kDueDate, kDueWhat, kDueSet, kDueSerial, kDueStation, kDueReason };

const QColor kOverdueBack(255, 214, 204), kOverdueText(150, 0, 0);
// Due rows get only a background, so their text keeps the table's own colour; overdue and
// never-serviced rows set both.
const QColor kDueBack(255, 240, 200);
// An instrument the workshop never serviced: due now, and told apart from a date passed.
const QColor kNeverBack(221, 230, 255), kNeverText(20, 60, 150);

// An item without a date reads "now" here. The same missing date gives the cell no sort value in
// refreshDue, so text and sort order are decided separately.
QString DueDateText(const DueItem& item)
{
    return item.due ? DisplayDate(*item.due) : QStringLiteral("now");
}

}  // namespace

// Builds the page and wires it up but asks for no data; the rows come from refreshDue. The spin
// box gets its value before valueChanged is connected, so setting up the page starts no query.
void HistoryWindow::buildDuePage()
{
    auto* page = new QWidget(pages);
    auto* layout = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    auto* withinLabel = new QLabel(QStringLiteral("Due wi&thin"), page);
    dueWithin = new QSpinBox(page);
    dueWithin->setObjectName(QStringLiteral("dueWithin"));
    // The range has to be set before the value, because the spin box clamps what it is given: a
    // configured 5000 days would show as 3650. Zero is allowed.
    dueWithin->setRange(0, 3650);
    dueWithin->setValue(context_.dueWithinDays);
    dueWithin->setSuffix(QStringLiteral(" days"));
    // The buddy makes the label's Alt+T shortcut move the focus to the spin box.
    withinLabel->setBuddy(dueWithin);
    dueCount = new QLabel(page);
    dueCount->setObjectName(QStringLiteral("dueCount"));
    dueCsvButton = new QPushButton(QStringLiteral("Save &CSV\u2026"), page);
    dueCsvButton->setObjectName(QStringLiteral("dueCsvButton"));
    duePdfButton = new QPushButton(QStringLiteral("Save &PDF\u2026"), page);
    duePdfButton->setObjectName(QStringLiteral("duePdfButton"));
    top->addWidget(withinLabel);
    top->addWidget(dueWithin);
    // The stretch of 1 gives the count label the spare width, which keeps the buttons at the right
    // edge.
    top->addWidget(dueCount, 1);
    top->addWidget(dueCsvButton);
    top->addWidget(duePdfButton);
    duePrintButton = new QPushButton(QStringLiteral("Pri&nt\u2026"), page);
    duePrintButton->setObjectName(QStringLiteral("duePrintButton"));
    top->addWidget(duePrintButton);
    // The headings must stand in the order of DueColumn, since refreshDue fills the cells by
    // position and the double-click reads kDueSerial.
    dueTable = NewTable(page,
                        {QStringLiteral("Status"), QStringLiteral("Due"), QStringLiteral("What"),
                         QStringLiteral("Set"), QStringLiteral("Serial"), QStringLiteral("Station"),
                         QStringLiteral("Reason")},
                        QStringLiteral("dueTable"), kDueDate, Qt::AscendingOrder);
    layout->addLayout(top);
    layout->addWidget(dueTable, 1);
    pages->addTab(page, QStringLiteral("Due"));
    connect(dueWithin, &QSpinBox::valueChanged, this, &HistoryWindow::refreshDue);
    connect(dueCsvButton, &QPushButton::clicked, this, &HistoryWindow::saveDueCsv);
    connect(duePdfButton, &QPushButton::clicked, this, &HistoryWindow::saveDuePdf);
    connect(duePrintButton, &QPushButton::clicked, this, &HistoryWindow::printDue);
    // The serial is read from the clicked row's own cell, so a double-click in whichever column
    // works, and so it does after the user has sorted the table.
    connect(dueTable, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (QTableWidgetItem* item = dueTable->item(row, kDueSerial))
            showInstrument(item->text());
    });
}

void HistoryWindow::refreshDue()
{
    // The day and the number of days are read here and copied into the question, because its first
    // half works with the recorder and must not touch widgets.
    const QDate today = context_.clock->today();
    const int within = dueWithin->value();
    ask<DueAnswer>(
        [rules = context_.dueRules, today, within](HistoryRecorder& recorder) {
            DueAnswer d;
            if (HistoryStore* store = OpenFor(recorder, d)) {
                // A failed read leaves its reason in d.error. DueItems still runs on what came
                // back, but the window half drops the items as soon as it sees an error.
                const QList<DueFacts> facts = WorkshopStore(*store).dueFacts(&d.error);
                d.items = DueItems(facts, rules, today, within);
                CloseAfterFailure(recorder, d);
            }
            return d;
        },
        [this](const DueAnswer& d) {
            // On failure only the state line changes. The rows and dueItems_ stay as the last good
            // answer left them, so saving and printing go on using that list.
            if (!d.opened || !d.error.isEmpty()) {
                stateLabel->setText(d.error);
                return;
            }
            // Saving and printing take this list and not the table, so a column the user sorted by
            // does not change the order they are handed.
            dueItems_ = d.items;
            // With sorting on, filling the sort column could move the row at once, and the cells
            // that follow would land in another instrument's row.
            dueTable->setSortingEnabled(false);
            dueTable->setRowCount(0);
            for (const DueItem& i : d.items) {
                const int row = dueTable->rowCount();
                dueTable->insertRow(row);
                const bool overdue = i.status == DueStatus::Overdue;
                // Only a service can count as never done; another kind of item without a date is
                // coloured by its status.
                const bool never = i.what == DueWhat::Service && !i.due;
                // The array follows DueColumn, as the index below is also the column. The due cell
                // gets the Julian day beside its text, so that dates can be ordered by day and not
                // by how they are written.
                QTableWidgetItem* cells[] = {
                    Cell(DueStatusText(i.status)),
                    ValueCell(DueDateText(i),
                              i.due ? QVariant(double(i.due->toJulianDay())) : QVariant()),
                    Cell(DueWhatText(i.what)),
                    ValueCell(i.set, i.set.isEmpty() ? QVariant() : QVariant(i.set)),
                    Cell(i.serial),
                    Cell(i.station),
                    Cell(i.reason)};
                for (int c = 0; c < int(std::size(cells)); ++c) {
                    // This is tested before overdue, so an instrument never serviced turns blue
                    // even when its status is Overdue.
                    if (never) {
                        cells[c]->setBackground(kNeverBack);
                        cells[c]->setForeground(kNeverText);
                    } else if (overdue) {
                        cells[c]->setBackground(kOverdueBack);
                        cells[c]->setForeground(kOverdueText);
                    } else {
                        cells[c]->setBackground(kDueBack);
                    }
                    // The table takes ownership of the cell, so nothing here deletes it;
                    // setRowCount(0) frees the cells at the next refresh.
                    dueTable->setItem(row, c, cells[c]);
                }
            }
            // Turning sorting on again sorts the rows at once by the column and direction shown in
            // the header, so the user's choice outlives a refresh.
            dueTable->setSortingEnabled(true);
            dueTable->resizeColumnsToContents();
            // The count goes by status and not by colour, so a never-serviced instrument with
            // status Overdue is counted although its row is blue. Five items with two such
            // statuses give a count of 5 and 2 overdue.
            int overdue = 0;
            for (const DueItem& i : d.items)
                overdue += i.status == DueStatus::Overdue ? 1 : 0;
            dueCount->setText(QStringLiteral("%1, %2 overdue")
                                  .arg(CountText(int(d.items.size()), QStringLiteral("item"),
                                                 QStringLiteral("items")),
                                       FigureText(overdue)));
        });
}

void HistoryWindow::saveDueCsv()
{
    const QDate today = context_.clock->today();
    const QString path = askSavePath(QStringLiteral("Save Due List"),
                                     QStringLiteral("Due %1.csv").arg(today.toString(Qt::ISODate)),
                                     QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty())
        return;
    // The lambda holds its own copy of the items, so a refresh that replaces dueItems_ meanwhile
    // cannot change the file being written.
    writeFileFromWorker(
        path, [items = dueItems_] { return DueListCsv(items).toUtf8(); },
        QStringLiteral("Due list saved to %1"));
}

void HistoryWindow::saveDuePdf()
{
    const QDate today = context_.clock->today();
    const QString path = askSavePath(QStringLiteral("Save Due List"),
                                     QStringLiteral("Due %1.pdf").arg(today.toString(Qt::ISODate)),
                                     QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    // The captures are evaluated here, when the lambda is made, so the paper size, the day and the
    // spin box are read before the work is handed over.
    writeFileFromWorker(
        path,
        [items = dueItems_, options = DueListOptions{PrintPaper(context_.paperSize), today,
                                                     dueWithin->value(), QDateTime()}] {
            return DueListPdf(items, options);
        },
        QStringLiteral("Due list saved to %1"));
}

void HistoryWindow::printDue()
{
    const QDate today = context_.clock->today();
    QPrinter printer(QPrinter::HighResolution);
    // Set before the dialog opens, so that it starts from the configured paper.
    printer.setPageSize(QPageSize(PrintPaper(context_.paperSize)));
    printer.setDocName(QStringLiteral("Due list %1").arg(today.toString(Qt::ISODate)));
    bool go = false;
    // A printerSetup hook, when set, replaces the print dialog; its result decides whether to
    // print, just as Accepted does.
    if (printerSetup) {
        go = printerSetup(this, printer);
    } else {
        QPrintDialog dialog(&printer, this);
        go = dialog.exec() == QDialog::Accepted;
    }
    // From here on the paper size is read back from the printer and not from the settings, since
    // the dialog may have changed it.
    if (!go)
        return;
    // The printed pages are the saved PDF's pages.
    if (!PrintDueList(dueItems_,
                      DueListOptions{printer.pageLayout().pageSize().id(), today,
                                     dueWithin->value(), QDateTime()},
                      printer)) {
        messenger().show(QStringLiteral("The due list could not be printed."), DialogKind::Error,
                         DialogButton::OK);
        // Leaving here keeps the host from being told that the list was printed.
        return;
    }
    if (host())
        host()->reportOutcome(QStringLiteral("Due list printed"));
}

// ---- Wearers

void HistoryWindow::buildWearersPage()
{
    auto* page = new QWidget(pages);
    auto* layout = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    wearerCount = new QLabel(page);
    wearerCount->setObjectName(QStringLiteral("wearerCount"));
    importRosterButton = new QPushButton(QStringLiteral("Import Ros&ter\u2026"), page);
    importRosterButton->setObjectName(QStringLiteral("importRosterButton"));
    top->addWidget(wearerCount, 1);
    top->addWidget(importRosterButton);
    // Column 0, the name, is the starting sort. The headings must match the fixed column numbers
    // that refreshWearers writes to.
    wearerTable = NewTable(page,
                           {QStringLiteral("Name"), QStringLiteral("Wearer ID"),
                            QStringLiteral("Station"), QStringLiteral("Tag text")},
                           QStringLiteral("wearerTable"), 0, Qt::AscendingOrder);
    layout->addLayout(top);
    layout->addWidget(wearerTable, 1);
    pages->addTab(page, QStringLiteral("Wearers"));
    connect(importRosterButton, &QPushButton::clicked, this, &HistoryWindow::importRoster);
}

// Works like refreshDue: the roster is read through the recorder, and the second half fills the
// table. A failure leaves the former rows in place.
void HistoryWindow::refreshWearers()
{
    ask<RosterAnswer>(
        [](HistoryRecorder& recorder) {
            RosterAnswer r;
            if (HistoryStore* store = OpenFor(recorder, r)) {
                r.wearers = WorkshopStore(*store).roster(&r.error);
                CloseAfterFailure(recorder, r);
            }
            return r;
        },
        [this](const RosterAnswer& r) {
            if (!r.opened || !r.error.isEmpty()) {
                stateLabel->setText(r.error);
                return;
            }
            wearerTable->setSortingEnabled(false);
            wearerTable->setRowCount(0);
            for (const Wearer& w : r.wearers) {
                const int row = wearerTable->rowCount();
                wearerTable->insertRow(row);
                wearerTable->setItem(row, 0, Cell(w.name));
                wearerTable->setItem(row, 1, Cell(w.id));
                wearerTable->setItem(row, 2, Cell(w.station));
                wearerTable->setItem(row, 3, Cell(w.tagText));
            }
            wearerTable->setSortingEnabled(true);
            wearerTable->resizeColumnsToContents();
            wearerCount->setText(CountText(int(r.wearers.size()), QStringLiteral("wearer"),
                                           QStringLiteral("wearers")));
        });
}

void HistoryWindow::importRoster()
{
    // Checked before the file dialog opens: without a worker there is no record to stamp the
    // import with, and a second import cannot start while the window is busy.
    if (!context_.worker || isBusy())
        return;
    const QString caption = QStringLiteral("Import Roster");
    const QString filter = QStringLiteral("Roster (*.csv);;All files (*)");
    // The openFileName hook, when set, stands in for the system's file dialog and gets the same
    // caption, folder and filter.
    const QString path =
        openFileName ? openFileName(this, caption, context_.folders.work(), filter)
                     : QFileDialog::getOpenFileName(this, caption, context_.folders.work(), filter);
    if (path.isEmpty())
        return;
    // Set only once a file is chosen, so cancelling cannot leave the window busy. The answer
    // clears it first, whether the import worked or not.
    setBusy(true);
    const HistoryRecord stamp = context_.worker->newRecord(HistoryKind::Wearer);
    ask<RosterFileImport>(
        [path, stamp](HistoryRecorder& recorder) {
            RosterFileImport r;
            if (HistoryStore* store = OpenFor(recorder, r)) {
                WorkshopStore workshop(*store);
                // The assignment replaces the whole answer, including what OpenFor put into it.
                // Hence opened is set again below; without it the window half would treat a
                // finished import as failed.
                r = ImportRosterFile(workshop, path, stamp);
                r.opened = true;
                CloseAfterFailure(recorder, r);
            }
            return r;
        },
        [this, path](const RosterFileImport& r) {
            setBusy(false);
            const QString text =
                r.opened && r.error.isEmpty()
                    ? QStringLiteral("Imported %1: %2 new, %3 changed, %4 unchanged.")
                          .arg(QDir::toNativeSeparators(path), FigureText(r.added),
                               FigureText(r.changed), FigureText(r.unchanged))
                    : r.error;
            messenger().show(
                text, r.opened && r.error.isEmpty() ? DialogKind::Information : DialogKind::Error,
                DialogButton::OK);
            // The host gets only the text before the first carriage return; a text without one is
            // passed whole.
            if (host())
                host()->reportOutcome(text.section(u'\r', 0, 0));
            // Runs after a failed import too, so the table is read again from the store whatever
            // happened.
            refreshWearers();
        });
}

}  // namespace vek
