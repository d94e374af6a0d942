// The "History" tool on an SQLite file filled by an import: what the three pages show, the
// overdue mark and count, and a stored download handed to the viewer byte for byte.
#include "historyfixture.h"
#include "history/historyimport.h"
#include "history/historywindow.h"
#include "history/historyworker.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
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
                       recorder_->newRecord(QStringLiteral("download")));
        // Instrument 1001 passed its self test two years ago: overdue.
        HistoryRecord test = recorder_->newRecord(QStringLiteral("service"));
        test.action = QStringLiteral("selftest");
        test.instrument.serial = QStringLiteral("1001");
        test.timeUtc = QDateTime::currentDateTimeUtc().addYears(-2);
        test.message = QStringLiteral("Selftest sent to 1A: acknowledged");
        QVERIFY(recorder_->record(test).written);
        // The window asks its own thread, with a connection of its own.
        worker_ = std::make_unique<HistoryWorker>(config);
    }

    void pagesShowTheStoredHistory()
    {
        QString opened;
        DataLogToShow shownLog;
        HistoryToolContext context(*worker_, Folders::At(dir_.filePath(QStringLiteral("data"))),
                                   TheSystemClock());
        context.openDataLog = [&](QWidget*, const DataLogToShow& log) {
            opened = log.path;
            shownLog = log;
        };
        HistoryWindow window(nullptr, context);

        QTRY_VERIFY(!window.IsWaiting());
        QCOMPARE(window.instrumentTable->rowCount(), 3);
        QCOMPARE(window.instrumentTable->item(0, 0)->text(), QStringLiteral("1001"));
        QVERIFY(window.instrumentTable->item(0, 8)->text().endsWith(QLatin1String("overdue")));
        QVERIFY(!window.instrumentTable->item(1, 8)->text().contains(QLatin1String("overdue")));
        QCOMPARE(HistoryStatusText(*recorder_, TheSystemClock()),
                 QStringLiteral("History: 1 instrument overdue"));
        window.instrumentFilter->setText(QStringLiteral("2034"));
        QVERIFY(window.instrumentTable->isRowHidden(0));
        QVERIFY(!window.instrumentTable->isRowHidden(2));

        window.ShowInstrument(QStringLiteral("1001"));
        QTRY_VERIFY(!window.IsWaiting());
        QCOMPARE(window.timeLine->topLevelItemCount(), 3);
        QCOMPARE(window.timeLine->topLevelItem(0)->text(1), QStringLiteral("Selftest"));
        QCOMPARE(window.downloadTable->rowCount(), 2);
        QCOMPARE(window.instrumentSessions->rowCount(), 3);

        window.downloadTable->selectRow(1);
        window.OpenSelectedDownload();
        QTRY_VERIFY(!window.IsWaiting());
        QFile shown(opened), original(folder_ + QStringLiteral("/1001_20260320_1030.DataLog"));
        QVERIFY(shown.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
        QCOMPARE(shown.readAll(), original.readAll());
        // A download is named by its instrument and time; no session is selected.
        QCOMPARE(shownLog.serial, QStringLiteral("1001"));
        QCOMPARE(shownLog.title, QStringLiteral("1001 2026-03-20 10-30"));
        QVERIFY(!shownLog.sessionStart);

        window.nameSearch->setText(QStringLiteral("JONES"));
        window.SearchSessions();
        QTRY_VERIFY(!window.IsWaiting());
        QCOMPARE(window.sessionTable->rowCount(), 3);
        QCOMPARE(window.sessionTable->item(0, 3)->text(), QStringLiteral("Jones"));
        // "Open in Viewer" opens that session selected, named by its instrument and start.
        window.sessionTable->selectRow(1);
        opened.clear();
        window.OpenSelectedSession();
        QTRY_VERIFY(!window.IsWaiting());
        QVERIFY(!opened.isEmpty());
        QCOMPARE(shownLog.serial, QStringLiteral("1002"));
        QCOMPARE(shownLog.title, QStringLiteral("1002 2026-03-11 08-00"));
        QCOMPARE(shownLog.sessionStart,
                 std::optional<quint32>(QDate(2000, 1, 1).daysTo(QDate(2026, 3, 11)) * 1440 + 480));
        window.nameSearch->clear();
        window.alarmSearch->setCurrentIndex(
            window.alarmSearch->findData(QStringLiteral("temperatureAlarm")));
        window.SearchSessions();
        QTRY_VERIFY(!window.IsWaiting());
        QCOMPARE(window.sessionTable->rowCount(), 3);
        QVERIFY(
            window.sessionTable->item(0, 5)->text().contains(QLatin1String("Temperature Alarm")));
    }

    // The status bar counts what the queue can deliver, and what a sync set aside and where.
    void statusSaysWhatWasSetAside()
    {
        HistoryQueue queue(recorder_->config().queuePath);
        QString error;
        QVERIFY(queue.append(recorder_->newRecord(QStringLiteral("read")), &error));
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
};

QTEST_MAIN(HistoryWindowTest)
#include "tst_historywindow.moc"
