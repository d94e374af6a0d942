// The "Instruments" page: every instrument with its service state, filtered as typed.
#include "core/datetimeformat.h"
#include "core/numbertext.h"
#include "history/historytables.h"
#include "history/historytext.h"
#include "history/historywindow.h"
#include "history/historywindowparts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vek {

using namespace historyparts;

namespace {
// The service state stands beside the set's name, where a narrow window still shows it; the
// filter reads serial, set, station, type and firmware by their text, the service state by its
// word.
constexpr int kServiceDueColumn = 3;
// These numbers are positions in the heading list given to NewTable. A column moved there has to
// move here, in kServiceDueColumn and in the cells fillInstruments makes.
constexpr int kFilteredColumns[] = {0, 1, 2, 4, 5};
}  // namespace

// Sets up the empty page and its signals only; the rows come later, when refresh has its answer
// and calls fillInstruments.
void HistoryWindow::buildInstrumentsPage()
{
    auto* instruments = new QWidget(pages);
    auto* il = new QVBoxLayout(instruments);
    instrumentFilter = new QLineEdit(instruments);
    instrumentFilter->setObjectName(QStringLiteral("instrumentFilter"));
    instrumentFilter->setPlaceholderText(
        QStringLiteral("Filter: serial, set, station, type, firmware, \"overdue\" or \"due\""));
    instrumentFilter->setClearButtonEnabled(true);
    instrumentCount = new QLabel(instruments);
    instrumentCount->setObjectName(QStringLiteral("instrumentCount"));
    // The order of these headings is the order of the cells in fillInstruments. The serial has to
    // stay in column 0, where the activation handler below reads it.
    instrumentTable = NewTable(
        instruments,
        {QStringLiteral("Serial"), QStringLiteral("Set"), QStringLiteral("Station"),
         QStringLiteral("Service due"), QStringLiteral("Type"), QStringLiteral("Firmware"),
         QStringLiteral("Last seen"), QStringLiteral("Last download"), QStringLiteral("Sessions"),
         QStringLiteral("Operating hours"), QStringLiteral("Pressurizations")},
        QStringLiteral("instrumentTable"), 0, Qt::AscendingOrder);
    auto* filterRow = new QHBoxLayout;
    // The stretch gives the filter the spare width; the count beside it takes only what its text
    // needs.
    filterRow->addWidget(instrumentFilter, 1);
    filterRow->addWidget(instrumentCount);
    il->addLayout(filterRow);
    il->addWidget(instrumentTable, 1);
    pages->addTab(instruments, QStringLiteral("Instruments"));
    // Each change of the text filters the rows already in the table; the database is not asked
    // again.
    connect(instrumentFilter, &QLineEdit::textChanged, this, &HistoryWindow::filterInstruments);
    // The keyboard starts in the filter when the tool is opened.
    setFocusProxy(instrumentFilter);
    // A double click or Enter on a row.
    connect(instrumentTable, &QTableWidget::activated, this, [this](const QModelIndex& index) {
        // Whichever column was activated, the serial is taken from the first cell of that row, so
        // this holds in any sort order.
        if (QTableWidgetItem* item = instrumentTable->item(index.row(), 0))
            showInstrument(item->text());
    });
}

// Works in two steps: the first function runs on the history thread and gathers everything into an
// Overview, the second puts it into the widgets. The first must not touch the window.
void HistoryWindow::refresh()
{
    ask<Overview>(
        [](HistoryRecorder& recorder) {
            Overview o;
            // A null store leaves opened false and the list empty, and the answer below then shows
            // the reason.
            if (HistoryStore* store = OpenFor(recorder, o)) {
                o.waiting = recorder.waiting();
                o.instruments = store->instruments(&o.error);
                // Has to follow the last query, since it decides by o.error whether the connection
                // is dropped and opened anew by the next question.
                CloseAfterFailure(recorder, o);
            }
            return o;
        },
        [this](const Overview& o) {
            // Without a database only the label changes; the rows of the last good answer stay in
            // the table.
            if (!o.opened) {
                stateLabel->setText(o.error);
                return;
            }
            const HistoryConfig& c = context_.worker->config();
            stateLabel->setToolTip(c.address.display());
            // Both markers are filled by one call, so a percent sign in the address is not taken
            // for a marker. With nothing waiting the second text is empty and the label ends after
            // the address.
            stateLabel->setText(
                QStringLiteral("History: %1%2")
                    .arg(c.address.display(),
                         o.waiting > 0 ? QStringLiteral(" - %1 waiting")
                                             .arg(CountText(o.waiting, QStringLiteral("record"),
                                                            QStringLiteral("records")))
                                       : QString()));
            // The database opened but the query failed: filling now would replace good rows with a
            // list that may be empty or cut short.
            if (!o.error.isEmpty())
                return;
            fillInstruments(o.instruments);
            // The instrument on show is asked for again, so its own page follows a change too,
            // such as a service just recorded.
            if (!shownSerial_.isEmpty())
                showInstrument(shownSerial_);
            refreshDue();
            refreshWearers();
        });
}

// Builds all rows anew from the list, colours them by service state and ends by applying the
// filter that is still typed.
void HistoryWindow::fillInstruments(const QList<InstrumentSummary>& list)
{
    // One date for the whole list, so every row is judged against the same day.
    const QDate today = context_.clock->today();
    // Rows stay where they are put while the table is filled; then the heading sorts them.
    instrumentTable->setSortingEnabled(false);
    instrumentTable->setRowCount(0);
    for (const InstrumentSummary& s : list) {
        const int row = instrumentTable->rowCount();
        instrumentTable->insertRow(row);
        const bool overdue = s.overdue(today);
        // The word serves three times: behind the date in the text, under kWordRole for the
        // filter, and for the colour of the row. An empty word means the date stands alone and the
        // row is not coloured.
        const QString word = ServiceStateWord(s, today);
        // No service on record: due now, in the due list's word; the filter still finds "due".
        const QString due = !s.serviceDue    ? QStringLiteral("now")
                            : word.isEmpty() ? DisplayDate(*s.serviceDue)
                                             : DisplayDate(*s.serviceDue) + u' ' + word;
        // Cells with a second value keep a number or time beside their text: a date as its Julian
        // day, for one, so that order need not depend on how the date is written. A missing value
        // passes an empty QVariant.
        const QList<QTableWidgetItem*> cells = {
            Cell(s.serial),
            Cell(s.set.isEmpty() ? QStringLiteral("-") : s.set),
            Cell(s.station.isEmpty() ? QStringLiteral("-") : s.station),
            ValueCell(due,
                      s.serviceDue ? QVariant(double(s.serviceDue->toJulianDay())) : QVariant()),
            ValueCell(s.type ? QString::number(*s.type) : QStringLiteral("-"),
                      s.type ? QVariant(*s.type) : QVariant(), true),
            Cell(s.firmware),
            ValueCell(LocalTime(s.lastSeen), TimeValue(s.lastSeen)),
            ValueCell(LocalTime(s.lastDownload) + FileTimeMark(s.lastDownloadFileTime),
                      TimeValue(s.lastDownload)),
            ValueCell(FigureText(s.sessions), s.sessions, true),
            ValueCell(Hours(s.operatingMinutes), double(s.operatingMinutes), true),
            ValueCell(FigureText(s.pressurizations), double(s.pressurizations), true)};
        cells[kServiceDueColumn]->setData(kWordRole, word);
        for (int c = 0; c < cells.size(); ++c) {
            // Overdue is tested first because such a row may have a word as well; it must turn
            // red, not yellow.
            if (overdue) {
                cells[c]->setBackground(QColor(255, 214, 204));
                cells[c]->setForeground(QColor(150, 0, 0));
            } else if (!word.isEmpty()) {
                cells[c]->setBackground(QColor(255, 240, 200));
            }
            // The table takes ownership of the item and deletes it when setRowCount(0) clears the
            // rows at the next fill.
            instrumentTable->setItem(row, c, cells[c]);
        }
    }
    instrumentTable->setSortingEnabled(true);
    instrumentTable->resizeColumnsToContents();
    // New rows start visible and the count is still the old one, so the filter has to run after
    // each fill.
    filterInstruments();
}

// Hides rows instead of removing them, so clearing the filter brings them back without a new
// question. Every row needs a cell in each column read here, which fillInstruments sees to.
void HistoryWindow::filterInstruments()
{
    // Blanks around the text do not count: " 07 " searches for "07", and blanks alone show every
    // row.
    const QString f = instrumentFilter->text().trimmed();
    const int all = instrumentTable->rowCount();
    int shown = 0;
    for (int row = 0; row < all; ++row) {
        // An empty filter matches at once, and the tests below then read no cell.
        bool match = f.isEmpty();
        for (int c : kFilteredColumns)
            match = match || instrumentTable->item(row, c)->text().contains(f, Qt::CaseInsensitive);
        // The service state by its word ("due" finds the overdue too), not by its date: a serial
        // typed would find every date that holds its digits.
        if (!match)
            match = instrumentTable->item(row, kServiceDueColumn)
                        ->data(kWordRole)
                        .toString()
                        .contains(f, Qt::CaseInsensitive);
        instrumentTable->setRowHidden(row, !match);
        shown += match ? 1 : 0;
    }
    // With 3 of 40 rows matching the label reads "3 of 40 instruments"; when none is hidden it
    // gives the total alone.
    instrumentCount->setText(
        shown == all ? CountText(all, QStringLiteral("instrument"), QStringLiteral("instruments"))
                     : QStringLiteral("%1 of %2")
                           .arg(FigureText(shown), CountText(all, QStringLiteral("instrument"),
                                                             QStringLiteral("instruments"))));
}

}  // namespace vek
