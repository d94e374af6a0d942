// The service history on a real database: the same cases on an SQLite file and on a PostgreSQL
// server (the program's argument "postgresql"; CTest runs it inside pg_virtualenv).
#include "tests/support/simrig.h"
#include "historyfixture.h"
#include "history/historyimport.h"
#include "history/historyrecorder.h"
#include "history/historystore.h"
#include "datalog/datamemory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>
#include <map>

using namespace vek;
using namespace vek::test;

// Runs the service history through three routes: the history classes called in this process, the
// command-line tool as a child process, and a recorder attached to simulated instrument flows.
// Each case takes a new database address, so the cases share no rows and do not depend on each
// other's order. A case usually writes synthetic data logs or drives the simulator, lets one route
// store them, then reads the result back through a store or by counting table rows. A store works
// on an open database, so every open is checked first. Where the engines differ, mostly in how a
// database is made to vanish, the case branches on postgres_.
class HistoryTest : public EngineTest {
    Q_OBJECT
public:
    using EngineTest::EngineTest;

private:
    // Starts the tool and returns at once, so a case can run two imports side by side or kill one
    // midway. The caller has to wait for the process before it reads an exit code.
    QProcess* startCli(const QStringList& args)
    {
        // The test object is the parent and so owns the process; callers keep a plain pointer and
        // do not delete it.
        auto* p = new QProcess(this);
        p->setProgram(QStringLiteral(VEKLINK_CLI));
        p->setArguments(args);
        p->start();
        return p;
    }
    // Runs the tool to its end and returns its standard output alone, which lets callers parse the
    // result as JSON directly. Error output goes to the test log, and only for a non-zero exit
    // code. Callers that pass no exitCode have to notice a failure from the output, for example
    // from an empty JSON document.
    QByteArray runCli(const QStringList& args, int* exitCode = nullptr)
    {
        QProcess p;
        p.start(QStringLiteral(VEKLINK_CLI), args);
        // The limit is two minutes, because the imports started here can cover hundreds of files;
        // the default of waitForFinished is 30 seconds.
        p.waitForFinished(120000);
        if (exitCode)
            *exitCode = p.exitCode();
        if (p.exitCode() != 0)
            qWarning("%s", p.readAllStandardError().constData());
        return p.readAllStandardOutput();
    }

private slots:
    // Qt Test calls this before the first case, and a skip or failure here keeps all the cases
    // from running.
    void initTestCase() { skipWithoutEngine(); }

    // The first open creates the schema and the second must find it complete. The inner block
    // closes the first connection, so the second open works from what was stored and not from
    // anything held in memory.
    void schemaIsCreatedOnceAndReopened()
    {
        const HistoryAddress address = ParseHistoryAddress(newAddress());
        QString error;
        {
            HistoryDatabase db;
            QVERIFY2(db.open(address, &error), qPrintable(error));
            QCOMPARE(db.storedVersion(&error), kHistorySchemaVersion);
        }
        HistoryDatabase again;
        QVERIFY2(again.open(address, &error), qPrintable(error));
        // The table holds one row for each schema version reached, so the row count equals the
        // version number. If the second open ran the steps again, there would be more rows than
        // that.
        QCOMPARE(countRows(again, QStringLiteral("schema_version")), kHistorySchemaVersion);
    }

    // A database written by a later program must be refused without a single change to it. The
    // case fakes one by adding version 99 and a table this program does not know, then tries to
    // open it in this process and through the tool.
    void newerSchemaIsRefusedAndLeftAlone()
    {
        const HistoryAddress address = ParseHistoryAddress(newAddress());
        QString error;
        {
            HistoryDatabase db;
            QVERIFY2(db.open(address, &error), qPrintable(error));
            QVERIFY(db.exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (99)"),
                            &error));
            QVERIFY(db.exec(QStringLiteral("CREATE TABLE from_the_future (x INTEGER)"), &error));
        }
        // The bytes are taken after the block above has closed its connection, so they are the
        // settled state of the file. Only SQLite has a single file to compare; on PostgreSQL the
        // case relies on the refusal, its message and the exit code.
        QByteArray before;
        if (!postgres_) {
            QFile f(address.path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            before = f.readAll();
        }
        HistoryDatabase db;
        QVERIFY(!db.open(address, &error));
        // The flag tells this refusal apart from other reasons for a failed open, such as a server
        // that cannot be reached.
        QVERIFY(db.newerSchema());
        QVERIFY2(error.contains(QLatin1String("schema version 99")), qPrintable(error));
        QVERIFY(error.contains(QLatin1String("left unchanged")));
        // The command line says the same and fails.
        int rc = 0;
        runCli({QStringLiteral("--database"), address.display(), QStringLiteral("history"),
                QStringLiteral("import"), newFolder()},
               &rc);
        // The import fails as a whole with 1. That differs from the 3 it returns when the database
        // is fine but no file could be read.
        QCOMPARE(rc, 1);
        if (!postgres_) {
            // Compared only after both attempts, so a write by either the direct open or the tool
            // would show here.
            QFile f(address.path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), before);
        }
    }

    // Builds a version 1 database by hand, then lets a normal open migrate it. The migration has
    // to derive the wearers from the names kept in the sessions, and later imports have to join
    // those wearers instead of adding their own.
    void olderSchemaIsMigratedWithItsSessions()
    {
        // A database as the first schema left it: sessions with their wearers' names only.
        const HistoryAddress address = ParseHistoryAddress(newAddress());
        QString error;
        {
            HistoryDatabase db;
            QVERIFY2(db.openAtVersion(address, 1, &error), qPrintable(error));
            QCOMPARE(db.storedVersion(&error), 1);
            QVERIFY2(db.exec(QStringLiteral(
                                 "INSERT INTO instruments (serial, first_seen, last_seen) "
                                 "VALUES ('1001', '2026-03-10T09:15:00Z', '2026-03-10T09:15:00Z')"),
                             &error),
                     qPrintable(error));
            // Four sessions with three different names: Miller twice, Jones once and one empty.
            // The empty name also gets a wearer row, which is why 3 wearers are expected after the
            // migration and not 2.
            const char* const names[] = {"Miller, Anna", "Jones", "Miller, Anna", ""};
            for (int i = 0; i < 4; ++i) {
                // The rows are written with plain SQL because the store works with the current
                // schema, not with version 1. The subquery for the instrument works as a single
                // value only because exactly one instrument was inserted above.
                QSqlQuery q(db.db());
                QVERIFY(q.prepare(QStringLiteral(
                    "INSERT INTO sessions (instrument_id, start_minutes, start_iso, old_firmware, "
                    "duration_min, name, name_key, alarms) "
                    "VALUES ((SELECT id FROM instruments), ?, ?, 0, 10, ?, ?, ',')")));
                // Each session gets its own start, 1000 to 1003, so the two of Miller stay two
                // sessions of one wearer.
                q.addBindValue(1000 + i);
                q.addBindValue(QStringLiteral("2026-03-0%1T08:00:00").arg(i + 1));
                q.addBindValue(QString::fromLatin1(names[i]));
                q.addBindValue(QString::fromLatin1(names[i]).toLower());
                QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            }
        }
        HistoryDatabase db;
        QVERIFY2(db.open(address, &error), qPrintable(error));
        QCOMPARE(db.storedVersion(&error), kHistorySchemaVersion);
        QCOMPARE(countRows(db, QStringLiteral("wearers")), 3);
        HistoryStore store(db);
        SessionQuery miller;
        // Upper case on purpose: the stored name is "Miller, Anna", so the search has to ignore
        // case and accept a part of the name. Both migrated sessions must be found through the
        // migrated wearer.
        miller.name = QStringLiteral("MILLER");
        QCOMPARE(int(store.sessions(miller, &error).size()), 2);
        // A new session of a known wearer joins the same wearer.
        const QString folder = newFolder();
        WriteBytes(folder + QStringLiteral("/1001_20260320_1030.DataLog"),
                   DataLogBytes("1001", {{20000000, 5, "Jones", 0}}, 900, 40));
        QStringList problems;
        QCOMPARE(ImportDataLogs(store, CollectDataLogFiles({folder}, &problems), stamp()).imported,
                 1);
        QCOMPARE(countRows(db, QStringLiteral("wearers")), 3);
        SessionQuery jones;
        jones.name = QStringLiteral("jon");
        // One Jones session came through the migration and one through the import. A count of 2
        // with still 3 wearers shows that the new session was tied to the existing wearer.
        QCOMPARE(store.sessionCount(jones, &error), 2);
    }

    // Imports a folder twice and compares the stored sessions with a fresh decoding of the stored
    // files. Of the 7 files one is unreadable; the other 6 come from 3 instruments with 2
    // downloads and 3 different sessions each, which gives 9 sessions. After that it checks the
    // search filters on the same data.
    void importRecordsEveryFileOnceAndAgreesWithDecoding()
    {
        const QString folder = newFolder();
        const int distinct = MakeWorkshopFolder(folder);
        HistoryDatabase db;
        QString error;
        QVERIFY2(db.open(ParseHistoryAddress(newAddress()), &error), qPrintable(error));
        HistoryStore store(db);

        QStringList problems;
        const QStringList files = CollectDataLogFiles({folder}, &problems);
        QCOMPARE(int(files.size()), 7);
        const ImportSummary first = ImportDataLogs(store, files, stamp());
        QCOMPARE(first.imported, 6);
        QCOMPARE(first.newSessions, distinct);
        QCOMPARE(first.known, 0);
        QCOMPARE(first.unreadable, 1);
        QVERIFY(first.problems.first().contains(QLatin1String("777_")));
        // One unreadable file among good ones does not make the import fail. The file is still
        // counted and named in the problems.
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(first.text(),
                 QStringLiteral("Imported 6 data logs: 9 new sessions, 0 already known, "
                                "1 unreadable"));

        // Importing the same list again must add nothing: the 6 readable files are reported as
        // known, and the row counts of sessions and downloads stay at 9 and 6.
        const ImportSummary second = ImportDataLogs(store, files, stamp());
        QCOMPARE(second.imported, 0);
        QCOMPARE(second.known, 6);
        QCOMPARE(second.newSessions, 0);
        QCOMPARE(countRows(db, QStringLiteral("sessions")), distinct);
        QCOMPARE(countRows(db, QStringLiteral("downloads")), 6);

        // Every session of every readable file, as the decoding gives it, is there once and
        // names each download that held it.
        std::map<std::pair<QString, qint64>, QList<qint64>> expected;
        const QList<InstrumentSummary> instruments = store.instruments(&error);
        QCOMPARE(int(instruments.size()), 3);
        QCOMPARE(instruments[0].serial, QStringLiteral("1001"));
        QCOMPARE(instruments[2].serial, QStringLiteral("20345"));
        for (const InstrumentSummary& inst : instruments) {
            QCOMPARE(inst.downloads, 2);
            QCOMPARE(inst.sessions, 3);
            QCOMPARE(inst.firmware, QStringLiteral("3.13"));
            QVERIFY(!inst.serviceDue);
            // The expectation is built from the stored file contents, not from the sessions table,
            // so the two sides are independent. Recomputing the hash first shows that the content
            // came back unchanged before it is decoded.
            for (const DownloadRow& d : store.downloads(inst.serial, &error)) {
                QString name;
                QByteArray bytes;
                QVERIFY(store.datalog(d.id, &name, &bytes, &error));
                QCOMPARE(Sha256Hex(bytes), d.sha256);
                // Ids are appended in the order in which the store lists the downloads. The
                // comparison of the lists below includes the order, so a session has to name its
                // downloads in that same order.
                for (const Session& s : LoadDataMemory(bytes).walk.sessions)
                    expected[{inst.serial, qint64(s.startMinutes)}].append(d.id);
            }
        }
        QCOMPARE(instruments[1].operatingMinutes, qint64(1001));
        QCOMPARE(instruments[1].pressurizations, qint64(51));

        const QList<StoredSession> sessions = store.sessions({}, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(int(sessions.size()), distinct);
        // The number of sessions was checked just before; now each one must match a decoded
        // session and carry exactly the downloads that contained it.
        for (const StoredSession& s : sessions) {
            const auto it = expected.find({s.serial, s.startMinutes});
            QVERIFY(it != expected.end());
            QCOMPARE(s.downloads, it->second);
        }
        SessionQuery miller;
        miller.name = QStringLiteral("miller");
        const QList<StoredSession> anna = store.sessions(miller, &error);
        QCOMPARE(int(anna.size()), 3);
        QCOMPARE(anna.first().name, QStringLiteral("Miller, Anna"));
        QCOMPARE(anna.first().durationMin, qint64(12));
        // The tool's limited search: the first sessions in start order, and the count of all.
        SessionQuery firstTwo = miller;
        firstTwo.limit = 2;
        const QList<StoredSession> two = store.sessions(firstTwo, &error);
        QCOMPARE(int(two.size()), 2);
        QCOMPARE(two.first().id, anna.first().id);
        QCOMPARE(two.last().id, anna.at(1).id);
        QCOMPARE(two.last().downloads, anna.at(1).downloads);
        // The count ignores the limit: two sessions are returned, yet 3 is reported. A caller can
        // therefore tell that a limited list was cut short.
        QCOMPARE(store.sessionCount(firstTwo, &error), 3);
        // Newest first, the cap keeps the newest.
        SessionQuery newestTwo = firstTwo;
        // Sorting has to come before the cut. With sessions 0, 1 and 2 in start order, a limit of
        // 2 must give 2 and 1; cutting first and then reversing would give 1 and 0.
        newestTwo.newestFirst = true;
        const QList<StoredSession> newest = store.sessions(newestTwo, &error);
        QCOMPARE(int(newest.size()), 2);
        QCOMPARE(newest.first().id, anna.last().id);
        QCOMPARE(newest.first().downloads, anna.last().downloads);
        QCOMPARE(newest.last().id, anna.at(1).id);
        SessionQuery alarm;
        alarm.alarm = QStringLiteral("Temperature Alarm");
        QCOMPARE(int(store.sessions(alarm, &error).size()), 3);
        SessionQuery wildcard;
        // The percent sign is a wildcard in SQL LIKE. It has to be taken literally here, so it
        // finds nothing, as no name contains it; passed on unescaped it would match every session.
        wildcard.name = QStringLiteral("%");
        QCOMPARE(int(store.sessions(wildcard, &error).size()), 0);
        SessionQuery one;
        one.serial = QStringLiteral("1002");
        // The filters combine: of the 3 sessions of this instrument, only 2 remain from 10 March
        // on.
        one.since = QDate(2026, 3, 10);
        QCOMPARE(int(store.sessions(one, &error).size()), 2);
    }

    // The three sources of the time carry three different dates: 10 March in the name, 12 March in
    // the header and 14 March as the modification time. The date that comes out therefore shows
    // which source was used.
    void downloadTimeOfAnImportedFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QDateTime>("header");  // invalid: no upload header
        QTest::addColumn<QDateTime>("expected");
        QTest::addColumn<bool>("fileTime");
        const QDateTime header(QDate(2026, 3, 12), QTime(10, 30));
        const QDateTime named(QDate(2026, 3, 10), QTime(9, 15));
        const QDateTime modified(QDate(2026, 3, 14), QTime(11, 0));
        // The header is valid and differs from the name here, so this row checks that the name
        // takes precedence.
        QTest::newRow("dated name") << "5001_20260310_0915.DataLog" << header << named << false;
        QTest::newRow("upload header") << "5001_copy.DataLog" << header << header << false;
        QTest::newRow("no header") << "5001_copy.DataLog" << QDateTime() << modified << true;
        // Read in another date format, the header would lie after the file was written.
        QTest::newRow("header after the file")
            << "5001_copy.DataLog" << modified.addMonths(2) << modified << true;
    }

    // "Last download" is the download's time: the dated name, else the upload header, else the
    // file's modification time, marked as such (a copy's may be the time it was copied).
    void downloadTimeOfAnImportedFile()
    {
        QFETCH(QString, name);
        QFETCH(QDateTime, header);
        QFETCH(QDateTime, expected);
        QFETCH(bool, fileTime);
        QByteArray bytes = DataLogBytes("5001", {{kDay * 9000, 5, "", 0}}, 900, 40);
        // The generated bytes begin with an upload header of their own. It is cut off in both
        // branches and replaced by one with the row's time, or by nothing, so the generated
        // header's own time never plays a part.
        bytes = header.isValid() ? BuildUploadHeader(QStringLiteral("5001"), header)
                                       + bytes.mid(kUploadHeaderSize)
                                 : bytes.mid(kUploadHeaderSize);
        const QString path = newFolder() + u'/' + name;
        QVERIFY(WriteBytes(path, bytes));
        QFile file(path);
        // QFile can set a file time only while the file is open. It has to happen after the
        // content is written, because writing would move the modification time to now.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime(QDate(2026, 3, 14), QTime(11, 0)),
                                 QFileDevice::FileModificationTime));
        file.close();
        HistoryDatabase db;
        QString error;
        QVERIFY2(db.open(ParseHistoryAddress(newAddress()), &error), qPrintable(error));
        HistoryStore store(db);
        const ImportSummary sum = ImportDataLogs(store, {path}, stamp());
        QVERIFY2(sum.imported == 1, qPrintable(sum.problems.join(u'\n')));

        const std::optional<InstrumentSummary> inst =
            store.instrument(QStringLiteral("5001"), &error);
        QVERIFY2(inst, qPrintable(error));
        // The test's dates are local times, so they are converted to UTC for the comparison with
        // the stored time.
        QCOMPARE(inst->lastDownload, expected.toUTC());
        QCOMPARE(inst->lastDownloadFileTime, fileTime);
        const QList<DownloadRow> downloads = store.downloads(QStringLiteral("5001"), &error);
        QCOMPARE(downloads.size(), 1);
        QCOMPARE(downloads.first().fileTime, fileTime);
        // The mark must be empty exactly when the time came from the name or the header, so it
        // shows up for file times and nowhere else.
        QCOMPARE(FileTimeMark(fileTime).isEmpty(), !fileTime);
    }

    // Checks the tool against itself: what the history commands report must match what the decode
    // command says about the same files. It also checks the text layout and that a stored file can
    // be written out again.
    void commandLineAgreesWithDecode()
    {
        const QString folder = newFolder();
        MakeWorkshopFolder(folder);
        const QString address = newAddress();
        int rc = -1;
        const QByteArray summary =
            runCli({QStringLiteral("--database"), address, QStringLiteral("history"),
                    QStringLiteral("import"), folder},
                   &rc);
        QCOMPARE(rc, 0);
        QVERIFY2(summary.contains("Imported 6 data logs: 9 new sessions"), summary.constData());
        // A repeated import finds nothing new but is still a success with exit code 0.
        runCli({QStringLiteral("--database"), address, QStringLiteral("history"),
                QStringLiteral("import"), folder},
               &rc);
        QCOMPARE(rc, 0);

        const QJsonArray sessions =
            QJsonDocument::fromJson(
                runCli({QStringLiteral("--database"), address, QStringLiteral("history"),
                        QStringLiteral("sessions"), QStringLiteral("--json")}))
                .array();
        QCOMPARE(int(sessions.size()), 9);
        std::map<QString, QJsonObject> bySession;
        for (const QJsonValue& v : sessions) {
            const QJsonObject o = v.toObject();
            // Serial and start time together form the key, since two instruments can have sessions
            // that start at the same moment.
            bySession[o.value("serial").toString() + o.value("startIso").toString()] = o;
        }
        const QJsonArray instruments =
            QJsonDocument::fromJson(
                runCli({QStringLiteral("--database"), address, QStringLiteral("history"),
                        QStringLiteral("instruments"), QStringLiteral("--json")}))
                .array();
        QCOMPARE(int(instruments.size()), 3);
        std::map<QString, int> sessionsOf;
        for (const QJsonValue& v : instruments)
            sessionsOf[v.toObject().value("serial").toString()] =
                v.toObject().value("sessions").toInt();

        QStringList problems;
        for (const QString& file : CollectDataLogFiles({folder}, &problems)) {
            const QJsonObject decoded =
                QJsonDocument::fromJson(
                    runCli({QStringLiteral("decode"), file, QStringLiteral("--json")}))
                    .object();
            if (decoded.isEmpty())
                continue;  // the unreadable one
            const QString serial = decoded.value("serial").toString();
            // The history merges the sessions of both downloads of an instrument, so it may know
            // more sessions than a single file holds, but not fewer.
            QVERIFY(sessionsOf[serial] >= decoded.value("sessions").toArray().size());
            for (const QJsonValue& v : decoded.value("sessions").toArray()) {
                const QJsonObject d = v.toObject();
                const auto it = bySession.find(serial + d.value("startIso").toString());
                QVERIFY(it != bySession.end());
                const QJsonObject& h = it->second;
                QCOMPARE(h.value("shownStartIso"), d.value("shownStartIso"));
                QCOMPARE(h.value("durationMin").toInt(), d.value("duration").toInt());
                // The history gives names without surrounding blanks, while decode gives them as
                // they are in the file, so only the decoded side is trimmed.
                QCOMPARE(h.value("name").toString(), d.value("name").toString().trimmed());
                if (d.contains("stats"))
                    QCOMPARE(h.value("stats"), d.value("stats"));
            }
        }

        // The text for a technician: the instrument's fields, then the sections as columns
        // whose cells line up under their headings.
        const QStringList text =
            QString::fromUtf8(
                runCli({QStringLiteral("--database"), address, QStringLiteral("history"),
                        QStringLiteral("show"), QStringLiteral("1002")}))
                .split(u'\n');
        QCOMPARE(text.first(), QStringLiteral("Instrument 1002"));
        QVERIFY(text.contains(QStringLiteral("  Downloads:       2")));
        QVERIFY(text.contains(QStringLiteral("Downloads (2)")));
        const qsizetype at = text.indexOf(QStringLiteral("Sessions (3)"));
        // The line of headings is at + 1 and the three sessions are at + 2 to at + 4. This check
        // covers both a missing section, where at is -1, and an output that ends too early for the
        // indexing below.
        QVERIFY(at > 0 && at + 4 < text.size());
        // Numbers are right-aligned, so the column is found by the end of its heading: the start
        // of "Minutes" plus its 7 letters. The two characters before that end must be the 12 of
        // the first session. Names are left-aligned and are read from the start of their heading.
        const qsizetype minutesEnd = text[at + 1].indexOf(QLatin1String("Minutes")) + 7;
        const qsizetype wearerAt = text[at + 1].indexOf(QLatin1String("Wearer"));
        QCOMPARE(text[at + 2].mid(minutesEnd - 2, 2), QStringLiteral("12"));
        QCOMPARE(text[at + 2].mid(wearerAt, 12), QStringLiteral("Miller, Anna"));
        QCOMPARE(text[at + 4].mid(wearerAt, 5), QStringLiteral("Jones"));

        // A stored download comes back byte for byte.
        const QJsonObject shown =
            QJsonDocument::fromJson(
                runCli({QStringLiteral("--database"), address, QStringLiteral("history"),
                        QStringLiteral("show"), QStringLiteral("1002"), QStringLiteral("--json")}))
                .object();
        // The last entry of the list has to be the later of the two downloads, because its bytes
        // are compared with the file dated 20 March.
        const QJsonObject download = shown.value("downloadList").toArray().last().toObject();
        const QString out = dir_.filePath(QStringLiteral("back.DataLog"));
        runCli({QStringLiteral("--database"), address, QStringLiteral("history"),
                QStringLiteral("datalog"), QString::number(download.value("id").toInteger()),
                QStringLiteral("--out"), out},
               &rc);
        QCOMPARE(rc, 0);
        QFile original(folder + QStringLiteral("/1002_20260320_1030.DataLog"));
        QFile back(out);
        QVERIFY(original.open(QIODevice::ReadOnly) && back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), original.readAll());
    }

    // The file name has the usual dated form and only the content is junk, so the file is picked
    // up and then fails to decode. With nothing readable at all the exit code is 3, while a folder
    // with at least some good files gives 0.
    void nothingReadableExitsWithThree()
    {
        const QString folder = newFolder();
        WriteBytes(folder + QStringLiteral("/1_20260101_0000.DataLog"), QByteArray("junk"));
        int rc = 0;
        const QByteArray out = runCli({QStringLiteral("--database"), newAddress(),
                                       QStringLiteral("history"), QStringLiteral("import"), folder},
                                      &rc);
        QCOMPARE(rc, 3);
        QVERIFY(
            out.contains("Imported 0 data logs: 0 new sessions, 0 already known, 1 unreadable"));
    }

    // Two imports of one folder run at the same time on one database. Whichever process stores a
    // file first, the result must equal that of a single import: no duplicates, nothing lost and
    // no error in either process.
    void twoProcessesImportTheSameFolder()
    {
        const QString folder = newFolder();
        // Enough files that the two runs overlap.
        const quint32 base = quint32(QDate(2000, 1, 1).daysTo(QDate(2025, 1, 1))) * kDay;
        // File i belongs to instrument i % 8 and round i / 8, and round r repeats the sessions of
        // the earlier rounds and adds one. File 19, for example, is serial 5003 in round 2, dated
        // 12 January, with sessions 0 to 2. Sessions thus recur in several files, so the two
        // processes meet on the same rows as well as on the same files.
        for (int i = 0; i < 40; ++i) {
            const QByteArray serial = QByteArray::number(5000 + i % 8);
            QList<SessionSpec> s;
            // Start, length and name depend only on the instrument and k, not on the round, so a
            // repeated session is the same one in each file.
            for (int k = 0; k <= i / 8; ++k)
                s.append({base + quint32(k) * kDay + quint32(i % 8) * 60, 10 + k, "Crew"});
            WriteBytes(folder
                           + QStringLiteral("/%1_202501%2_0900.DataLog")
                                 .arg(QString::fromLatin1(serial))
                                 .arg(10 + i / 8),
                       DataLogBytes(serial, s, 100 + i, 5 + i));
        }
        const QString address = newAddress();
        QString error;
        {
            // Both start on an empty database and race for the schema as well.
            QProcess* a = startCli({QStringLiteral("--database"), address,
                                    QStringLiteral("history"), QStringLiteral("import"), folder});
            QProcess* b = startCli({QStringLiteral("--database"), address,
                                    QStringLiteral("history"), QStringLiteral("import"), folder});
            // Both processes are already running, so waiting for one after the other does not put
            // their work in sequence.
            QVERIFY(a->waitForFinished(120000) && b->waitForFinished(120000));
            QVERIFY2(a->exitCode() == 0, a->readAllStandardError().constData());
            QVERIFY2(b->exitCode() == 0, b->readAllStandardError().constData());
        }
        HistoryDatabase db;
        QVERIFY2(db.open(ParseHistoryAddress(address), &error), qPrintable(error));
        QCOMPARE(countRows(db, QStringLiteral("instruments")), 8);
        QCOMPARE(countRows(db, QStringLiteral("downloads")), 40);
        // Round 4 holds all five sessions of an instrument, so 8 instruments have 40 sessions,
        // although the files contain 120 in total.
        QCOMPARE(countRows(db, QStringLiteral("sessions")), 8 * 5);
        // Session k of instrument j is in the downloads i with i % 8 == j and i / 8 >= k.
        int links = 0;
        // Each file adds one link for each session it holds: 8 files in each round with 1, 2, 3, 4
        // and 5 sessions, so 8 * 15 = 120 links.
        for (int i = 0; i < 40; ++i)
            links += i / 8 + 1;
        QCOMPARE(countRows(db, QStringLiteral("session_downloads")), links);
    }

    // An import stopped without warning may leave out files but must not leave half of one, and a
    // second run has to finish the job. Each of the 400 files has its own serial and exactly 20
    // sessions, so every complete file adds one download, 20 sessions, 20 links and one event.
    void killedImportLeavesWholeFilesAndIsCompleted()
    {
        const QString folder = newFolder();
        const quint32 base = quint32(QDate(2000, 1, 1).daysTo(QDate(2024, 1, 1))) * kDay;
        const int files = 400;
        for (int i = 0; i < files; ++i) {
            QList<SessionSpec> s;
            for (int k = 0; k < 20; ++k)
                s.append({base + quint32(i) * kDay + quint32(k) * 60, 30, "Wearer"});
            WriteBytes(folder + QStringLiteral("/%1_20240101_0900.DataLog").arg(900000 + i),
                       DataLogBytes(QByteArray::number(900000 + i), s, 1, 1));
        }
        const QString address = newAddress();
        QProcess* p = startCli({QStringLiteral("--database"), address, QStringLiteral("history"),
                                QStringLiteral("import"), folder});
        QVERIFY(p->waitForStarted());
        // Killed once some files are in, wherever it stands then.
        QString error;
        {
            HistoryDatabase watch;
            // Polls through a second connection until 20 files are in, for at least 30 seconds
            // (6000 rounds of 5 ms) if that does not happen. A failed open is simply tried again
            // in the next round, as the import may still be setting up the database.
            for (int tries = 0; tries < 6000; ++tries) {
                if (watch.isOpen() || watch.open(ParseHistoryAddress(address), &error)) {
                    if (countRows(watch, QStringLiteral("downloads")) >= 20)
                        break;
                }
                if (p->state() == QProcess::NotRunning)
                    break;
                QTest::qWait(5);
            }
        }
        ::kill(pid_t(p->processId()), SIGKILL);
        p->waitForFinished();
        {
            HistoryDatabase db;
            QVERIFY2(db.open(ParseHistoryAddress(address), &error), qPrintable(error));
            const int done = countRows(db, QStringLiteral("downloads"));
            QVERIFY(done > 0);
            // Whole files only: each download with all its sessions and links.
            QCOMPARE(countRows(db, QStringLiteral("sessions")), done * 20);
            QCOMPARE(countRows(db, QStringLiteral("session_downloads")), done * 20);
            QCOMPARE(countRows(db, QStringLiteral("events")), done);
        }
        int rc = -1;
        // The same command on the same folder: files stored before the kill are already known, and
        // the others are added, up to 400 downloads and 8000 sessions.
        runCli({QStringLiteral("--database"), address, QStringLiteral("history"),
                QStringLiteral("import"), folder},
               &rc);
        QCOMPARE(rc, 0);
        HistoryDatabase db;
        QVERIFY(db.open(ParseHistoryAddress(address), &error));
        QCOMPARE(countRows(db, QStringLiteral("downloads")), files);
        QCOMPARE(countRows(db, QStringLiteral("sessions")), files * 20);
    }

    // Losing the database must not disturb a download from the instrument. The file is saved, the
    // record waits in the queue file, and a later recorder writes it once the database is back.
    void downloadWaitsInTheQueueWhileTheDatabaseIsDown()
    {
        test::SimRig rig;
        const QString address = newAddress();
        HistoryConfig config;
        config.address = ParseHistoryAddress(address);
        config.queuePath = rig.dir.filePath(QStringLiteral("HistoryQueue.jsonl"));
        config.technician = QStringLiteral("J. Smith");
        QString error;
        // The database exists and has the schema; the record of the read goes in.
        HistoryRecorder recorder(config);
        // The flows get only a pointer to the recorder. It is declared before them and so outlives
        // them.
        InstrumentFlows flows(*rig.channel, rig.folders, TheSystemClock());
        flows.setRecorder(&recorder);
        QVERIFY(flows.readInstrument(true).ok);
        QVERIFY2(flows.historyNote().isEmpty(), qPrintable(flows.historyNote()));

        // The database goes away in the middle of the download.
        const QString parked = rig.dir.filePath(QStringLiteral("parked.sqlite"));
        bool stopped = false;
        // Called while the simulated instrument is being read. It acts once, at the third request,
        // so the download has already begun when the database goes. The flag is set before the
        // work so that later reads do not repeat it.
        rig.onRead = [&] {
            if (stopped || rig.requests().size() < 3)
                return;
            stopped = true;
            if (postgres_) {
                const QString name = config.address.database;
                // New connections are barred before the existing ones are ended. The other way
                // round, the recorder could connect again between the two statements.
                QVERIFY(AdminStatement(
                    QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS false").arg(name), &error));
                QVERIFY(AdminStatement(
                    QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                   "WHERE datname = '%1'")
                        .arg(name),
                    &error));
            } else {
                QVERIFY(QFile::rename(config.address.path, parked));
                QFile::remove(config.address.path + QStringLiteral("-wal"));
                QFile::remove(config.address.path + QStringLiteral("-shm"));
                // The folder takes the place of the file so that SQLite can neither open the path
                // nor create a new, empty database there, which would accept the record.
                QVERIFY(QDir().mkpath(config.address.path));  // a folder where the file was
            }
        };
        const DownloadOutcome out = flows.loadNewData();
        // A failed check inside the callback leaves only the callback, so this confirms that it
        // got as far as starting the outage.
        QVERIFY(stopped);
        // The download itself succeeds and its file exists; the trouble with the history appears
        // only as a note and as one waiting record.
        QVERIFY(out.ok);
        QVERIFY(QFile::exists(out.path));
        QVERIFY(!flows.historyNote().isEmpty());
        QCOMPARE(recorder.waiting(), 1);

        // A sync while the database is still down keeps the record.
        QVERIFY(!recorder.sync().ok);
        QCOMPARE(recorder.waiting(), 1);

        if (postgres_) {
            QVERIFY(AdminStatement(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS true")
                                       .arg(config.address.database),
                                   &error));
        } else {
            // The folder has to go first, as the parked file returns to the same path.
            QVERIFY(QDir().rmdir(config.address.path));
            QVERIFY(QFile::rename(parked, config.address.path));
        }
        // The next start (another recorder on the same queue) writes it.
        HistoryRecorder restarted(config);
        const SyncOutcome synced = restarted.sync();
        QVERIFY2(synced.ok, qPrintable(synced.message));
        QCOMPARE(synced.written, 1);
        // Asked of the first recorder, although the second one did the writing: the number waiting
        // follows the shared queue file and not a count kept in the object.
        QCOMPARE(recorder.waiting(), 0);

        HistoryDatabase db;
        QVERIFY2(db.open(config.address, &error), qPrintable(error));
        HistoryStore store(db);
        const QList<DownloadRow> downloads =
            store.downloads(QStringLiteral("%1").arg(rig.state().serial), &error);
        QCOMPARE(int(downloads.size()), 1);
        QFile file(out.path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The stored hash must match the file saved on disk, so the waiting record still described
        // the right download.
        QCOMPARE(downloads.first().sha256, Sha256Hex(file.readAll()));
        QCOMPARE(downloads.first().technician, QStringLiteral("J. Smith"));
        const QList<HistoryEventRow> events = store.events(downloads.first().serial, &error);
        // The read was stored before the outage and the download after it, and the time line lists
        // them in that order.
        QCOMPARE(int(events.size()), 2);
        QCOMPARE(events[0].kind, QStringLiteral("read"));
        QVERIFY(events[0].detail.contains(QStringLiteral("settings")));
        QCOMPARE(events[1].kind, QStringLiteral("download"));
        // A second sync writes nothing again.
        QCOMPARE(recorder.sync().written, 0);
    }

    // The recorder keeps one connection between records and opens a new one when the database it
    // held went away: a server that ended the session, an SQLite file deleted and made anew. No
    // record may go where nobody finds it (the deleted file).
    void keptConnectionFollowsTheDatabase()
    {
        HistoryConfig config;
        config.address = ParseHistoryAddress(newAddress());
        config.queuePath = dir_.filePath(QStringLiteral("kept%1.jsonl").arg(++counter_));
        HistoryRecorder recorder(config);
        // A read record with only the serial filled in is enough here, because the serial alone
        // shows later which records arrived.
        auto read = [&](const QString& serial) {
            HistoryRecord r = recorder.newRecord(HistoryKind::Read);
            r.instrument.serial = serial;
            return r;
        };
        QVERIFY(recorder.record(read(QStringLiteral("501"))).written);
        // Qt keeps the names of its SQL connections for the whole process, so an unchanged list
        // shows that the second record used the connection of the first.
        const QStringList connections = QSqlDatabase::connectionNames();
        QVERIFY(recorder.connected());
        QVERIFY(recorder.record(read(QStringLiteral("502"))).written);
        // The same connection: none opened (and migrated) for the second record.
        QCOMPARE(QSqlDatabase::connectionNames(), connections);

        QString error;
        if (postgres_) {
            QVERIFY2(AdminStatement(
                         QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                        "WHERE datname = '%1'")
                             .arg(config.address.database),
                         &error),
                     qPrintable(error));
        } else {
            for (const QString& suffix :
                 {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
                QFile::remove(config.address.path + suffix);
        }
        // The recorder gets no notice of the loss and has to find it out with this record. The
        // record must go straight in, so nothing may be left waiting in the queue.
        const RecordOutcome third = recorder.record(read(QStringLiteral("503")));
        QVERIFY2(third.written, qPrintable(third.message));
        QCOMPARE(recorder.waiting(), 0);

        HistoryDatabase db;
        QVERIFY2(db.open(config.address, &error), qPrintable(error));
        HistoryStore store(db);
        QVERIFY(store.instrument(QStringLiteral("503"), &error));
        // The last check differs by engine. Ending a server session loses no data, so 501 is still
        // there on PostgreSQL; on SQLite its file was deleted and the new one starts with 503.
        QCOMPARE(store.instrument(QStringLiteral("501"), &error).has_value(), postgres_);
    }

    // A self test stays an event of the time line; a service record sets the due date.
    void serviceRecordsSetTheDueDate()
    {
        test::SimRig rig;
        HistoryConfig config;
        config.address = ParseHistoryAddress(newAddress());
        config.queuePath = rig.dir.filePath(QStringLiteral("q.jsonl"));
        config.serviceIntervalDays = 30;
        HistoryRecorder recorder(config);
        InstrumentFlows flows(*rig.channel, rig.folders, TheSystemClock());
        flows.setRecorder(&recorder);
        QVERIFY(flows.readInstrument(true).ok);
        QVERIFY(flows.runServiceCommand(ServiceCommand::Reset).ran);
        QVERIFY(flows.runServiceCommand(ServiceCommand::SelfTest).ok);
        QString error;
        const QString serial = QString::number(rig.state().serial);
        // The store belongs to the recorder and works on its connection, so it is not deleted
        // here, and it sees the records the flows have written.
        HistoryStore* store = recorder.store(&error);
        QVERIFY(store);
        QVERIFY(!store->instrument(serial, &error)->serviceDue);  // due now

        // Taken once, so that the record and the expected dates refer to the same day.
        const QDate today = QDate::currentDate();
        QVERIFY(recorder
                    .record(ServiceDone(recorder.newRecord(HistoryKind::ServiceRecord), serial,
                                        today, config.serviceIntervalDays))
                    .written);
        const InstrumentSummary inst = *store->instrument(serial, &error);
        QVERIFY(inst.serviceDue);
        // The due date is the day of the service plus the configured interval, here 30 days.
        QCOMPARE(*inst.serviceDue, today.addDays(30));
        QCOMPARE(inst.lastService, today);
        // Due on its day, overdue from the next.
        QVERIFY(!inst.overdue(*inst.serviceDue));
        QVERIFY(inst.overdue(inst.serviceDue->addDays(1)));
        QStringList kinds;
        for (const HistoryEventRow& e : store->events(serial, &error)) {
            // Service commands and service records are told apart by their action; an event
            // without one, such as the read, is listed by its kind.
            kinds << (e.action.isEmpty() ? e.kind : e.action);
            QCOMPARE(e.host, HistoryHostName());
        }
        // Sorted because only the set of events matters here, not their order in the time line.
        kinds.sort();
        QCOMPARE(kinds, (QStringList{"read", "reset", "selftest", "servicerecord"}));
    }
};

int main(int argc, char** argv)
{
    return RunOnEngine<HistoryTest>(argc, argv);
}

#include "tst_history.moc"
