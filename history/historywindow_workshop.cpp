// The workshop's part of the "Instrument" page: the register entry with "Edit Register…", the
// services with "Record Service…" and "Certificate…", and the files written for them.
#include "core/datetimeformat.h"
#include "core/paths.h"
#include "core/textroutines.h"
#include "history/historyprint.h"
#include "history/historytables.h"
#include "history/historywindow.h"
#include "history/historywindowparts.h"
#include "history/historywindow_dialogs.h"
#include "history/workshopstore.h"
#include "ui/msgdialog.h"

#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vek {

using namespace historyparts;

namespace {

// A missing and an empty text both become a dash. Anything else is escaped, since it goes into
// rich text: "A<B" would otherwise be read as the start of a tag.
QString Or(const std::optional<QString>& text)
{
    return text && !text->isEmpty() ? text->toHtmlEscaped() : QStringLiteral("-");
}

// The entry as the page shows it: the set on the left, its cylinder on the right.
QString RegisterLines(const RegisterEntry& e)
{
    // A month that is not known gets the same dash as an empty text.
    const auto month = [](const std::optional<YearMonth>& m) {
        return m ? m->text() : QStringLiteral("-");
    };
    // Puts its four texts into the markup as they are, so text somebody typed has to come through
    // Or first. One arg call fills all four markers, which leaves a "%2" inside a value alone.
    const auto row = [](const QString& a, const QString& av, const QString& b, const QString& bv) {
        return QStringLiteral(
                   "<tr><td style=\"padding-right:6px\">%1</td><td><b>%2</b></td>"
                   "<td width=16></td><td style=\"padding-right:6px\">%3</td><td><b>%4</b></td>"
                   "</tr>")
            .arg(a, av, b, bv);
    };
    // The labels' padding keeps them clear of their values (spacing alone lets them touch)
    // without a taller table on a small screen.
    return QStringLiteral("<table cellspacing=2>")
           + row(QStringLiteral("Set number:"), Or(e.set), QStringLiteral("Cylinder serial:"),
                 Or(e.cylinderSerial))
           + row(QStringLiteral("Station:"), Or(e.station), QStringLiteral("Cylinder kind:"),
                 e.cylinderKind ? QString(CylinderKindText(*e.cylinderKind)) : QStringLiteral("-"))
           + row(QStringLiteral("Vehicle:"), Or(e.vehicle), QStringLiteral("Cylinder made:"),
                 month(e.cylinderMade))
           + row(
               QStringLiteral("Free-air capacity:"),
               e.freeAirLitres ? QStringLiteral("%1 l").arg(*e.freeAirLitres) : QStringLiteral("-"),
               QStringLiteral("Last pressure test:"), month(e.cylinderTested))
           + QStringLiteral("<tr><td>Notes:</td><td colspan=4>%1</td></tr></table>")
                 .arg(Or(e.notes));
}

// "BA-07" when the set is registered, else the serial: names the files of the set, without a
// character a file name cannot hold.
QString SetOrSerial(const RegisterEntry& e)
{
    // A set number that is present but empty counts as none, so the name falls back to the serial.
    QString name = e.set && !e.set->isEmpty() ? *e.set : e.serial;
    // Each unfit character is replaced by one dash, so a set "BA/07" gives "BA-07" and the slash
    // does not point into a folder.
    for (QChar& c : name)
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = u'-';
    return name;
}

}  // namespace

// Adds the register and the services side by side as one part of the splitter. All three buttons
// start disabled, as there is no instrument to act on until fillWorkshop brings one.
void HistoryWindow::buildWorkshopPart(QSplitter* split)
{
    auto* part = new QWidget(split);
    auto* row = new QHBoxLayout(part);
    row->setContentsMargins(0, 0, 0, 0);

    auto* reg = new QGroupBox(QStringLiteral("Register"), part);
    auto* rl = new QVBoxLayout(reg);
    // On a small screen the splitter leaves the register fewer lines than it has: they scroll
    // rather than being cut off at the frame.
    auto* registerScroll = new QScrollArea(reg);
    registerScroll->setObjectName(QStringLiteral("registerScroll"));
    registerScroll->setFrameShape(QFrame::NoFrame);
    // The label takes the width of the scroll area, so its text wraps there. That is why the
    // horizontal bar can stay off and only the height scrolls.
    registerScroll->setWidgetResizable(true);
    registerScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    registerText = new QLabel(QStringLiteral("-"), registerScroll);
    registerText->setObjectName(QStringLiteral("registerText"));
    registerText->setWordWrap(true);
    // Set outright, so that the text is not examined to guess its format. What is shown here must
    // be markup with its values escaped, as RegisterLines returns it.
    registerText->setTextFormat(Qt::RichText);
    registerText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The label grows with the scroll area; a short entry stays at the top instead of floating in
    // the middle.
    registerText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Mnemonics clear of the frame's, the other pages' and the main window's menus.
    editRegisterButton = new QPushButton(QStringLiteral("&Edit Register\u2026"), reg);
    editRegisterButton->setObjectName(QStringLiteral("editRegisterButton"));
    auto* rb = new QHBoxLayout;
    rb->addStretch(1);
    rb->addWidget(editRegisterButton);
    registerScroll->setWidget(registerText);
    rl->addWidget(registerScroll, 1);
    rl->addLayout(rb);

    auto* svc = new QGroupBox(QStringLiteral("Services"), part);
    auto* sl = new QVBoxLayout(svc);
    // The date has to stay in column 0: its cell carries the id by which saveCertificate finds the
    // service.
    serviceTable = NewTable(
        svc,
        {QStringLiteral("Date"), QStringLiteral("Kind"), QStringLiteral("Result"),
         QStringLiteral("Technician"), QStringLiteral("Next due"), QStringLiteral("Remarks")},
        QStringLiteral("serviceTable"), 0, Qt::DescendingOrder);
    recordServiceButton = new QPushButton(QStringLiteral("Record &Service\u2026"), svc);
    recordServiceButton->setObjectName(QStringLiteral("recordServiceButton"));
    certificateButton = new QPushButton(QStringLiteral("&Certificate\u2026"), svc);
    certificateButton->setObjectName(QStringLiteral("certificateButton"));
    // This button needs a service row as well as an instrument, so it follows the table's current
    // row, while the other two are switched on by fillWorkshop.
    certificateButton->setEnabled(false);
    auto* sb = new QHBoxLayout;
    sb->addWidget(recordServiceButton);
    sb->addStretch(1);
    sb->addWidget(certificateButton);
    sl->addWidget(serviceTable, 1);
    sl->addLayout(sb);

    // Spare width is shared two to three, so of 1000 pixels the register gets about 400 and the
    // services about 600.
    row->addWidget(reg, 2);
    row->addWidget(svc, 3);
    split->addWidget(part);
    for (QPushButton* b : {editRegisterButton, recordServiceButton})
        b->setEnabled(false);
    connect(editRegisterButton, &QPushButton::clicked, this, &HistoryWindow::editRegister);
    connect(recordServiceButton, &QPushButton::clicked, this, &HistoryWindow::recordService);
    connect(certificateButton, &QPushButton::clicked, this, &HistoryWindow::saveCertificate);
    // currentRow is -1 when there is no current row, and the button is disabled then.
    connect(serviceTable, &QTableWidget::itemSelectionChanged, this,
            [this] { certificateButton->setEnabled(serviceTable->currentRow() >= 0); });
    // The cell's position is dropped because saveCertificate reads the current row itself.
    connect(serviceTable, &QTableWidget::cellDoubleClicked, this,
            [this](int, int) { saveCertificate(); });
}

// Keeps the entry and the services as the data the dialogs and the certificate work from, then
// rebuilds the register text and the table out of them.
void HistoryWindow::fillWorkshop(const RegisterEntry& entry, const QList<ServiceRecord>& services)
{
    // Later steps read these copies, not the cells, whose texts are made for display and have
    // dashes for missing values.
    shownEntry_ = entry;
    shownServices_ = services;
    registerText->setText(RegisterLines(entry));
    editRegisterButton->setEnabled(true);
    recordServiceButton->setEnabled(true);
    // With sorting on, a row could move as soon as its date is set, and the remaining cells would
    // land in another row.
    serviceTable->setSortingEnabled(false);
    serviceTable->setRowCount(0);
    for (const ServiceRecord& r : services) {
        const int row = serviceTable->rowCount();
        serviceTable->insertRow(row);
        auto* date = ValueCell(DisplayDate(r.date), double(r.date.toJulianDay()));
        // Sorting parts the row number from the position in shownServices_, so the row carries the
        // record's id to be found by.
        date->setData(kIdRole, r.id);
        auto* result = Cell(r.pass ? QStringLiteral("pass") : QStringLiteral("fail"));
        if (!r.pass)
            result->setForeground(QColor(170, 0, 0));
        auto* remarks = Cell(r.remarks);
        // The tip shows the whole remark when the column is too narrow for it.
        remarks->setToolTip(r.remarks);
        const QList<QTableWidgetItem*> cells = {
            date,
            Cell(ServiceKindText(r.kind)),
            result,
            Cell(r.technician),
            ValueCell(r.nextDue.isValid() ? DisplayDate(r.nextDue) : QStringLiteral("-"),
                      r.nextDue.isValid() ? QVariant(double(r.nextDue.toJulianDay())) : QVariant()),
            remarks};
        for (int c = 0; c < cells.size(); ++c)
            serviceTable->setItem(row, c, cells[c]);
    }
    serviceTable->setSortingEnabled(true);
    serviceTable->resizeColumnsToContents();
    // The rows were replaced, so the button is set from the table as it is now rather than left to
    // the selection signal.
    certificateButton->setEnabled(serviceTable->currentRow() >= 0);
}

// Opens the dialog without waiting for it. On submit the change is checked on the history thread;
// then it is either refused in the dialog or recorded, and the pages are refreshed.
void HistoryWindow::editRegister()
{
    // Without an instrument on show or a worker there is nothing to edit or nobody to record it.
    if (shownSerial_.isEmpty() || !context_.worker)
        return;
    auto* dialog = new RegisterDialog(shownEntry_, this);
    // open() returns at once and this function ends with the dialog still up, so the dialog has to
    // delete itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The set number is checked against the database; a database not reached takes the
    // change into the queue as every record.
    dialog->submit = [this](const RegisterEntry& change, const QStringList& cleared,
                            SubmitAnswer answer) {
        ask<CheckAnswer>(
            [change](HistoryRecorder& recorder) {
                CheckAnswer c;
                if (HistoryStore* store = OpenFor(recorder, c)) {
                    // Only the message of the check becomes a refusal; a failure of the database
                    // goes into c.error, which does not hold the change back.
                    c.refusal = WorkshopStore(*store).checkRegister(change, &c.error).message;
                    CloseAfterFailure(recorder, c);
                }
                return c;
            },
            [this, change, cleared, answer](const CheckAnswer& c) {
                // The reason goes back to the dialog and nothing is recorded.
                if (!c.refusal.isEmpty()) {
                    answer(c.refusal);
                    return;
                }
                // Back on the window's thread, where newRecord stamps the technician. record only
                // hands the change over; the write itself follows on the history thread.
                context_.worker->record(RegisterChangeRecord(
                    context_.worker->newRecord(HistoryKind::Register), change, cleared));
                // An empty text tells the dialog that the change was taken; any other text is a
                // refusal.
                answer(QString());
                if (host())
                    host()->reportOutcome(
                        QStringLiteral("Register of %1 recorded").arg(change.serial));
                // Comes after record, so that the change has been handed over before the lists are
                // asked for again.
                refresh();
            });
    };
    dialog->open();
}

// Follows the same course as editRegister: collect in a dialog, check on the history thread, then
// refuse or record. The setup carries all the dialog needs to know about the instrument and the
// rules.
void HistoryWindow::recordService()
{
    if (shownSerial_.isEmpty() || !context_.worker)
        return;
    ServiceDialogSetup setup;
    setup.serial = shownSerial_;
    // Serial 12345 in set BA-07 gives "Serial # 12345 (BA-07)"; without a set number the brackets
    // are left out.
    setup.title = shownEntry_.set && !shownEntry_.set->isEmpty()
                      ? QStringLiteral("Serial # %1 (%2)").arg(shownSerial_, *shownEntry_.set)
                      : QStringLiteral("Serial # %1").arg(shownSerial_);
    setup.today = context_.clock->today();
    // The configured name, or the login name when that is blank.
    setup.technician = context_.worker->technician();
    // The built-in list of checks stands in when none are configured.
    setup.checks = context_.serviceChecks.isEmpty()
                       ? SplitServiceChecks(QLatin1String(kDefaultServiceChecks))
                       : context_.serviceChecks;
    setup.serviceIntervalDays = context_.dueRules.serviceIntervalDays;
    auto* dialog = new ServiceDialog(setup, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The day is captured from the setup, so a dialog left open past midnight is checked against
    // the same day it was opened with.
    dialog->submit = [this, today = setup.today](const ServiceRecord& record, SubmitAnswer answer) {
        ask<CheckAnswer>(
            [record, today](HistoryRecorder& recorder) {
                CheckAnswer c;
                if (HistoryStore* store = OpenFor(recorder, c)) {
                    // checkService takes a pointer to a record it may change, and the captured one
                    // is const here. It gets a copy; what is recorded below is the record as the
                    // dialog gave it.
                    ServiceRecord checked = record;
                    c.refusal =
                        WorkshopStore(*store).checkService(&checked, today, &c.error).message;
                    CloseAfterFailure(recorder, c);
                }
                return c;
            },
            [this, record, answer](const CheckAnswer& c) {
                // As with the register, only a refusal stops the record; c.opened and c.error are
                // not consulted.
                if (!c.refusal.isEmpty()) {
                    answer(c.refusal);
                    return;
                }
                context_.worker->record(ServiceRecordRecord(
                    context_.worker->newRecord(HistoryKind::ServiceRecord), record));
                answer(QString());
                if (host())
                    host()->reportOutcome(QStringLiteral("Service of %1 on %2 recorded")
                                              .arg(record.serial, DisplayDate(record.date)));
                // Asks for the instrument on show again as well, which brings the new service into
                // the table.
                refresh();
            });
    };
    dialog->open();
}

// Goes from the current row to its id, from the id to the kept record, asks for a path and leaves
// the making and writing of the file to the history thread.
void HistoryWindow::saveCertificate()
{
    const int row = serviceTable->currentRow();
    if (row < 0)
        return;
    const qint64 id = serviceTable->item(row, 0)->data(kIdRole).toLongLong();
    const auto found = std::find_if(shownServices_.cbegin(), shownServices_.cend(),
                                    [id](const ServiceRecord& r) { return r.id == id; });
    // No kept service has this id, so there is nothing to print.
    if (found == shownServices_.cend())
        return;
    // A copy, not the iterator: the file dialog lets events run, and an answer arriving meanwhile
    // can make fillWorkshop replace shownServices_.
    const ServiceRecord record = *found;
    // The name offered for set BA-07 and a service of 2 October 2026 is "Certificate BA-07
    // 2026-10-02.pdf".
    const QString path =
        askSavePath(QStringLiteral("Save Certificate"),
                    QStringLiteral("Certificate %1 %2.pdf")
                        .arg(SetOrSerial(shownEntry_), record.date.toString(Qt::ISODate)),
                    QStringLiteral("PDF (*.pdf)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    // The function runs later on another thread, so it holds copies of the record, the entry and
    // the options. The paper size is read here, before the hand-over.
    writeFileFromWorker(
        path,
        [record, entry = shownEntry_,
         options = CertificateOptions{PrintPaper(context_.paperSize), QDateTime()}] {
            return CertificatePdf(record, entry, options);
        },
        QStringLiteral("Certificate saved to %1"));
}

// Offers the name in the work folder and returns the chosen path with the filter's extension. An
// empty path is returned as it is; with an extension added, a cancelled dialog would look like a
// choice.
QString HistoryWindow::askSavePath(const QString& caption, const QString& name,
                                   const QString& filter)
{
    const QString suggested = QDir(context_.folders.work()).filePath(name);
    // When saveFileName is set it answers in place of Qt's dialog, with the same arguments.
    const QString path = saveFileName
                             ? saveFileName(this, caption, suggested, filter)
                             : QFileDialog::getSaveFileName(this, caption, suggested, filter);
    // The type implies the extension, as with the viewer's exports.
    return path.isEmpty() ? path : WithFilterSuffix(path, filter);
}

// Makes and writes the bytes on the history thread, so the window stays usable meanwhile. The
// function passed in must not touch widgets, and the saved text needs a %1 for the path.
void HistoryWindow::writeFileFromWorker(const QString& path, std::function<QByteArray()> bytes,
                                        const QString& saved)
{
    // The recorder goes unused: this question wants the thread, not the database, so no store is
    // opened.
    ask<WrittenFile>(
        [path, bytes = std::move(bytes)](HistoryRecorder&) {
            WrittenFile w;
            // bytes() is called only here, so the content is made on the history thread as well.
            w.ok = WriteFileAtomically(path, bytes(), &w.error);
            return w;
        },
        [this, path, saved](const WrittenFile& w) {
            // A failed write is shown in a message box with its reason, and no success is
            // reported.
            if (!w.ok) {
                messenger().show(w.error, DialogKind::Error, DialogButton::OK);
                return;
            }
            // The path is reported with the platform's own separators, so "C:/work/a.pdf" appears
            // with backslashes on Windows.
            if (host())
                host()->reportOutcome(saved.arg(QDir::toNativeSeparators(path)));
        });
}

}  // namespace vek
