// The session search by wearer on a real database (SQLite, and PostgreSQL with the argument
// "postgresql"): a name that finds one wearer, a few, more than the search names one by one,
// or none gives the same sessions and the same count as reading every session's name would.
#include "historyfixture.h"
#include "history/historyimport.h"
#include "history/historystore.h"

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
        // With the serial too: the instrument's share of them.
        q.serial = QStringLiteral("1002");
        q.limit = 0;
        const int onSecond = int(std::count_if(all.begin(), all.end(), [&](const StoredSession& s) {
            return s.serial == q.serial && s.name.contains(name, Qt::CaseInsensitive);
        }));
        QCOMPARE(int(store.sessions(q, &error).size()), onSecond);
        QCOMPARE(store.sessionCount(q, &error), onSecond);
    }
};

int main(int argc, char** argv)
{
    return RunOnEngine<HistorySearchTest>(argc, argv);
}

#include "tst_historysearch.moc"
