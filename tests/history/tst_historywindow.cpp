// The "History" tool on an SQLite file filled by an import: what the three pages show, the
// overdue mark and count, and a stored download handed to the viewer byte for byte with the
// register's capacity; the tables sorted by value, the newest sessions under the cap, a From/To
// that is no date, the keyboard.
#include "historyfixture.h"
#include "history/historyimport.h"
#include "history/historywindow.h"
#include "history/historyworker.h"
#include "history/workshopstore.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

using namespace vek;
using namespace vek::test;

class HistoryWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<HistoryRecorder> recorder_;
    std::unique_ptr<HistoryWorker> worker_;
    QString folder_;
    // Three instruments whose texts sort otherwise than their values: serials 999, 1000, 20345.
    std::unique_ptr<HistoryWorker> valuesWorker_;

    HistoryToolContext contextOf(HistoryWorker& worker)
    {
        return HistoryToolContext(worker, Folders::at(dir_.filePath(QStringLiteral("data"))),
                                  TheSystemClock());
    }
    // The column's texts from the top row down.
    static QStringList column(QTableWidget* table, int col)
    {
        QStringList texts;
        for (int row = 0; row < table->rowCount(); ++row)
            if (!table->isRowHidden(row))
                texts << table->item(row, col)->text();
        return texts;
    }
    // A click on the column's heading, as the user sorts; returns the order it chose.
    static Qt::SortOrder clickHeading(QTableWidget* table, int col)
    {
        QHeaderView* header = table->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(col) + 4, header->height() / 2));
        return header->sortIndicatorOrder();
    }

private slots:
    void initTestCase()
    {
        folder_ = dir_.filePath(QStringLiteral("logs"));
        MakeWorkshopFolder(folder_);
        HistoryConfig config;
        config.address = ParseHistoryAddress(dir_.filePath(QStringLiteral("History.sqlite")));
        config.queuePath = dir_.filePath(QStringLiteral("queue.jsonl"));
        config.serviceIntervalDays = 365;
        recorder_ = std::make_unique<HistoryRecorder>(config);
        QString error;
        HistoryStore* store = recorder_->store(&error);
        QVERIFY2(store, qPrintable(error));
        QStringList problems;
        ImportDataLogs(*store, CollectDataLogFiles({folder_}, &problems),
                       recorder_->newRecord(HistoryKind::Download));
        // Instrument 1001 was serviced two years ago: overdue.
        QVERIFY(recorder_
                    ->record(ServiceDone(recorder_->newRecord(HistoryKind::ServiceRecord),
                                         QStringLiteral("1001"), QDate::currentDate().addYears(-2)))
                    .written);
        // The window asks its own thread, with a connection of its own.
        worker_ = std::make_unique<HistoryWorker>(config);

        // Operating hours 10.0, 100.0 and 9.0; pressurizations 9, 10 and 100; sessions of 5, 12
        // and 40 minutes, the newest first; service overdue, due in 15 days, none on record.
        const QString values = dir_.filePath(QStringLiteral("values"));
        const quint32 day0 = quint32(QDate(2000, 1, 1).daysTo(QDate(2025, 12, 5))) * kDay;
        WriteBytes(values + QStringLiteral("/999_20260110_0915.DataLog"),
                   DataLogBytes("999", {{day0 + 31 * kDay, 5, "Anna", 0}}, 600, 9));
        WriteBytes(values + QStringLiteral("/1000_20260210_0915.DataLog"),
                   DataLogBytes("1000", {{day0 + 62 * kDay, 12, "Ben", 0}}, 6000, 10));
        WriteBytes(values + QStringLiteral("/20345_20251210_0915.DataLog"),
                   DataLogBytes("20345", {{day0, 40, "Cleo", 0}}, 540, 100));
        HistoryConfig valuesConfig = config;
        valuesConfig.address = ParseHistoryAddress(dir_.filePath(QStringLiteral("Values.sqlite")));
        valuesConfig.queuePath = dir_.filePath(QStringLiteral("values-queue.jsonl"));
        HistoryRecorder recorder(valuesConfig);
        HistoryStore* valuesStore = recorder.store(&error);
        QVERIFY2(valuesStore, qPrintable(error));
        QCOMPARE(ImportDataLogs(*valuesStore, CollectDataLogFiles({values}, &problems),
                                recorder.newRecord(HistoryKind::Download))
                     .imported,
                 3);
        for (const auto& [serial, daysAgo] : {std::pair{"999", 730}, std::pair{"1000", 365 - 15}})
            QVERIFY(recorder
                        .record(ServiceDone(recorder.newRecord(HistoryKind::ServiceRecord),
                                            QString::fromLatin1(serial),
                                            QDate::currentDate().addDays(-daysAgo)))
                        .written);
        RegisterEntry set;
        set.serial = QStringLiteral("1000");
        set.set = QStringLiteral("BA-07");
        set.station = QStringLiteral("North");
        QVERIFY(
            recorder
                .record(RegisterChangeRecord(recorder.newRecord(HistoryKind::Register), set, {}))
                .written);
        valuesWorker_ = std::make_unique<HistoryWorker>(valuesConfig);
    }

    void pagesShowTheStoredHistory()
    {
        QString opened;
        DataLogToShow shownLog;
        HistoryToolContext context(*worker_, Folders::at(dir_.filePath(QStringLiteral("data"))),
                                   TheSystemClock());
        context.openDataLog = [&](QWidget*, const DataLogToShow& log) {
            opened = log.path;
            shownLog = log;
        };
        HistoryWindow window(nullptr, context);

        QTRY_VERIFY(!window.isWaiting());
        QCOMPARE(window.instrumentTable->rowCount(), 3);
        QCOMPARE(window.instrumentTable->item(0, 0)->text(), QStringLiteral("1001"));
        QVERIFY(window.instrumentTable->item(0, 3)->text().endsWith(QLatin1String("overdue")));
        QVERIFY(!window.instrumentTable->item(1, 3)->text().contains(QLatin1String("overdue")));
        // Dates in ISO order, which no reader takes for another day.
        const QRegularExpression isoDate(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}"));
        QVERIFY2(isoDate.match(window.instrumentTable->item(0, 3)->text()).hasMatch(),
                 qPrintable(window.instrumentTable->item(0, 3)->text()));
        QCOMPARE(window.instrumentCount->text(), QStringLiteral("3 instruments"));
        QCOMPARE(HistoryStatusText(*recorder_, TheSystemClock()),
                 QStringLiteral("History: 1 instrument overdue"));
        window.instrumentFilter->setText(QStringLiteral("2034"));
        QVERIFY(window.instrumentTable->isRowHidden(0));
        QVERIFY(!window.instrumentTable->isRowHidden(2));
        QCOMPARE(window.instrumentCount->text(), QStringLiteral("1 of 3 instruments"));

        window.showInstrument(QStringLiteral("1001"));
        QTRY_VERIFY(!window.isWaiting());
        QCOMPARE(window.timeLine->topLevelItemCount(), 3);
        QCOMPARE(window.timeLine->topLevelItem(0)->text(1), QStringLiteral("Service Record"));
        QVERIFY2(window.instrumentTitle->text().endsWith(QLatin1String(" OVERDUE")),
                 qPrintable(window.instrumentTitle->text()));
        QCOMPARE(window.downloadTable->rowCount(), 2);
        QCOMPARE(window.instrumentSessions->rowCount(), 3);
        QVERIFY2(
            window.instrumentTitle->text().contains(QLatin1String(" - 2 downloads, 3 sessions - ")),
            qPrintable(window.instrumentTitle->text()));
        // The file's name holds the download's local minute; stored in UTC, it is shown local
        // again, as `veklink-cli history show` prints it.
        QList<QString> times;
        for (int row = 0; row < window.downloadTable->rowCount(); ++row)
            times << window.downloadTable->item(row, 1)->text();
        QVERIFY2(times.contains(QStringLiteral("2026-03-20 10:30")), qPrintable(times.join(u'|')));

        window.downloadTable->selectRow(1);
        window.openSelectedDownload();
        QTRY_VERIFY(!window.isWaiting());
        QFile shown(opened), original(folder_ + QStringLiteral("/1001_20260320_1030.DataLog"));
        QVERIFY(shown.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
        QCOMPARE(shown.readAll(), original.readAll());
        // A download is named by its instrument and time; no session is selected.
        QCOMPARE(shownLog.serial, QStringLiteral("1001"));
        QCOMPARE(shownLog.title, QStringLiteral("1001 2026-03-20 10-30"));
        QVERIFY(!shownLog.sessionStart);

        window.nameSearch->setText(QStringLiteral("JONES"));
        window.searchSessions();
        QTRY_VERIFY(!window.isWaiting());
        QCOMPARE(window.sessionTable->rowCount(), 3);
        QCOMPARE(window.sessionTable->item(0, 3)->text(), QStringLiteral("Jones"));
        QCOMPARE(window.searchResult->text(), QStringLiteral("3 sessions"));
        // "Open in Viewer" opens that session selected, named by its instrument and start.
        window.sessionTable->selectRow(1);
        opened.clear();
        window.openSelectedSession();
        QTRY_VERIFY(!window.isWaiting());
        QVERIFY(!opened.isEmpty());
        QCOMPARE(shownLog.serial, QStringLiteral("1002"));
        QCOMPARE(shownLog.title, QStringLiteral("1002 2026-03-11 08-00"));
        QCOMPARE(shownLog.sessionStart,
                 std::optional<quint32>(QDate(2000, 1, 1).daysTo(QDate(2026, 3, 11)) * 1440 + 480));
        window.nameSearch->clear();
        window.alarmSearch->setCurrentIndex(
            window.alarmSearch->findData(QStringLiteral("temperatureAlarm")));
        window.searchSessions();
        QTRY_VERIFY(!window.isWaiting());
        QCOMPARE(window.sessionTable->rowCount(), 3);
        QVERIFY(
            window.sessionTable->item(0, 5)->text().contains(QLatin1String("Temperature Alarm")));
    }

    // A click on a heading sorts by the column's values: numbers as numbers, times and dates as
    // times, serials and firmware by their digits; a missing value at one end.
    void tablesSortByValue_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("col");
        QTest::addColumn<QStringList>("ascending");  // serials, top down
        const QStringList byValue = {"999", "1000", "20345"};
        QTest::newRow("serial") << "instrumentTable" << 0 << byValue;
        QTest::newRow("operating hours")
            << "instrumentTable" << 9 << QStringList{"20345", "999", "1000"};
        QTest::newRow("pressurizations") << "instrumentTable" << 10 << byValue;
        QTest::newRow("service due, none on record first")
            << "instrumentTable" << 3 << QStringList{"20345", "999", "1000"};
        QTest::newRow("session minutes") << "sessionTable" << 2 << byValue;
        QTest::newRow("session start")
            << "sessionTable" << 1 << QStringList{"20345", "999", "1000"};
    }
    void tablesSortByValue()
    {
        QFETCH(QString, table);
        QFETCH(int, col);
        QFETCH(QStringList, ascending);
        HistoryWindow window(nullptr, contextOf(*valuesWorker_));
        QTRY_VERIFY(!window.isWaiting());
        window.searchSessions();
        QTRY_VERIFY(!window.isWaiting());
        QCOMPARE(column(window.sessionTable, 0), (QStringList{"1000", "999", "20345"}));
        auto* t = window.findChild<QTableWidget*>(table);
        QVERIFY(t);
        t->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
        // Two clicks: one in each order, whichever the style starts with.
        for (int click = 0; click < 2; ++click) {
            QStringList expected = ascending;
            if (clickHeading(t, col) == Qt::DescendingOrder)
                std::reverse(expected.begin(), expected.end());
            QCOMPARE(column(t, 0), expected);
        }
    }

    // Never serviced reads as the due list reads it, not as a missing date: in the list and in
    // the instrument page's title.
    void neverServicedIsDueNow()
    {
        HistoryWindow window(nullptr, contextOf(*valuesWorker_));
        QTRY_VERIFY(!window.isWaiting());
        QCOMPARE(window.instrumentTable->item(2, 0)->text(), QStringLiteral("20345"));
        QCOMPARE(window.instrumentTable->item(2, 3)->text(), QStringLiteral("now"));
        window.showInstrument(QStringLiteral("20345"));
        QTRY_VERIFY(!window.isWaiting());
        QVERIFY2(window.instrumentTitle->text().endsWith(QLatin1String(" - service due now")),
                 qPrintable(window.instrumentTitle->text()));
    }

    // The service state as a word: the filter finds it, the count says how many are listed.
    void filterFindsTheServiceState_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("serials");
        QTest::addColumn<QString>("count");
        QTest::newRow("overdue") << "overdue" << QStringList{"999"} << "1 of 3 instruments";
        // No service on record: due now.
        QTest::newRow("due takes in the overdue and the never serviced")
            << "Due" << QStringList{"999", "1000", "20345"} << "3 instruments";
        QTest::newRow("digits find serials, not dates")
            << "20" << QStringList{"20345"} << "1 of 3 instruments";
        QTest::newRow("set number") << "ba-07" << QStringList{"1000"} << "1 of 3 instruments";
        QTest::newRow("station") << "north" << QStringList{"1000"} << "1 of 3 instruments";
        QTest::newRow("none") << "" << QStringList{"999", "1000", "20345"} << "3 instruments";
    }
    void filterFindsTheServiceState()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, serials);
        QFETCH(QString, count);
        HistoryWindow window(nullptr, contextOf(*valuesWorker_));
        QTRY_VERIFY(!window.isWaiting());
        QVERIFY(window.instrumentTable->item(1, 3)->text().endsWith(QLatin1String(" due")));
        QCOMPARE(window.instrumentTable->item(1, 1)->text(), QStringLiteral("BA-07"));
        QCOMPARE(window.instrumentTable->item(1, 2)->text(), QStringLiteral("North"));
        window.instrumentFilter->setText(filter);
        QCOMPARE(column(window.instrumentTable, 0), serials);
        QCOMPARE(window.instrumentCount->text(), count);
    }

    // Under the cap the newest sessions are listed, newest first, and the line says so.
    void newestSessionsUnderTheCap()
    {
        HistoryWindow window(nullptr, contextOf(*worker_));
        QTRY_VERIFY(!window.isWaiting());
        window.sessionSearchLimit = 2;
        window.searchSessions();
        QTRY_VERIFY(!window.isWaiting());
        // The workshop's newest: 20345's on 18 and 17 March; 1001's start on 2 March.
        QCOMPARE(column(window.sessionTable, 1),
                 (QStringList{"2026-03-18 08:00", "2026-03-17 08:00"}));
        QCOMPARE(window.searchResult->text(),
                 QStringLiteral(
                     "Showing the newest 2 of 9 sessions; narrow the search to see the rest."));
        window.showInstrument(QStringLiteral("1001"));
        QTRY_VERIFY(!window.isWaiting());
        QCOMPARE(column(window.instrumentSessions, 0),
                 (QStringList{"2026-03-04 08:00", "2026-03-03 08:00", "2026-03-02 08:00"}));
    }

    // A From or To that is no date is marked and said, and nothing is searched; the mark goes
    // with the next change.
    void dateThatIsNoneIsRefused_data()
    {
        QTest::addColumn<QString>("since");
        QTest::addColumn<QString>("until");
        QTest::addColumn<QString>("said");
        QTest::newRow("day first") << "01.06.2025"
                                   << ""
                                   << "01.06.2025 is not a date; use 2025-06-01.";
        QTest::newRow("no leading zeros") << ""
                                          << "2025-6-1"
                                          << "2025-6-1 is not a date; use 2025-06-01.";
        QTest::newRow("no such day") << "2026-02-30"
                                     << ""
                                     << "2026-02-30 is not a date; use 2025-06-01.";
        QTest::newRow("with a time") << "2026-03-02 08:00"
                                     << ""
                                     << "2026-03-02 08:00 is not a date; use 2025-06-01.";
        QTest::newRow("both") << "yesterday"
                              << "1.7.2026"
                              << "yesterday is not a date; use 2025-06-01. "
                                 "1.7.2026 is not a date; use 2026-07-01.";
    }
    void dateThatIsNoneIsRefused()
    {
        QFETCH(QString, since);
        QFETCH(QString, until);
        QFETCH(QString, said);
        HistoryWindow window(nullptr, contextOf(*worker_));
        QTRY_VERIFY(!window.isWaiting());
        window.searchSessions();
        QTRY_VERIFY(!window.isWaiting());
        QCOMPARE(window.sessionTable->rowCount(), 9);

        window.sinceSearch->setText(since);
        window.untilSearch->setText(until);
        window.searchSessions();
        QVERIFY(!window.isWaiting());  // nothing asked
        QCOMPARE(window.searchResult->text(), said);
        QCOMPARE(window.sessionTable->rowCount(), 0);
        QCOMPARE(window.sinceSearch->property("refused").toBool(), !since.isEmpty());
        QCOMPARE(window.untilSearch->property("refused").toBool(), !until.isEmpty());

        // Corrected: the search runs, the marks are gone.
        window.sinceSearch->setText(QStringLiteral("2026-03-17"));
        window.untilSearch->clear();
        window.searchSessions();
        QTRY_VERIFY(!window.isWaiting());
        QCOMPARE(window.sessionTable->rowCount(), 2);
        QCOMPARE(window.searchResult->text(), QStringLiteral("2 sessions"));
        QVERIFY(!window.sinceSearch->property("refused").toBool());
        QVERIFY(!window.untilSearch->property("refused").toBool());
    }

    // Enter on an instrument opens its page; the Instrument tab shows the selected one; every
    // button has a mnemonic of its own on its page.
    void keyboardReachesEverything()
    {
        HistoryWindow window(nullptr, contextOf(*worker_));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(!window.isWaiting());
        window.instrumentTable->setFocus();
        window.instrumentTable->selectRow(1);
        QTest::keyClick(window.instrumentTable, Qt::Key_Return);
        QTRY_VERIFY(!window.isWaiting());
        QCOMPARE(window.pages->currentIndex(), 1);
        QVERIFY2(window.instrumentTitle->text().startsWith(QLatin1String("Serial # 1002 ")),
                 qPrintable(window.instrumentTitle->text()));
        QVERIFY(!window.instrumentTitle->text().contains(QLatin1String("OVERDUE")));

        window.pages->setCurrentIndex(0);
        window.instrumentTable->selectRow(2);
        window.pages->setCurrentIndex(1);
        QTRY_VERIFY(!window.isWaiting());
        QVERIFY2(window.instrumentTitle->text().startsWith(QLatin1String("Serial # 20345 ")),
                 qPrintable(window.instrumentTitle->text()));

        for (int page = 0; page < window.pages->count(); ++page) {
            window.pages->setCurrentIndex(page);
            QSet<QString> keys;
            for (QPushButton* button : window.findChildren<QPushButton*>()) {
                if (!button->isVisible())
                    continue;
                const QString key = QKeySequence::mnemonic(button->text()).toString();
                QVERIFY2(!key.isEmpty(), qPrintable(button->text()));
                QVERIFY2(!keys.contains(key), qPrintable(button->text()));
                keys.insert(key);
            }
            QVERIFY(keys.size() >= 3);
        }
    }

    // The status bar counts what the queue can deliver, and what a sync set aside and where.
    void statusSaysWhatWasSetAside()
    {
        HistoryQueue queue(recorder_->config().queuePath);
        QString error;
        QVERIFY(queue.append(recorder_->newRecord(HistoryKind::Read), &error));
        QFile cut(queue.path());
        QVERIFY(cut.open(QIODevice::Append));
        const QByteArray line = "{\"key\":\"cut";  // a killed program's last line
        QVERIFY(cut.write(line) == line.size());
        cut.close();
        QCOMPARE(HistoryStatusText(*recorder_, TheSystemClock()),
                 QStringLiteral("History: 1 instrument overdue, 1 record waiting"));
        const SyncOutcome s = recorder_->sync();
        QVERIFY2(s.ok, qPrintable(s.message));
        QCOMPARE(s.setAside, 1);
        QCOMPARE(HistoryStatusText(*recorder_, TheSystemClock()),
                 QStringLiteral("History: 1 instrument overdue, 1 set aside in ")
                     + QDir::toNativeSeparators(queue.rejectedPath()));
    }

    // "Open in Viewer" hands the register's free-air capacity along, for a stored download and
    // for a found session alike: the viewer tells litres from it. An entry without a capacity,
    // or no entry, hands none.
    void viewerGetsTheRegisteredCapacity_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<int>("litres");  // 0: the entry names no capacity
        QTest::newRow("capacity registered") << "1002" << 1800;
        QTest::newRow("entry without capacity") << "1001" << 0;
        QTest::newRow("no entry") << "20345" << 0;
    }
    void viewerGetsTheRegisteredCapacity()
    {
        QFETCH(QString, serial);
        QFETCH(int, litres);
        RegisterEntry entry;
        entry.serial = serial;
        if (litres > 0)
            entry.freeAirLitres = litres;
        else if (serial == QLatin1String("1001"))
            entry.station = QStringLiteral("North");
        if (!entry.empty()) {
            const HistoryRecord r = RegisterChangeRecord(
                recorder_->newRecord(HistoryKind::Register), entry, QStringList());
            QVERIFY(recorder_->record(r).written);
        }
        DataLogToShow shownLog;
        HistoryToolContext context = contextOf(*worker_);
        context.openDataLog = [&](QWidget*, const DataLogToShow& log) { shownLog = log; };
        HistoryWindow window(nullptr, context);
        QTRY_VERIFY(!window.isWaiting());
        const std::optional<double> expected =
            litres > 0 ? std::optional<double>(litres) : std::nullopt;

        window.showInstrument(serial);
        QTRY_VERIFY(!window.isWaiting());
        QVERIFY(window.downloadTable->rowCount() > 0);
        window.downloadTable->selectRow(0);
        window.openSelectedDownload();
        QTRY_VERIFY(!window.isWaiting());
        QCOMPARE(shownLog.serial, serial);
        QCOMPARE(shownLog.freeAirLitres, expected);

        shownLog = DataLogToShow();
        window.serialSearch->setText(serial);
        window.searchSessions();
        QTRY_VERIFY(!window.isWaiting());
        QVERIFY(window.sessionTable->rowCount() > 0);
        window.sessionTable->selectRow(0);
        window.openSelectedSession();
        QTRY_VERIFY(!window.isWaiting());
        QCOMPARE(shownLog.serial, serial);
        QCOMPARE(shownLog.freeAirLitres, expected);
    }
};

QTEST_MAIN(HistoryWindowTest)
#include "tst_historywindow.moc"
