/*
 * Copies a history out of a live database, either as a whole SQLite file or record by record into
 * another store. A backup goes through a temporary file: BackupHistory picks the engine's way of
 * filling it, CheckCopy reopens it on a separate connection and counts its tables, and only a file
 * that passed takes the place of the target. CopyHistory instead holds one read transaction on the
 * source while RecordOfRow turns joined rows into records for the target to write. The helpers
 * report through the caller's outcome or error string, and a failure leaves through a path that
 * ends the transactions it opened.
 */
#include "history/historycopy.h"

#include "core/datetimeformat.h"
#include "core/paths.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace vek {

namespace {

// Qt keeps connection names for the whole process, and adding a name twice replaces the first
// connection. The atomic counter gives each check its own name, also when two backups run at once
// in different threads.
QAtomicInt checkCounter;

QString Quoted(const QString& path)
{
    return u'"' + QDir::toNativeSeparators(path) + u'"';
}

// The table and column names come from our own schema, never from outside input.
QString Identifier(const QString& name)
{
    // Both engines read double quotes as marking an identifier. PostgreSQL then compares the case
    // exactly, which fits because the schema's names are all lower case.
    return u'"' + name + u'"';
}

// Prefers the database's own message; the fallback is Qt's combined text, for errors where the
// database said nothing.
QString DriverText(const QSqlError& e)
{
    const QString text = e.databaseText().trimmed();
    return text.isEmpty() ? e.text().trimmed() : text;
}

// The new file and what SQLite keeps beside it while it is open.
void DiscardDatabaseFile(const QString& made)
{
    // SQLite names its side files by adding a suffix to the database's name, so after a failure
    // they would stay behind in the target's folder.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        DiscardFile(made + QLatin1String(suffix));
}

// The tables of an SQLite file, without the engine's own.
bool SqliteTables(QSqlDatabase& db, QStringList* tables, QString* error)
{
    QSqlQuery q(db);
    // An underscore matches any one character in LIKE, hence the escape: without it a table called
    // "sqlitex" would be skipped as well.
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                               "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"))) {
        *error = DriverText(q.lastError());
        return false;
    }
    while (q.next())
        tables->append(q.value(0).toString());
    return true;
}

// The table name has to be put into the text, since SQL takes bound values but not bound
// identifiers.
bool CountRows(QSqlDatabase& db, const QString& table, qint64* rows, QString* error)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + Identifier(table)) || !q.next()) {
        *error = DriverText(q.lastError());
        return false;
    }
    *rows = q.value(0).toLongLong();
    return true;
}

// How an SQLite error on the written file is told: a full disk, a refused write.
QString WriteProblem(const QString& out, const QString& reason)
{
    // Names the file the caller asked for, not the temporary one, which means nothing to the user
    // and is deleted after a failure.
    return QStringLiteral("Cannot write %1: %2").arg(Quoted(out), reason);
}

// Opens the written copy on its own connection and checks it: the engine's integrity check, no
// dangling reference, this program's schema version, and every table's rows. expected: the rows
// the copy must hold (exactly, or at least when atLeast: the source went on growing). The copy
// is left as one file without a write-ahead log, as a backup is carried away.
bool CheckCopy(const QString& made, const QString& out,
               const QList<std::pair<QString, qint64>>& expected, bool atLeast,
               BackupOutcome* outcome)
{
    const QString name =
        QStringLiteral("veklink-backup-check-%1").arg(checkCounter.fetchAndAddOrdered(1));
    bool ok = false;
    {
        // The handle lives in its own block because removeDatabase needs all copies of it and all
        // its queries gone; otherwise Qt warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(made);
        // Returns false so that a check can record its reason and leave in one statement.
        auto bad = [&](const QString& reason) {
            outcome->fault = BackupFault::Output;
            outcome->error =
                QStringLiteral("The backup %1 did not check out: %2").arg(Quoted(out), reason);
            return false;
        };
        // Called on the spot: whichever check returns early, control still reaches the close and
        // the removal of the connection below.
        ok = [&] {
            if (!db.open())
                return bad(DriverText(db.lastError()));
            QSqlQuery q(db);
            // A file filled by HistoryDatabase is in write-ahead mode, set by its migration.
            // Switching back folds the log into the file and removes the side files, so one rename
            // moves the whole backup.
            if (!q.exec(QStringLiteral("PRAGMA journal_mode=DELETE")))
                return bad(DriverText(q.lastError()));
            q.finish();
            if (!q.exec(QStringLiteral("PRAGMA integrity_check")))
                return bad(DriverText(q.lastError()));
            QStringList problems;
            while (q.next())
                problems << q.value(0).toString();
            // A sound file gives the single row "ok", a damaged one a row for each problem.
            // Comparing the whole list also refuses an empty answer.
            if (problems != QStringList{QStringLiteral("ok")})
                return bad(problems.join(QStringLiteral("; ")));
            q.finish();
            if (!q.exec(QStringLiteral("PRAGMA foreign_key_check")))
                return bad(DriverText(q.lastError()));
            if (q.next())
                return bad(QStringLiteral("the table %1 refers to a row that is not there")
                               .arg(q.value(0).toString()));
            q.finish();
            if (!q.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")) || !q.next())
                return bad(DriverText(q.lastError()));
            // The table gains a row with each migration step, so the highest counts. An empty
            // table gives NULL, which reads as 0 and is refused.
            if (q.value(0).toInt() != kHistorySchemaVersion)
                return bad(QStringLiteral("schema version %1 instead of %2")
                               .arg(q.value(0).toInt())
                               .arg(kHistorySchemaVersion));
            q.finish();
            QString error;
            outcome->tables.clear();
            for (const auto& [table, rows] : expected) {
                qint64 found = 0;
                if (!CountRows(db, table, &found, &error))
                    return bad(error);
                // With 120 rows expected, a snapshot holding 123 passes when atLeast is set and
                // one holding 119 fails. Without atLeast only 120 passes.
                if (atLeast ? found < rows : found != rows)
                    return bad(QStringLiteral("the table %1 has %2 rows instead of %3")
                                   .arg(table)
                                   .arg(found)
                                   .arg(rows));
                // Keeps the number found, not the number expected, so the outcome tells what the
                // file really holds.
                outcome->tables.append({table, found});
            }
            return true;
        }();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// From SQLite: the engine's snapshot of the whole file into the new one. It runs beside the
// other programs' writes (the write-ahead log lets it read one state while they go on).
bool BackupSqlite(HistoryDatabase& source, const QString& made, const QString& out,
                  BackupOutcome* outcome)
{
    QStringList tables;
    QString error;
    if (!SqliteTables(source.db(), &tables, &error)) {
        outcome->fault = BackupFault::Database;
        outcome->error = error;
        return false;
    }
    // Rows are never taken out of the history: the snapshot holds at least what is there now.
    QList<std::pair<QString, qint64>> before;
    // The counting has to come before the snapshot. Counted afterwards, rows written in between
    // would make a good copy look short.
    for (const QString& table : tables) {
        qint64 rows = 0;
        if (!CountRows(source.db(), table, &rows, &error)) {
            outcome->fault = BackupFault::Database;
            outcome->error = error;
            return false;
        }
        before.append({table, rows});
    }
    // The snapshot copy came with SQLite 3.27; an older library would only say "syntax error".
    QSqlQuery version(source.db());
    // If the version cannot be read the backup goes on, and the statement below reports its own
    // error.
    if (version.exec(QStringLiteral("SELECT sqlite_version()")) && version.next()) {
        const QStringList parts = version.value(0).toString().split(u'.');
        const int major = parts.value(0).toInt(), minor = parts.value(1).toInt();
        // Compared as numbers: 3.9 is older than 3.27, though as text it would sort after it.
        if (major < 3 || (major == 3 && minor < 27)) {
            outcome->fault = BackupFault::Database;
            outcome->error = QStringLiteral(
                                 "The SQLite library here is version %1; a backup "
                                 "needs 3.27 or newer (VACUUM INTO).")
                                 .arg(version.value(0).toString());
            return false;
        }
    }
    // SQLite refuses to VACUUM while another statement on the connection is active, and the
    // version query still is after a single next(). For the same kind of reason the source must
    // not be inside a transaction here.
    version.finish();
    QSqlQuery q(source.db());
    // Binding the path spares quoting it. SQLite accepts only a missing or empty target, so
    // nothing may be written to made before this.
    if (!q.prepare(QStringLiteral("VACUUM INTO ?"))) {
        outcome->fault = BackupFault::Database;
        outcome->error = DriverText(q.lastError());
        return false;
    }
    q.addBindValue(made);
    if (!q.exec()) {
        // SQLITE_CORRUPT and SQLITE_NOTADB are the source's; anything else is the new file's
        // (a full disk, an I/O error, a refused write).
        const int code = q.lastError().nativeErrorCode().toInt() & 0xFF;
        const bool sourceFault = code == 11 || code == 26;
        outcome->fault = sourceFault ? BackupFault::Database : BackupFault::Output;
        outcome->error = sourceFault
                             ? QStringLiteral("The history database %1: %2")
                                   .arg(source.address().display(), DriverText(q.lastError()))
                             : WriteProblem(out, DriverText(q.lastError()));
        return false;
    }
    return CheckCopy(made, out, before, true, outcome);
}

// From PostgreSQL: a new SQLite file of the same schema (the migrations make it), filled with
// every table's rows read in one repeatable-read transaction, so that it holds one state.
bool BackupPostgres(HistoryDatabase& source, const QString& made, const QString& out,
                    BackupOutcome* outcome)
{
    QString error;
    auto output = [&](const QString& reason) {
        outcome->fault = BackupFault::Output;
        outcome->error = WriteProblem(out, reason);
        return false;
    };
    auto database = [&](const QString& reason) {
        outcome->fault = BackupFault::Database;
        outcome->error = reason;
        return false;
    };
    QList<std::pair<QString, qint64>> copied;
    {
        HistoryDatabase copy;
        HistoryAddress address;
        address.engine = HistoryEngine::Sqlite;
        address.path = made;
        // Opening runs the migrations and so creates the tables. The driver's text is preferred to
        // error, which would name the temporary file; error serves when no driver error was
        // recorded.
        if (!copy.open(address, &error))
            return output(copy.lastError().isValid() ? DriverText(copy.lastError()) : error);
        QStringList tables;
        // The list comes from the new file's schema, so tables that something else keeps in the
        // PostgreSQL database are not copied.
        if (!SqliteTables(copy.db(), &tables, &error))
            return output(error);
        tables.removeAll(QStringLiteral("schema_version"));  // the migrations wrote it
        // The rows arrive table by table; their references are checked once all are in.
        if (!copy.exec(QStringLiteral("PRAGMA foreign_keys=OFF"), &error) || !copy.begin(&error))
            return output(DriverText(copy.lastError()));
        // The first SELECT fixes the state that all later ones see, so a session cannot arrive
        // without its instrument. Writers are not held up meanwhile.
        if (!source.exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"),
                         &error)) {
            copy.rollback();
            return database(error);
        }
        // Ends both transactions before reporting. The rollback gets a string of its own because
        // reason may refer to error, which it would otherwise overwrite.
        const auto fail = [&](bool onOutput, const QString& reason) {
            QString ignored;
            source.exec(QStringLiteral("ROLLBACK"), &ignored);
            copy.rollback();
            return onOutput ? output(reason) : database(reason);
        };
        for (const QString& table : tables) {
            QSqlQuery info(copy.db());
            // Column 1 of table_info is the name. The same list serves the SELECT and the INSERT,
            // so values match by name even where the two engines order the columns differently.
            // For session_downloads it is "session_id", "download_id" with the marks ?, ?.
            if (!info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(Identifier(table))))
                return fail(true, DriverText(info.lastError()));
            QStringList columns, marks;
            while (info.next()) {
                columns << Identifier(info.value(1).toString());
                marks << QStringLiteral("?");
            }
            info.finish();
            const QString list = columns.join(QStringLiteral(", "));
            QSqlQuery read(source.db());
            // Rows are read once and in order, so Qt need not keep those already passed; in
            // downloads each one carries a file image.
            read.setForwardOnly(true);
            if (!source.exec(read, QStringLiteral("SELECT %1 FROM %2").arg(list, Identifier(table)),
                             {}, &error))
                return fail(false, error);
            const QString insert =
                QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(Identifier(table), list, marks.join(QStringLiteral(", ")));
            qint64 rows = 0;
            while (read.next()) {
                QVariantList values;
                for (int c = 0; c < columns.size(); ++c)
                    values << read.value(c);
                // The text is the same for all rows of a table, so run() prepares it once and then
                // only binds new values.
                if (!copy.run(insert, values, &error))
                    return fail(true, DriverText(copy.lastError()));
                ++rows;
            }
            // next() returns false at the end and on an error alike. Without this test a lost
            // connection would pass for a short table, and CheckCopy would find the short count
            // matching.
            if (read.lastError().isValid())
                return fail(false, DriverText(read.lastError()));
            copied.append({table, rows});
        }
        if (!copy.commit(&error))
            return fail(true, DriverText(copy.lastError()));
        // The transaction only read, so a failing COMMIT loses nothing and its result is not
        // looked at.
        source.exec(QStringLiteral("COMMIT"), &error);
    }
    // Exact counts this time: nobody else writes to the new file, and the rows were counted as
    // they went in.
    return CheckCopy(made, out, copied, false, outcome);
}

// Reads by position and so depends on the SELECT in CopyHistory: 0 to 8 are the event, 9 to 12 its
// instrument, 13 to 16 its download. A column moved there has to move here too.
HistoryRecord RecordOfRow(const QSqlQuery& q)
{
    HistoryRecord r;
    r.key = q.value(0).toString();
    r.kind = q.value(1).toString();
    r.action = q.value(2).toString();
    r.timeUtc = FromIsoUtc(q.value(3).toString());
    r.host = q.value(4).toString();
    r.technician = q.value(5).toString();
    r.ok = q.value(6).toInt() != 0;
    r.message = q.value(7).toString();
    // Text that is not a JSON object becomes an empty one; the record is still copied.
    r.detail = QJsonDocument::fromJson(q.value(8).toString().toUtf8()).object();
    r.instrument.serial = q.value(9).toString();
    // A NULL type leaves the field as a new record has it, where toInt() would turn it into 0.
    if (!q.value(10).isNull())
        r.instrument.type = q.value(10).toInt();
    r.instrument.firmware = q.value(11).toString();
    r.instrument.radio = q.value(12).toString();
    // The schema forbids a NULL file name, so NULL here means that the join found no download for
    // this event.
    if (!q.value(13).isNull()) {
        // A download is written with the firmware it was read with, not the instrument's last.
        r.fileName = q.value(13).toString();
        r.bytes = q.value(14).toByteArray();
        r.complete = q.value(15).toInt() != 0;
        r.instrument.firmware = q.value(16).toString();
    }
    return r;
}

}  // namespace

// Compares without connecting to either database.
bool SameHistoryDatabase(const HistoryAddress& a, const HistoryAddress& b)
{
    if (a.engine != b.engine)
        return false;
    if (a.engine == HistoryEngine::Sqlite) {
        const QFileInfo x(a.path), y(b.path);
        // The canonical path sees through symbolic links but is empty for a missing file, which
        // would make two different missing files look equal. Hence the absolute path unless both
        // exist.
        if (x.exists() && y.exists())
            return x.canonicalFilePath() == y.canonicalFilePath();
        return x.absoluteFilePath() == y.absoluteFilePath();
    }
    // User and options are left out, since they change how one connects and not to what. Host
    // names ignore case, database names do not.
    return a.host.compare(b.host, Qt::CaseInsensitive) == 0 && a.port == b.port
           && a.database == b.database;
}

BackupOutcome BackupHistory(HistoryDatabase& source, const QString& out)
{
    BackupOutcome outcome;
    QString error;
    const QFileInfo target(out);
    // Renaming a backup over the live file would replace the database under the programs using it.
    // A target that does not exist yet cannot be that file.
    if (source.engine() == HistoryEngine::Sqlite && target.exists()
        && target.canonicalFilePath() == QFileInfo(source.address().path).canonicalFilePath()) {
        outcome.fault = BackupFault::Output;
        outcome.error =
            QStringLiteral("%1 is the history database itself; a backup goes to another file.")
                .arg(Quoted(out));
        return outcome;
    }
    QString made;
    if (!CreateFileBeside(out, &made, &error)) {
        outcome.fault = BackupFault::Output;
        outcome.error = error;
        return outcome;
    }
    const bool done = source.engine() == HistoryEngine::Sqlite
                          ? BackupSqlite(source, made, out, &outcome)
                          : BackupPostgres(source, made, out, &outcome);
    if (!done) {
        DiscardDatabaseFile(made);
        return outcome;
    }
    // The tables are already filled in when this fails, so a caller has to go by fault and not by
    // whether tables is empty.
    if (!PutFileInPlace(made, out, &error)) {
        DiscardDatabaseFile(made);
        outcome.fault = BackupFault::Output;
        outcome.error = error;
    }
    return outcome;
}

// The source must not be in a transaction yet, as this begins its own. The target commits record
// by record, so whatever was written before a stop stays.
CopyOutcome CopyHistory(HistoryDatabase& from, HistoryStore& to,
                        const std::function<bool(int, int)>& progress)
{
    CopyOutcome outcome;
    QString error;
    const bool sqlite = from.engine() == HistoryEngine::Sqlite;
    // One snapshot for the whole copy: records written meanwhile wait for the next run.
    if (!from.exec(sqlite ? QStringLiteral("BEGIN")
                          : QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"),
                   &error)) {
        outcome.error = error;
        return outcome;
    }
    // Called on the ways out once BEGIN has succeeded; a transaction left open would pin the
    // source's old state. Its error goes to a separate string to keep the one being reported.
    const auto end = [&] {
        QString ignored;
        from.exec(QStringLiteral("COMMIT"), &ignored);
    };
    int total = 0;
    {
        QSqlQuery count(from.db());
        if (!from.exec(count, QStringLiteral("SELECT COUNT(*) FROM events"), {}, &error)
            || !count.next()) {
            end();
            outcome.error = error;
            return outcome;
        }
        // Counted inside the transaction, so the total belongs to the same state as the rows read
        // below.
        total = count.value(0).toInt();
    }
    QSqlQuery q(from.db());
    q.setForwardOnly(true);
    // Left joins keep events without an instrument or a download, which inner joins would drop.
    // The order of this column list is what RecordOfRow relies on.
    if (!from.exec(q,
                   QStringLiteral(
                       "SELECT e.event_key, e.kind, e.action, e.time_utc, e.host, e.technician, "
                       "e.ok, e.message, e.detail, i.serial, i.type, i.firmware, i.radio, "
                       "d.file_name, d.image, d.complete, d.firmware FROM events e "
                       "LEFT JOIN instruments i ON i.id = e.instrument_id "
                       "LEFT JOIN downloads d ON d.event_id = e.id ORDER BY e.id"),
                   {}, &error)) {
        end();
        outcome.error = error;
        return outcome;
    }
    int done = 0;
    while (q.next()) {
        const HistoryRecord record = RecordOfRow(q);
        const WriteResult r = to.write(record, &error);
        // Stops at the first failure instead of skipping the record, so no gap is passed over in
        // silence.
        if (r == WriteResult::Failed) {
            outcome.error =
                QStringLiteral("Record %1 could not be copied: %2").arg(record.key, error);
            break;
        }
        // Anything but Written counts as known, Failed having left the loop. Three records with
        // one already there end as copied 2, known 1.
        ++(r == WriteResult::Written ? outcome.copied : outcome.known);
        // Asked after the record is written and counted, so a stop never leaves it half done. A
        // stop on the last record is still reported as a stop.
        if (progress && !progress(++done, total)) {
            outcome.error = QStringLiteral("The copy was stopped.");
            break;
        }
    }
    // A read error also ends the loop; without this test a cut-off copy would look complete. An
    // earlier error is kept, being the reason for the stop.
    if (outcome.error.isEmpty() && q.lastError().isValid())
        outcome.error = DriverText(q.lastError());
    // After a break the SELECT is still active, and in SQLite it would hold the snapshot open past
    // the COMMIT.
    q.finish();
    end();
    // Also done after a stop or a failure, since the records added until then count; skipped when
    // a run added nothing.
    if (outcome.copied > 0)
        to.refreshStatistics();
    return outcome;
}

}  // namespace vek
