// The History tool's workshop record on an SQLite file through the history thread: a service
// and a register change recorded through their dialogs, what the dialogs refuse, the due list
// with its marks and its CSV, and the roster's import onto the "Wearers" page.
#include "historyfixture.h"
#include "history/historyimport.h"
#include "history/historywindow.h"
#include "history/historyworker.h"
#include "history/historywindow_dialogs.h"
#include "ui/msgdialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QAbstractTextDocumentLayout>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

using namespace vek;
using namespace vek::test;

namespace {

class RecordingHost : public ToolHost {
public:
    int accessLevel() const override { return 2; }
    void toolBusyChanged(bool) override {}
    void reportOutcome(const QString& text) override { outcomes << text; }
    const Messages& toolMessages() const override { return messages_; }
    MessageRecorder recorder;
    QStringList outcomes;

private:
    // Must stay below recorder: members are initialised in the order of their declaration, and
    // this one is made from recorder.
    Messages messages_ = recorder.messages();
};

// The one date all expectations are counted from, so the results do not depend on the day the
// tests run.
const QDate kToday(2026, 6, 15);

// The rich text's cells as the label lays them out: each "Name:" cell must end clear of the
// value beside it, else "Free-air capacity:1800 l" reads as one word.
QString LabelTouchingItsValue(const QLabel& label)
{
    // A second document is laid out from the label's font and HTML, because QLabel does not hand
    // out its own. No text width is set, so lines are not wrapped to the label's width.
    QTextDocument doc;
    doc.setDefaultFont(label.font());
    doc.setHtml(label.text());
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // Each table cell holds a block of its own, so the block after a "Name:" cell is the cell
        // with its value.
        const QTextBlock value = b.next();
        // Blocks that do not end in a colon are not names, and an empty value has nothing to run
        // into; both are passed over.
        if (!value.isValid() || !b.text().endsWith(u':') || value.text().isEmpty())
            continue;
        // The right edge of the text itself, not of its cell: the block's left edge plus the
        // natural width of its first line.
        const qreal end =
            layout->blockBoundingRect(b).left() + b.layout()->lineAt(0).naturalTextWidth();
        const qreal start = layout->blockBoundingRect(value).left();
        // A name that ends at 120 px with its value starting at 122 px leaves 2 px and is
        // reported; 4 px or more passes.
        if (start - end < 4)
            return QStringLiteral("%1 %2 (%3 px apart)")
                .arg(b.text(), value.text())
                .arg(start - end);
    }
    // Empty means that no pair stands too close, which is what the caller checks for; otherwise
    // the text names the first such pair.
    return {};
}

}  // namespace

// The tests share the folder, the clock and the counter. Worker, host and window are made anew in
// each test function, in that order, so that the window is destroyed first, while the worker and
// the host it was given still exist.
class HistoryWorkshopWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Ten o'clock on kToday. contextOf() hands this clock to the window, which is why "today" in
    // the dialogs equals kToday.
    FixedClock clock_{QDateTime(kToday, QTime(10, 0), Qt::UTC)};
    int databases_ = 0;

    // A database of its own for each test: the workshop folder's three instruments, imported.
    std::unique_ptr<HistoryWorker> newWorker()
    {
        // The counter outlives a test function, and a data-driven test calls this once per row:
        // three rows of refusals use three databases. The queue and technician files carry the
        // same number, so nothing recorded in one test turns up in the next.
        ++databases_;
        const QString name = QStringLiteral("db%1").arg(databases_);
        HistoryConfig config;
        config.address = ParseHistoryAddress(dir_.filePath(name + QStringLiteral(".sqlite")));
        config.queuePath = dir_.filePath(name + QStringLiteral(".jsonl"));
        // The interval behind the dates expected below: a passed service of 2026-06-15 is next due
        // on 2027-06-15.
        config.serviceIntervalDays = 365;
        config.technicianFile = dir_.filePath(name + QStringLiteral(".technician"));
        {
            // The block ends the recorder's life before the worker is built on the same
            // configuration. The store comes from the recorder and is used only inside the block.
            HistoryRecorder recorder(config);
            QString error;
            HistoryStore* store = recorder.store(&error);
            // QVERIFY cannot be used here, since it leaves with a plain return and this function
            // returns a value. Without a store no test could run, so the whole program stops with
            // the reason.
            if (!store)
                qFatal("%s", qPrintable(error));
            QStringList problems;
            // Reads the folder that initTestCase() has filled. Only data logs are imported, so the
            // instruments are known but start without a service on record.
            ImportDataLogs(*store,
                           CollectDataLogFiles({dir_.filePath(QStringLiteral("logs"))}, &problems),
                           recorder.newRecord(HistoryKind::Download));
        }
        auto worker = std::make_unique<HistoryWorker>(config);
        // The service dialog starts with this name in its technician field.
        worker->setTechnician(QStringLiteral("Kim Tech"));
        return worker;
    }

    HistoryToolContext contextOf(HistoryWorker& worker)
    {
        HistoryToolContext context(worker, Folders::at(dir_.filePath(QStringLiteral("data"))),
                                   clock_);
        // One row in the service dialog for each check, in this order: checkRows[0] is the visual
        // inspection and checkRows[1] the alarm test. The tests address the rows by these
        // positions.
        context.serviceChecks = {QStringLiteral("visual inspection"), QStringLiteral("alarm test")};
        return context;
    }

    // Brings the window to a state in which its buttons can be used for the given serial. The
    // check macros leave only this helper when they fail; the calling test goes on with its next
    // line.
    static void showInstrument(HistoryWindow& window, const QString& serial)
    {
        // Work still under way is waited out first, so that the wait after the call belongs to the
        // instrument asked for.
        QTRY_VERIFY(!window.isWaiting());
        window.showInstrument(serial);
        QTRY_VERIFY(!window.isWaiting());
        // Clicking a disabled button does nothing in Qt, so a test that went on too early would
        // find no dialog.
        QTRY_VERIFY(window.recordServiceButton->isEnabled());
    }

    // Clicks the button and looks for the dialog among the window's children. The dialog has to be
    // there as soon as click() returns, so it must not be run in a blocking exec(). Null means
    // that none was opened; callers check this before use. The dialog is shown explicitly because
    // isVisible() on one of its labels is true only when the dialog itself is visible.
    template <typename Dialog>
    static Dialog* openDialog(HistoryWindow& window, QPushButton* button)
    {
        button->click();
        auto* dialog = window.findChild<Dialog*>();
        if (dialog)
            dialog->show();
        return dialog;
    }

    // A PDF's text as a reader sees it; empty where pdftotext is missing.
    static QString pdfText(const QString& path)
    {
        QProcess p;
        // The dash as output name sends the text to standard output, where it is read below;
        // "-layout" keeps words of one table row on one line.
        p.start(QStringLiteral("pdftotext"),
                {QStringLiteral("-layout"), path, QStringLiteral("-")});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // Every row needs an item in the column asked for, since the item is used without a check for
    // null.
    static QStringList column(QTableWidget* table, int col)
    {
        QStringList texts;
        for (int row = 0; row < table->rowCount(); ++row)
            texts << table->item(row, col)->text();
        return texts;
    }

private slots:
    // Qt Test runs this once before the first test function, and newWorker() relies on the folder
    // being there.
    void initTestCase() { MakeWorkshopFolder(dir_.filePath(QStringLiteral("logs"))); }

    void serviceIsRecordedThroughItsDialog()
    {
        auto worker = newWorker();
        RecordingHost host;
        HistoryWindow window(&host, contextOf(*worker));
        showInstrument(window, QStringLiteral("1001"));
        QCOMPARE(window.serviceTable->rowCount(), 0);

        auto* dialog = openDialog<ServiceDialog>(window, window.recordServiceButton);
        QVERIFY(dialog);
        // What it starts from: today, the technician, the check list, a year ahead.
        QCOMPARE(dialog->dateEdit->date(), kToday);
        QCOMPARE(dialog->technicianEdit->text(), QStringLiteral("Kim Tech"));
        QCOMPARE(dialog->checkRows.size(), 2);
        QCOMPARE(dialog->checkRows[1].name, QStringLiteral("alarm test"));
        // The date plus the 365 days of the configuration: 2027-06-15.
        QCOMPARE(dialog->nextDueEdit->date(), kToday.addDays(365));
        // The result follows a failed check, and a failed service is due on its own date; the
        // next due follows the date and the result.
        dialog->checkRows[1].result->setCurrentIndex(1);
        // Index 1 in a check's result box is the failed one, index 0 the passed one. One failed
        // check out of two is enough to turn the overall result.
        QCOMPARE(dialog->resultBox->currentText(), QStringLiteral("fail"));
        QCOMPARE(dialog->nextDueEdit->date(), kToday);
        dialog->checkRows[0].value->setText(QStringLiteral("no damage"));
        dialog->dateEdit->setDate(kToday.addDays(-10));
        // Still failed, so the due date moves along with the service date to 2026-06-05 with no
        // interval added.
        QCOMPARE(dialog->nextDueEdit->date(), kToday.addDays(-10));
        dialog->checkRows[1].result->setCurrentIndex(0);
        // Passed again, so the interval returns: 10 days back and 365 ahead makes 355 days from
        // today, 2027-06-05.
        QCOMPARE(dialog->nextDueEdit->date(), kToday.addDays(355));
        // Failed once more, because a failed service is what is to be recorded and then found on
        // the due list.
        dialog->checkRows[1].result->setCurrentIndex(1);
        // Picked by its text, so the test does not depend on the order of the kinds in the box.
        dialog->kindBox->setCurrentIndex(dialog->kindBox->findText(QStringLiteral("repair")));
        dialog->remarksEdit->setPlainText(QStringLiteral("alarm whistle replaced"));
        dialog->okButton->click();

        // Written through the history thread; the page reads it back.
        QTRY_VERIFY(!window.findChild<ServiceDialog*>());
        // The row arrives after the dialog has gone, once the page has been read again, so the
        // count is waited for rather than compared at once.
        QTRY_COMPARE(window.serviceTable->rowCount(), 1);
        // Columns checked here: 0 date, 1 kind, 2 result, 3 technician, 5 remarks.
        QCOMPARE(window.serviceTable->item(0, 0)->text(),
                 kToday.addDays(-10).toString(Qt::ISODate));
        QCOMPARE(window.serviceTable->item(0, 1)->text(), QStringLiteral("repair"));
        QCOMPARE(window.serviceTable->item(0, 2)->text(), QStringLiteral("fail"));
        QCOMPARE(window.serviceTable->item(0, 3)->text(), QStringLiteral("Kim Tech"));
        QCOMPARE(window.serviceTable->item(0, 5)->text(), QStringLiteral("alarm whistle replaced"));
        QVERIFY(host.outcomes.last().startsWith(QLatin1String("Service of 1001")));

        // A failed service leaves the set due at once.
        QTRY_VERIFY(!window.isWaiting());
        // The search covers all columns of the table. The exact match keeps a longer text that
        // merely contains the serial from counting.
        const QList<QTableWidgetItem*> found =
            window.dueTable->findItems(QStringLiteral("1001"), Qt::MatchExactly);
        QVERIFY(!found.isEmpty());
        // The failed service was due on its own date, 2026-06-05, which is ten days before today;
        // column 0 holds the status.
        QCOMPARE(window.dueTable->item(found.first()->row(), 0)->text(), QStringLiteral("overdue"));
    }

    void serviceDialogRefuses_data()
    {
        QTest::addColumn<int>("daysFromToday");
        QTest::addColumn<QString>("technician");
        QTest::addColumn<int>("nextDueDays");  // after the service date
        QTest::addColumn<QString>("refusal");
        // Each row has one thing wrong and the rest valid, so the refusal can come from that one
        // alone. Here the service date is 2026-06-16 and the due date still follows it by a year.
        QTest::newRow("tomorrow") << 1 << "Kim Tech" << 365 << "lies in the future";
        // Two blanks rather than an empty text: a name made of spaces counts as none.
        QTest::newRow("no technician") << 0 << "  " << 365 << "Name the technician";
        // Service on 2026-06-15, next due on 2026-06-14.
        QTest::newRow("next due before") << 0 << "Kim Tech" << -1 << "lies before the service date";
    }

    void serviceDialogRefuses()
    {
        QFETCH(int, daysFromToday);
        QFETCH(QString, technician);
        QFETCH(int, nextDueDays);
        QFETCH(QString, refusal);
        auto worker = newWorker();
        RecordingHost host;
        HistoryWindow window(&host, contextOf(*worker));
        showInstrument(window, QStringLiteral("1002"));
        auto* dialog = openDialog<ServiceDialog>(window, window.recordServiceButton);
        QVERIFY(dialog);
        dialog->dateEdit->setDate(kToday.addDays(daysFromToday));
        dialog->technicianEdit->setText(technician);
        // Set after the service date, because a change of that date makes the dialog work out the
        // next due date again and would overwrite this one.
        dialog->nextDueEdit->setDate(kToday.addDays(daysFromToday + nextDueDays));
        dialog->okButton->click();
        // Refused in the dialog: it stays open with the reason and nothing is recorded.
        QVERIFY(window.findChild<ServiceDialog*>());
        QVERIFY(dialog->refusalLabel->isVisible());
        QVERIFY2(dialog->refusalLabel->text().contains(refusal),
                 qPrintable(dialog->refusalLabel->text()));
        // Checked without waiting: the dialog refuses by itself, so no request may have gone to
        // the history thread.
        QVERIFY(!window.isWaiting());
        dialog->reject();
        // Reads the record again, so that the empty table reflects the database and not just a
        // page that was left as it was.
        window.refresh();
        QTRY_VERIFY(!window.isWaiting());
        QCOMPARE(window.serviceTable->rowCount(), 0);
    }

    void registerIsEditedThroughItsDialog()
    {
        auto worker = newWorker();
        RecordingHost host;
        HistoryWindow window(&host, contextOf(*worker));
        showInstrument(window, QStringLiteral("1001"));
        auto* dialog = openDialog<RegisterDialog>(window, window.editRegisterButton);
        QVERIFY(dialog);
        dialog->setEdit->setText(QStringLiteral("BA-07"));
        dialog->stationEdit->setText(QStringLiteral("North"));
        dialog->cylinderKindBox->setCurrentIndex(
            dialog->cylinderKindBox->findText(QStringLiteral("hoop-wrapped")));
        dialog->cylinderMadeEdit->setText(QStringLiteral("2015-04"));
        dialog->freeAirEdit->setText(QStringLiteral("1800"));
        dialog->okButton->click();
        QTRY_VERIFY(!window.findChild<RegisterDialog*>());
        QTRY_VERIFY2(window.registerText->text().contains(QLatin1String("BA-07")),
                     qPrintable(window.registerText->text()));
        const QString text = window.registerText->text();
        for (const char* shown : {"North", "hoop-wrapped", "2015-04", "1800"})
            QVERIFY2(text.contains(QLatin1String(shown)), shown);
        // The helper returns the offending pair as text, so the same call serves as the condition
        // and as the message.
        QVERIFY2(LabelTouchingItsValue(*window.registerText).isEmpty(),
                 qPrintable(LabelTouchingItsValue(*window.registerText)));
        // On a small screen every line of the entry can still be reached.
        window.resize(1024, 560);
        // The window has to be on screen for its layout to give the label a real size.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // heightForWidth() is the height the wrapped text needs at the label's present width; a
        // smaller label would cut off its last lines. The layout may settle after the window is
        // exposed, hence the retry.
        QTRY_VERIFY2(window.registerText->height()
                         >= window.registerText->heightForWidth(window.registerText->width()),
                     qPrintable(QStringLiteral("%1 of %2 px shown")
                                    .arg(window.registerText->height())
                                    .arg(window.registerText->heightForWidth(
                                        window.registerText->width()))));
        QVERIFY(window.instrumentTitle->text().contains(QLatin1String("1001 (BA-07)")));

        // The dialog starts from the entry; emptying a field clears it.
        dialog = openDialog<RegisterDialog>(window, window.editRegisterButton);
        QVERIFY(dialog);
        QCOMPARE(dialog->setEdit->text(), QStringLiteral("BA-07"));
        QCOMPARE(dialog->cylinderMadeEdit->text(), QStringLiteral("2015-04"));
        dialog->stationEdit->clear();
        // The change is read straight from the dialog before OK is pressed, to see what would be
        // sent. The emptied field is listed by name in cleared, which tells it apart from a field
        // that was not touched.
        RegisterEntry change;
        QStringList cleared;
        QString refusal;
        QVERIFY(dialog->readChange(&change, &cleared, &refusal));
        QCOMPARE(cleared, QStringList{QStringLiteral("station")});
        // The set number still stands in its field as BA-07, but since it was not altered it stays
        // out of the change.
        QVERIFY(!change.set);
        dialog->okButton->click();
        QTRY_VERIFY(!window.findChild<RegisterDialog*>());
        QTRY_VERIFY(!window.registerText->text().contains(QLatin1String("North")));
        // Clearing the station must leave the rest of the entry as it was.
        QVERIFY(window.registerText->text().contains(QLatin1String("BA-07")));
    }

    void registerDialogRefuses_data()
    {
        // The object name of the line edit to fill; the test looks the field up by it, so a name
        // here must match one in the dialog.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusal");
        // The month expected in the refusal differs from the one typed, so a message that merely
        // echoed the input would not pass.
        QTest::newRow("month of made") << "cylinderMadeEdit"
                                       << "April 2015"
                                       << "2024-03";
        // The right form, but there is no month 13.
        QTest::newRow("month of test") << "cylinderTestedEdit"
                                       << "2015-13"
                                       << "2024-03";
        // This one is a number but below zero, the next is no number at all; both get the same
        // refusal.
        QTest::newRow("litres") << "freeAirEdit"
                                << "-5"
                                << "number of litres";
        QTest::newRow("litres text") << "freeAirEdit"
                                     << "many"
                                     << "number of litres";
        // Only the database knows: the other instrument's set number comes back from the thread.
        QTest::newRow("set of another") << "setEdit"
                                        << "BA-01"
                                        << "BA-01";
    }

    void registerDialogRefuses()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        auto worker = newWorker();
        RecordingHost host;
        HistoryWindow window(&host, contextOf(*worker));
        showInstrument(window, QStringLiteral("1002"));
        // Gives BA-01 to instrument 1002, so that the last data row can try to give it to 1001 as
        // well. The dialog must have closed before the other instrument is shown, as that is the
        // sign that the entry went through.
        auto* first = openDialog<RegisterDialog>(window, window.editRegisterButton);
        QVERIFY(first);
        first->setEdit->setText(QStringLiteral("BA-01"));
        first->okButton->click();
        QTRY_VERIFY(!window.findChild<RegisterDialog*>());
        showInstrument(window, QStringLiteral("1001"));

        auto* dialog = openDialog<RegisterDialog>(window, window.editRegisterButton);
        QVERIFY(dialog);
        dialog->findChild<QLineEdit*>(field)->setText(text);
        dialog->okButton->click();
        // The refusal of a taken set number arrives later from the thread, so both checks wait.
        // The button has to be usable again, so that the user can correct the field and try once
        // more.
        QTRY_VERIFY(dialog->okButton->isEnabled());
        QTRY_VERIFY2(dialog->refusalLabel->text().contains(refusal),
                     qPrintable(dialog->refusalLabel->text()));
        QVERIFY(window.findChild<RegisterDialog*>());
        dialog->reject();
        window.refresh();
        QTRY_VERIFY(!window.isWaiting());
        // After a fresh read the entry of 1001 must not hold the refused text; BA-01 belongs to
        // 1002 alone.
        QVERIFY(!window.registerText->text().contains(text));
    }

    void dueListMarksAndSaves()
    {
        auto worker = newWorker();
        RecordingHost host;
        // Declared before the window, so it outlives the function the window keeps. That function
        // refers to the variable itself, so each save below goes to the name set just before the
        // click.
        QString savedTo;
        HistoryWindow window(&host, contextOf(*worker));
        // Takes the place of the file dialog. A suggestion outside the work folder gets an empty
        // name back, as from a cancelled dialog, and the checks for the file then fail.
        window.saveFileName = [&](QWidget*, const QString&, const QString& path, const QString&) {
            // The suggestion lies in the work folder; the type's extension is added.
            if (!path.startsWith(dir_.filePath(QStringLiteral("data"))))
                return QString();
            return savedTo;
        };
        // 1001 serviced 400 days ago: overdue; the other two never: due now, in their colour.
        showInstrument(window, QStringLiteral("1001"));
        auto* dialog = openDialog<ServiceDialog>(window, window.recordServiceButton);
        QVERIFY(dialog);
        // 2025-05-11. The next due date is left to the dialog, which adds 365 days and arrives at
        // 2026-05-11, 35 days before today.
        dialog->dateEdit->setDate(kToday.addDays(-400));
        dialog->okButton->click();
        QTRY_VERIFY(!window.findChild<ServiceDialog*>());
        window.refresh();
        QTRY_VERIFY(!window.isWaiting());

        // Columns of the table on screen; column 2 says what is due. The CSV has an order of its
        // own, with the serial first.
        const int serial = 4, status = 0, due = 1, reason = 6;
        // The loop below checks only rows that match, so it would pass on an empty list; this
        // makes sure that 1001 is there.
        QStringList serials = column(window.dueTable, serial);
        QVERIFY2(serials.contains(QStringLiteral("1001")), qPrintable(serials.join(u',')));
        for (int row = 0; row < window.dueTable->rowCount(); ++row) {
            const QString s = window.dueTable->item(row, serial)->text();
            const QString why = window.dueTable->item(row, reason)->text();
            if (s == QStringLiteral("1001")
                && window.dueTable->item(row, 2)->text() == QStringLiteral("service")) {
                QCOMPARE(window.dueTable->item(row, status)->text(), QStringLiteral("overdue"));
                QCOMPARE(window.dueTable->item(row, status)->foreground().color(),
                         QColor(150, 0, 0));
            } else if (why == QLatin1String(kNoServiceOnRecord)) {
                // With no service on record there is no date to count from, so the column shows a
                // word instead.
                QCOMPARE(window.dueTable->item(row, due)->text(), QStringLiteral("now"));
                QCOMPARE(window.dueTable->item(row, status)->foreground().color(),
                         QColor(20, 60, 150));
            }
        }
        // "now" first, then the oldest date.
        QCOMPARE(window.dueTable->item(0, due)->text(), QStringLiteral("now"));
        // The row of 1001 comes last with 2026-05-11, although it is overdue: entries without a
        // date go before dated ones.
        QCOMPARE(column(window.dueTable, due).last(),
                 kToday.addDays(-400 + 365).toString(Qt::ISODate));

        // A folder that is not there: the message names the file.
        savedTo = dir_.filePath(QStringLiteral("gone/due-list"));
        window.dueCsvButton->click();
        QTRY_VERIFY(!window.isWaiting());
        // The message shows the path with the platform's separators, so the expected text is
        // converted too. The name is given without an extension and still matches if one follows
        // it.
        QVERIFY2(host.recorder.last().text.contains(QDir::toNativeSeparators(savedTo)),
                 qPrintable(host.recorder.last().text));
        savedTo = dir_.filePath(QStringLiteral("due-list"));
        window.dueCsvButton->click();
        QTRY_VERIFY(!window.isWaiting());
        QFile csv(savedTo + QStringLiteral(".csv"));
        QVERIFY2(csv.open(QIODevice::ReadOnly), qPrintable(csv.fileName()));
        const QString text = QString::fromUtf8(csv.readAll());
        QVERIFY(text.startsWith(QLatin1String("serial,set,station,what,due,status,reason\r\n")));
        // The fields what, due and status side by side: ",service,2026-05-11,overdue,". The commas
        // at both ends make sure that whole fields match.
        QVERIFY(text.contains(QLatin1String(",service,") + kToday.addDays(-35).toString(Qt::ISODate)
                              + QLatin1String(",overdue,")));
        QVERIFY(text.contains(QLatin1String(kNoServiceOnRecord)));
        QVERIFY(host.outcomes.last().startsWith(QLatin1String("Due list saved to")));

        // The same list as PDF and printed (to a PDF file here), grouped by station.
        const bool reads = !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
        savedTo = dir_.filePath(QStringLiteral("due-list"));
        window.duePdfButton->click();
        QTRY_VERIFY(!window.isWaiting());
        QVERIFY(QFile::exists(savedTo + QStringLiteral(".pdf")));
        const QString printed = dir_.filePath(QStringLiteral("printed.pdf"));
        // Takes the place of the print dialog: it directs the printer to a file, and true lets the
        // printing go ahead.
        window.printerSetup = [&](QWidget*, QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printed);
            return true;
        };
        window.duePrintButton->click();
        // Compared at once, without a wait as after the PDF: printing is finished when click()
        // returns.
        QCOMPARE(host.outcomes.last(), QStringLiteral("Due list printed"));
        if (reads)
            for (const QString& pdf : {savedTo + QStringLiteral(".pdf"), printed}) {
                const QString read = pdfText(pdf);
                QVERIFY2(read.contains(QLatin1String("1001"))
                             && read.contains(QLatin1String("overdue"))
                             && read.contains(QLatin1String(kNoServiceOnRecord)),
                         qPrintable(pdf + u'\n' + read));
            }
    }

    void certificateOfASelectedService()
    {
        auto worker = newWorker();
        RecordingHost host;
        HistoryWindow window(&host, contextOf(*worker));
        QString savedTo = dir_.filePath(QStringLiteral("certificate"));
        QString suggested;
        // Keeps the name the window suggests for a later check, but returns another one, so the
        // file lands in the test's folder.
        window.saveFileName = [&](QWidget*, const QString&, const QString& path, const QString&) {
            suggested = QFileInfo(path).fileName();
            return savedTo;
        };
        showInstrument(window, QStringLiteral("1001"));
        // There is no service to select yet, so there is nothing to certify.
        QVERIFY(!window.certificateButton->isEnabled());
        // The set names the file, less what a file name cannot hold.
        auto* reg = openDialog<RegisterDialog>(window, window.editRegisterButton);
        QVERIFY(reg);
        // The slash is kept in the register and on the certificate, and becomes a dash in the
        // suggested file name: "BA/07" gives "BA-07".
        reg->setEdit->setText(QStringLiteral("BA/07"));
        reg->okButton->click();
        QTRY_VERIFY(!window.findChild<RegisterDialog*>());
        QTRY_VERIFY(window.registerText->text().contains(QLatin1String("BA/07")));
        auto* dialog = openDialog<ServiceDialog>(window, window.recordServiceButton);
        QVERIFY(dialog);
        dialog->checkRows[0].value->setText(QStringLiteral("no damage"));
        dialog->remarksEdit->setPlainText(QStringLiteral("all well"));
        dialog->okButton->click();
        QTRY_COMPARE(window.serviceTable->rowCount(), 1);
        // Passed today: due in a year, on the due list once its span reaches that far.
        QTRY_VERIFY(!window.isWaiting());
        const auto listed = [&] {
            return !window.dueTable->findItems(QStringLiteral("1001"), Qt::MatchExactly).isEmpty();
        };
        // The service is due in 365 days, which is beyond the span the list starts with.
        QVERIFY(!listed());
        // Exactly the distance to the due date, so this also checks that the last day of the span
        // is included.
        window.dueWithin->setValue(365);
        QTRY_VERIFY(!window.isWaiting());
        QVERIFY(listed());
        window.serviceTable->selectRow(0);
        QVERIFY(window.certificateButton->isEnabled());
        window.certificateButton->click();
        QTRY_VERIFY(!window.isWaiting());
        // The set and the service date make up the name; the dialog's date was left at today.
        QCOMPARE(suggested, QStringLiteral("Certificate BA-07 2026-06-15.pdf"));
        QVERIFY2(host.outcomes.last().startsWith(QLatin1String("Certificate saved to")),
                 qPrintable(host.outcomes.last()));
        const QString pdf = savedTo + QStringLiteral(".pdf");
        QVERIFY(QFile::exists(pdf));
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            return;
        const QString text = pdfText(pdf);
        // The serial, the set with its slash, a check with its value, the remarks and the
        // technician all have to reach the page.
        for (const char* shown :
             {"1001", "BA/07", "visual inspection", "no damage", "all well", "Kim Tech"})
            QVERIFY2(text.contains(QLatin1String(shown)), shown);
    }

    void rosterImportFillsTheWearersPage()
    {
        auto worker = newWorker();
        RecordingHost host;
        HistoryWindow window(&host, contextOf(*worker));
        QString file;
        // Takes the place of the file dialog and refers to the variable, so each import below
        // reads the file named just before the click.
        window.openFileName = [&](QWidget*, const QString&, const QString&, const QString&) {
            return file;
        };
        QTRY_VERIFY(!window.isWaiting());

        // A bad row: nothing of the file is imported, the line is named.
        file = dir_.filePath(QStringLiteral("bad.csv"));
        WriteBytes(file, "name,id,station\r\nAnna Berg,W-1,North\r\nNo Id,,North\r\n");
        window.importRosterButton->click();
        QTRY_VERIFY(!window.isWaiting());
        QVERIFY2(host.recorder.last().text.contains(QLatin1String("line 3")),
                 qPrintable(host.recorder.last().text));
        QCOMPARE(window.wearerTable->rowCount(), 0);

        file = dir_.filePath(QStringLiteral("roster.csv"));
        // The first row leaves tag_name empty and the second fills it, to cover both cases of the
        // tag column checked below.
        WriteBytes(file,
                   "name,id,station,tag_name\r\nAnna Berg,W-1,North,\r\n"
                   "Ben Okafor,W-2,South,B. OKAFOR\r\n");
        window.importRosterButton->click();
        QTRY_VERIFY(!window.isWaiting());
        QVERIFY2(
            host.recorder.last().text.endsWith(QLatin1String(": 2 new, 0 changed, 0 unchanged.")),
            qPrintable(host.recorder.last().text));
        QTRY_COMPARE(window.wearerTable->rowCount(), 2);
        QCOMPARE(column(window.wearerTable, 0),
                 (QStringList{QStringLiteral("Anna Berg"), QStringLiteral("Ben Okafor")}));
        // Column 3 is the name on the tag: the wearer's own name where the file gives none,
        // otherwise the text from the file.
        QCOMPARE(column(window.wearerTable, 3),
                 (QStringList{QStringLiteral("Anna Berg"), QStringLiteral("B. OKAFOR")}));
        // The same file again adds nothing.
        window.importRosterButton->click();
        QTRY_VERIFY(!window.isWaiting());
        QVERIFY2(
            host.recorder.last().text.endsWith(QLatin1String(": 0 new, 0 changed, 2 unchanged.")),
            qPrintable(host.recorder.last().text));
        QTRY_COMPARE(window.wearerTable->rowCount(), 2);

        // A file that cannot be read is named with the reason.
        file = dir_.filePath(QStringLiteral("missing.csv"));
        window.importRosterButton->click();
        QTRY_VERIFY(!window.isWaiting());
        QVERIFY(host.recorder.last().text.contains(QDir::toNativeSeparators(file)));
    }

    // Pictures of the pages and dialogs at a large and a small screen, to be looked at; only
    // where VEK_WORKSHOP_SHOTS names a folder.
    void shots()
    {
        const QString folder = qEnvironmentVariable("VEK_WORKSHOP_SHOTS");
        if (folder.isEmpty())
            QSKIP("VEK_WORKSHOP_SHOTS names no folder");
        QVERIFY(QDir().mkpath(folder));
        auto worker = newWorker();
        RecordingHost host;
        HistoryToolContext context = contextOf(*worker);
        context.serviceChecks.clear();  // the default list
        HistoryWindow window(&host, context);
        QString file = dir_.filePath(QStringLiteral("shots.csv"));
        WriteBytes(file,
                   "name,id,station\r\nAnna Berg,W-1,North\r\nBen Okafor,W-2,South\r\n"
                   "Cleo Hartmann-Villanueva,W-3,North\r\n");
        window.openFileName = [&](QWidget*, const QString&, const QString&, const QString&) {
            return file;
        };
        window.show();
        showInstrument(window, QStringLiteral("1002"));
        auto* reg = openDialog<RegisterDialog>(window, window.editRegisterButton);
        reg->setEdit->setText(QStringLiteral("BA-07"));
        reg->stationEdit->setText(QStringLiteral("North"));
        reg->cylinderMadeEdit->setText(QStringLiteral("2014-02"));
        reg->cylinderKindBox->setCurrentIndex(3);
        reg->okButton->click();
        QTRY_VERIFY(!window.findChild<RegisterDialog*>());
        auto* service = openDialog<ServiceDialog>(window, window.recordServiceButton);
        // Due again after 365 days, that is five days before today, so the picture of the due list
        // has an overdue entry.
        service->dateEdit->setDate(kToday.addDays(-370));
        service->okButton->click();
        QTRY_VERIFY(!window.findChild<ServiceDialog*>());
        window.importRosterButton->click();
        QTRY_VERIFY(!window.isWaiting());
        window.refresh();
        QTRY_VERIFY(!window.isWaiting());
        // The size goes into the file names, as in "wwindow-due-1400x900.png", so the second round
        // does not overwrite the first.
        for (const QSize size : {QSize(1400, 900), QSize(1024, 600)}) {
            const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
            window.resize(size);
            const auto save = [&](QWidget* w, const QString& name) {
                // Lets the event loop carry out the resize and the repaint before the picture is
                // taken.
                QTest::qWait(50);
                QVERIFY(w->grab().save(
                    QDir(folder).filePath(QStringLiteral("wwindow-%1-%2.png").arg(name, tag))));
            };
            window.pages->setCurrentIndex(3);
            save(&window, QStringLiteral("due"));
            window.pages->setCurrentIndex(4);
            save(&window, QStringLiteral("wearers"));
            showInstrument(window, QStringLiteral("1002"));
            save(&window, QStringLiteral("instrument"));
            auto* r = openDialog<RegisterDialog>(window, window.editRegisterButton);
            // Not a valid month, so the dialog stays open and the picture shows the refusal.
            r->cylinderTestedEdit->setText(QStringLiteral("2024-3x"));
            r->okButton->click();
            save(r, QStringLiteral("register"));
            r->reject();
            auto* s = openDialog<ServiceDialog>(window, window.recordServiceButton);
            // The size the dialog asks for, but no larger than the screen being shown.
            s->resize(s->sizeHint().boundedTo(size));
            // Needs at least two checks in the default list, since the context's own list was
            // emptied above.
            s->checkRows[1].result->setCurrentIndex(1);
            s->checkRows[1].value->setText(QStringLiteral("296 bar"));
            // A service date of tomorrow is refused, which keeps the dialog open for its picture.
            s->dateEdit->setDate(kToday.addDays(1));
            s->okButton->click();
            save(s, QStringLiteral("service"));
            s->reject();
            // Both dialogs must be gone before the next size, otherwise openDialog() could find
            // the old one instead of the one it has just opened.
            QTRY_VERIFY(!window.findChild<QDialog*>());
        }
    }
};

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(HistoryWorkshopWindowTest)
#include "tst_historyworkshopwindow.moc"
