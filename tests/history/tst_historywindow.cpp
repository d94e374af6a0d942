// The "History" tool on an SQLite file filled by an import: what the three pages show, the
// overdue mark and count, and a stored download handed to the viewer byte for byte.
#include "historyfixture.h"
#include "history/historyimport.h"
#include "history/historywindow.h"
#include "history/historyworker.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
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
                       recorder_->newRecord(HistoryKind::Download));
        // Instrument 1001 passed its self test two years ago: overdue.
        HistoryRecord test = recorder_->newRecord(HistoryKind::Service);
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
        HistoryToolContext context(*worker_, Folders::At(dir_.filePath(QStringLiteral("data"))),
                                   TheSystemClock());
        context.openDataLog = [&opened](QWidget*, const QString& path) { opened = path; };
        HistoryWindow window(nullptr, context);

        QTRY_VERIFY(!window.IsWaiting());
        QCOMPARE(window.instrumentTable->rowCount(), 3);
        QCOMPARE(window.instrumentTable->item(0, 0)->text(), QStringLiteral("1001"));
        QVERIFY(window.instrumentTable->item(0, 8)->text().endsWith(QLatin1String("overdue")));
        QVERIFY(!window.instrumentTable->item(1, 8)->text().contains(QLatin1String("overdue")));
        // Dates in ISO order, which no reader takes for another day.
        const QRegularExpression isoDate(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}"));
        QVERIFY2(isoDate.match(window.instrumentTable->item(0, 8)->text()).hasMatch(),
                 qPrintable(window.instrumentTable->item(0, 8)->text()));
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
        window.OpenSelectedDownload();
        QTRY_VERIFY(!window.IsWaiting());
        QFile shown(opened), original(folder_ + QStringLiteral("/1001_20260320_1030.DataLog"));
        QVERIFY(shown.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
        QCOMPARE(shown.readAll(), original.readAll());

        window.nameSearch->setText(QStringLiteral("JONES"));
        window.SearchSessions();
        QTRY_VERIFY(!window.IsWaiting());
        QCOMPARE(window.sessionTable->rowCount(), 3);
        QCOMPARE(window.sessionTable->item(0, 3)->text(), QStringLiteral("Jones"));
        QCOMPARE(window.searchResult->text(), QStringLiteral("3 sessions"));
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
};

QTEST_MAIN(HistoryWindowTest)
#include "tst_historywindow.moc"
