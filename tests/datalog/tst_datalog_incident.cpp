// The incident model: which sessions of several data logs make one incident, how a wearer is
// named and placed on the clock, the "FILE:N" references, and the SCBA minutes of a session.
#include "tests/support/datamemoryfixture.h"
#include "datalog/incident.h"
#include "datalog/scbaexport.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace vek;
using vek::test::DataMemoryFixture;

namespace {

QDateTime At(int day, int hour, int minute)
{
    return QDateTime(QDate(2026, 10, day), QTime(hour, minute), Qt::UTC);
}

// One session of `minutes` at 3000 psi falling 10 a minute per start given.
QByteArray Log(const QByteArray& serial, const QList<QPair<QDateTime, int>>& sessions,
               const QByteArray& name = "WEARER")
{
    DataMemoryFixture f;
    f.header("02.10.2026", "18:00", serial);
    for (const auto& [start, minutes] : sessions) {
        f.start(start).nameTag(name);
        for (int m = 0; m < minutes; ++m)
            f.minute(m, 23, 0, 3000 - 10 * m);
    }
    return f.bytes();
}

}  // namespace

class TestDatalogIncident : public QObject {
    Q_OBJECT
private slots:
    void sessionsOfDataLogs_data();
    void sessionsOfDataLogs();
    void references_data();
    void references();
    void wearerLabel_data();
    void wearerLabel();
    void scbaMinutes();
};

void TestDatalogIncident::sessionsOfDataLogs_data()
{
    QTest::addColumn<QList<QByteArray>>("logs");
    QTest::addColumn<QStringList>("sources");  // file number:session, in the order kept
    const QByteArray a = Log("1", {{At(2, 13, 0), 30}});
    const QByteArray b = Log("2", {{At(2, 13, 20), 30}});
    // A morning drill and the afternoon's fire on one module.
    const QByteArray c = Log("3", {{At(2, 9, 0), 20}, {At(2, 13, 10), 30}});
    // Ends exactly when the first starts: an end is not inside.
    const QByteArray before = Log("4", {{At(2, 12, 30), 30}});
    QTest::newRow("two that overlap") << QList<QByteArray>{a, b} << QStringList{"0:1", "1:1"};
    QTest::newRow("the drill is left out") << QList<QByteArray>{a, c} << QStringList{"0:1", "1:2"};
    QTest::newRow("touching is no overlap")
        << QList<QByteArray>{a, before, b} << QStringList{"0:1", "2:1"};
    // Nothing meets anything: everything is shown rather than nothing.
    QTest::newRow("none overlap") << QList<QByteArray>{before, c}
                                  << QStringList{"0:1", "1:1", "1:2"};
    // One file: its sessions never meet another file's.
    QTest::newRow("one file") << QList<QByteArray>{c} << QStringList{"0:1", "0:2"};
}

void TestDatalogIncident::sessionsOfDataLogs()
{
    QFETCH(QList<QByteArray>, logs);
    QTemporaryDir dir;
    QStringList paths;
    for (qsizetype i = 0; i < logs.size(); ++i) {
        paths << dir.filePath(QStringLiteral("%1.DataLog").arg(i));
        QFile f(paths.last());
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(logs.at(i)) == logs.at(i).size());
    }
    paths << dir.filePath(QStringLiteral("missing.DataLog"));
    QStringList problems;
    const QList<IncidentWearer> wearers = WearersOfDataLogs(paths, QDate(2026, 10, 3), &problems);
    QStringList sources;
    for (const IncidentWearer& w : wearers)
        sources << QFileInfo(w.source.section(':', 0, -2)).baseName() + ':'
                       + w.source.section(':', -1);
    QTEST(sources, "sources");
    // The missing file is named, the others read.
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems.first().contains(QStringLiteral("missing.DataLog")),
             qPrintable(problems.first()));
}

void TestDatalogIncident::references_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("session");
    QTest::newRow("plain") << "a.DataLog:2" << true << "a.DataLog" << 2;
    QTest::newRow("drive letter") << "C:/logs/a.DataLog:12" << true << "C:/logs/a.DataLog" << 12;
    QTest::newRow("no number") << "a.DataLog" << false << QString() << 0;
    QTest::newRow("empty number") << "a.DataLog:" << false << QString() << 0;
    QTest::newRow("zero") << "a.DataLog:0" << false << QString() << 0;
    QTest::newRow("signed") << "a.DataLog:+2" << false << QString() << 0;
    QTest::newRow("blank") << "a.DataLog: 2" << false << QString() << 0;
    QTest::newRow("no path") << ":2" << false << QString() << 0;
}

void TestDatalogIncident::references()
{
    QFETCH(QString, text);
    QString path;
    int session = 0;
    QTEST(ParseSessionReference(text, &path, &session), "ok");
    QTEST(path, "path");
    QTEST(session, "session");
}

void TestDatalogIncident::wearerLabel_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("header");
    QTest::addColumn<QString>("label");
    // The record pads the name; a control byte from the module never reaches a report.
    QTest::newRow("name") << QByteArray("MILLER ANNA") << true << "MILLER ANNA";
    QTest::newRow("control bytes") << QByteArray("MILLER\x07 ANNA") << true << "MILLER ANNA";
    QTest::newRow("no name") << QByteArray("                  ") << true << "734001";
    QTest::newRow("no name, no header") << QByteArray("   ") << false << "f.DataLog:1";
}

void TestDatalogIncident::wearerLabel()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, header);
    DataMemoryFixture f;
    if (header)
        f.header("02.10.2026", "18:00", "734001");
    f.start(At(2, 13, 0)).nameTag(name).minutes(0, 3);
    const DataMemoryContent content = LoadDataMemory(f.bytes());
    const std::optional<IncidentWearer> w =
        IncidentWearerOf(content, 0, QDate(2026, 10, 3), "f.DataLog:1", "/x/f.DataLog");
    QVERIFY(w);
    QTEST(w->label(), "label");
    QCOMPARE(w->fileName, QStringLiteral("f.DataLog"));
    QCOMPARE(w->end(), At(2, 13, 4));
    QVERIFY(!IncidentWearerOf(content, 1, QDate(2026, 10, 3), "f.DataLog:2", "f.DataLog"));
}

void TestDatalogIncident::scbaMinutes()
{
    DataMemoryFixture f;
    f.header();
    // Raw 19 reads 32 °F (0 °C), raw 23 41 °F (5 °C); motion (0x02) in the second minute.
    f.start(At(2, 13, 0)).minute(0, 19, 0, 3000).minute(1, 23, 0x02, 2990).minute(2, 23, 0, 2980);
    const DataMemoryContent content = LoadDataMemory(f.bytes());
    const Session& s = content.walk.sessions.first();
    const QJsonArray minutes =
        ScbaSessionJson(s, *ComputeSessionStats(s, std::nullopt), false, QDate(2026, 10, 3));
    QCOMPARE(minutes.size(), s.samples.size());
    const QJsonObject first = minutes.at(0).toObject(), second = minutes.at(1).toObject();
    QCOMPARE(first.value("time").toString(), QStringLiteral("2026-10-02T13:00:00"));
    QCOMPARE(first.value("ScbaTempAmb").toDouble(), 0.0);
    QCOMPARE(second.value("ScbaTempAmb").toDouble(), 5.0);
    QCOMPARE(first.value("ScbaPass").toBool(), false);
    QCOMPARE(second.value("ScbaPass").toBool(), true);
    QCOMPARE(second.value("pressurePsi").toInt(), 2990);
    // Every member the schema names, and no other.
    QStringList keys = ScbaJsonKeys();
    keys.sort();
    QCOMPARE(first.keys(), keys);
}

QTEST_GUILESS_MAIN(TestDatalogIncident)
#include "tst_datalog_incident.moc"
