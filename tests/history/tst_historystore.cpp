// What the history stores and refuses, on a real SQLite file and a real PostgreSQL server (the
// program's argument "postgresql"; CTest runs it inside pg_virtualenv): the address's options,
// text from the module, the dates the viewer shows, cut and implausible files, files that cannot
// be read, a file whose write fails half-way, another program's database, the errors that may be
// tried again and a connection that is dropped.
#include "historyfixture.h"
#include "tests/support/specialfiles.h"
#include "history/historyimport.h"
#include "history/historystore.h"
#include "datalog/datamemory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace vek;
using namespace vek::test;

namespace {

// 84 bytes of upload header and 8,192 of data memory make 8,276, the size the reason text in
// importTellsCompletenessAsDecodeDoes_data quotes. An image without the header is padded to 8,192
// only.
constexpr int kFullFile = 84 + 8192;

// A data log file of one instrument with the firmware given, padded to the whole memory with
// records of no kind, so that it is complete unless cut.
QByteArray FullDataLog(const QByteArray& serial, quint8 fwMajor, quint8 fwMinor,
                       const QList<SessionSpec>& sessions, bool header = true)
{
    // The calls append to the fixture in file order: header, then for each session its start, an
    // optional name tag and its minutes. An empty name writes no tag, and a session of 0 minutes
    // is a start alone.
    DataMemoryFixture f;
    if (header)
        f.header("10.07.2025", "09:00", serial);
    // The firmware bytes are read digit by digit in hex, so 0x03 and 0x13 mean version 3.13. The
    // 600 operating minutes are few enough to pass the plausibility check that
    // implausibleImagesAreRefusedButDecoded tests.
    f.setTotals(600, 20).setFirmware(fwMajor, fwMinor);
    for (const SessionSpec& s : sessions) {
        f.start(s.startMinutes);
        if (!s.name.isEmpty())
            f.nameTag(s.name);
        // The last value falls by 50 a minute from 4000, so a session of 5 minutes runs 4000,
        // 3950, 3900, 3850, 3800.
        for (int c = 0; c < s.minutes; ++c)
            f.minute(c, 23, 0, 4000 - 50 * c);
    }
    // leftJustified only pads. Records that already reach past the wanted size would be kept
    // whole, and the file would then be longer than a full memory.
    return f.bytes().leftJustified(header ? kFullFile : kFullFile - 84, '\0');
}

// Counts minutes from 2000-01-01 00:00, the scale on which the module keeps a session's start.
// 2005-06-01 is 1,978 days on, so at 8 o'clock it gives 1,978 * 1,440 + 480 = 2,848,800. The
// result is unsigned, so a day before 2000 would wrap to a huge number.
quint32 MinutesAt(const QDate& day, int hour = 8)
{
    return quint32(QDate(2000, 1, 1).daysTo(day)) * kDay + quint32(hour) * 60;
}

}  // namespace

// QtTest runs the private slots one by one and calls a slot once for each row of its _data twin.
// The address and folder helpers, stamp(), counter_ and postgres_ come from EngineTest. The cases
// count rows and sessions exactly, so a case asks newAddress() and newFolder() for its own places
// and shares no data with the others. postgres_ picks the branch wherever the two engines differ.
class HistoryStoreTest : public EngineTest {
    Q_OBJECT
public:
    using EngineTest::EngineTest;

private:
    // A plain connection to the database of the address, without the history's set-up.
    bool rawStatements(const HistoryAddress& a, const QStringList& statements, QString* error)
    {
        // Qt keeps connections in a registry by name, and adding a name twice replaces the first
        // one. The counter keeps the names apart when a test calls this more than once.
        const QString name = QStringLiteral("raw-%1").arg(++counter_);
        bool ok = true;
        {
            // The inner block ends the life of the QSqlDatabase and of its queries before
            // removeDatabase() runs. Were one still alive, Qt would warn that the connection is in
            // use and the queries would stop working.
            QSqlDatabase db = QSqlDatabase::addDatabase(a.engine == HistoryEngine::Sqlite
                                                            ? QStringLiteral("QSQLITE")
                                                            : QStringLiteral("QPSQL"),
                                                        name);
            if (a.engine == HistoryEngine::Sqlite) {
                // SQLite creates a missing database file but not the folder it lies in.
                QDir().mkpath(QFileInfo(a.path).absolutePath());
                db.setDatabaseName(a.path);
            } else {
                // Only host, port, database and user are handed over. Options written in the
                // address have no effect on this connection.
                db.setHostName(a.host);
                db.setPort(a.port);
                db.setDatabaseName(a.database);
                db.setUserName(a.user);
            }
            ok = db.open();
            // The first statement that fails sets ok to false, and those after it are not run.
            // There is no transaction around the list, so what ran before the failure stays in the
            // database.
            for (const QString& sql : statements) {
                QSqlQuery q(db);
                if (ok && !q.exec(sql)) {
                    *error = q.lastError().text();
                    ok = false;
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return ok;
    }
    // Runs the command line program as a separate process and returns its standard output.
    // Standard error is kept apart, so JSON on standard output can be parsed as it comes, and a
    // caller that wants the messages passes err.
    QByteArray runCli(const QStringList& args, int* exitCode, QByteArray* err = nullptr)
    {
        QProcess p;
        // The arguments go to the program as a list with no shell between, so the & and ; in the
        // addresses tested need no quoting. VEKLINK_CLI has to be a string literal set by the
        // build, since QStringLiteral takes nothing else.
        p.start(QStringLiteral(VEKLINK_CLI), args);
        p.waitForFinished(120000);
        *exitCode = p.exitCode();
        if (err)
            *err = p.readAllStandardError();
        return p.readAllStandardOutput();
    }

private slots:
    // With umask 022 a file created in the ordinary way would be readable by everyone.
    // databaseFileIsTheOwnersOnly depends on this: under a stricter umask the mode 0600 could come
    // from the environment and prove nothing about the program.
    void initTestCase()
    {
        skipWithoutEngine();
        ::umask(022);
    }

    void addressOptions_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("refused");  // empty: accepted
        // How many entries the parsed address keeps in its options. User, host, port and database
        // are not among them: the first row names a user and two TLS options and expects 2.
        // Refused rows carry 0, which is not checked.
        QTest::addColumn<int>("options");
        // Accepted rows are only parsed and never connected, so the certificate paths need not
        // exist.
        QTest::newRow("TLS checked") << "postgresql://h/db?user=u&sslmode=verify-full"
                                        "&sslrootcert=/missing"
                                     << "" << 2;
        QTest::newRow("time and name") << "postgresql://h:5433/db?connect_timeout=3"
                                          "&application_name=Bench%201"
                                       << "" << 2;
        QTest::newRow("client certificate") << "postgresql://h/db?sslcert=/c.pem&sslkey=/k.pem"
                                            << "" << 2;
        // A password is refused for being there at all, even when it is empty.
        QTest::newRow("empty password=") << "postgresql://h/db?user=u&password="
                                         << "password" << 0;
        QTest::newRow("password=") << "postgresql://h/db?user=u&password=secret"
                                   << "password" << 0;
        QTest::newRow("password in the authority") << "postgresql://u:secret@h/db"
                                                   << "password" << 0;
        // The expected text includes the quotation marks, so the message has to name the option
        // itself. The bare word "options" could turn up in any message about options.
        QTest::newRow("unknown option") << "postgresql://h/db?user=u&gssencmode=disable"
                                        << "\"gssencmode\"" << 0;
        QTest::newRow("server options") << "postgresql://h/db?options=-c%20x%3D1"
                                        << "\"options\"" << 0;
        QTest::newRow("option without value") << "postgresql://h/db?sslmode="
                                              << "\"sslmode\"" << 0;
        // Qt takes connection options as one string split at semicolons, so a value with a
        // semicolon in it would be read as the start of another option.
        QTest::newRow("option with a separator") << "postgresql://h/db?sslrootcert=/a;b"
                                                 << "\"sslrootcert\"" << 0;
    }
    void addressOptions()
    {
        QFETCH(QString, address);
        QFETCH(QString, refused);
        QFETCH(int, options);
        const HistoryAddress a = ParseHistoryAddress(address);
        if (refused.isEmpty()) {
            QVERIFY2(a.error.isEmpty(), qPrintable(a.error));
            // Parsing what display() prints has to give the same options and user again. An option
            // that display() left out or escaped wrongly would show up here.
            QCOMPARE(int(a.options.size()), options);
            // The address shown is one that gives the same connection.
            const HistoryAddress again = ParseHistoryAddress(a.display());
            QCOMPARE(again.options, a.options);
            QCOMPARE(again.user, a.user);
            return;
        }
        QVERIFY2(a.error.contains(refused), qPrintable(a.error));
        // The refusal names the problem but must not repeat the password, since the message ends
        // up on the terminal or in a log. Two of the rows use "secret" as the password for this
        // check.
        QVERIFY(!a.error.contains(QLatin1String("secret")));
        // The command line refuses it as a usage error before any connection.
        int rc = -1;
        QByteArray err;
        runCli({QStringLiteral("--database"), address, QStringLiteral("history"),
                QStringLiteral("instruments")},
               &rc, &err);
        // Exit code 2 stands for wrong usage. The hosts in these rows are made up, so a program
        // that tried to connect first would fail in another way.
        QCOMPARE(rc, 2);
        QVERIFY2(err.contains(refused.toUtf8()), err.constData());
    }

    void encryptionAskedForIsNeverDropped()
    {
        if (!postgres_)
            QSKIP("a PostgreSQL connection option");
        const QString base = newAddress();
        // The address for the test server may already carry options, so the extra one is joined
        // with & or ? accordingly.
        const QString sep = base.contains(u'?') ? QStringLiteral("&") : QStringLiteral("?");
        QString error;
        {
            // The test cluster may or may not offer TLS: either the connection is encrypted or it
            // fails with the server's reason; it is never made in clear.
            HistoryDatabase db;
            if (db.open(ParseHistoryAddress(base + sep + QStringLiteral("sslmode=require")),
                        &error)) {
                // pg_stat_ssl has one row for each server process, and pg_backend_pid() picks the
                // one serving this connection. The server itself therefore says whether the line
                // is encrypted.
                QSqlQuery q(db.db());
                QVERIFY(q.exec(
                    QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()")));
                QVERIFY(q.next());
                QVERIFY(q.value(0).toBool());
            } else {
                QVERIFY2(error.contains(QLatin1String("SSL")), qPrintable(error));
            }
        }
        // The root certificate does not exist, so verify-full can't succeed on any server. Which
        // message comes depends on the cluster: one about the missing file, or one saying that the
        // server offers no SSL. Both are accepted, a connection is not.
        HistoryDatabase db;
        QVERIFY(!db.open(ParseHistoryAddress(base + sep
                                             + QStringLiteral("sslmode=verify-full&sslrootcert="
                                                              "/missing/root.crt")),
                         &error));
        QVERIFY2(error.contains(QLatin1String("/missing/root.crt"))
                     || error.contains(QLatin1String("SSL")),
                 qPrintable(error));
    }

    void moduleTextIsStoredWithoutControlCharacters()
    {
        HistoryDatabase db;
        QString error;
        QVERIFY2(db.open(ParseHistoryAddress(newAddress()), &error), qPrintable(error));
        // The store works on the connection it is given, so the database is declared first and
        // outlives it.
        HistoryStore store(db);
        // A read whose identity text carries a NUL and an escape sequence.
        HistoryRecord read = NewHistoryRecord(HistoryKind::Read, QStringLiteral("tester"));
        // PostgreSQL can't hold a NUL in a text column, so without cleaning this write would be
        // refused there. The serial is the key by which the instrument is found, so it has to be
        // cleaned the same way: "9", NUL, "9" becomes "99".
        read.instrument.serial = QStringLiteral("9") + QChar(0) + QStringLiteral("9");
        read.instrument.firmware = QStringLiteral("3.13\x1b[2J");
        read.instrument.radio = QStringLiteral("r\x07m");
        read.message = QStringLiteral("ok") + QChar(0);
        QCOMPARE(store.write(read, &error), WriteResult::Written);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const std::optional<InstrumentSummary> inst =
            store.instrument(QStringLiteral("99"), &error);
        QVERIFY(inst);
        // Only the escape character itself goes. The printable rest of the sequence, "[2J", stays
        // as plain text that can no longer steer a terminal.
        QCOMPARE(inst->firmware, QStringLiteral("3.13[2J"));
        QCOMPARE(inst->radio, QStringLiteral("rm"));

        // A download whose name tag holds a NUL and an escape sequence.
        const QString folder = newFolder();
        // The length 9 is given because a QByteArray made from a plain literal would end at the
        // first NUL and keep only "Ann". The nine bytes are A, n, n, NUL, a, escape, [, 2 and J.
        WriteBytes(
            folder + QStringLiteral("/99_20250710_0900.DataLog"),
            FullDataLog("99", 0x03, 0x13,
                        {{MinutesAt(QDate(2025, 7, 1)), 5, QByteArray("Ann\0a\x1b[2J", 9)}}));
        QStringList problems;
        const ImportSummary sum =
            ImportDataLogs(store, CollectDataLogFiles({folder}, &problems), stamp());
        QVERIFY2(sum.problems.isEmpty(), qPrintable(sum.problems.join(u'\n')));
        QCOMPARE(sum.imported, 1);
        SessionQuery anna;
        // The search finds "Anna[2J" from "anna", so it ignores case and is content with part of
        // the name. It also shows that the name is cleaned before its search key is made: with the
        // NUL still inside, "Ann" and "a" would not join.
        anna.name = QStringLiteral("anna");
        const QList<StoredSession> sessions = store.sessions(anna, &error);
        QCOMPARE(int(sessions.size()), 1);
        QCOMPARE(sessions.first().name, QStringLiteral("Anna[2J"));
        QCOMPARE(sessions.first().serial, QStringLiteral("99"));
    }

    void sessionsAreSearchedByTheShownStart_data()
    {
        // A null QDate leaves that end of the range open.
        QTest::addColumn<QDate>("since");
        QTest::addColumn<QDate>("until");
        QTest::addColumn<QStringList>("serials");  // in the order listed
        // The order is by the shown start: March 2010, June 2025, July 2025. Sorted by the stored
        // start, 2005 would come first.
        QTest::newRow("all, shown order")
            << QDate() << QDate() << QStringList{"2010", "2005", "2020"};
        QTest::newRow("since 2025 finds the old firmware's")
            << QDate(2025, 1, 1) << QDate() << QStringList{"2005", "2020"};
        // The session begins at 08:00 on 1 June, so a limit taken as midnight at the start of that
        // day would lose it.
        QTest::newRow("until takes in its own day")
            << QDate() << QDate(2025, 6, 1) << QStringList{"2010", "2005"};
        QTest::newRow("until the day before")
            << QDate() << QDate(2025, 5, 31) << QStringList{"2010"};
        QTest::newRow("one day") << QDate(2025, 6, 1) << QDate(2025, 6, 1) << QStringList{"2005"};
        QTest::newRow("the stored year finds nothing")
            << QDate(2005, 1, 1) << QDate(2005, 12, 31) << QStringList{};
    }
    void sessionsAreSearchedByTheShownStart()
    {
        QFETCH(QDate, since);
        QFETCH(QDate, until);
        QFETCH(QStringList, serials);
        // Old firmware (3.12) stores 2005-06-01 for a session on 2025-06-01; the others store
        // what they show.
        const QString folder = newFolder();
        WriteBytes(folder + QStringLiteral("/2005_20250710_0900.DataLog"),
                   FullDataLog("2005", 0x03, 0x12, {{MinutesAt(QDate(2005, 6, 1)), 5, "Old"}}));
        WriteBytes(folder + QStringLiteral("/2010_20250710_0900.DataLog"),
                   FullDataLog("2010", 0x03, 0x13, {{MinutesAt(QDate(2010, 3, 5)), 5, "New"}}));
        WriteBytes(folder + QStringLiteral("/2020_20250710_0900.DataLog"),
                   FullDataLog("2020", 0x04, 0x00, {{MinutesAt(QDate(2025, 7, 2)), 5, "Late"}}));
        const QString address = newAddress();
        HistoryDatabase db;
        QString error;
        QVERIFY2(db.open(ParseHistoryAddress(address), &error), qPrintable(error));
        HistoryStore store(db);
        QStringList problems;
        QCOMPARE(ImportDataLogs(store, CollectDataLogFiles({folder}, &problems), stamp()).imported,
                 3);
        SessionQuery query;
        query.since = since;
        query.until = until;
        QStringList found;
        for (const StoredSession& s : store.sessions(query, &error))
            found << s.serial;
        QCOMPARE(found, serials);
        // The count is asked for separately from the list and has to apply the same limits, or the
        // two would disagree.
        QCOMPARE(store.sessionCount(query, &error), int(serials.size()));
        // The module's own time is kept beside the one shown.
        query = SessionQuery{};
        // A fresh query drops the row's date limits, so this check finds the session in every row,
        // even in the one whose search finds nothing.
        query.serial = QStringLiteral("2005");
        const StoredSession old = store.sessions(query, &error).value(0);
        QCOMPARE(IsoTimeText(old.start), QStringLiteral("2005-06-01T08:00:00"));
        // The shown start is the stored one moved by 20 years, from 2005-06-01 to 2025-06-01, with
        // the day and the time of day unchanged.
        QCOMPARE(IsoTimeText(*old.shownStart(QDate(2026, 1, 1))),
                 QStringLiteral("2025-06-01T08:00:00"));
        // True for one row only, which is enough to show that the command line passes --since on
        // to the same search. The database is still open here, so the program reads it beside this
        // connection.
        if (since == QDate(2025, 1, 1)) {
            // The command line searches the same way.
            int rc = -1;
            const QJsonArray listed =
                QJsonDocument::fromJson(
                    runCli({QStringLiteral("--database"), address, QStringLiteral("history"),
                            QStringLiteral("sessions"), QStringLiteral("--since"),
                            QStringLiteral("2025-01-01"), QStringLiteral("--json")},
                           &rc))
                    .array();
            QCOMPARE(rc, 0);
            QCOMPARE(int(listed.size()), 2);
            QCOMPARE(listed.first().toObject().value("serial").toString(), QStringLiteral("2005"));
        }
    }

    void oldRowsTakeTheShownStartWhenMigrated()
    {
        const HistoryAddress address = ParseHistoryAddress(newAddress());
        QString error;
        {
            // As a program of schema 2 left it: one old-firmware session, downloaded in 2025.
            HistoryDatabase db;
            // Stops the set-up at schema 2, so that the rows below go into the tables as they were
            // then. The block closes this connection before the database is opened again.
            QVERIFY2(db.openAtVersion(address, 2, &error), qPrintable(error));
            // The order follows the references: instrument, event, download, wearer, session, then
            // the link between session and download. The subselects for the ids work because each
            // of those tables holds exactly one row. The session gets its stored start and the
            // old-firmware mark, and no shown start.
            const QStringList statements = {
                "INSERT INTO instruments (serial, first_seen, last_seen) "
                "VALUES ('2005', '2025-07-10T09:00:00Z', '2025-07-10T09:00:00Z')",
                "INSERT INTO events (event_key, instrument_id, time_utc, host, technician, kind, "
                "ok) VALUES ('k', (SELECT id FROM instruments), '2025-07-10T09:00:00.000Z', 'h', "
                "'t', 'download', 1)",
                "INSERT INTO downloads (instrument_id, event_id, time_utc, host, technician, "
                "file_name, sha256, size, complete, firmware, operating_minutes, pressurizations, "
                "image) VALUES ((SELECT id FROM instruments), (SELECT id FROM events), "
                "'2025-07-10T09:00:00.000Z', 'h', 't', 'f', 'x', 0, 1, '3.12', 0, 0, '')",
                "INSERT INTO wearers (name_key) VALUES ('old')",
                QStringLiteral("INSERT INTO sessions (instrument_id, start_minutes, start_iso, "
                               "old_firmware, duration_min, name, name_key, alarms, wearer_id) "
                               "VALUES ((SELECT id FROM instruments), %1, "
                               "'2005-06-01T08:00:00', 1, 5, 'Old', 'old', ',', "
                               "(SELECT id FROM wearers))")
                    .arg(MinutesAt(QDate(2005, 6, 1))),
                "INSERT INTO session_downloads (session_id, download_id) "
                "VALUES ((SELECT id FROM sessions), (SELECT id FROM downloads))",
            };
            for (const QString& sql : statements)
                QVERIFY2(db.exec(sql, &error), qPrintable(error));
        }
        // An ordinary open brings the schema up to kHistorySchemaVersion and has to work out the
        // shown start for rows already there.
        HistoryDatabase db;
        QVERIFY2(db.open(address, &error), qPrintable(error));
        QCOMPARE(db.storedVersion(&error), kHistorySchemaVersion);
        HistoryStore store(db);
        SessionQuery since2025;
        // With the stored year 2005 the session would fall outside this limit. It is found only if
        // the migration filled in 2025.
        since2025.since = QDate(2025, 1, 1);
        const QList<StoredSession> found = store.sessions(since2025, &error);
        QCOMPARE(int(found.size()), 1);
        QCOMPARE(IsoTimeText(found.first().shown), QStringLiteral("2025-06-01T08:00:00"));
    }

    void importTellsCompletenessAsDecodeDoes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");  // 0: the whole file
        QTest::addColumn<QString>("reason");
        QTest::newRow("whole") << "3001_20250710_0900.DataLog" << 0 << "";
        QTest::newRow("cut at 3,000 bytes")
            << "3001_20250710_0900.DataLog" << 3000
            << "The file is shorter than a full data memory: 3,000 of 8,276 bytes.";
        // The bytes are those of a whole file. Only the "_incomplete" in the name marks it, so the
        // reason has to come from the name and not from the size.
        QTest::newRow("left by a failed download")
            << "3001_20250710_0900_incomplete.DataLog" << 0
            << "The file holds what arrived from a failed download.";
    }
    void importTellsCompletenessAsDecodeDoes()
    {
        QFETCH(QString, name);
        QFETCH(int, size);
        QFETCH(QString, reason);
        const QString folder = newFolder();
        QByteArray bytes =
            FullDataLog("3001", 0x03, 0x13, {{MinutesAt(QDate(2025, 7, 1)), 5, "A"}});
        if (size > 0)
            bytes.truncate(size);
        const QString path = folder + u'/' + name;
        WriteBytes(path, bytes);
        const QString address = newAddress();
        int rc = -1;
        runCli({QStringLiteral("--database"), address, QStringLiteral("history"),
                QStringLiteral("import"), folder},
               &rc);
        // A cut file is still imported and the exit code stays 0. Incompleteness is recorded with
        // the download and does not count as a failure.
        QCOMPARE(rc, 0);
        // decode works from the file and show from the database, so comparing the two proves that
        // the completeness and its reason came through the import unchanged.
        const QJsonObject decoded =
            QJsonDocument::fromJson(
                runCli({QStringLiteral("decode"), path, QStringLiteral("--json")}, &rc))
                .object();
        const QJsonObject shown =
            QJsonDocument::fromJson(
                runCli({QStringLiteral("--database"), address, QStringLiteral("history"),
                        QStringLiteral("show"), QStringLiteral("3001"), QStringLiteral("--json")},
                       &rc))
                .object();
        const QJsonObject download = shown.value("downloadList").toArray().first().toObject();
        QCOMPARE(download.value("complete"), decoded.value("complete"));
        // Two outputs that both lacked the key would pass the comparison above. For the whole file
        // this check asks for a real true.
        QCOMPARE(download.value("complete").toBool(), reason.isEmpty());
        QCOMPARE(download.value("incompleteReason"), decoded.value("incompleteReason"));
        if (!reason.isEmpty())
            QCOMPARE(download.value("incompleteReason").toString(), reason);
    }

    void filesThatCannotBeReadAreNamed()
    {
        const QString folder = newFolder();
        WriteBytes(folder + QStringLiteral("/4001_20250710_0900.DataLog"),
                   FullDataLog("4001", 0x03, 0x13, {{MinutesAt(QDate(2025, 7, 1)), 5, "A"}}));
        // Opening a FIFO for reading waits until somebody writes to it, so an import that opened
        // it like an ordinary file would hang here instead of reporting it.
        QVERIFY(MakeSpecialFile(QStringLiteral("fifo"), folder + QStringLiteral("/fifo.DataLog")));
        // QFile::link takes the target first and the link's name second. This one points to a file
        // that doesn't exist, and the next two point to each other, which the system refuses to
        // follow.
        QVERIFY(QFile::link(folder + QStringLiteral("/gone"),
                            folder + QStringLiteral("/dangling.DataLog")));
        QVERIFY(QFile::link(folder + QStringLiteral("/loop2.DataLog"),
                            folder + QStringLiteral("/loop1.DataLog")));
        QVERIFY(QFile::link(folder + QStringLiteral("/loop1.DataLog"),
                            folder + QStringLiteral("/loop2.DataLog")));
        QStringList expected = {"fifo.DataLog", "dangling.DataLog", "loop1.DataLog",
                                "loop2.DataLog"};
        // Root reads a file of mode 000 all the same.
        if (::geteuid() != 0) {
            const QString locked = folder + QStringLiteral("/locked.DataLog");
            WriteBytes(locked, FullDataLog("4002", 0x03, 0x13, {}));
            QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
            expected << QStringLiteral("locked.DataLog");
        }
        QStringList problems;
        const QStringList files = CollectDataLogFiles({folder}, &problems);
        // Collecting goes by name and doesn't try to read, so the bad entries are listed too: the
        // sound file and 5 others, or 4 others when run as root. It is left to the import to find
        // out which can be read.
        QCOMPARE(int(files.size()), 1 + int(expected.size()));
        HistoryDatabase db;
        QString error;
        QVERIFY2(db.open(ParseHistoryAddress(newAddress()), &error), qPrintable(error));
        HistoryStore store(db);
        const ImportSummary sum = ImportDataLogs(store, files, stamp());
        QCOMPARE(sum.imported, 1);
        QCOMPARE(sum.unreadable, int(expected.size()));
        QCOMPARE(sum.notRead, int(expected.size()));
        // 3 tells that some files could not be read although the import itself worked.
        // fileWhoseWriteFailsLeavesNoRows expects 1 for a write that failed.
        QCOMPARE(sum.exitCode(), 3);
        for (const QString& name : expected) {
            // The slash and the colon tie the match to the path at the head of a problem line, so
            // a name mentioned elsewhere doesn't count. value(0) gives an empty string when
            // nothing matches, and the next check then reports the name.
            const QString line = sum.problems.filter(u'/' + name + u':').value(0);
            QVERIFY2(!line.isEmpty(), qPrintable(name + u'\n' + sum.problems.join(u'\n')));
            // The system's reason follows the path.
            QVERIFY2(line.count(QLatin1String(".DataLog")) >= 2, qPrintable(line));
        }
        int rc = -1;
        QByteArray err;
        // A second, empty database is used, because in the first one the sound file would be
        // counted as already known and not as imported.
        const QByteArray out = runCli({QStringLiteral("--database"), newAddress(),
                                       QStringLiteral("history"), QStringLiteral("import"), folder},
                                      &rc, &err);
        QCOMPARE(rc, 3);
        QVERIFY2(out.contains(QStringLiteral("Imported 1 data log: 1 new session, 0 already "
                                             "known, %1 unreadable")
                                  .arg(expected.size())
                                  .toUtf8()),
                 out.constData());
        QVERIFY2(err.contains("fifo.DataLog") && err.contains("loop1.DataLog"), err.constData());
    }

    void implausibleImagesAreRefusedButDecoded_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("notice");  // empty: imported
        DataMemoryFixture random;
        // Without a header nothing but the status block vouches for the image. 0x50 and 0x85 read
        // as version 50.85, and that is what the notice has to name, although the minutes are too
        // many as well.
        random.setFirmware(0x50, 0x85).setTotals(15843948, 1234);
        QTest::newRow("firmware 50.85") << random.bytes() << "firmware 50.85";
        DataMemoryFixture zero;
        zero.setFirmware(0x00, 0x00);
        QTest::newRow("firmware 0.00") << zero.bytes() << "firmware 0.00";
        DataMemoryFixture old;
        // The firmware is a plausible one, so the minutes alone must cause the refusal. 15,843,948
        // minutes are about 11,002 days, while from the start of 2000 to the date in the file name
        // there are about 9,322.
        old.setFirmware(0x03, 0x13).setTotals(15843948, 10);  // 30 years of minutes
        QTest::newRow("more minutes than since 2000")
            << old.bytes() << "15,843,948 operating minutes";
        DataMemoryFixture sound;
        // The counterpart to the rows above: also without a header, but with believable values, so
        // it shows that a missing header alone is no reason to refuse.
        sound.setFirmware(0x03, 0x13).setTotals(1000, 10);
        QTest::newRow("a module's image") << sound.bytes() << "";
        // With the upload header the file is the module's own, whatever it reads.
        DataMemoryFixture headed;
        headed.header("10.07.2025", "09:00", "5001").setFirmware(0x50, 0x85);
        QTest::newRow("with its header") << headed.bytes() << "";
    }
    void implausibleImagesAreRefusedButDecoded()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, notice);
        const QString folder = newFolder();
        const QString path = folder + QStringLiteral("/5001_20250710_0900.DataLog");
        WriteBytes(path, bytes);
        HistoryDatabase db;
        QString error;
        QVERIFY2(db.open(ParseHistoryAddress(newAddress()), &error), qPrintable(error));
        HistoryStore store(db);
        // A refused image is counted as unreadable, like a file that could not be opened, and its
        // problem line gives the reason.
        const ImportSummary sum = ImportDataLogs(store, {path}, stamp());
        QCOMPARE(sum.imported, notice.isEmpty() ? 1 : 0);
        QCOMPARE(sum.unreadable, notice.isEmpty() ? 0 : 1);
        if (!notice.isEmpty())
            QVERIFY2(sum.problems.value(0).contains(notice), qPrintable(sum.problems.value(0)));
        // decode says the same and decodes all the same.
        int rc = -1;
        QByteArray err;
        runCli({QStringLiteral("decode"), path}, &rc, &err);
        QCOMPARE(rc, 0);
        // Compares two truth values: the warning has to appear exactly when the import refuses the
        // image. The exit code of decode is 0 in both cases.
        QCOMPARE(err.contains("status block is not one a module holds"), !notice.isEmpty());
        if (!notice.isEmpty())
            QVERIFY2(err.contains(notice.toUtf8()), err.constData());
    }

    void fileWhoseWriteFailsLeavesNoRows()
    {
        const QString folder = newFolder();
        const quint32 day = MinutesAt(QDate(2025, 7, 1));
        WriteBytes(folder + QStringLiteral("/6001_20250710_0900.DataLog"),
                   FullDataLog("6001", 0x03, 0x13, {{day, 5, "Crew"}}));
        // Its first session goes in, its second is refused: the file is half written.
        WriteBytes(folder + QStringLiteral("/6002_20250710_0900.DataLog"),
                   FullDataLog("6002", 0x03, 0x13, {{day, 5, "Crew"}, {day + kDay, 5, "Poison"}}));
        // Both sessions have the name that 6001 uses too, so undoing 6002, which also brought in a
        // "Crew", must not harm what the other files share with it.
        WriteBytes(folder + QStringLiteral("/6003_20250710_0900.DataLog"),
                   FullDataLog("6003", 0x03, 0x13, {{day, 5, "Crew"}, {day + kDay, 6, "Crew"}}));
        HistoryDatabase db;
        QString error;
        QVERIFY2(db.open(ParseHistoryAddress(newAddress()), &error), qPrintable(error));
        // The trigger can be made only now, since opening the database creates the sessions table.
        // PostgreSQL needs a function for it, while SQLite holds the whole body in the trigger.
        // SQLite's ABORT undoes just the failing statement and leaves the transaction open, so the
        // rows written before it go away only if the store rolls back.
        const QStringList trigger =
            postgres_
                ? QStringList{QStringLiteral("CREATE FUNCTION refuse_poison() RETURNS trigger "
                                             "LANGUAGE plpgsql AS $$ BEGIN IF NEW.name = 'Poison' "
                                             "THEN RAISE EXCEPTION 'poisoned session'; END IF; "
                                             "RETURN NEW; END $$"),
                              QStringLiteral("CREATE TRIGGER refuse_poison BEFORE INSERT "
                                             "ON sessions FOR EACH ROW EXECUTE FUNCTION "
                                             "refuse_poison()")}
                : QStringList{
                    QStringLiteral("CREATE TRIGGER refuse_poison BEFORE INSERT ON sessions "
                                   "WHEN NEW.name = 'Poison' BEGIN "
                                   "SELECT RAISE(ABORT, 'poisoned session'); END")};
        for (const QString& sql : trigger)
            QVERIFY2(db.exec(sql, &error), qPrintable(error));
        HistoryStore store(db);
        QStringList problems;
        const QStringList files = CollectDataLogFiles({folder}, &problems);
        const ImportSummary sum = ImportDataLogs(store, files, stamp());
        // One failed file does not stop the others, and the connection has to be usable again
        // after the rollback.
        QCOMPARE(sum.imported, 2);
        QCOMPARE(sum.failed, 1);
        QCOMPARE(sum.exitCode(), 1);
        QVERIFY2(sum.problems.value(0).contains(QLatin1String("6002_")),
                 qPrintable(sum.problems.value(0)));
        QVERIFY2(sum.problems.value(0).contains(QLatin1String("poisoned session")),
                 qPrintable(sum.problems.value(0)));
        QCOMPARE(countRows(db, QStringLiteral("downloads")), 2);
        QCOMPARE(countRows(db, QStringLiteral("events")), 2);
        // One session from 6001 and two from 6003. A fourth would be the first session of 6002,
        // written before the refusal.
        QCOMPARE(countRows(db, QStringLiteral("sessions")), 3);
        QCOMPARE(countRows(db, QStringLiteral("session_downloads")), 3);
        QCOMPARE(countRows(db, QStringLiteral("SELECT COUNT(*) FROM instruments "
                                              "WHERE serial = '6002'")),
                 0);
        // Once the cause is gone the file goes in whole.
        QVERIFY2(db.exec(postgres_ ? QStringLiteral("DROP TRIGGER refuse_poison ON sessions")
                                   : QStringLiteral("DROP TRIGGER refuse_poison"),
                         &error),
                 qPrintable(error));
        const ImportSummary again = ImportDataLogs(store, files, stamp());
        QCOMPARE(again.imported, 1);
        // 6001 and 6003 are recognised from the first run and add nothing. Only the two sessions
        // of 6002 are new, so 3 become 5.
        QCOMPARE(again.known, 2);
        QCOMPARE(countRows(db, QStringLiteral("sessions")), 5);
    }

    void anotherProgramsDatabaseIsLeftAlone()
    {
        const HistoryAddress address = ParseHistoryAddress(newAddress());
        QString error;
        // The table is made over a plain connection, because opening a HistoryDatabase on the
        // empty address would set up the history there first.
        QVERIFY2(rawStatements(address,
                               {QStringLiteral("CREATE TABLE contacts (name TEXT)"),
                                QStringLiteral("INSERT INTO contacts VALUES ('Anna')")},
                               &error),
                 qPrintable(error));
        QByteArray before;
        if (!postgres_) {
            QFile f(address.path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            before = f.readAll();
        }
        HistoryDatabase db;
        QVERIFY(!db.open(address, &error));
        QVERIFY2(error.contains(QLatin1String("is not a VekLink history")), qPrintable(error));
        QVERIFY(!db.isOpen());
        // A second attempt has to be refused as well. Had the first one left a table or a mark
        // behind, this one might take the database for a history.
        HistoryDatabase check;
        QVERIFY(!check.open(address, &error));
        if (!postgres_) {
            QFile f(address.path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The file must be the same byte for byte. Even a switch to write-ahead logging would
            // change its header and could leave a -wal file beside it, so the check for the
            // foreign database has to come before any such setting.
            QCOMPARE(f.readAll(), before);
            QVERIFY(!QFile::exists(address.path + QStringLiteral("-wal")));
        }
        QVERIFY(rawStatements(address, {QStringLiteral("SELECT name FROM contacts")}, &error));
        // The query has to fail: a schema_version table would mean that the set-up had begun. On
        // PostgreSQL, where there is no file to compare, this and the line above are the whole
        // proof.
        QVERIFY(!rawStatements(address, {QStringLiteral("SELECT * FROM schema_version")}, &error));
    }

    void databaseFileIsTheOwnersOnly()
    {
        if (postgres_)
            QSKIP("a file of SQLite");
        const HistoryAddress address = ParseHistoryAddress(newAddress());
        QString error;
        HistoryDatabase db;
        QVERIFY2(db.open(address, &error), qPrintable(error));
        HistoryStore store(db);
        HistoryRecord read = NewHistoryRecord(HistoryKind::Read, QStringLiteral("tester"));
        read.instrument.serial = QStringLiteral("7001");
        // The write makes sure that the -wal file exists. SQLite removes it when the last
        // connection closes, so the modes are read while db is still open.
        QCOMPARE(store.write(read, &error), WriteResult::Written);
        for (const QString& suffix : {QString(), QStringLiteral("-wal")}) {
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(address.path + suffix).constData(), &st), 0);
            // The mask leaves only the permission bits. Under the umask set in initTestCase an
            // ordinary new file would have 0644.
            QCOMPARE(st.st_mode & 0777, mode_t(0600));
        }
    }

    void retryableErrorsAreKnownByTheirCodes()
    {
        const HistoryAddress address = ParseHistoryAddress(newAddress());
        QString error;
        HistoryDatabase first;
        QVERIFY2(first.open(address, &error), qPrintable(error));
        // Two connections to the same database are needed, since the PostgreSQL branch makes one
        // of them change rows that the other has already read.
        HistoryDatabase second;
        QVERIFY2(second.open(address, &error), qPrintable(error));
        // A statement that breaks a rule is no reason to run again.
        QVERIFY(
            !first.exec(QStringLiteral("INSERT INTO instruments (serial) VALUES (NULL)"), &error));
        QCOMPARE(TransientErrorOf(first.lastError()), TransientError::None);
        if (postgres_) {
            // A snapshot that another transaction changed meanwhile: serialization failure.
            QVERIFY(first.exec(QStringLiteral("INSERT INTO instruments (serial, first_seen, "
                                              "last_seen) VALUES ('1', 'a', 'a')"),
                               &error));
            QVERIFY(first.exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ"), &error));
            // PostgreSQL takes the snapshot at the first query of the transaction and not at
            // BEGIN. Without this SELECT the snapshot would be taken after the other connection's
            // change, and the last UPDATE would succeed.
            QVERIFY(first.exec(QStringLiteral("SELECT * FROM instruments"), &error));
            QVERIFY(second.exec(QStringLiteral("UPDATE instruments SET firmware = 'x'"), &error));
            QVERIFY(!first.exec(QStringLiteral("UPDATE instruments SET firmware = 'y'"), &error));
            QCOMPARE(TransientErrorOf(first.lastError()), TransientError::Conflict);
            // After the error the server refuses everything on this connection until the
            // transaction is ended.
            first.rollback();
            return;
        }
        // Another program holds the write lock and does not let go within the busy time.
        QVERIFY(first.begin(&error));
        const QString name = QStringLiteral("impatient");
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            raw.setDatabaseName(address.path);
            // Qt's SQLite driver waits up to 5 seconds for a lock by default. With 0 the refusal
            // comes at once.
            raw.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
            QVERIFY(raw.open());
            QSqlQuery q(raw);
            // BEGIN IMMEDIATE asks for the write lock straight away. first has only begun its
            // transaction and written nothing, so the refusal also shows that begin() takes the
            // lock at the start.
            QVERIFY(!q.exec(QStringLiteral("BEGIN IMMEDIATE")));
            QCOMPARE(TransientErrorOf(q.lastError()), TransientError::Busy);
            raw.close();
        }
        QSqlDatabase::removeDatabase(name);
        first.rollback();
    }

    void droppedConnectionSaysItOnce()
    {
        if (!postgres_)
            QSKIP("a server's connection");
        // Qt's PostgreSQL driver warns that it is unable to free a statement when a prepared one
        // is released on a dead connection. Set before any connection is opened, this turns such a
        // warning into a failure, also when it comes as the store and the database are destroyed
        // at the end of the block.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("free statement")));
        const QString folder = newFolder();
        WriteBytes(folder + QStringLiteral("/8001_20250710_0900.DataLog"),
                   FullDataLog("8001", 0x03, 0x13, {{MinutesAt(QDate(2025, 7, 1)), 5, "A"}}));
        WriteBytes(folder + QStringLiteral("/8002_20250710_0900.DataLog"),
                   FullDataLog("8002", 0x03, 0x13, {{MinutesAt(QDate(2025, 7, 2)), 5, "B"}}));
        QStringList problems;
        const QStringList files = CollectDataLogFiles({folder}, &problems);
        const HistoryAddress address = ParseHistoryAddress(newAddress());
        QString error;
        {
            HistoryDatabase db;
            QVERIFY2(db.open(address, &error), qPrintable(error));
            HistoryStore store(db);
            // The first file prepares the import's statements on the connection.
            QCOMPARE(ImportDataLogs(store, {files.first()}, stamp()).imported, 1);
            // The server ends every session on this test's database, while the client does not
            // notice until it next uses the connection.
            QVERIFY(AdminStatement(QStringLiteral("SELECT pg_terminate_backend(pid) FROM "
                                                  "pg_stat_activity WHERE datname = '%1'")
                                       .arg(address.database),
                                   &error));
            const ImportSummary sum = ImportDataLogs(store, {files.last()}, stamp());
            QCOMPARE(sum.failed, 1);
            // One lost connection gives one problem line, not one for each statement that fails
            // after it.
            QCOMPARE(int(sum.problems.size()), 1);
        }
    }
};

// One run covers one engine, so a change to the store needs the program run both ways. The result
// of RunOnEngine is the exit code that CTest judges.
int main(int argc, char** argv)
{
    return RunOnEngine<HistoryStoreTest>(argc, argv);
}

#include "tst_historystore.moc"
