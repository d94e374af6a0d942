// The sync queue against a real database: records the server refuses, a connection lost in the
// middle of a sync, cut and foreign lines, special files where the queue and its lock belong, and
// a full disk under the queue. The same cases on an SQLite file and on a PostgreSQL server (the
// program's argument "postgresql"; CTest runs it inside pg_virtualenv).
#include "tests/support/headlesscli.h"
#include "tests/support/specialfiles.h"
#include "tests/support/tinyfs.h"
#include "historyfixture.h"
#include "history/historyrecorder.h"
#include "history/historystore.h"

#include <QJsonDocument>
#include <QLockFile>
#include <QProcess>
#include <QSqlQuery>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace vek;
using namespace vek::test;

namespace {

constexpr QFileDevice::Permissions kNotPrivate = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                 | QFileDevice::ReadOther | QFileDevice::WriteOther;

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool AppendRaw(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Append) && f.write(bytes) == bytes.size();
}

// The rejected file's entries: the key of each record set aside (a line's entry has none).
QStringList RejectedKeys(const QString& path, QStringList* reasons = nullptr)
{
    QStringList keys;
    for (const QByteArray& line : ReadAll(path).split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        keys
            << o.value(QStringLiteral("record")).toObject().value(QStringLiteral("key")).toString();
        if (reasons)
            *reasons << o.value(QStringLiteral("reason")).toString();
    }
    return keys;
}

}  // namespace

class HistoryQueueTest : public EngineTest {
    Q_OBJECT
public:
    using EngineTest::EngineTest;

private:
    // A recorder on a fresh database (schema made) and a queue in a folder of its own.
    HistoryConfig newConfig(const QString& queueFolder = QString())
    {
        HistoryConfig c;
        c.address = ParseHistoryAddress(newAddress());
        const QString folder = queueFolder.isEmpty()
                                   ? dir_.filePath(QStringLiteral("q%1").arg(++counter_))
                                   : queueFolder;
        QDir().mkpath(folder);
        c.queuePath = folder + QStringLiteral("/HistoryQueue.jsonl");
        c.technicianFile = folder + QStringLiteral("/technician.conf");
        return c;
    }
    static HistoryRecord readRecord(const QString& technician)
    {
        HistoryRecord r = NewHistoryRecord(HistoryKind::Read, technician);
        r.instrument.serial = QStringLiteral("4711");
        r.instrument.type = 2;
        r.message = QStringLiteral("Read Instrument");
        return r;
    }
    // How often each key is stored.
    static QMap<QString, int> storedKeys(HistoryRecorder& recorder)
    {
        QString error;
        QMap<QString, int> keys;
        HistoryStore* s = recorder.store(&error);
        if (!s)
            return keys;
        QSqlQuery q(s->database().db());
        q.exec(QStringLiteral("SELECT event_key FROM events"));
        while (q.next())
            keys[q.value(0).toString()] += 1;
        return keys;
    }
    static bool sql(HistoryRecorder& recorder, const QString& statement)
    {
        QString error;
        HistoryStore* s = recorder.store(&error);
        if (s && s->database().exec(statement, &error))
            return true;
        qWarning("%s: %s", qPrintable(statement), qPrintable(error));
        return false;
    }
    // What a workshop's server may refuse: an event of this technician. "constraint" is a rule on
    // the record's own values; "trigger" aborts it as a maintenance trigger would.
    bool refuse(HistoryRecorder& recorder, const QString& how, const QString& technician)
    {
        if (how == QLatin1String("constraint")) {
            // SQLite adds no constraint to a table, but a column whose check reads the row.
            return sql(recorder, (postgres_ ? QStringLiteral("ALTER TABLE events ADD CONSTRAINT "
                                                             "test_guard CHECK (technician <> "
                                                             "'%1')")
                                            : QStringLiteral("ALTER TABLE events ADD COLUMN "
                                                             "test_guard INTEGER DEFAULT 0 "
                                                             "CHECK (technician <> '%1')"))
                                     .arg(technician));
        }
        if (how == QLatin1String("trigger") && postgres_) {
            return sql(recorder,
                       QStringLiteral("CREATE FUNCTION test_stop() RETURNS trigger AS $$ BEGIN "
                                      "RAISE EXCEPTION 'closed for maintenance'; END $$ "
                                      "LANGUAGE plpgsql"))
                   && sql(recorder, QStringLiteral("CREATE TRIGGER test_stop BEFORE INSERT ON "
                                                   "events FOR EACH ROW WHEN (NEW.technician = "
                                                   "'%1') EXECUTE FUNCTION test_stop()")
                                        .arg(technician));
        }
        if (how == QLatin1String("trigger")) {
            return sql(recorder, QStringLiteral("CREATE TRIGGER test_stop BEFORE INSERT ON events "
                                                "WHEN NEW.technician = '%1' BEGIN SELECT "
                                                "RAISE(ABORT, 'closed for maintenance'); END")
                                     .arg(technician));
        }
        // The workshop's administrator takes the right to add events from VekLink's user.
        return sql(recorder, QStringLiteral("REVOKE INSERT ON events FROM test_writer"));
    }
    bool mend(HistoryRecorder& recorder, const QString& how)
    {
        if (how == QLatin1String("constraint"))
            return postgres_ ? sql(recorder, QStringLiteral("ALTER TABLE events DROP CONSTRAINT "
                                                            "test_guard"))
                             : true;  // SQLite keeps the column; the record stays set aside
        if (how == QLatin1String("trigger"))
            return sql(recorder, QStringLiteral("DROP TRIGGER test_stop")
                                     + (postgres_ ? QStringLiteral(" ON events") : QString()));
        return sql(recorder, QStringLiteral("GRANT INSERT ON events TO test_writer"));
    }
    // veklink-cli copied into the queue's folder: that folder becomes its data folder.
    QString cliIn(const QString& folder)
    {
        const QString copy = folder + QStringLiteral("/veklink-cli");
        if (!QFile::exists(copy))
            QFile::copy(QStringLiteral(VEKLINK_CLI), copy);
        return copy;
    }
    int runCli(const QString& program, const QStringList& args, QByteArray* out, QByteArray* err)
    {
        QProcess p;
        QProcessEnvironment env = Headless();
        env.insert(QStringLiteral("HOME"), QFileInfo(program).absolutePath());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QFileInfo(program).absolutePath());
        p.setProcessEnvironment(env);
        p.start(program, args);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        *out = p.readAllStandardOutput();
        *err = p.readAllStandardError();
        return p.exitCode();
    }

private slots:
    void initTestCase()
    {
        skipWithoutEngine();
        // A file made with the usual mask would be readable by everyone.
        ::umask(022);
    }

    void refusedRecordsAndTheRestArriveOnce_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("setAside");
        // The record's own values break a rule of the schema: it can never be written.
        QTest::newRow("constraint") << QStringLiteral("constraint") << true;
        // The server's own setup refuses for now: the record waits until that is mended.
        QTest::newRow("trigger that aborts") << QStringLiteral("trigger") << false;
        if (postgres_)
            QTest::newRow("revoked right") << QStringLiteral("revoked") << false;
    }
    void refusedRecordsAndTheRestArriveOnce()
    {
        QFETCH(QString, how);
        QFETCH(bool, setAside);
        HistoryConfig config = newConfig();
        if (how == QLatin1String("revoked")) {
            // VekLink's user is not the owner: the owner may take its rights.
            QString error;
            const QString password = qEnvironmentVariable("PGPASSWORD");
            AdminStatement(QStringLiteral("DROP ROLE IF EXISTS test_writer"), &error);
            QVERIFY2(
                AdminStatement(
                    QStringLiteral("CREATE ROLE test_writer LOGIN PASSWORD '%1'").arg(password),
                    &error),
                qPrintable(error));
            HistoryRecorder owner(config);
            QVERIFY(owner.store(&error));
            QVERIFY(sql(owner, QStringLiteral("GRANT ALL ON ALL TABLES IN SCHEMA public TO "
                                              "test_writer")));
            QVERIFY(sql(owner, QStringLiteral("GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO "
                                              "test_writer")));
            config.address.user = QStringLiteral("test_writer");
        }
        HistoryRecorder recorder(config);
        QString error;
        QVERIFY2(recorder.store(&error), qPrintable(error));
        const HistoryRecord first = readRecord(QStringLiteral("Anna")),
                            refused = readRecord(QStringLiteral("Refused")),
                            last = readRecord(QStringLiteral("Ben"));
        HistoryQueue queue(config.queuePath);
        for (const HistoryRecord& r : {first, refused, last})
            QVERIFY2(queue.append(r, &error), qPrintable(error));
        // A queue an older program made readable for everyone.
        QVERIFY(QFile::setPermissions(config.queuePath,
                                      QFile::permissions(config.queuePath) | QFile::ReadOther));
        if (how == QLatin1String("revoked")) {
            HistoryConfig ownerConfig = config;
            ownerConfig.address.user = qEnvironmentVariable("PGUSER");
            HistoryRecorder owner(ownerConfig);
            QVERIFY(refuse(owner, how, refused.technician));
        } else {
            QVERIFY(refuse(recorder, how, refused.technician));
        }

        const SyncOutcome s = recorder.sync();
        QVERIFY2(s.ok, qPrintable(s.message));
        QCOMPARE(s.written, how == QLatin1String("revoked") ? 0 : 2);
        QCOMPARE(s.setAside, setAside ? 1 : 0);
        QCOMPARE(s.waiting, setAside ? 0 : (how == QLatin1String("revoked") ? 3 : 1));
        QCOMPARE(RejectedKeys(queue.rejectedPath()),
                 setAside ? QStringList{refused.key} : QStringList{});
        if (setAside) {
            QCOMPARE(int(s.refused.size()), 1);
            QCOMPARE(s.rejectedTotal, 1);
            QVERIFY(s.summary().endsWith(QStringLiteral(", 1 set aside in ")
                                         + QDir::toNativeSeparators(queue.rejectedPath())));
            QVERIFY((QFile::permissions(queue.rejectedPath()) & kNotPrivate) == 0);
        } else {
            QVERIFY(!s.message.isEmpty());
            QVERIFY(!QFile::exists(queue.rejectedPath()));
            // Written back with the wearers' names in it: the owner's only.
            if (how != QLatin1String("revoked"))
                QVERIFY((QFile::permissions(config.queuePath) & kNotPrivate) == 0);
        }

        // The command line says the same and exits 1, for a refusal of either sort.
        const HistoryRecord another = readRecord(QStringLiteral("Refused"));
        QVERIFY(queue.append(another, &error));
        QByteArray out, err;
        QCOMPARE(runCli(cliIn(QFileInfo(config.queuePath).absolutePath()),
                        {QStringLiteral("--database"), config.address.display(),
                         QStringLiteral("history"), QStringLiteral("sync")},
                        &out, &err),
                 1);
        if (setAside) {
            QVERIFY2(
                out.contains(", 1 set aside in "
                             + QFile::encodeName(QDir::toNativeSeparators(queue.rejectedPath()))),
                out.constData());
            QVERIFY2(err.contains(another.key.toLatin1() + " set aside: "), err.constData());
            QVERIFY2(err.contains("1 set aside earlier"), err.constData());
        } else {
            QVERIFY2(out.contains(how == QLatin1String("revoked") ? " 4 waiting" : " 2 waiting"),
                     out.constData());
            QVERIFY2(err.contains("stays in the queue"), err.constData());
        }

        // Mended by the workshop: what waited arrives; what was set aside stays out.
        if (how == QLatin1String("revoked")) {
            HistoryConfig ownerConfig = config;
            ownerConfig.address.user = qEnvironmentVariable("PGUSER");
            HistoryRecorder owner(ownerConfig);
            QVERIFY(mend(owner, how));
        } else {
            QVERIFY(mend(recorder, how));
        }
        const SyncOutcome again = recorder.sync();
        QVERIFY2(again.ok, qPrintable(again.message));
        QCOMPARE(again.waiting, 0);
        QCOMPARE(again.setAside, 0);
        QMap<QString, int> expected{{first.key, 1}, {last.key, 1}};
        if (!setAside) {
            expected.insert(refused.key, 1);
            expected.insert(another.key, 1);
        }
        QCOMPARE(storedKeys(recorder), expected);
        QCOMPARE(RejectedKeys(queue.rejectedPath()),
                 setAside ? QStringList({refused.key, another.key}) : QStringList{});
        QVERIFY(!QFile::exists(config.queuePath));
    }

    // A connection lost in the middle of a sync (the server stopped under it) and a refused
    // record in the same queue: each other record arrives exactly once.
    void connectionLostMidSyncDeliversEachRecordOnce()
    {
        if (!postgres_)
            QSKIP("a lost connection needs the server");
        HistoryConfig config = newConfig();
        HistoryRecorder recorder(config);
        QString error;
        QVERIFY2(recorder.store(&error), qPrintable(error));
        const QList<HistoryRecord> records = {
            readRecord(QStringLiteral("Anna")), readRecord(QStringLiteral("Refused")),
            readRecord(QStringLiteral("Cut")), readRecord(QStringLiteral("Ben")),
            readRecord(QStringLiteral("Carl"))};
        HistoryQueue queue(config.queuePath);
        for (const HistoryRecord& r : records)
            QVERIFY(queue.append(r, &error));
        QVERIFY(refuse(recorder, QStringLiteral("constraint"), QStringLiteral("Refused")));
        // The server goes away while it writes the third record, and takes no one back.
        QVERIFY(
            sql(recorder, QStringLiteral("CREATE FUNCTION test_cut() RETURNS trigger AS $$ "
                                         "BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); "
                                         "RETURN NEW; END $$ LANGUAGE plpgsql")));
        QVERIFY(sql(recorder, QStringLiteral("CREATE TRIGGER test_cut BEFORE INSERT ON events FOR "
                                             "EACH ROW WHEN (NEW.technician = 'Cut') EXECUTE "
                                             "FUNCTION test_cut()")));
        QVERIFY(AdminStatement(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS false")
                                   .arg(config.address.database),
                               &error));

        const SyncOutcome cut = recorder.sync();
        QVERIFY(!cut.ok);
        QVERIFY(!cut.message.isEmpty());
        QCOMPARE(cut.written, 1);
        QCOMPARE(cut.setAside, 1);
        QCOMPARE(cut.waiting, 3);
        // While it is down, a sync changes nothing.
        const SyncOutcome down = recorder.sync();
        QVERIFY(!down.ok);
        QCOMPARE(down.waiting, 3);

        QVERIFY(AdminStatement(
            QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS true").arg(config.address.database),
            &error));
        QVERIFY(sql(recorder, QStringLiteral("DROP TRIGGER test_cut ON events")));
        const SyncOutcome back = recorder.sync();
        QVERIFY2(back.ok, qPrintable(back.message));
        QCOMPARE(back.written, 3);
        QCOMPARE(back.waiting, 0);
        QCOMPARE(recorder.sync().written, 0);
        QMap<QString, int> expected;
        for (const HistoryRecord& r : records)
            if (r.technician != QLatin1String("Refused"))
                expected.insert(r.key, 1);
        QCOMPARE(storedKeys(recorder), expected);
        QCOMPARE(RejectedKeys(queue.rejectedPath()), QStringList{records[1].key});
    }

    // Lines a full disk, a killed program or another hand left in the queue.
    void linesThatAreNoRecord_data()
    {
        QTest::addColumn<QByteArray>("left");
        QTest::addColumn<int>("unreadable");
        QTest::newRow("cut last line") << QByteArray("{\"key\":\"k1\",\"kind\":\"re") << 1;
        QTest::newRow("cut line with its end") << QByteArray("{\"key\":\"k1\",\"kin\n") << 1;
        QTest::newRow("not JSON") << QByteArray("hello\n\xff\xfe\n") << 2;
        QTest::newRow("no key") << QByteArray(
            "{\"kind\":\"read\",\"timeUtc\":\"2026-01-01T00:00:00Z\"}\n")
                                << 1;
        QTest::newRow("download not whole") << QByteArray(
            "{\"key\":\"k2\",\"kind\":\"download\",\"timeUtc\":"
            "\"2026-01-01T00:00:00Z\",\"bytes\":\"@@@\"}\n")
                                            << 1;
        QTest::newRow("blank lines") << QByteArray("\n  \n") << 0;
    }
    void linesThatAreNoRecord()
    {
        QFETCH(QByteArray, left);
        QFETCH(int, unreadable);
        HistoryConfig config = newConfig();
        HistoryRecorder recorder(config);
        HistoryQueue queue(config.queuePath);
        QString error;
        const HistoryRecord before = readRecord(QStringLiteral("Anna")),
                            after = readRecord(QStringLiteral("Ben"));
        QVERIFY(queue.append(before, &error));
        // A queue an older program made readable for everyone.
        QVERIFY(QFile::setPermissions(config.queuePath,
                                      QFile::permissions(config.queuePath) | QFile::ReadOther));
        QVERIFY(AppendRaw(config.queuePath, left));
        QVERIFY2(queue.append(after, &error), qPrintable(error));
        QVERIFY((QFile::permissions(config.queuePath) & kNotPrivate) == 0);

        QueueContent content;
        QVERIFY(queue.read(&content, &error));
        QCOMPARE(int(content.records.size()), 2);
        QCOMPARE(content.records[1].key, after.key);
        QCOMPARE(content.unreadable, unreadable);
        QCOMPARE(recorder.waiting(), 2);

        const SyncOutcome s = recorder.sync();
        QVERIFY2(s.ok, qPrintable(s.message));
        QCOMPARE(s.written, 2);
        QCOMPARE(s.setAside, unreadable);
        QCOMPARE(s.waiting, 0);
        QCOMPARE(storedKeys(recorder), (QMap<QString, int>{{before.key, 1}, {after.key, 1}}));
        QStringList reasons;
        QCOMPARE(int(RejectedKeys(queue.rejectedPath(), &reasons).size()), unreadable);
        for (const QString& reason : reasons)
            QVERIFY2(reason.startsWith(QStringLiteral("The line is no record")),
                     qPrintable(reason));
        // The lines are kept as they were, for a person to look at.
        if (unreadable > 0 && left.startsWith('{'))
            QVERIFY(ReadAll(queue.rejectedPath()).contains(left.trimmed().replace('"', "\\\"")));
    }

    // Something that is no regular file where the queue or its lock belongs: every use of the
    // queue says so and ends, none waits for ever.
    void specialFilesHoldNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("at");
        QTest::newRow("FIFO at the queue") << QStringLiteral("fifo") << QString();
        QTest::newRow("folder at the queue") << QStringLiteral("folder") << QString();
        QTest::newRow("folder at the lock") << QStringLiteral("folder") << QStringLiteral(".lock");
        QTest::newRow("lock held by a program")
            << QStringLiteral("held") << QStringLiteral(".lock");
        QTest::newRow("FIFO at the rejected file")
            << QStringLiteral("fifo") << QStringLiteral("rejected");
    }
    void specialFilesHoldNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, at);
        const QString folder = dir_.filePath(QStringLiteral("special%1").arg(++counter_));
        HistoryConfig config = newConfig(folder);
        HistoryQueue queue(config.queuePath);
        QString error;
        const HistoryRecord held = readRecord(QStringLiteral("Anna"));
        const HistoryRecord bad = readRecord(QStringLiteral("Refused"));
        const bool atQueue = at.isEmpty();
        if (!atQueue) {
            QVERIFY(queue.append(held, &error));
            QVERIFY(AppendRaw(config.queuePath, "no record\n"));
        }
        const QString special = atQueue                           ? config.queuePath
                                : at == QLatin1String("rejected") ? queue.rejectedPath()
                                                                  : config.queuePath + at;
        // This test program holds the lock as a program that hangs while it writes would.
        QLockFile holder(special);
        if (kind == QLatin1String("held"))
            QVERIFY(holder.tryLock(0));
        else
            QVERIFY(MakeSpecialFile(kind, special));

        HistoryRecorder recorder(config);
        QCOMPARE(recorder.waiting(), atQueue ? 0 : 1);
        const bool appended = queue.append(bad, &error);
        QCOMPARE(appended, !atQueue && at == QLatin1String("rejected"));
        if (!appended)
            QVERIFY2(error.contains(QDir::toNativeSeparators(special)), qPrintable(error));
        if (kind == QLatin1String("held"))
            QVERIFY2(error.contains(QStringLiteral("in use by %1 (process %2 ")
                                        .arg(QCoreApplication::applicationName())
                                        .arg(QCoreApplication::applicationPid())),
                     qPrintable(error));

        const SyncOutcome s = recorder.sync();
        QVERIFY(!s.ok);
        QVERIFY2(s.message.contains(QDir::toNativeSeparators(special)), qPrintable(s.message));
        QCOMPARE(s.setAside, 0);
        if (!atQueue) {
            // The records went in; the queue keeps them until it can be settled, and the next
            // sync finds them known.
            QVERIFY(ReadAll(config.queuePath).contains(held.key.toLatin1()));
            QVERIFY(ReadAll(config.queuePath).contains("no record"));
        }

        // The command line says so too, with the counts, and exits 1.
        QByteArray out, err;
        const int code = runCli(cliIn(folder),
                                {QStringLiteral("--database"), config.address.display(),
                                 QStringLiteral("history"), QStringLiteral("sync")},
                                &out, &err);
        QCOMPARE(code, 1);
        QVERIFY2(out.startsWith("Synced "), out.constData());
        QVERIFY2(err.contains(QFile::encodeName(QDir::toNativeSeparators(special))),
                 err.constData());
    }

    // A disk that fills while the queue is written: no record is lost, no line is cut.
    void fullDiskKeepsEveryRecord_data()
    {
        QTest::addColumn<QString>("step");
        // The sync delivers two records and must write the third back.
        QTest::newRow("rewrite") << QStringLiteral("rewrite");
        // The sync must add a refused record to the rejected file first.
        QTest::newRow("set aside") << QStringLiteral("set aside");
        // An action's record is queued.
        QTest::newRow("append") << QStringLiteral("append");
    }
    void fullDiskKeepsEveryRecord()
    {
        QFETCH(QString, step);
        TinyFileSystem disk(64);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.why()));
        HistoryConfig config = newConfig(disk.path());
        HistoryRecorder recorder(config);
        QString error;
        QVERIFY2(recorder.store(&error), qPrintable(error));
        HistoryQueue queue(config.queuePath);
        const QList<HistoryRecord> records = {readRecord(QStringLiteral("Anna")),
                                              readRecord(QStringLiteral("Held")),
                                              readRecord(QStringLiteral("Ben"))};
        for (const HistoryRecord& r : records)
            QVERIFY(queue.append(r, &error));
        const QByteArray queued = ReadAll(config.queuePath);
        QVERIFY(refuse(recorder,
                       step == QLatin1String("set aside") ? QStringLiteral("constraint")
                                                          : QStringLiteral("trigger"),
                       QStringLiteral("Held")));
        disk.fill(QStringLiteral("filler"));

        if (step == QLatin1String("append")) {
            // Larger than what is left of the queue file's last block.
            HistoryRecord late = readRecord(QStringLiteral("Late"));
            late.message = QString(8192, u'x');
            QVERIFY(!queue.append(late, &error));
            QVERIFY2(error.contains(QDir::toNativeSeparators(config.queuePath)), qPrintable(error));
            QCOMPARE(ReadAll(config.queuePath), queued);
            return;
        }
        const SyncOutcome s = recorder.sync();
        QVERIFY(!s.ok);
        QVERIFY2(s.message.contains(QDir::toNativeSeparators(disk.path())), qPrintable(s.message));
        QCOMPARE(s.setAside, 0);
        QCOMPARE(ReadAll(config.queuePath), queued);
        QCOMPARE(RejectedKeys(queue.rejectedPath()), QStringList{});
        QCOMPARE(s.waiting, 3);

        // Room again: the next sync finds two known, and settles.
        QVERIFY(QFile::remove(disk.filePath(QStringLiteral("filler"))));
        // SQLite keeps its check: there the record is set aside now.
        QVERIFY(mend(recorder, step == QLatin1String("set aside") ? QStringLiteral("constraint")
                                                                  : QStringLiteral("trigger")));
        const SyncOutcome again = recorder.sync();
        QVERIFY2(again.ok, qPrintable(again.message));
        QCOMPARE(again.known, 2);
        QCOMPARE(again.waiting, 0);
        QCOMPARE(int(storedKeys(recorder).size()), again.setAside == 1 ? 2 : 3);
    }
};

int main(int argc, char** argv)
{
    return RunOnEngine<HistoryQueueTest>(argc, argv);
}

#include "tst_historyqueue.moc"
