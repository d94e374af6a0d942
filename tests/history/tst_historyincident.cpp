// "Incident…" in the History tool's session search: the selected stored sessions, decoded from
// the downloads the database holds, reach the incident window's hook as wearers on one clock.
#include "historyfixture.h"
#include "history/historyimport.h"
#include "history/historyincident.h"
#include "history/historywindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace vek;
using namespace vek::test;

// Proves the path from DataLog files to an incident. The first slot writes three wearers' files,
// imports them into an SQLite database under a temporary folder and leaves the address in the
// shared configuration. The two tests after it open that database anew, so they depend on the
// import but not on each other. One calls the store functions directly for a span of time; the
// other drives the real window with mouse clicks and catches the incident in a callback instead of
// opening a second window.
class HistoryIncidentTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    HistoryConfig config_;
    quint32 fire_ = 0;  // the fire's first start, minutes since 2000

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        const QString logs = dir_.filePath(QStringLiteral("logs"));
        // 2 October 2026 is 9771 days after 1 January 2000, and 13 * 60 + 40 adds 820 minutes, so
        // the value stands for 13:40 on that day. The tests below spell out the same date and
        // times, so a change here must be carried into them.
        fire_ = quint32(QDate(2000, 1, 1).daysTo(QDate(2026, 10, 2))) * kDay + 13 * 60 + 40;
        // Three wearers at the fire, five minutes apart; a drill the day before.
        WriteBytes(logs + "/2001_20261002_1500.DataLog",
                   DataLogBytes("2001", {{fire_ - kDay, 20, "DRILL D", 0}, {fire_, 40, "ANNA", 0}},
                                900, 40));
        WriteBytes(logs + "/2002_20261002_1500.DataLog",
                   DataLogBytes("2002", {{fire_ + 5, 35, "KURT", 0x20}}, 900, 40));
        WriteBytes(logs + "/2003_20261002_1500.DataLog",
                   DataLogBytes("2003", {{fire_ + 10, 30, "JO", 0}}, 900, 40));
        config_.address = ParseHistoryAddress(dir_.filePath(QStringLiteral("History.sqlite")));
        config_.queuePath = dir_.filePath(QStringLiteral("queue.jsonl"));
        HistoryRecorder recorder(config_);
        QString error;
        HistoryStore* store = recorder.store(&error);
        QVERIFY2(store, qPrintable(error));
        QStringList problems;
        ImportDataLogs(*store, CollectDataLogFiles({logs}, &problems),
                       recorder.newRecord(HistoryKind::Download));
    }

    // The sessions running in a span, decoded from their downloads: the drill stays out.
    void storedSessionsOfASpan()
    {
        HistoryRecorder recorder(config_);
        QString error;
        HistoryStore* store = recorder.store(&error);
        QVERIFY2(store, qPrintable(error));
        // The span asked for is 14:00 to 14:01, after the last of the three starts at 13:50, so
        // one minute is enough to find all three wearers.
        const QDateTime fire(QDate(2026, 10, 2), QTime(13, 40), Qt::UTC);
        QList<StoredSessionPick> picks;
        QVERIFY2(SessionsRunningBetween(*store, fire.addSecs(60 * 20), fire.addSecs(60 * 21),
                                        QDate(2026, 10, 3), &picks, &error),
                 qPrintable(error));
        QList<IncidentWearer> wearers;
        QVERIFY2(StoredIncidentWearers(*store, picks, QDate(2026, 10, 3), &wearers, &error),
                 qPrintable(error));
        // The expected order follows the start times. It is not alphabetical, as KURT comes before
        // JO, so a sort by name would fail here.
        SortWearers(wearers);
        QStringList names;
        for (const IncidentWearer& w : wearers)
            names << w.label() + '@' + w.start->toString("hh:mm") + '/' + w.serial;
        QCOMPARE(names, (QStringList{"ANNA@13:40/2001", "KURT@13:45/2002", "JO@13:50/2003"}));
        // The source names the stored download and its file.
        QVERIFY2(wearers.first().source.contains("2001_20261002_1500.DataLog"),
                 qPrintable(wearers.first().source));
    }

    void incidentOfTheSelectedSessions()
    {
        HistoryWorker worker(config_);
        HistoryToolContext context(worker, Folders::at(dir_.filePath(QStringLiteral("data"))),
                                   TheSystemClock());
        // Declared before the context and the window because the callback holds a reference to
        // this list; it must outlive both.
        QList<Incident> shown;
        context.openIncident = [&](QWidget*, const Incident& incident) { shown << incident; };
        HistoryWindow window(nullptr, context);
        // The window is already waiting for work when it is built. QTRY_VERIFY keeps the event
        // loop running until that ends, which a plain check would not do.
        QTRY_VERIFY(!window.isWaiting());
        // Starting from the day of the fire leaves out the drill of the day before, hence three
        // rows and not four.
        window.sinceSearch->setText(QStringLiteral("2026-10-02"));
        window.searchSessions();
        QTRY_VERIFY(!window.isWaiting());
        QCOMPARE(window.sessionTable->rowCount(), 3);
        // Nothing selected: said, and nothing opens.
        window.sessionTable->clearSelection();
        QTest::mouseClick(window.incidentButton, Qt::LeftButton);
        QCOMPARE(window.searchResult->text(),
                 QStringLiteral("Select the sessions of the incident."));
        QVERIFY(shown.isEmpty());
        // Two of the three, picked as a technician would with Ctrl.
        window.sessionTable->selectRow(0);
        // Select without Clear adds the third row to the first, and Rows widens the single index
        // to the whole row.
        window.sessionTable->selectionModel()->select(
            window.sessionTable->model()->index(2, 0),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QStringList picked{window.sessionTable->item(0, 3)->text(),
                           window.sessionTable->item(2, 3)->text()};
        QTest::mouseClick(window.incidentButton, Qt::LeftButton);
        QTRY_VERIFY(!window.isWaiting());
        QCOMPARE(shown.size(), 1);
        QStringList names;
        for (const IncidentWearer& w : shown.first().wearers)
            names << w.label();
        // Both lists are sorted because only the choice of wearers matters here, not whether the
        // table and the incident share an order.
        names.sort();
        picked.sort();
        QCOMPARE(names, picked);
    }
};

QTEST_MAIN(HistoryIncidentTest)
#include "tst_historyincident.moc"
