// veklink-cli history register, service, due, roster, show and instruments on a real SQLite file
// and a real PostgreSQL server (the argument "postgresql"; CTest runs it inside pg_virtualenv):
// each command's main path and its refusals, the trail that keeps every change, and tag write's
// wearer. The commands run in this process on a fixed clock.
#include "historyfixture.h"
#include "cli/commands.h"
#include "history/historyrecord.h"
#include "history/historyrecorder.h"
#include "history/workshopstore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace vek;
using namespace vek::test;

namespace {

// What one command left behind: its exit code and the text of both output streams. The code starts
// at -1, which no test expects, so a Run that was never filled in cannot pass for a success.
struct Run {
    int code = -1;
    QString out, err;
    // Output that is not a JSON object gives an empty one. Lookups in it then yield undefined
    // values, so a comparison with an expected text or number fails instead of crashing. array()
    // behaves alike for lists.
    QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
    QJsonArray array() const { return QJsonDocument::fromJson(out.toUtf8()).array(); }
};

// The day the commands take as today. Expected due dates and statuses in this file are counted
// from it, so moving it changes which items are overdue or within the window.
const QDate kToday(2026, 6, 15);

}  // namespace

// Each test drives the commands through cli() or history() and then checks three things: exit code
// and output, the rows counted by records(), and what later commands read back. Where the commands
// cannot produce a state, such as a waiting queue or clashing changes, the test writes it with the
// store classes directly.
class TestWorkshopCli : public EngineTest {
    Q_OBJECT
public:
    using EngineTest::EngineTest;

private:
    // Set by init(), handed to the commands by cli(), and opened directly by records() and the
    // tests that use WorkshopStore, so they all look at the same data.
    QString db_;  // the database of the test function in hand

    // Runs a command as a function call with its own context. Nothing is kept in memory between
    // two calls; what a later command sees comes from the database or from files below dir_.
    Run cli(const QString& command, const QStringList& args)
    {
        // Noon on kToday, so the date does not hang on the hour at which the tests run.
        const FixedClock clock(QDateTime(kToday, QTime(12, 0)));
        QString out, err;
        QTextStream o(&out), e(&err);
        // The data folder is the same for each call. queuedRecordsArriveBySync() relies on this
        // when it fills the queue file before the sync command runs.
        CliContext ctx(o, e, Folders::at(dir_.filePath(QStringLiteral("data"))), clock);
        // No test here writes this file, so expectations such as 365 days between services rest on
        // the defaults.
        ctx.iniPath = dir_.filePath(QStringLiteral("none.ini"));
        ctx.database = db_;
        Run r;
        r.code = command == QLatin1String("tag") ? RunTag(args, ctx) : RunHistory(args, ctx);
        o.flush();
        e.flush();
        r.out = out;
        r.err = err;
        return r;
    }
    Run history(const QStringList& args) { return cli(QStringLiteral("history"), args); }

    // The workshop's records of a kind in the database, whatever their instrument.
    int records(QLatin1String kind)
    {
        HistoryDatabase db;
        QString error;
        // -1 stands for a database that could not be opened or asked. It differs from every
        // expected count, zero included, so a failure is not mistaken for "nothing recorded".
        if (!db.open(ParseHistoryAddress(db_), &error))
            return -1;
        QSqlQuery q(db.db());
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM events WHERE kind = ?"));
        q.addBindValue(QString(kind));
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    }

private slots:
    void initTestCase() { skipWithoutEngine(); }

    // QTest calls this before each test function and again for each data row. The exact counts in
    // the tests, such as one register record in refusals(), need a database without rows from
    // earlier runs.
    void init() { db_ = newAddress(); }

    // Follows one instrument through two changes: the first creates it, the second is addressed by
    // its set number and mixes a new value, a repeated one and a cleared one.
    void registerRecordsChangesAndNamesTheSet()
    {
        Run r = history({"register", "1001", "--set", "BA-07", "--station", "North",
                         "--cylinder-kind", "composite", "--cylinder-made", "2019-04",
                         "--free-air-litres", "1800", "--json"});
        QCOMPARE(r.code, 0);
        QJsonObject e = r.json();
        // The keys come back sorted. Fields without a value are still present, as null, so a
        // reader of the JSON finds the same ten keys for a sparse entry as for a full one.
        QCOMPARE(e.keys(),
                 (QStringList{"cylinderKind", "cylinderMade", "cylinderSerial", "cylinderTested",
                              "freeAirLitres", "notes", "serial", "set", "station", "vehicle"}));
        QCOMPARE(e.value("set").toString(), QStringLiteral("BA-07"));
        QCOMPARE(e.value("cylinderKind").toString(), QStringLiteral("composite"));
        QCOMPARE(e.value("freeAirLitres").toInt(), 1800);
        QVERIFY(e.value("vehicle").isNull());
        QVERIFY(e.value("cylinderTested").isNull());

        // By its set number, in any letter case; a value given again is no change.
        r = history({"register", "ba-07", "--station", "North", "--vehicle", "HLF 1", "--notes", "",
                     "--free-air-litres", "", "--json"});
        QCOMPARE(r.code, 0);
        e = r.json();
        QCOMPARE(e.value("serial").toString(), QStringLiteral("1001"));
        QCOMPARE(e.value("vehicle").toString(), QStringLiteral("HLF 1"));
        QVERIFY(e.value("freeAirLitres").isNull());
        // Two commands, two records: a command writes one record for its changes together, not one
        // for each field.
        QCOMPARE(records(kRegisterKind), 2);
        // Nothing new: nothing recorded.
        QCOMPARE(history({"register", "BA-07", "--vehicle", "HLF 1"}).code, 0);
        QCOMPARE(records(kRegisterKind), 2);

        // The trail keeps both changes with who and where; the current state folds them.
        r = history({"show", "BA-07", "--trail", "--json"});
        QCOMPARE(r.code, 0);
        const QJsonObject show = r.json();
        QCOMPARE(show.value("serial").toString(), QStringLiteral("1001"));
        QCOMPARE(show.value("set").toString(), QStringLiteral("BA-07"));
        QCOMPARE(show.value("register").toObject().value("vehicle").toString(),
                 QStringLiteral("HLF 1"));
        const QJsonArray trail = show.value("trail").toArray();
        QCOMPARE(trail.size(), 2);
        const QJsonObject second = trail[1].toObject();
        QCOMPARE(second.value("changes").toObject().value("vehicle").toString(),
                 QStringLiteral("HLF 1"));
        // A null here differs from a missing key, which would read as undefined and not as null.
        // So this line shows that the clearing itself is recorded, and the next that the repeated
        // station is not.
        QVERIFY(second.value("changes").toObject().value("freeAirLitres").isNull());
        QVERIFY(!second.value("changes").toObject().contains("station"));
        QCOMPARE(second.value("login").toString(), LoginName());
        QCOMPARE(second.value("host").toString(), HistoryHostName());
        // The trail runs from oldest to newest: the cylinder's month was given in the first
        // command only.
        QVERIFY(trail[0].toObject().value("changes").toObject().contains("cylinderMade"));
        r = history({"show", "BA-07", "--trail"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("vehicle \"HLF 1\", freeAirLitres cleared")),
                 qPrintable(r.out));
    }

    // Arguments and the message they must produce. refusals() has registered 1001 as BA-07
    // beforehand, and the rows about another instrument's set or serial depend on that.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // The set is recognised although its letter case differs from the stored BA-07, and the
        // message repeats it as typed.
        QTest::newRow("register: another instrument's set")
            << QStringList{"register", "1002", "--set", "ba-07"}
            << "set ba-07 is instrument 1001's; a set number names one instrument";
        // A set number equal to a known serial would make one name point at two instruments, since
        // commands take either.
        QTest::newRow("register: another instrument's serial")
            << QStringList{"register", "1002", "--set", "1001"}
            << "1001 is the serial number of another instrument";
        QTest::newRow("register: cylinder kind")
            << QStringList{"register", "1001", "--cylinder-kind", "carbon"}
            << "carbon is no cylinder kind (steel, aluminium, hoop-wrapped, composite)";
        QTest::newRow("register: month 13")
            << QStringList{"register", "1001", "--cylinder-tested", "2024-13"}
            << "--cylinder-tested takes YYYY-MM, not 2024-13";
        QTest::newRow("register: litres")
            << QStringList{"register", "1001", "--free-air-litres", "-5"}
            << "--free-air-litres takes a positive whole number, not -5";
        // A serial not seen before may be registered, as 1001 is at the start of each run, but a
        // set number has to exist already. Otherwise a mistyped set would create an instrument.
        QTest::newRow("register: unknown set") << QStringList{"register", "BA-99", "--station", "x"}
                                               << "no instrument or set BA-99 in the history";
        QTest::newRow("register: no value")
            << QStringList{"register", "1001", "--station"} << "--station needs a value";
        // One day after kToday. The check uses the context's clock, so the row holds whatever the
        // real date is.
        QTest::newRow("service: tomorrow") << QStringList{"service", "1001", "--date", "2026-06-16"}
                                           << "2026-06-16 lies in the future";
        QTest::newRow("service: no date")
            << QStringList{"service", "1001", "--kind", "repair"} << "--date YYYY-MM-DD is needed";
        QTest::newRow("service: other date form")
            << QStringList{"service", "1001", "--date", "15.06.2026"}
            << "--date takes YYYY-MM-DD, not 15.06.2026";
        QTest::newRow("service: kind")
            << QStringList{"service", "1001", "--date", "2026-06-01", "--kind", "yearly"}
            << "yearly is no kind of service (annual, repair, after-use, other)";
        QTest::newRow("service: check")
            << QStringList{"service", "1001", "--date", "2026-06-01", "--check", "battery=ok"}
            << "battery=ok: a check's result is pass or fail";
        QTest::newRow("service: result")
            << QStringList{"service", "1001", "--date", "2026-06-01", "--result", "good"}
            << "--result is pass or fail, not good";
        QTest::newRow("service: next due before the date")
            << QStringList{"service", "1001", "--date", "2026-06-01", "--next-due", "2026-05-01"}
            << "the next due date 2026-05-01 lies before the service's date 2026-06-01";
        // The id is looked up before anything is written, so a correction cannot point at a record
        // that does not exist.
        QTest::newRow("service: correction of nothing")
            << QStringList{"service", "1001", "--date", "2026-06-01", "--corrects", "999999"}
            << "no service record 999999 to correct";
        QTest::newRow("service: unknown set")
            << QStringList{"service", "BA-99", "--date", "2026-06-01"}
            << "no instrument or set BA-99 in the history";
    }

    // Refused with exit 2 and the reason; nothing is recorded.
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        // Leaves exactly one register record, the baseline for the counts at the end.
        QCOMPARE(history({"register", "1001", "--set", "BA-07"}).code, 0);
        const Run r = history(args);
        QCOMPARE(r.code, 2);
        // The message may be surrounded by other text, so it is searched for rather than compared
        // whole.
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // Still the one record from the setup: the refused command added neither a register change
        // nor a service.
        QCOMPARE(records(kRegisterKind), 1);
        QCOMPARE(records(kServiceRecordKind), 0);
    }

    // Records a failed service, corrects it, and checks each time what falls due, then confirms
    // that the trail still holds both records.
    void serviceRecordsAndCorrections()
    {
        QCOMPARE(history({"register", "1001", "--set", "BA-07"}).code, 0);
        // No result is given, so it follows from the checks: two pass and the alarm test fails,
        // which makes the whole service a fail.
        Run r = history({"service", "BA-07", "--date", "2026-06-01", "--kind", "annual", "--check",
                         "visual inspection=pass", "--check",
                         "pressure gauge at 300 bar=pass:298 bar", "--check", "alarm test=fail",
                         "--remarks", "whistle weak", "--technician", "A. Miller", "--json"});
        QCOMPARE(r.code, 0);
        const QJsonObject first = r.json();
        QCOMPARE(first.keys(), (QStringList{"checks", "date", "id", "kind", "nextDue", "remarks",
                                            "result", "serial", "technician"}));
        QVERIFY(first.value("id").toInteger() > 0);
        QCOMPARE(first.value("serial").toString(), QStringLiteral("1001"));
        QCOMPARE(first.value("technician").toString(), QStringLiteral("A. Miller"));
        QCOMPARE(first.value("result").toString(), QStringLiteral("fail"));  // a check failed
        // Failed: due on its own date, as the due list says, not a year on.
        QCOMPARE(first.value("nextDue").toString(), QStringLiteral("2026-06-01"));
        const QJsonArray checks = first.value("checks").toArray();
        QCOMPARE(checks.size(), 3);
        QCOMPARE(checks[1].toObject().value("value").toString(), QStringLiteral("298 bar"));
        // A check given without a value after its result has null there, not an empty text.
        QVERIFY(checks[0].toObject().value("value").isNull());
        QCOMPARE(checks[2].toObject().value("result").toString(), QStringLiteral("fail"));

        // A failed service is due at once; its correction takes its place.
        r = history({"due", "--json"});
        QCOMPARE(r.code, 0);
        QJsonArray items = r.json().value("items").toArray();
        // The failed service was on 2026-06-01, two weeks before kToday, so its item is already
        // overdue.
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].toObject().value("status").toString(), QStringLiteral("overdue"));
        QCOMPARE(items[0].toObject().value("reason").toString(),
                 QStringLiteral("last service 2026-06-01 failed"));

        const QString id = QString::number(first.value("id").toInteger());
        // Explicit values win over derived ones: the result stays pass although the check says
        // fail, and the next due date is 2027-05-01 instead of 2027-06-01, a year on. The record
        // to correct is named by the id from the first command's output.
        r = history({"service", "1001", "--date", "2026-06-01", "--check", "alarm test=fail",
                     "--result", "pass", "--remarks", "the alarm passed on a second try",
                     "--next-due", "2027-05-01", "--corrects", id, "--json"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json().value("result").toString(), QStringLiteral("pass"));  // as given
        QCOMPARE(r.json().value("nextDue").toString(), QStringLiteral("2027-05-01"));
        // 2027-05-01 is 320 days after kToday. The default window of 30 days would leave the list
        // empty, and the test could not tell a working correction from a lost one.
        r = history({"due", "--json", "--within", "400"});
        items = r.json().value("items").toArray();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].toObject().value("due").toString(), QStringLiteral("2027-05-01"));
        QCOMPARE(items[0].toObject().value("status").toString(), QStringLiteral("due"));

        // Never changed in place: both records stay in the trail, the correction names the first.
        r = history({"show", "BA-07", "--trail", "--json"});
        const QJsonObject show = r.json();
        // "services" holds what still stands, so the corrected record is missing there although
        // the trail below keeps it.
        QCOMPARE(show.value("services").toArray().size(), 1);
        QCOMPARE(show.value("serviceDue").toString(), QStringLiteral("2027-05-01"));
        QJsonArray services;
        for (const QJsonValue& v : show.value("trail").toArray())
            if (v.toObject().value("record").toString() == kServiceRecordKind)
                services.append(v);
        QCOMPARE(services.size(), 2);
        // The command line took the id, but the stored link is the first record's key.
        QCOMPARE(services[1].toObject().value("corrects").toString(),
                 services[0].toObject().value("key").toString());
        QCOMPARE(services[0].toObject().value("service").toObject().value("result").toString(),
                 QStringLiteral("fail"));
    }

    void selfTestsAreNoService()
    {
        // An instrument the history knows from a self test alone is due now.
        HistoryRecorder recorder([this] {
            HistoryConfig c;
            c.address = ParseHistoryAddress(db_);
            c.queuePath = dir_.filePath(QStringLiteral("q%1.jsonl").arg(counter_));
            return c;
        }());
        HistoryRecord selftest = recorder.newRecord(HistoryKind::Service);
        selftest.action = HistoryActionText(HistoryAction::SelfTest);
        selftest.instrument.serial = QStringLiteral("2002");
        // "written" asks for the database itself: a record that had only gone to the queue would
        // leave the due command with nothing to find.
        QVERIFY(recorder.record(selftest).written);
        const Run r = history({"due", "--json"});
        QCOMPARE(r.code, 0);
        const QJsonObject list = r.json();
        QCOMPARE(list.value("today").toString(), QStringLiteral("2026-06-15"));
        // No --within was given, so this is the default window.
        QCOMPARE(list.value("within").toInt(), 30);
        const QJsonArray items = list.value("items").toArray();
        QCOMPARE(items.size(), 1);
        const QJsonObject item = items[0].toObject();
        QCOMPARE(item.keys(), (QStringList{"due", "reason", "serial", "set", "status", "what"}));
        QCOMPARE(item.value("serial").toString(), QStringLiteral("2002"));
        // The serial is known from the self test alone. With no register entry there is no set,
        // and with no service there is no date to count from, so both are null rather than left
        // out.
        QVERIFY(item.value("set").isNull());
        QVERIFY(item.value("due").isNull());
        QCOMPARE(item.value("what").toString(), QStringLiteral("service"));
        QCOMPARE(item.value("status").toString(), QStringLiteral("due"));
        QCOMPARE(item.value("reason").toString(), QStringLiteral("no service on record"));
    }

    // Three instruments with different fates: 1001 has an overdue cylinder but a fresh service,
    // 1002 an overdue service, and 1003 nothing due.
    void dueAndInstrumentsAsFiles()
    {
        QCOMPARE(history({"register", "1001", "--set", "BA-07", "--station", "North",
                          "--cylinder-kind", "hoop-wrapped", "--cylinder-tested", "2023-06"})
                     .code,
                 0);
        // A spreadsheet may take a cell that starts with an equals sign as a formula. The files
        // below therefore carry this set with an apostrophe in front.
        QCOMPARE(history({"register", "1002", "--set", "=BA-08", "--station", "South"}).code, 0);
        QCOMPARE(history({"service", "1001", "--date", "2026-06-10"}).code, 0);
        QCOMPARE(history({"service", "1002", "--date", "2025-01-10"}).code, 0);
        // 1003 was never registered; recording a service is enough to make it known, without a set
        // or station.
        QCOMPARE(history({"service", "1003", "--date", "2026-06-10"}).code, 0);
        const QString csv = dir_.filePath(QStringLiteral("due%1.csv").arg(counter_));
        QCOMPARE(history({"due", "--csv", csv}).code, 0);
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The whole file is compared, so separators, line ends and order count too. 1002's service
        // fell due on 2026-01-10, 365 days after 2025-01-10, and so comes before 1001's test of
        // 2026-06-01.
        QCOMPARE(QString::fromUtf8(f.readAll()),
                 QStringLiteral("serial,set,station,what,due,status,reason\r\n"
                                "1002,'=BA-08,South,service,2026-01-10,overdue,"
                                "last service 2025-01-10\r\n"
                                "1001,BA-07,North,cylinder-test,2026-06-01,overdue,"
                                "hoop-wrapped cylinder last tested 2023-06\r\n"));
        Run r = history({"instruments", "--due", "--json"});
        QCOMPARE(r.code, 0);
        QStringList due;
        for (const QJsonValue& v : r.array())
            due << v.toObject().value("serial").toString() + u' '
                       + v.toObject().value("serviceStatus").toString();
        // --due selects by any item that falls due, but serviceStatus speaks of the service alone.
        // That is why 1001 is listed for its cylinder with an empty status, and 1003 is not
        // listed.
        QCOMPARE(due, (QStringList{"1001 ", "1002 overdue"}));
        r = history({"instruments", "--json"});
        QCOMPARE(r.array().size(), 3);
        QCOMPARE(r.array()[0].toObject().value("station").toString(), QStringLiteral("North"));
        QVERIFY(r.array()[2].toObject().value("set").isNull());
        const QString list = dir_.filePath(QStringLiteral("inst%1.csv").arg(counter_));
        QCOMPARE(history({"instruments", "--csv", list}).code, 0);
        QFile g(list);
        QVERIFY(g.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(g.readAll()).split(QStringLiteral("\r\n"));
        QCOMPARE(lines[0], QStringLiteral("serial,set,station,type,firmware,lastSeen,downloads,"
                                          "sessions,operatingMinutes,pressurizations,serviceDue,"
                                          "serviceStatus"));
        QVERIFY2(lines[2].startsWith(QStringLiteral("1002,'=BA-08,South,")), qPrintable(lines[2]));
        QVERIFY2(lines[2].endsWith(QStringLiteral(",2026-01-10,overdue")), qPrintable(lines[2]));
        // An output that cannot be written is exit 3, naming the path.
        r = history({"due", "--csv", dir_.filePath(QStringLiteral("no/such/folder/due.csv"))});
        QCOMPARE(r.code, 3);
        QVERIFY2(r.err.contains(QStringLiteral("no/such/folder/due.csv")), qPrintable(r.err));
        QCOMPARE(history({"due", "--within", "-3"}).code, 2);
        // JSON and CSV are two forms of the same output; asking for both is refused as a usage
        // error, like the negative window above.
        QCOMPARE(history({"due", "--json", "--csv", csv}).code, 2);
    }

    void rosterImport()
    {
        const QString bad = dir_.filePath(QStringLiteral("bad%1.csv").arg(counter_));
        QVERIFY(WriteBytes(bad,
                           "name,id,station\nAnna Miller,W1,North\n,W2,North\n"
                           "Bo Jones,W1,South\n"));
        Run r = history({"roster", "import", bad});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("line 3: no name")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("line 4: id W1 is on line 2 already")),
                 qPrintable(r.err));
        QCOMPARE(records(kWearerKind), 0);  // not even the good row

        const QString good = dir_.filePath(QStringLiteral("good%1.csv").arg(counter_));
        QVERIFY(WriteBytes(good,
                           "name,id,station,tag_name\n"
                           "Maximiliane Alexandra von Hohenberg,W1,North,\n"
                           "Bo Jones,W2,South,JONES B\n"));
        r = history({"roster", "import", good});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("2 new, 0 changed, 0 unchanged")),
                 qPrintable(r.out));
        // The same file again: the import compares it with the stored roster, finds no difference
        // and writes nothing, so the count stays at 2.
        r = history({"roster", "import", good});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("0 new, 0 changed, 2 unchanged")),
                 qPrintable(r.out));
        QCOMPARE(records(kWearerKind), 2);
        r = history({"roster", "--json"});
        QCOMPARE(r.code, 0);
        const QJsonArray roster = r.array();
        QCOMPARE(roster.size(), 2);
        // Bo Jones comes first although W2 is the higher id and the later row, so the list follows
        // neither the ids nor the file.
        QCOMPARE(roster[0].toObject().value("id").toString(), QStringLiteral("W2"));
        QCOMPARE(roster[0].toObject().value("tagText").toString(), QStringLiteral("JONES B"));
        // The row left tag_name empty, so the name is used, cut to its first 28 characters.
        QCOMPARE(roster[1].toObject().value("tagText").toString(),
                 QStringLiteral("Maximiliane Alexandra von Ho"));

        // A file that cannot be read is exit 3, the code an unwritable output has too; a missing
        // argument is a usage error, exit 2.
        QCOMPARE(history({"roster", "import", dir_.filePath(QStringLiteral("missing.csv"))}).code,
                 3);
        QCOMPARE(history({"roster", "import"}).code, 2);
    }

    void tagWriteTakesTheWearersText()
    {
        // A roster entry written by another program may hold more than a tag takes.
        HistoryDatabase db;
        QString error;
        QVERIFY2(db.open(ParseHistoryAddress(db_), &error), qPrintable(error));
        HistoryStore store(db);
        WorkshopStore ws(store);
        int written = 0;
        // Written through the store because the import would refuse this tag text. It is 33
        // characters long.
        QVERIFY2(ws.writeAll(
                     {WearerRecord(NewHistoryRecord(HistoryKind::Wearer, "tester"),
                                   {"Long", "W7", "North", "A text of more than 28 characters"})},
                     &written, &error),
                 qPrintable(error));
        // The stored text is refused, not cut. Import shortens a name that stands in for a tag
        // text, but a text given as such is left for the user to correct.
        Run r = cli(QStringLiteral("tag"), {"write", "--wearer", "W7"});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("is 33 characters; a tag holds 28")),
                 qPrintable(r.err));
        r = cli(QStringLiteral("tag"), {"write", "--wearer", "W8"});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("no wearer W8 in the roster")), qPrintable(r.err));
        // A set number for --serial names its instrument; one that names none is refused.
        r = cli(QStringLiteral("tag"), {"read", "--serial", "BA-99"});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("--serial BA-99 is no serial number and no set")),
                 qPrintable(r.err));
    }

    // Records that waited in the queue (the server was down) arrive with the sync, once.
    void queuedRecordsArriveBySync()
    {
        // The same file the commands use, since cli() builds its folders from the same path;
        // otherwise the sync would find nothing to send.
        HistoryQueue queue(
            DefaultHistoryQueueFile(Folders::at(dir_.filePath(QStringLiteral("data")))));
        RegisterEntry entry;
        entry.serial = QStringLiteral("1001");
        entry.set = QStringLiteral("BA-07");
        const HistoryRecord reg =
            RegisterChangeRecord(NewHistoryRecord(HistoryKind::Register, "tester"), entry, {});
        const HistoryRecord done = ServiceDone(
            NewHistoryRecord(HistoryKind::ServiceRecord, "tester"), "1001", QDate(2026, 6, 1));
        QString error;
        // Appends the very same two records twice, so the queue holds four lines with two
        // different keys. The counts of 1 below show that the repeats are dropped on the way in.
        for (int twice = 0; twice < 2; ++twice)
            for (const HistoryRecord& r : {reg, done})
                QVERIFY2(queue.append(r, &error), qPrintable(error));
        QCOMPARE(history({"sync"}).code, 0);
        QCOMPARE(queue.count(), 0);
        const QJsonObject show = history({"show", "BA-07", "--json"}).json();
        // The service of 2026-06-01 plus the default 365 days.
        QCOMPARE(show.value("serviceDue").toString(), QStringLiteral("2027-06-01"));
        QCOMPARE(show.value("services").toArray().size(), 1);
        QCOMPARE(records(kRegisterKind), 1);
        QCOMPARE(records(kServiceRecordKind), 1);
    }

    // Two PCs gave one set number to two instruments while apart: the later change holds it.
    void laterClaimOfASetWins()
    {
        HistoryDatabase db;
        QString error;
        QVERIFY2(db.open(ParseHistoryAddress(db_), &error), qPrintable(error));
        HistoryStore store(db);
        WorkshopStore ws(store);
        QList<HistoryRecord> records;
        const QDateTime t0(QDate(2026, 6, 1), QTime(8, 0), Qt::UTC);
        // The later claim, 1002 at 08:05, is written before 1001's of 08:00. If the order of
        // writing decided, 1001 would win, so the test pins the choice to the record's time.
        for (const auto& [serial, minutes] : {std::pair{"1002", 5}, std::pair{"1001", 0}}) {
            RegisterEntry e;
            e.serial = QString::fromLatin1(serial);
            e.set = QStringLiteral("BA-07");
            e.station = QStringLiteral("North");
            HistoryRecord r =
                RegisterChangeRecord(NewHistoryRecord(HistoryKind::Register, "t"), e, {});
            // Replaces the time the new record came with, which would not give the fixed gap of
            // five minutes.
            r.timeUtc = t0.addSecs(60 * minutes);
            records << r;
        }
        int written = 0;
        QVERIFY2(ws.writeAll(records, &written, &error), qPrintable(error));
        QCOMPARE(ws.setOwner(QStringLiteral("ba-07"), &error), QStringLiteral("1002"));
        const RegisterEntry loser = ws.registerEntry(QStringLiteral("1001"), &error);
        // Only the disputed field is taken from the loser: its station came in the same change and
        // stays.
        QVERIFY(!loser.set);
        QCOMPARE(loser.station, std::optional<QString>(QStringLiteral("North")));
        QCOMPARE(ws.resolve(QStringLiteral("BA-07"), &error), QStringLiteral("1002"));
    }

    void writeAllIsAllOrNone()
    {
        HistoryDatabase db;
        QString error;
        QVERIFY2(db.open(ParseHistoryAddress(db_), &error), qPrintable(error));
        HistoryStore store(db);
        WorkshopStore ws(store);
        const HistoryRecord a = WearerRecord(NewHistoryRecord(HistoryKind::Wearer, "t"),
                                             {"Anna", "W1", "North", "Anna"});
        HistoryRecord b =
            WearerRecord(NewHistoryRecord(HistoryKind::Wearer, "t"), {"Bo", "W2", "North", "Bo"});
        b.kind = HistoryKindText(HistoryKind::Download);  // refused within the transaction
        int written = 0;
        // "a" is valid and comes first, so it has to be rolled back when "b" is refused. The empty
        // roster on the next line shows that it was.
        QVERIFY(!ws.writeAll({a, b}, &written, &error));
        QVERIFY(ws.roster(&error).isEmpty());
        // The failed attempt leaves no trace of "a" behind, so the same record can be written now
        // and counts as new.
        QVERIFY(ws.writeAll({a}, &written, &error));
        QCOMPARE(written, 1);
        // Written twice (a sync killed after its commit): nothing more.
        QVERIFY(ws.writeAll({a}, &written, &error));
        QCOMPARE(written, 0);
    }
};

// The inherited constructor lets RunOnEngine create the test class for the engine chosen on the
// command line, so the same tests run on both databases.
int main(int argc, char** argv)
{
    return RunOnEngine<TestWorkshopCli>(argc, argv);
}

#include "tst_workshop_cli.moc"
