// The history as a file and in another database, on a real SQLite file and a real PostgreSQL
// server (the program's argument "postgresql"): a copy from SQLite that a second run leaves as it
// is, a backup taken while another program imports, a backup onto a full disk, the refusals.
#include "historyfixture.h"
#include "tests/support/headlesscli.h"
#include "tests/support/pdftext.h"
#include "tests/support/tinyfs.h"
#include "history/historycopy.h"
#include "history/historyimport.h"
#include "history/historystore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QtTest>

#include <algorithm>
#include <map>
#include <sys/stat.h>

using namespace vek;
using namespace vek::test;

namespace {

// Every table's content by what identifies a row, never by the ids each database numbers for
// itself; rows sorted here, since the engines sort text by different rules.
const std::map<QString, QString> kTableContent = {
    {QStringLiteral("instruments"),
     QStringLiteral("SELECT serial, type, firmware, radio, first_seen, last_seen, "
                    "operating_minutes, pressurizations FROM instruments")},
    {QStringLiteral("events"),
     QStringLiteral("SELECT e.event_key, i.serial, e.time_utc, e.host, e.technician, e.kind, "
                    "e.action, e.ok, e.message, e.detail FROM events e "
                    "LEFT JOIN instruments i ON i.id = e.instrument_id")},
    {QStringLiteral("downloads"),
     QStringLiteral("SELECT d.sha256, i.serial, e.event_key, d.time_utc, d.host, d.technician, "
                    "d.file_name, d.size, d.complete, d.firmware, d.operating_minutes, "
                    "d.pressurizations, d.image, d.incomplete_reason FROM downloads d "
                    "JOIN instruments i ON i.id = d.instrument_id "
                    "LEFT JOIN events e ON e.id = d.event_id")},
    {QStringLiteral("sessions"),
     QStringLiteral("SELECT i.serial, s.start_minutes, s.start_iso, s.shown_iso, s.old_firmware, "
                    "s.duration_min, s.name, s.name_key, w.name_key, s.alarms, s.stats "
                    "FROM sessions s JOIN instruments i ON i.id = s.instrument_id "
                    "LEFT JOIN wearers w ON w.id = s.wearer_id")},
    {QStringLiteral("session_downloads"),
     QStringLiteral("SELECT i.serial, s.start_minutes, d.sha256 FROM session_downloads sd "
                    "JOIN sessions s ON s.id = sd.session_id "
                    "JOIN instruments i ON i.id = s.instrument_id "
                    "JOIN downloads d ON d.id = sd.download_id")},
    {QStringLiteral("wearers"), QStringLiteral("SELECT name_key FROM wearers")},
    {QStringLiteral("schema_version"), QStringLiteral("SELECT version FROM schema_version")},
};

using Content = std::map<QString, QStringList>;

QStringList TablesOf(HistoryDatabase& db)
{
    QSqlQuery q(db.db());
    q.exec(db.engine() == HistoryEngine::Sqlite
               ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                "AND name NOT LIKE 'sqlite%'")
               : QStringLiteral("SELECT table_name FROM information_schema.tables "
                                "WHERE table_schema = current_schema()"));
    QStringList tables;
    while (q.next())
        tables << q.value(0).toString();
    tables.sort();
    return tables;
}

// The content of every table; a table the comparison does not know shows as such, so that a
// new table cannot slip past it.
Content ContentOf(const QString& address)
{
    HistoryDatabase db;
    QString error;
    Content content;
    if (!db.open(ParseHistoryAddress(address), &error)) {
        content[QStringLiteral("error")] = QStringList{error};
        return content;
    }
    for (const QString& table : TablesOf(db)) {
        const auto it = kTableContent.find(table);
        if (it == kTableContent.end()) {
            content[table] = QStringList{QStringLiteral("a table the comparison does not know")};
            continue;
        }
        QSqlQuery q(db.db());
        if (!q.exec(it->second)) {
            content[table] = QStringList{q.lastError().text()};
            continue;
        }
        QStringList rows;
        while (q.next()) {
            QStringList cells;
            for (int c = 0; c < q.record().count(); ++c) {
                const QVariant v = q.value(c);
                cells << (v.isNull() ? QStringLiteral("NULL")
                          : v.metaType() == QMetaType::fromType<QByteArray>()
                              ? QString::fromLatin1(v.toByteArray().toHex())
                              : v.toString());
            }
            rows << cells.join(QStringLiteral(" | "));
        }
        rows.sort();
        content[table] = rows;
    }
    return content;
}

void CompareContent(const Content& actual, const Content& expected)
{
    QStringList a, e;
    for (const auto& [table, rows] : actual)
        a << table;
    for (const auto& [table, rows] : expected)
        e << table;
    QCOMPARE(a, e);
    for (const auto& [table, rows] : expected) {
        const QStringList& got = actual.at(table);
        for (qsizetype i = 0; i < qMin(got.size(), rows.size()); ++i)
            QVERIFY2(got[i] == rows[i], qPrintable(table + QStringLiteral(":\n  ") + got[i]
                                                   + QStringLiteral("\n  ") + rows[i]));
        QVERIFY2(got.size() == rows.size(), qPrintable(table));
    }
}

// A few sessions each: a file written half-way would show as a download with fewer.
constexpr int kSessionsPerFile = 3;

QStringList ManyFiles(const QString& folder, int count)
{
    const quint32 base = quint32(QDate(2000, 1, 1).daysTo(QDate(2026, 1, 5))) * kDay;
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QByteArray serial = QByteArray::number(5000 + i % 40);
        QList<SessionSpec> sessions;
        for (int s = 0; s < kSessionsPerFile; ++s)
            sessions.append({base + quint32(i * kSessionsPerFile + s) * 60, 4,
                             "Wearer " + QByteArray::number(i % 7), 0});
        const QString path = QStringLiteral("%1/%2_%3.DataLog")
                                 .arg(folder, QString::fromLatin1(serial))
                                 .arg(i, 4, 10, QLatin1Char('0'));
        WriteBytes(path, DataLogBytes(serial, sessions, 600 + i, 20 + i));
        files << path;
    }
    return files;
}

}  // namespace

class HistoryFilesTest : public EngineTest {
    Q_OBJECT
public:
    using EngineTest::EngineTest;

private:
    QString newSqlite() { return NewTestDatabase(false, dir_, &counter_); }

    QByteArray runCli(const QStringList& args, int* exitCode, QByteArray* err = nullptr)
    {
        const CliOutput r = RunCliWith(args, QProcessEnvironment::systemEnvironment());
        *exitCode = r.code;
        if (err)
            *err = r.err;
        return r.out;
    }

    // A history with every kind of record: downloads with their sessions, an identity read, a
    // failed service command, a tag written before any instrument, and a kind this program
    // does not know yet (a newer program's record, which a copy carries all the same).
    void fill(const QString& address)
    {
        HistoryDatabase db;
        QString error;
        QVERIFY2(db.open(ParseHistoryAddress(address), &error), qPrintable(error));
        HistoryStore store(db);
        const QString folder = newFolder();
        MakeWorkshopFolder(folder);
        QStringList problems;
        ImportDataLogs(store, CollectDataLogFiles({folder}, &problems),
                       NewHistoryRecord(HistoryKind::Download, QStringLiteral("tester")));
        HistoryRecord read = NewHistoryRecord(HistoryKind::Read, QStringLiteral("Anna"));
        read.instrument = {QStringLiteral("1001"), 3, QStringLiteral("3.14"),
                           QStringLiteral("radio 2")};
        read.detail =
            QJsonObject{{QStringLiteral("settings"), QJsonObject{{QStringLiteral("alarm"), 55}}}};
        HistoryRecord service = NewHistoryRecord(HistoryKind::Service, QStringLiteral("Ben"));
        service.action = HistoryActionText(HistoryAction::SelfTest);
        service.instrument.serial = QStringLiteral("1002");
        service.ok = false;
        service.message = QStringLiteral("Communication Error.");
        HistoryRecord tag = NewHistoryRecord(HistoryKind::Tag, QStringLiteral("Ben"));
        tag.detail = QJsonObject{{QStringLiteral("name"), QStringLiteral("Jones")}};
        HistoryRecord newer = NewHistoryRecord(HistoryKind::Read, QStringLiteral("Cleo"));
        newer.kind = QStringLiteral("checkout");
        newer.instrument.serial = QStringLiteral("20345");
        newer.detail = QJsonObject{{QStringLiteral("set"), QStringLiteral("BA-07")}};
        for (const HistoryRecord& r : {read, service, tag, newer})
            QCOMPARE(store.write(r, &error), WriteResult::Written);
        // The workshop's own records: a register entry and its change, a service record and
        // its correction.
        const QList<QStringList> workshop = {
            {"register", "1001", "--set", "BA-07", "--station", "Central", "--cylinder-kind",
             "composite", "--cylinder-made", "2015-03"},
            {"register", "1001", "--vehicle", "HLF 20"},
            {"register", "1002", "--set", "BA-08", "--station", "North"},
            {"service", "1001", "--date", "2026-11-03", "--technician", "Anna Miller", "--check",
             "Visual inspection=pass", "--check", "Alarm test=fail:80 dB", "--remarks",
             "Sounder weak"},
        };
        for (const QStringList& args : workshop) {
            int rc = -1;
            QByteArray err;
            runCli(QStringList{QStringLiteral("--database"), address, QStringLiteral("history")}
                       + args,
                   &rc, &err);
            QVERIFY2(rc == 0, err.constData());
        }
    }

    // The id of the newest service record of the instrument, as history show --json lists it.
    QString serviceId(const QString& address, const QString& serial)
    {
        int rc = -1;
        const QJsonObject shown =
            QJsonDocument::fromJson(
                runCli({QStringLiteral("--database"), address, QStringLiteral("history"),
                        QStringLiteral("show"), serial, QStringLiteral("--json")},
                       &rc))
                .object();
        const QJsonArray services = shown.value(QLatin1String("services")).toArray();
        return services.isEmpty()
                   ? QString()
                   : QString::number(services.last().toObject().value("id").toInteger());
    }

    static QString pdfText(const QString& path)
    {
        return PdfPageTexts(path, {QStringLiteral("-layout")}).join(u' ');
    }

private slots:
    void initTestCase() { skipWithoutEngine(); }

    // From an SQLite file into the engine under test (the shared server on the PostgreSQL run);
    // the copy's backup back into a fresh file holds the same again.
    void copyMovesEveryRecordAndASecondRunAddsNothing()
    {
        const QString source = newSqlite();
        fill(source);
        const Content before = ContentOf(source);
        QVERIFY(!before.count(QStringLiteral("error")));
        const QString target = newAddress();
        int rc = -1;
        QByteArray err;
        QByteArray out = runCli({QStringLiteral("--database"), source, QStringLiteral("history"),
                                 QStringLiteral("copy"), QStringLiteral("--to"), target},
                                &rc, &err);
        QVERIFY2(rc == 0, err.constData());
        const int records = before.at(QStringLiteral("events")).size();
        QVERIFY2(out.contains(QStringLiteral("Copied %1 records").arg(records).toUtf8())
                     && out.contains("; 0 already there."),
                 out.constData());
        CompareContent(ContentOf(target), before);

        out = runCli({QStringLiteral("--database"), source, QStringLiteral("history"),
                      QStringLiteral("copy"), QStringLiteral("--to"), target},
                     &rc, &err);
        QVERIFY2(rc == 0, err.constData());
        QVERIFY2(out.contains("Copied 0 records")
                     && out.contains(QStringLiteral("; %1 already there.").arg(records).toUtf8()),
                 out.constData());
        CompareContent(ContentOf(target), before);

        // What came into the source since is all a third run copies.
        {
            HistoryDatabase db;
            QString error;
            QVERIFY2(db.open(ParseHistoryAddress(source), &error), qPrintable(error));
            HistoryStore store(db);
            HistoryRecord later = NewHistoryRecord(HistoryKind::Read, QStringLiteral("Dana"));
            later.instrument.serial = QStringLiteral("1002");
            QCOMPARE(store.write(later, &error), WriteResult::Written);
        }
        out = runCli({QStringLiteral("--database"), source, QStringLiteral("history"),
                      QStringLiteral("copy"), QStringLiteral("--to"), target},
                     &rc, &err);
        QVERIFY2(rc == 0, err.constData());
        QVERIFY2(out.contains("Copied 1 record ")
                     && out.contains(QStringLiteral("; %1 already there.").arg(records).toUtf8()),
                 out.constData());
        CompareContent(ContentOf(target), ContentOf(source));

        // A backup of the target brought back into an empty file.
        const QString backup = dir_.filePath(QStringLiteral("moved%1.sqlite").arg(++counter_));
        runCli({QStringLiteral("--database"), target, QStringLiteral("history"),
                QStringLiteral("backup"), backup},
               &rc, &err);
        QVERIFY2(rc == 0, err.constData());
        const QString back = newSqlite();
        runCli(
            {QStringLiteral("--database"), back, QStringLiteral("history"), QStringLiteral("copy"),
             QStringLiteral("--from"), backup, QStringLiteral("--to"), backup},
            &rc, &err);
        QCOMPARE(rc, 2);  // the same file as source and target
        QVERIFY2(err.contains("is both the source and the target"), err.constData());
        const QString fresh = newSqlite();
        runCli(
            {QStringLiteral("--database"), back, QStringLiteral("history"), QStringLiteral("copy"),
             QStringLiteral("--from"), backup, QStringLiteral("--to"), fresh},
            &rc, &err);
        QVERIFY2(rc == 0, err.constData());
        CompareContent(ContentOf(fresh), ContentOf(source));
    }

    // The certificate and the due list of a history on the engine under test, through the
    // program: the record's checks and fingerprint on the page, the items under their stations.
    void certificateAndDueListFromTheHistory()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (Debian package poppler-utils) reads the PDFs back");
        const QString address = newAddress();
        fill(address);
        const QString id = serviceId(address, QStringLiteral("1001"));
        QVERIFY(!id.isEmpty());
        const QString folder = newFolder();
        QDir().mkpath(folder);
        const QString cert = folder + QStringLiteral("/certificate.pdf");
        int rc = -1;
        QByteArray err;
        const QByteArray said =
            runCli({QStringLiteral("--database"), address, QStringLiteral("history"),
                    QStringLiteral("certificate"), id, QStringLiteral("--pdf"), cert},
                   &rc, &err);
        QVERIFY2(rc == 0, err.constData());
        const QRegularExpressionMatch fp =
            QRegularExpression(QStringLiteral("fingerprint ([0-9a-f]{16})"))
                .match(QString::fromUtf8(said));
        QVERIFY2(fp.hasMatch(), said.constData());
        const QString text = pdfText(cert);
        for (const QString& expected :
             {QStringLiteral("Record ") + id, QStringLiteral("fingerprint ") + fp.captured(1),
              QStringLiteral("BA-07"), QStringLiteral("Central"), QStringLiteral("Anna Miller"),
              QStringLiteral("Sounder weak"), QStringLiteral("2026-11-03")})
            QVERIFY2(text.contains(expected),
                     qPrintable(expected + QStringLiteral(" in:\n") + text));
        QVERIFY2(
            text.contains(QRegularExpression(QStringLiteral("Visual inspection\\s+pass\\s+-")))
                && text.contains(QRegularExpression(QStringLiteral("Alarm test\\s+FAIL\\s+80 dB"))),
            qPrintable(text));

        // The fingerprint is the content's: the record copied into another database keeps it.
        const QString moved = newSqlite();
        runCli({QStringLiteral("--database"), address, QStringLiteral("history"),
                QStringLiteral("copy"), QStringLiteral("--to"), moved},
               &rc, &err);
        QVERIFY2(rc == 0, err.constData());
        const QByteArray again =
            runCli({QStringLiteral("--database"), moved, QStringLiteral("history"),
                    QStringLiteral("certificate"), serviceId(moved, QStringLiteral("1001")),
                    QStringLiteral("--pdf"), folder + QStringLiteral("/copied.pdf")},
                   &rc, &err);
        QVERIFY2(rc == 0, err.constData());
        QVERIFY2(again.contains(fp.captured(1).toUtf8()), again.constData());

        const QString due = folder + QStringLiteral("/due.pdf");
        runCli({QStringLiteral("--database"), address, QStringLiteral("history"),
                QStringLiteral("due"), QStringLiteral("--pdf"), due},
               &rc, &err);
        QVERIFY2(rc == 0, err.constData());
        const QString list = pdfText(due);
        const qsizetype central = list.indexOf(QStringLiteral("Station Central"));
        const qsizetype north = list.indexOf(QStringLiteral("Station North"));
        const qsizetype none = list.indexOf(QStringLiteral("No station registered"));
        QVERIFY2(central >= 0 && north > central && none > north, qPrintable(list));
        QVERIFY2(list.indexOf(QStringLiteral("BA-07")) > central
                     && list.indexOf(QStringLiteral("BA-07")) < north
                     && list.indexOf(QStringLiteral("BA-08")) > north
                     && list.indexOf(QStringLiteral("20345")) > none,
                 qPrintable(list));
        QVERIFY(list.contains(QStringLiteral("Page 1 of 1")));
    }

    void certificateRefusals_data()
    {
        QTest::addColumn<QString>("id");   // "@": the record's
        QTest::addColumn<QString>("out");  // in the test's folder
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such record") << "99999"
                                        << "c.pdf" << 2 << "no service record 99999";
        QTest::newRow("missing folder") << "@"
                                        << "no/such/c.pdf" << 3 << "does not exist";
        QTest::newRow("no --pdf") << "@"
                                  << "" << 2 << "SERVICE_ID --pdf OUT";
    }

    void certificateRefusals()
    {
        QFETCH(QString, id);
        QFETCH(QString, out);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const QString address = newAddress();
        fill(address);
        const QString folder = newFolder();
        QDir().mkpath(folder);
        QStringList args = {
            QStringLiteral("--database"), address, QStringLiteral("history"),
            QStringLiteral("certificate"),
            id == QLatin1String("@") ? serviceId(address, QStringLiteral("1001")) : id};
        if (!out.isEmpty())
            args << QStringLiteral("--pdf") << QDir(folder).filePath(out);
        int rc = -1;
        QByteArray err;
        runCli(args, &rc, &err);
        QCOMPARE(rc, exitCode);
        QVERIFY2(err.contains(message.toUtf8()), err.constData());
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void copyRefusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("no target") << QStringList{} << "--to ADDRESS is needed";
        QTest::newRow("target without value") << QStringList{"--to"} << "--to needs an address";
        QTest::newRow("password in the address")
            << QStringList{"--to", "postgresql://bench:Secret42@db.example/history"}
            << "holds a password";
        QTest::newRow("off") << QStringList{"--to", "off"} << "\"off\" is no database";
        QTest::newRow("unknown option")
            << QStringList{"--into", "x.sqlite"} << "unexpected argument --into";
    }

    void copyRefusals()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const QString source = newSqlite();
        int rc = -1;
        QByteArray err;
        const QByteArray out = runCli(QStringList{QStringLiteral("--database"), source,
                                                  QStringLiteral("history"), QStringLiteral("copy")}
                                          + args,
                                      &rc, &err);
        QCOMPARE(rc, 2);
        QVERIFY2(err.contains(message.toUtf8()), err.constData());
        QVERIFY(!err.contains("Secret42") && !out.contains("Secret42"));
    }

    // The backup is a history of its own: the listing from it is the listing from the source,
    // and it is readable by its owner only (it holds wearers' names).
    void backupIsTheSameHistory()
    {
        const QString source = newAddress();
        fill(source);
        const QString out = dir_.filePath(QStringLiteral("backup%1.sqlite").arg(++counter_));
        int rc = -1;
        QByteArray err;
        const QByteArray said = runCli({QStringLiteral("--database"), source,
                                        QStringLiteral("history"), QStringLiteral("backup"), out},
                                       &rc, &err);
        QVERIFY2(rc == 0, err.constData());
        QVERIFY2(said.contains(QDir::toNativeSeparators(out).toUtf8()), said.constData());
        CompareContent(ContentOf(out), ContentOf(source));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(out).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        QVERIFY(!QFileInfo::exists(out + QStringLiteral("-wal")));
        QCOMPARE(
            QDir(dir_.path()).entryList({QStringLiteral(".*.new-*")}, QDir::Files | QDir::Hidden),
            QStringList());
        const QByteArray listed =
            runCli({QStringLiteral("--database"), out, QStringLiteral("history"),
                    QStringLiteral("instruments"), QStringLiteral("--json")},
                   &rc);
        QCOMPARE(rc, 0);
        QCOMPARE(listed, runCli({QStringLiteral("--database"), source, QStringLiteral("history"),
                                 QStringLiteral("instruments"), QStringLiteral("--json")},
                                &rc));
    }

    void backupRefusals_data()
    {
        QTest::addColumn<QString>("out");  // in the test's folder; "@db": the database itself
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing folder") << "no/such/folder/b.sqlite" << 3 << "does not exist";
        QTest::newRow("a folder") << "." << 3 << "is a folder";
        QTest::newRow("the database itself") << "@db" << 3 << "the history database itself";
        QTest::newRow("no file") << "" << 2 << "no file given";
    }

    void backupRefusals()
    {
        QFETCH(QString, out);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        if (out == QLatin1String("@db") && postgres_)
            QSKIP("a server's database is no file");
        const QString source = newSqlite();
        fill(source);
        const QString folder = newFolder();
        QDir().mkpath(folder);
        const QString path = out == QLatin1String("@db") ? source
                             : out.isEmpty()             ? QString()
                                                         : QDir(folder).filePath(out);
        QStringList args = {QStringLiteral("--database"), source, QStringLiteral("history"),
                            QStringLiteral("backup")};
        if (!path.isEmpty())
            args << path;
        int rc = -1;
        QByteArray err;
        runCli(args, &rc, &err);
        QCOMPARE(rc, exitCode);
        QVERIFY2(err.contains(message.toUtf8()), err.constData());
        if (!path.isEmpty())
            QVERIFY2(err.contains(QDir::toNativeSeparators(path).toUtf8())
                         || err.contains(
                             QDir::toNativeSeparators(QFileInfo(path).absolutePath()).toUtf8()),
                     err.constData());
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Another program imports many files while backups are taken one after the other: each is a
    // sound database holding one state, in which every download has its event and all its
    // sessions.
    void backupWhileAnotherProgramImports()
    {
        const QString source = newAddress();
        {
            HistoryDatabase db;
            QString error;
            QVERIFY2(db.open(ParseHistoryAddress(source), &error), qPrintable(error));
        }
        const QString folder = newFolder();
        const int files = postgres_ ? 300 : 600;
        ManyFiles(folder, files);
        QProcess import;
        import.start(QStringLiteral(VEKLINK_CLI),
                     {QStringLiteral("--database"), source, QStringLiteral("history"),
                      QStringLiteral("import"), folder});
        QVERIFY(import.waitForStarted());
        HistoryDatabase db;
        QString error;
        QVERIFY2(db.open(ParseHistoryAddress(source), &error), qPrintable(error));
        bool duringImport = false;
        for (int n = 0; n < 200; ++n) {
            const bool running = import.state() == QProcess::Running;
            const QString out = dir_.filePath(QStringLiteral("during%1.sqlite").arg(++counter_));
            const BackupOutcome b = BackupHistory(db, out);
            QVERIFY2(b.fault == BackupFault::None, qPrintable(b.error));
            {
                HistoryDatabase copy;
                QVERIFY2(copy.open(ParseHistoryAddress(out), &error), qPrintable(error));
                QSqlQuery q(copy.db());
                QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
                QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
                q.finish();
                QVERIFY(q.exec(QStringLiteral("PRAGMA foreign_key_check")));
                QVERIFY(!q.next());
                q.finish();
                QVERIFY(q.exec(
                    QStringLiteral(
                        "SELECT d.file_name FROM downloads d WHERE NOT EXISTS "
                        "(SELECT 1 FROM events e WHERE e.id = d.event_id) OR (SELECT COUNT(*) FROM "
                        "session_downloads sd WHERE sd.download_id = d.id) <> %1")
                        .arg(kSessionsPerFile)));
                if (q.next())
                    QFAIL(qPrintable(QStringLiteral("a download without its event or sessions: ")
                                     + q.value(0).toString()));
            }
            QFile::remove(out);
            if (!running)
                break;
            // Taken from start to end while the import went on: a state in the middle of it.
            duringImport = duringImport || import.state() == QProcess::Running;
        }
        QVERIFY(import.waitForFinished(120000));
        QCOMPARE(import.exitCode(), 0);
        QVERIFY2(duringImport, "the import ended before a backup was taken beside it");
    }

    // A full disk: the copy cannot be written beside the old backup, which stays as it was, and
    // nothing is left behind.
    void backupOntoAFullDiskLeavesTheOldFileWhole()
    {
        TinyFileSystem disk(256);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.why()));
        const QString source = newAddress();
        fill(source);
        const QString out = disk.filePath(QStringLiteral("History-backup.sqlite"));
        const QByteArray old(20000, 'b');
        QVERIFY(WriteBytes(out, old));
        disk.fill(QStringLiteral("filler"));
        int rc = -1;
        QByteArray err;
        runCli({QStringLiteral("--database"), source, QStringLiteral("history"),
                QStringLiteral("backup"), out},
               &rc, &err);
        QCOMPARE(rc, 3);
        QVERIFY2(err.contains(QDir::toNativeSeparators(out).toUtf8()), err.constData());
        QVERIFY2(err.contains("full") || err.contains("space"), err.constData());
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), old);
        QStringList left = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden);
        left.sort();
        QCOMPARE(left,
                 (QStringList{QStringLiteral("History-backup.sqlite"), QStringLiteral("filler")}));
    }
};

int main(int argc, char** argv)
{
    return RunOnEngine<HistoryFilesTest>(argc, argv);
}

#include "tst_historyfiles.moc"
