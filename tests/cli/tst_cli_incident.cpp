// veklink-cli incident, history incident and export --scba, run as a program on three built
// data logs: every wearer's times on one clock in the JSON, the report's text, the stored
// sessions of a time span, the SCBA file against its schema, and the refusals with their codes.
#include "tests/support/datamemoryfixture.h"
#include "tests/support/headlesscli.h"
#include "tests/support/pdftext.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

using vek::test::DataMemoryFixture;

namespace {

using Run = vek::test::CliOutput;

Run Cli(const QStringList& args)
{
    return vek::test::RunCliWith(args, vek::test::Headless());
}

QDateTime At(int hour, int minute)
{
    return QDateTime(QDate(2026, 10, 2), QTime(hour, minute), Qt::UTC);
}

// One wearer's session: a start, a name tag and a minute a record with the pressure falling by
// `fall` psi a minute from `first`; flags[m] are the bits of minute m.
QByteArray WearerLog(const QByteArray& serial, const QByteArray& name, const QDateTime& start,
                     int minutes, int first, int fall, const QHash<int, quint8>& flags)
{
    DataMemoryFixture f;
    // A 4,500 psi cylinder (type byte 0xAA): low air at 33 %, 1,485 psi.
    f.header("02.10.2026", "15:00", serial).statusByte(5, 0xAA);
    f.start(start).nameTag(name);
    for (int m = 0; m < minutes; ++m)
        f.minute(m, 23, flags.value(m), first - fall * m);
    return f.bytes();
}

}  // namespace

class TestCliIncident : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void wearersOnOneClock_data();
    void wearersOnOneClock();
    void lowAirFollowsTheSetting();
    void loneWearerIsSaid();
    void reportHoldsEveryWearer();
    void historyIncident();
    void refusals_data();
    void refusals();
    void scbaFileFitsItsSchema();

private:
    QString file(const QString& name) const { return dir_.filePath(name); }
    QJsonArray wearers_;
    QTemporaryDir dir_;
};

void TestCliIncident::initTestCase()
{
    QVERIFY(dir_.isValid());
    // Motion 0x02, manual 0x04, evacuation 0x20, confirmed 0x40.
    const QList<QPair<QString, QByteArray>> logs{
        {"anna.DataLog", WearerLog("11111", "MILLER ANNA", At(13, 40), 40, 4500, 60,
                                   {{20, 0x02}, {21, 0x02}, {30, 0x20}, {32, 0x40}})},
        {"kurt.DataLog",
         WearerLog("22222", "SCHMIDT K", At(13, 45), 40, 4400, 80, {{25, 0x20}, {28, 0x40}})},
        {"jo.DataLog", WearerLog("33333", "OKAFOR J", At(13, 50), 30, 4500, 50, {{12, 0x04}})},
        // The day after: overlaps none of the others.
        {"late.DataLog", WearerLog("44444", "LATE L", At(13, 40).addDays(1), 5, 4500, 10, {})}};
    for (const auto& [name, bytes] : logs) {
        QFile f(file(name));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    // Given out of start order: the JSON lists them by start.
    const Run r = Cli({"incident", "--number", "26-114", "--title", "House fire", "--json",
                       file("jo.DataLog:1"), file("anna.DataLog:1"), file("kurt.DataLog:1")});
    QVERIFY2(r.code == 0, r.err.constData());
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    QCOMPARE(o.value("number").toString(), QStringLiteral("26-114"));
    QCOMPARE(o.value("title").toString(), QStringLiteral("House fire"));
    QVERIFY(o.value("place").isNull());
    QVERIFY(o.value("officer").isNull());
    wearers_ = o.value("wearers").toArray();
    QCOMPARE(wearers_.size(), 3);
    // The members in the order they are given.
    QVERIFY(r.out.indexOf("\"number\"") < r.out.indexOf("\"title\""));
    QVERIFY(r.out.indexOf("\"serial\"") < r.out.indexOf("\"set\""));
    QVERIFY(r.out.indexOf("\"evacuationIso\"") < r.out.indexOf("\"evacuationConfirmedIso\""));
}

void TestCliIncident::wearersOnOneClock_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("airDraw");
    QTest::addColumn<QString>("lowAir");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("used");
    QTest::addColumn<QString>("evacuation");
    QTest::addColumn<QString>("confirmed");
    QTest::addColumn<QString>("alarms");  // name@clock, in time order
    // 4500 - 60 x 39 = 2160 at the last minute: 2340 used; minute 20 is 14:00, 30 is 14:10.
    // 98 % of 4500 is 4410, first reached at minute 2 (4380); 1485 psi is never reached.
    QTest::newRow("first to start")
        << 0 << "MILLER ANNA"
        << "11111"
        << "2026-10-02T13:40:00"
        << "2026-10-02T13:42:00" << QString() << 40 << 2340 << "2026-10-02T14:10:00"
        << "2026-10-02T14:12:00"
        << "Motion Alarm@14:00 Evacuation@14:10 "
           "Evacuation confirmed@14:12";
    // 4400 - 80 x 39 = 1280: 3120 used; minute 25 from 13:45 is 14:10, 28 is 14:13. 98 % of
    // 4400 is 4312: minute 2 (4240); low air at minute 37 (1440 <= 1485), 14:22.
    QTest::newRow("second") << 1 << "SCHMIDT K"
                            << "22222"
                            << "2026-10-02T13:45:00"
                            << "2026-10-02T13:47:00"
                            << "2026-10-02T14:22:00" << 40 << 3120 << "2026-10-02T14:10:00"
                            << "2026-10-02T14:13:00"
                            << "Evacuation@14:10 Evacuation confirmed@14:13";
    // 4500 - 50 x 29 = 3050: 1450 used; no evacuation call reached this set. 4410 is first
    // reached at minute 2 (4400).
    QTest::newRow("no evacuation") << 2 << "OKAFOR J"
                                   << "33333"
                                   << "2026-10-02T13:50:00"
                                   << "2026-10-02T13:52:00" << QString() << 30 << 1450 << QString()
                                   << QString() << "Manual Alarm@14:02";
}

void TestCliIncident::wearersOnOneClock()
{
    QFETCH(int, index);
    const QJsonObject w = wearers_.at(index).toObject();
    QTEST(w.value("name").toString(), "name");
    QTEST(w.value("serial").toString(), "serial");
    QTEST(w.value("startIso").toString(), "start");
    QTEST(w.value("airDrawStartIso").toString(), "airDraw");
    QTEST(w.value("lowAirIso").toString(), "lowAir");
    QTEST(w.value("durationMin").toInt(), "minutes");
    QTEST(w.value("airUsedPsi").toInt(), "used");
    QTEST(w.value("evacuationIso").toString(), "evacuation");
    QTEST(w.value("evacuationConfirmedIso").toString(), "confirmed");
    QVERIFY(w.value("set").isNull());
    QStringList alarms;
    for (const QJsonValue& a : w.value("alarms").toArray())
        alarms << a["name"].toString() + "@" + a["iso"].toString().mid(11, 5);
    QTEST(alarms.join(' '), "alarms");
}

void TestCliIncident::lowAirFollowsTheSetting()
{
    // LowAirPercent=50: 2250 psi of the 4500 psi cylinder. SCHMIDT's 4400 - 80 m first reaches it
    // at minute 27 (2240), 14:12; ANNA's 4500 - 60 m at 38 (2220), 14:18.
    const QString ini = file("half.ini");
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("[Settings]\nLowAirPercent=50\n") > 0);
    f.close();
    const Run r =
        Cli({"--ini", ini, "incident", "--json", file("anna.DataLog:1"), file("kurt.DataLog:1")});
    QVERIFY2(r.code == 0, r.err.constData());
    const QJsonArray wearers = QJsonDocument::fromJson(r.out).object().value("wearers").toArray();
    QCOMPARE(wearers.at(0)["lowAirIso"].toString(), QStringLiteral("2026-10-02T14:18:00"));
    QCOMPARE(wearers.at(1)["lowAirIso"].toString(), QStringLiteral("2026-10-02T14:12:00"));
}

void TestCliIncident::loneWearerIsSaid()
{
    const Run r = Cli({"incident", "--json", file("anna.DataLog:1"), file("late.DataLog:1")});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.err.contains("LATE L overlaps none of the others"), r.err.constData());
    QVERIFY2(r.err.contains("MILLER ANNA overlaps none of the others"), r.err.constData());
}

void TestCliIncident::reportHoldsEveryWearer()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is needed to read the report's text");
    const QString pdf = file("incident.pdf");
    const Run r = Cli({"incident", "--number", "26-114", "--officer", "K. Berg", "--pdf", pdf,
                       file("anna.DataLog:1"), file("kurt.DataLog:1"), file("jo.DataLog:1")});
    QVERIFY2(r.code == 0, r.err.constData());
    const QString text = vek::test::PdfPageTexts(pdf).join(u' ');
    for (const char* expected :
         {"Incident Report", "Incident: 26-114", "Officer: K. Berg", "MILLER ANNA", "SCHMIDT K",
          "OKAFOR J", "14:00 MILLER ANNA Motion Alarm", "14:02 OKAFOR J Manual Alarm",
          "14:10 MILLER ANNA Evacuation", "14:10 SCHMIDT K Evacuation",
          "14:12 MILLER ANNA Evacuation confirmed", "14:13 SCHMIDT K Evacuation confirmed",
          // SCHMIDT's row: start, air draw, minutes, air used, low air, evacuation, confirmed.
          "SCHMIDT K 22222 2026-10-02 13:45 13:47 40 3,120 14:22 14:10 14:13",
          // The built files are cut short: every page says so, and the sources close the last.
          "MILLER ANNA: The file is shorter than a full data memory", "Officer in charge"})
        QVERIFY2(text.contains(QLatin1String(expected)), qPrintable(expected + (": " + text)));
    // Every page numbered, from the first to the last of them.
    const QRegularExpressionMatch total =
        QRegularExpression(QStringLiteral("Page 1 of (\\d+)")).match(text);
    QVERIFY2(total.hasMatch(), qPrintable(text));
    const int pages = total.captured(1).toInt();
    for (int page = 1; page <= pages; ++page)
        QVERIFY2(text.contains(QStringLiteral("Page %1 of %2").arg(page).arg(pages)),
                 qPrintable(text));
    // The source file named with the first 16 hex digits of its SHA-256.
    QFile anna(file("anna.DataLog"));
    QVERIFY(anna.open(QIODevice::ReadOnly));
    const QString sha = QString::fromLatin1(
        QCryptographicHash::hash(anna.readAll(), QCryptographicHash::Sha256).toHex().left(16));
    QVERIFY2(text.contains("anna.DataLog SHA-256 " + sha), qPrintable(text));
}

void TestCliIncident::historyIncident()
{
    const QString db = file("history/History.sqlite");
    QVERIFY(QDir().mkpath(file("history")));
    const Run imported = Cli({"--database", db, "history", "import", file("anna.DataLog"),
                              file("kurt.DataLog"), file("jo.DataLog"), file("late.DataLog")});
    QVERIFY2(imported.code == 0, imported.err.constData());
    const auto names = [&db](const QString& from, const QString& until) {
        const Run r = Cli(
            {"--database", db, "history", "incident", "--from", from, "--until", until, "--json"});
        QStringList found;
        for (const QJsonValue& w :
             QJsonDocument::fromJson(r.out).object().value("wearers").toArray())
            found << w["name"].toString();
        return QPair<int, QString>(r.code, found.join(','));
    };
    // ANNA runs 13:40 to 14:20, SCHMIDT 13:45 to 14:25, OKAFOR 13:50 to 14:20.
    QCOMPARE(names("2026-10-02T14:00", "2026-10-02T14:05"),
             (QPair<int, QString>(0, "MILLER ANNA,SCHMIDT K,OKAFOR J")));
    // Ends before OKAFOR's start; the end is not inside.
    QCOMPARE(names("2026-10-02T13:00", "2026-10-02T13:50"),
             (QPair<int, QString>(0, "MILLER ANNA,SCHMIDT K")));
    QCOMPARE(names("2026-10-03 13:30", "2026-10-03 14:00"), (QPair<int, QString>(0, "LATE L")));
    // Nothing runs then: said, and no empty incident.
    QCOMPARE(names("2026-10-02T14:25", "2026-10-02T15:00").first, 1);
    QCOMPARE(names("2026-10-02T14:20", "2026-10-02T15:00"), (QPair<int, QString>(0, "SCHMIDT K")));
    // Each wearer's set is the one the register gives the instrument; none without an entry.
    const Run registered =
        Cli({"--database", db, "history", "register", "11111", "--set", "BA-07"});
    QVERIFY2(registered.code == 0, registered.err.constData());
    const Run crew = Cli({"--database", db, "history", "incident", "--from", "2026-10-02T14:00",
                          "--until", "2026-10-02T14:05", "--json"});
    QVERIFY2(crew.code == 0, crew.err.constData());
    QStringList sets;
    for (const QJsonValue& w :
         QJsonDocument::fromJson(crew.out).object().value("wearers").toArray())
        sets << w["serial"].toString() + '=' + (w["set"].isNull() ? "null" : w["set"].toString());
    QCOMPARE(sets, (QStringList{"11111=BA-07", "22222=null", "33333=null"}));
    // The report needs no display either.
    const QString pdf = file("history-incident.pdf");
    const Run drawn = Cli({"--database", db, "history", "incident", "--from", "2026-10-02T14:00",
                           "--until", "2026-10-02T14:05", "--pdf", pdf});
    QVERIFY2(drawn.code == 0, drawn.err.constData());
    QFile written(pdf);
    QVERIFY(written.open(QIODevice::ReadOnly) && written.read(5) == "%PDF-");
    const Run bad = Cli({"--database", db, "history", "incident", "--from", "02.10.2026 14:00",
                         "--until", "2026-10-02T15:00", "--json"});
    QCOMPARE(bad.code, 2);
    const Run backwards = Cli({"--database", db, "history", "incident", "--from",
                               "2026-10-02T15:00", "--until", "2026-10-02T14:00", "--json"});
    QCOMPARE(backwards.code, 2);
}

void TestCliIncident::refusals_data()
{
    QTest::addColumn<QStringList>("args");  // FILE stands for anna.DataLog
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("said");
    QTest::newRow("no output") << QStringList{"incident", "FILE:1"} << 2 << "no output given";
    QTest::newRow("two outputs") << QStringList{"incident", "--json", "--pdf", "x.pdf", "FILE:1"}
                                 << 2 << "give one output";
    QTest::newRow("no session") << QStringList{"incident", "--json"} << 2 << "no session given";
    QTest::newRow("no number") << QStringList{"incident", "--json", "FILE"} << 2
                               << "names no session";
    QTest::newRow("session 0") << QStringList{"incident", "--json", "FILE:0"} << 2
                               << "names no session";
    QTest::newRow("signed number")
        << QStringList{"incident", "--json", "FILE:+1"} << 2 << "names no session";
    QTest::newRow("past the last")
        << QStringList{"incident", "--json", "FILE:2"} << 2 << "there is no session 2";
    QTest::newRow("unknown option") << QStringList{"incident", "--json", "--team", "A", "FILE:1"}
                                    << 2 << "unexpected argument --team";
    QTest::newRow("value missing")
        << QStringList{"incident", "FILE:1", "--json", "--title"} << 2 << "--title needs a value";
    QTest::newRow("missing file") << QStringList{"incident", "--json", "nowhere.DataLog:1"} << 3
                                  << "nowhere.DataLog";
    QTest::newRow("scba of all") << QStringList{"export", "FILE", "--all", "--scba", "x.json"} << 2
                                 << "holds one session";
    QTest::newRow("scba past the last")
        << QStringList{"export", "FILE", "--session", "3", "--scba", "x.json"} << 2
        << "there is no session 3";
}

void TestCliIncident::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, said);
    for (QString& a : args)
        if (a.startsWith(QLatin1String("FILE")))
            a.replace(0, 4, file("anna.DataLog"));
        else if (a.startsWith(QLatin1String("nowhere")) || a.endsWith(QLatin1String(".json")))
            a = file(a);
    const Run r = Cli(args);
    QCOMPARE(r.code, code);
    QVERIFY2(QString::fromUtf8(r.err).contains(said), r.err.constData());
    QVERIFY(r.out.isEmpty());
}

void TestCliIncident::scbaFileFitsItsSchema()
{
    const QString out = file("anna.scba.json");
    const Run r = Cli({"export", file("anna.DataLog"), "--session", "1", "--scba", out});
    QVERIFY2(r.code == 0, r.err.constData());
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QJsonArray minutes = QJsonDocument::fromJson(f.readAll()).array();
    QCOMPARE(minutes.size(), 40);
    // Motion at minutes 20 and 21 only; raw temperature 23 reads 41 °F, 5.0 °C. Air is drawn
    // from minute 2 (4380 <= 98 % of 4500). The estimates need a sample 5 minutes back: none
    // before minute 5; then 60 psi a minute: at minute 5 (4200 psi) 4200 / 60 = 70 min to empty
    // and (4200 - 1485) / 60 = 45.25, one decimal 45.3 min to low air; at 20 (3300 psi) 55 min
    // and 30.25, 30.3 min.
    const QList<QList<QVariant>> times{{0, false, QVariant(), QVariant()},
                                       {2, true, QVariant(), QVariant()},
                                       {4, true, QVariant(), QVariant()},
                                       {5, true, 45.3 * 60, 70 * 60},
                                       {20, true, 30.3 * 60, 55 * 60}};
    for (const QList<QVariant>& t : times) {
        const QJsonObject o = minutes.at(t[0].toInt()).toObject();
        QCOMPARE(o.value("ScbaStart").toBool(), t[1].toBool());
        for (const auto& [key, seconds] :
             {std::pair{"ScbaToAlarm", t[2]}, std::pair{"ScbaToZero", t[3]}}) {
            const QJsonValue v = o.value(QLatin1String(key));
            if (seconds.isValid())
                QCOMPARE(v.toInteger(), qint64(std::llround(seconds.toDouble())));
            else
                QVERIFY2(v.isNull(), key);
        }
    }
    for (int m : {0, 19, 20, 21, 22}) {
        const QJsonObject o = minutes.at(m).toObject();
        QCOMPARE(o.value("ScbaPass").toBool(), m == 20 || m == 21);
        QCOMPARE(o.value("ScbaTempAmb").toDouble(), 5.0);
        QCOMPARE(o.value("pressurePsi").toInt(), 4500 - 60 * m);
        QCOMPARE(o.value("time").toString(),
                 At(13, 40).addSecs(60 * m).toString("yyyy-MM-ddThh:mm:ss"));
    }
    // An independent validator: Debian's python3-jsonschema, beside the system's python3.
    QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {"/usr/bin"});
    if (python.isEmpty())
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        QSKIP("python3 with jsonschema is needed to check the file against its schema");
    QProcess check;
    check.start(python, {"-c",
                         "import json, sys\n"
                         "try:\n    import jsonschema\nexcept ImportError:\n    sys.exit(77)\n"
                         "schema = json.load(open(sys.argv[1]))\n"
                         "jsonschema.Draft202012Validator.check_schema(schema)\n"
                         "jsonschema.validate(json.load(open(sys.argv[2])), schema)\n",
                         QStringLiteral(VEKLINK_SOURCE_DIR "/docs/scba-session.schema.json"), out});
    QVERIFY(check.waitForFinished(60000));
    if (check.exitCode() == 77)
        QSKIP("python3-jsonschema is needed to check the file against its schema");
    QVERIFY2(check.exitCode() == 0, check.readAllStandardError().constData());
}

QTEST_GUILESS_MAIN(TestCliIncident)
#include "tst_cli_incident.moc"
