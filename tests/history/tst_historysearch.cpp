// The session search on a real database (SQLite, and PostgreSQL with the argument
// "postgresql"): a name that finds one wearer, a few, more than the search names one by one,
// or none gives the same sessions and the same count as reading every session's name would, also
// with the count on a connection of its own or, when that cannot reach the database, on the
// store's;
// a list without the statistics holds the same sessions as one with them.
#include "historyfixture.h"
#include "history/historyimport.h"
#include "history/historystore.h"
#include "history/sessioncounter.h"

#include <QtTest>

#include <algorithm>

using namespace vek;
using namespace vek::test;

class HistorySearchTest : public EngineTest {
    Q_OBJECT
public:
    using EngineTest::EngineTest;

private slots:
    void initTestCase() { skipWithoutEngine(); }

    void nameSearch_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("limit");
        QTest::newRow("one wearer") << "wearer 07" << 0;
        QTest::newRow("a few") << "wearer 1" << 0;
        QTest::newRow("a few, limited") << "wearer 1" << 4;
        QTest::newRow("more than named one by one") << "wearer" << 0;
        QTest::newRow("more, limited") << "WEARER" << 7;
        QTest::newRow("none") << "nobody" << 0;
        QTest::newRow("none, limited") << "nobody" << 3;
    }

    void nameSearch()
    {
        QFETCH(QString, name);
        QFETCH(int, limit);
        // 45 wearers, each in two sessions of its own, on two instruments.
        const QString folder = newFolder();
        QList<SessionSpec> first, second;
        for (int i = 0; i < 45; ++i) {
            const QByteArray n =
                QByteArray("Wearer ") + QByteArray::number(i).rightJustified(2, '0');
            first.append({quint32(20000000 + i * 100), 3, n});
            second.append({quint32(20000000 + i * 100 + 50), 4, n});
        }
        first.append({20009000, 2, "Other Name"});
        QVERIFY(WriteBytes(folder + QStringLiteral("/1001_20260320_1030.DataLog"),
                           DataLogBytes("1001", first, 9000, 50)));
        QVERIFY(WriteBytes(folder + QStringLiteral("/1002_20260320_1030.DataLog"),
                           DataLogBytes("1002", second, 9000, 50)));

        HistoryDatabase db;
        QString error;
        QVERIFY2(db.open(ParseHistoryAddress(newAddress()), &error), qPrintable(error));
        HistoryStore store(db);
        QStringList problems;
        const ImportSummary sum =
            ImportDataLogs(store, CollectDataLogFiles({folder}, &problems), stamp());
        QCOMPARE(sum.imported, 2);

        // What the search must find: every session whose name holds the text, in start order.
        const QList<StoredSession> all = store.sessions({}, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(int(all.size()), 91);
        QList<qint64> expected;
        for (const StoredSession& s : all)
            if (s.name.contains(name, Qt::CaseInsensitive))
                expected << s.id;
        SessionQuery q;
        q.name = name;
        q.limit = limit;
        const QList<StoredSession> found = store.sessions(q, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QList<qint64> ids;
        for (const StoredSession& s : found)
            ids << s.id;
        QCOMPARE(ids, limit > 0 ? expected.mid(0, limit) : expected);
        QCOMPARE(store.sessionCount(q, &error), int(expected.size()));
        // The tool's search: the same page, and the count from the counter's own connection, or
        // from the store's when the counter cannot reach the database.
        SessionCounter counter(db.address());
        SessionCounter unreachable(
            ParseHistoryAddress(QStringLiteral("/proc/veklink-none/History.sqlite")));
        for (SessionCounter* c : {static_cast<SessionCounter*>(nullptr), &counter, &unreachable}) {
            store.setSessionCounter(c);
            for (int again = 0; again < 2; ++again) {
                const SessionPage page = store.searchSessions(q, &error);
                QVERIFY2(error.isEmpty(), qPrintable(error));
                QList<qint64> pageIds;
                for (const StoredSession& s : page.sessions)
                    pageIds << s.id;
                QCOMPARE(pageIds, ids);
                QCOMPARE(page.total, int(expected.size()));
            }
        }
        store.setSessionCounter(nullptr);
        // With the serial too: the instrument's share of them.
        q.serial = QStringLiteral("1002");
        q.limit = 0;
        const int onSecond = int(std::count_if(all.begin(), all.end(), [&](const StoredSession& s) {
            return s.serial == q.serial && s.name.contains(name, Qt::CaseInsensitive);
        }));
        QCOMPARE(int(store.sessions(q, &error).size()), onSecond);
        QCOMPARE(store.sessionCount(q, &error), onSecond);
    }

    void listWithoutStatistics_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("alarm");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("newestFirst");
        QTest::newRow("all, oldest first") << ""
                                           << ""
                                           << "" << 0 << false;
        QTest::newRow("all, newest first") << ""
                                           << ""
                                           << "" << 0 << true;
        QTest::newRow("a wearer, newest under a cap") << ""
                                                      << "crew"
                                                      << "" << 3 << true;
        QTest::newRow("an instrument's page") << "1003"
                                              << ""
                                              << "" << 0 << true;
        QTest::newRow("an alarm, capped") << ""
                                          << ""
                                          << "lowBatteryAlarm" << 2 << false;
    }

    void listWithoutStatistics()
    {
        QFETCH(QString, serial);
        QFETCH(QString, name);
        QFETCH(QString, alarm);
        QFETCH(int, limit);
        QFETCH(bool, newestFirst);
        // Instrument 1003 read twelve times, each download adding a session: its first session
        // is in twelve downloads, so that their ids pass 9 and must come in number order.
        const QString folder = newFolder();
        QList<SessionSpec> grown;
        for (int k = 0; k < 12; ++k) {
            grown.append({quint32(21000000 + k * 300), 3 + k % 4,
                          "Crew " + QByteArray::number(k % 3), quint8(k % 2 ? 0x10 : 0)});
            QVERIFY(WriteBytes(folder + QStringLiteral("/1003_202603%1_1030.DataLog").arg(k + 10),
                               DataLogBytes("1003", grown, 9000 + quint32(k), 50)));
        }
        QVERIFY(WriteBytes(folder + QStringLiteral("/1004_20260320_1030.DataLog"),
                           DataLogBytes("1004", {{21000000, 5, "Crew 1", 0x10}}, 9000, 50)));
        HistoryDatabase db;
        QString error;
        QVERIFY2(db.open(ParseHistoryAddress(newAddress()), &error), qPrintable(error));
        HistoryStore store(db);
        QStringList problems;
        QCOMPARE(ImportDataLogs(store, CollectDataLogFiles({folder}, &problems), stamp()).imported,
                 13);

        SessionQuery q;
        q.serial = serial;
        q.name = name;
        q.alarm = alarm;
        q.limit = limit;
        q.newestFirst = newestFirst;
        const QList<StoredSession> full = store.sessions(q, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        q.withStats = false;
        const QList<StoredSession> list = store.sessions(q, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(!full.isEmpty());
        QCOMPARE(list.size(), full.size());
        for (int i = 0; i < list.size(); ++i) {
            const StoredSession &a = list[i], &b = full[i];
            QCOMPARE(a.id, b.id);
            QCOMPARE(a.serial, b.serial);
            QCOMPARE(a.startMinutes, b.startMinutes);
            QCOMPARE(a.start, b.start);
            QCOMPARE(a.shown, b.shown);
            QCOMPARE(a.oldFirmware, b.oldFirmware);
            QCOMPARE(a.durationMin, b.durationMin);
            QCOMPARE(a.name, b.name);
            QCOMPARE(a.alarms, b.alarms);
            QCOMPARE(a.downloads, b.downloads);
            QVERIFY(std::is_sorted(a.downloads.begin(), a.downloads.end()));
            QVERIFY(a.stats.isEmpty());
            QVERIFY(!b.stats.isEmpty());
        }
        // The first session of 1003 was in every one of its downloads.
        const auto first = std::find_if(full.begin(), full.end(), [](const StoredSession& s) {
            return s.serial == QLatin1String("1003") && s.startMinutes == 21000000;
        });
        if (first != full.end()) {
            QList<qint64> all;
            for (const DownloadRow& d : store.downloads(QStringLiteral("1003"), &error))
                all.append(d.id);
            std::sort(all.begin(), all.end());
            QCOMPARE(all.size(), 12);
            QCOMPARE(first->downloads, all);
        }
    }
};

int main(int argc, char** argv)
{
    return RunOnEngine<HistorySearchTest>(argc, argv);
}

#include "tst_historysearch.moc"
