#include "history/historydatabase.h"

#include "core/datetimeformat.h"
#include "core/paths.h"
#include "history/sessionrecord.h"
#include "datalog/sessions.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <mutex>

namespace vek {

namespace {

// Taken by every PostgreSQL migration, so that two programs starting at once on an empty
// database create the schema once.
constexpr qint64 kMigrationLock = 0x56454b4c494e4b;  // "VEKLINK"

QAtomicInt connectionCounter;

QString DriverError(const QSqlError& e)
{
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.driverText().trimmed();
    return text.isEmpty() ? e.text().trimmed() : text;
}

// SQLite's messages ("database disk image is malformed", "attempt to write a readonly
// database") do not say which file; a server's name their own objects.
QString DriverError(const HistoryAddress& address, const QSqlError& e)
{
    if (address.engine != HistoryEngine::Sqlite)
        return DriverError(e);
    return QStringLiteral("The history database \"%1\": %2")
        .arg(QDir::toNativeSeparators(address.path), DriverError(e));
}

// Qt's PostgreSQL driver frees each prepared statement when its query goes, and warns once for
// each statement it cannot free. On a connection that is gone none can be freed, and the one
// message that matters (the connection's) would drown in a dozen of these. They are dropped
// only while this thread closes a connection.
thread_local bool closingConnection = false;
QtMessageHandler previousHandler = nullptr;

void DropFreeStatementWarnings(QtMsgType type, const QMessageLogContext& context,
                               const QString& message)
{
    if (closingConnection && type == QtWarningMsg
        && message.startsWith(QLatin1String("Unable to free statement")))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

void InstallStatementWarningFilter()
{
    static std::once_flag once;
    std::call_once(once,
                   [] { previousHandler = qInstallMessageHandler(DropFreeStatementWarnings); });
}

// A value for libpq's connection string: quoted, with quote and backslash escaped.
QString ConnectValue(const QString& value)
{
    QString v = value;
    v.replace(u'\\', QStringLiteral("\\\\"));
    v.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + v + u'\'';
}

// Creates a new SQLite file readable by its owner only before the driver creates it with the
// default mode: it holds wearers' names. The write-ahead log and the journal take its mode.
bool CreatePrivateFile(const QString& path, QString* error)
{
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return true;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        if (QFileInfo::exists(path))
            return true;  // another program created it meanwhile
        *error = QStringLiteral("The history database %1 cannot be created: %2")
                     .arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return true;
}

}  // namespace

TransientError TransientErrorOf(const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    // PostgreSQL: SQLSTATE deadlock_detected, serialization_failure.
    if (code == QLatin1String("40P01") || code == QLatin1String("40001"))
        return TransientError::Conflict;
    // SQLite: SQLITE_BUSY, SQLITE_LOCKED, also as extended codes (the low byte is the primary).
    bool number = false;
    const int n = code.toInt(&number);
    if (number && code.size() < 5 && ((n & 0xFF) == 5 || (n & 0xFF) == 6))
        return TransientError::Busy;
    return TransientError::None;
}

QString HistoryAddress::display() const
{
    switch (engine) {
    case HistoryEngine::Off: return QStringLiteral("off");
    case HistoryEngine::Sqlite: return QDir::toNativeSeparators(path);
    case HistoryEngine::Postgres: {
        QUrlQuery query;
        if (!user.isEmpty())
            query.addQueryItem(QStringLiteral("user"), user);
        for (const auto& [key, value] : options)
            query.addQueryItem(key, value);
        const QString items = query.query(QUrl::FullyEncoded);
        return QStringLiteral("postgresql://%1:%2/%3%4")
            .arg(host)
            .arg(port)
            .arg(database, items.isEmpty() ? QString() : u'?' + items);
    }
    }
    return {};
}

QString DefaultHistoryFile(const Folders& folders)
{
    return folders.root + QStringLiteral("/History.sqlite");
}

HistoryAddress ParseHistoryAddress(const QString& text, const QString& defaultFile)
{
    HistoryAddress a;
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        a.path = defaultFile;
        return a;
    }
    if (t.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0) {
        a.engine = HistoryEngine::Off;
        return a;
    }
    if (t.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || t.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive)) {
        a.engine = HistoryEngine::Postgres;
        const QUrl url(t, QUrl::StrictMode);
        const QUrlQuery query(url);
        if (!url.isValid() || url.host().isEmpty()) {
            a.error = QStringLiteral(
                "The history database address is not a PostgreSQL address "
                "of the form postgresql://host[:port]/database?user=NAME.");
            return a;
        }
        if (!url.password().isEmpty() || query.hasQueryItem(QStringLiteral("password"))) {
            a.error = QStringLiteral(
                "The history database address holds a password. Remove it and give the password "
                "in PGPASSWORD or in the password file (~/.pgpass) instead.");
            return a;
        }
        a.host = url.host();
        a.port = url.port(5432);
        a.database = url.path().mid(1);
        a.user = query.hasQueryItem(QStringLiteral("user"))
                     ? query.queryItemValue(QStringLiteral("user"), QUrl::FullyDecoded)
                     : url.userName();
        // An option dropped without a word could leave a connection in clear that the address
        // asks to encrypt; what is not passed on is refused.
        for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
            if (key == QLatin1String("user"))
                continue;
            if (!kPostgresAddressOptions.contains(key)) {
                a.error = QStringLiteral(
                              "The history database address has the option \"%1\", which "
                              "VekLink does not take. It takes user and %2.")
                              .arg(key, kPostgresAddressOptions.join(QStringLiteral(", ")));
                return a;
            }
            if (value.isEmpty() || value.contains(u';')) {
                a.error = QStringLiteral("The history database address gives the option \"%1\" %2.")
                              .arg(key, value.isEmpty() ? QStringLiteral("no value")
                                                        : QStringLiteral("a value with \";\""));
                return a;
            }
            a.options.append({key, value});
        }
        if (a.database.isEmpty() || a.database.contains(u'/'))
            a.error = QStringLiteral(
                "The history database address names no database: "
                "postgresql://host[:port]/database?user=NAME.");
        return a;
    }
    a.path = QFileInfo(t).absoluteFilePath();
    return a;
}

HistoryAddress HistoryAddressFor(const QString& override, const QString& setting,
                                 const Folders& folders)
{
    const QString defaultFile = DefaultHistoryFile(folders);
    return ParseHistoryAddress(override.isEmpty() ? setting : override, defaultFile);
}

HistoryDatabase::HistoryDatabase()
    : connectionName_(
        QStringLiteral("veklink-history-%1").arg(connectionCounter.fetchAndAddOrdered(1)))
{
}

HistoryDatabase::~HistoryDatabase()
{
    closeConnection();
    if (db_.isValid()) {
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName_);
    }
}

void HistoryDatabase::closeConnection()
{
    InstallStatementWarningFilter();
    closingConnection = true;
    prepared_.clear();
    if (db_.isValid())
        db_.close();
    closingConnection = false;
}

bool HistoryDatabase::isOpen() const
{
    return db_.isValid() && db_.isOpen();
}

bool HistoryDatabase::open(const HistoryAddress& address, QString* error)
{
    return openAtVersion(address, kHistorySchemaVersion, error);
}

bool HistoryDatabase::openAtVersion(const HistoryAddress& address, int version, QString* error)
{
    address_ = address;
    newerSchema_ = false;
    if (!address.error.isEmpty()) {
        *error = address.error;
        return false;
    }
    if (address.engine == HistoryEngine::Off) {
        *error = QStringLiteral("The history is turned off (HistoryDatabase=off).");
        return false;
    }
    const bool sqlite = address.engine == HistoryEngine::Sqlite;
    const QString driver = sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        *error = sqlite ? QStringLiteral(
                     "The SQLite driver of Qt is not installed "
                     "(Debian package libqt6sql6-sqlite).")
                        : QStringLiteral(
                            "The PostgreSQL driver of Qt is not installed "
                            "(Debian package libqt6sql6-psql).");
        return false;
    }
    if (!db_.isValid())
        db_ = QSqlDatabase::addDatabase(driver, connectionName_);
    if (sqlite) {
        if (!CreatePrivateFile(address.path, error))
            return false;
        db_.setDatabaseName(address.path);
        // Two programs on one PC wait for each other's writes instead of failing at once.
        db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
    } else {
        db_.setHostName(address.host);
        db_.setPort(address.port);
        db_.setDatabaseName(address.database);
        if (!address.user.isEmpty())
            db_.setUserName(address.user);
        // No password here: libpq takes it from PGPASSWORD or the password file. The address's
        // own options come after the defaults, so that they win.
        QStringList options = {QStringLiteral("connect_timeout=5"),
                               QStringLiteral("application_name=VekLink")};
        for (const auto& [key, value] : address.options)
            options << key + u'=' + ConnectValue(value);
        db_.setConnectOptions(options.join(u';'));
    }
    if (!db_.open()) {
        *error = QStringLiteral("The history database %1 cannot be opened: %2")
                     .arg(address.display(), DriverError(db_.lastError()));
        return false;
    }
    if (!migrate(version, error)) {
        closeConnection();
        return false;
    }
    return true;
}

int HistoryDatabase::storedVersion(QString* error)
{
    QSqlQuery q(db_);
    const QString exists =
        address_.engine == HistoryEngine::Sqlite
            ? QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?")
            : QStringLiteral(
                "SELECT COUNT(*) FROM information_schema.tables "
                "WHERE table_schema = current_schema() AND table_name = ?");
    if (!exec(q, exists, {QStringLiteral("schema_version")}, error) || !q.next())
        return -1;
    if (q.value(0).toInt() == 0)
        return 0;
    QSqlQuery v(db_);
    if (!exec(v, QStringLiteral("SELECT MAX(version) FROM schema_version"), {}, error) || !v.next())
        return -1;
    return v.value(0).toInt();
}

bool HistoryDatabase::migrate(int target, QString* error)
{
    // Looked at before anything is written: a newer database is left exactly as it is.
    const int before = storedVersion(error);
    if (before < 0)
        return false;
    auto newer = [&](int version) {
        newerSchema_ = true;
        *error = QStringLiteral(
                     "The history database %1 has schema version %2, newer than this "
                     "program's %3. It is left unchanged; use a newer VekLink with it.")
                     .arg(address_.display())
                     .arg(version)
                     .arg(kHistorySchemaVersion);
        return false;
    };
    if (before > kHistorySchemaVersion)
        return newer(before);
    if (before == 0) {
        // Another program's database keeps its own tables; none of ours are added to it.
        bool other = false;
        if (!holdsOtherTables(&other, error))
            return false;
        if (other) {
            *error = QStringLiteral(
                         "The history database %1 is not a VekLink history: it holds tables of "
                         "another program. It is left unchanged.")
                         .arg(address_.display());
            return false;
        }
    }
    if (address_.engine == HistoryEngine::Sqlite) {
        // The write-ahead log lets readers go on while another program writes.
        // Two programs opening a new file at once may find it locked for a moment.
        for (int attempt = 0;; ++attempt) {
            QSqlQuery wal(db_);
            if (exec(wal, QStringLiteral("PRAGMA journal_mode=WAL"), {}, error))
                break;
            if (attempt == 200 || TransientErrorOf(lastError_) != TransientError::Busy)
                return false;
            QThread::msleep(25);
        }
        if (!exec(QStringLiteral("PRAGMA foreign_keys=ON"), error))
            return false;
        // With the write-ahead log a commit survives a killed program without waiting for the
        // disk; only a power cut may take the last few back, never half of one.
        if (!exec(QStringLiteral("PRAGMA synchronous=NORMAL"), error))
            return false;
        // The sessions of a search lie all over the file: 32 MB of pages kept in memory (instead
        // of 2 MB) let a second search read none of them from the disk again.
        if (!exec(QStringLiteral("PRAGMA cache_size=-32768"), error))
            return false;
    }
    // One step a transaction; the version is read again under the lock, since another program
    // may have migrated meanwhile.
    for (;;) {
        if (!begin(error))
            return false;
        if (address_.engine == HistoryEngine::Postgres) {
            QSqlQuery lock(db_);
            if (!exec(lock, QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {kMigrationLock},
                      error)) {
                rollback();
                return false;
            }
        }
        const int current = storedVersion(error);
        if (current < 0) {
            rollback();
            return false;
        }
        if (current > kHistorySchemaVersion) {
            rollback();
            return newer(current);
        }
        if (current >= target)
            return commit(error);
        QStringList statements = step(current + 1);
        if (current == 0)
            statements.prepend(QStringLiteral(
                "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"));
        for (const QString& sql : statements) {
            if (!exec(sql, error)) {
                rollback();
                *error = QStringLiteral("The history database %1 cannot be set up (step %2): %3")
                             .arg(address_.display())
                             .arg(current + 1)
                             .arg(*error);
                return false;
            }
        }
        if (current + 1 == 3 && !convertShownStarts(error)) {
            rollback();
            *error = QStringLiteral("The history database %1 cannot be set up (step 3): %2")
                         .arg(address_.display(), *error);
            return false;
        }
        QSqlQuery v(db_);
        if (!exec(v, QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"),
                  {current + 1}, error)
            || !commit(error)) {
            rollback();
            return false;
        }
    }
}

QStringList HistoryDatabase::step(int number) const
{
    const QString id = idColumn();
    const QString blob = blobType();
    switch (number) {
    case 1:
        return {
            QStringLiteral("CREATE TABLE instruments (id %1, serial TEXT NOT NULL UNIQUE, "
                           "type INTEGER, firmware TEXT NOT NULL DEFAULT '', "
                           "radio TEXT NOT NULL DEFAULT '', first_seen TEXT NOT NULL, "
                           "last_seen TEXT NOT NULL, operating_minutes BIGINT NOT NULL DEFAULT 0, "
                           "pressurizations BIGINT NOT NULL DEFAULT 0)")
                .arg(id),
            // kind: read, write, service, download, tag; action: the service command.
            QStringLiteral("CREATE TABLE events (id %1, event_key TEXT NOT NULL UNIQUE, "
                           "instrument_id BIGINT REFERENCES instruments(id), "
                           "time_utc TEXT NOT NULL, host TEXT NOT NULL, technician TEXT NOT NULL, "
                           "kind TEXT NOT NULL, action TEXT NOT NULL DEFAULT '', "
                           "ok INTEGER NOT NULL, message TEXT NOT NULL DEFAULT '', "
                           "detail TEXT NOT NULL DEFAULT '{}')")
                .arg(id),
            QStringLiteral("CREATE INDEX events_instrument ON events (instrument_id, time_utc)"),
            QStringLiteral("CREATE TABLE downloads (id %1, "
                           "instrument_id BIGINT NOT NULL REFERENCES instruments(id), "
                           "event_id BIGINT REFERENCES events(id), time_utc TEXT NOT NULL, "
                           "host TEXT NOT NULL, technician TEXT NOT NULL, "
                           "file_name TEXT NOT NULL, sha256 TEXT NOT NULL UNIQUE, "
                           "size INTEGER NOT NULL, complete INTEGER NOT NULL, "
                           "firmware TEXT NOT NULL, operating_minutes BIGINT NOT NULL, "
                           "pressurizations BIGINT NOT NULL, image %2 NOT NULL)")
                .arg(id, blob),
            QStringLiteral(
                "CREATE INDEX downloads_instrument ON downloads (instrument_id, time_utc)"),
            // name_key: the trimmed name in lower case, for the wearer search; alarms:
            // ",key,key," of the flags a session raised.
            QStringLiteral("CREATE TABLE sessions (id %1, "
                           "instrument_id BIGINT NOT NULL REFERENCES instruments(id), "
                           "start_minutes BIGINT NOT NULL, start_iso TEXT NOT NULL, "
                           "old_firmware INTEGER NOT NULL, duration_min BIGINT NOT NULL, "
                           "name TEXT NOT NULL, name_key TEXT NOT NULL, alarms TEXT NOT NULL, "
                           "stats TEXT, UNIQUE (instrument_id, start_minutes))")
                .arg(id),
            QStringLiteral("CREATE INDEX sessions_start ON sessions (start_iso)"),
            QStringLiteral("CREATE TABLE session_downloads ("
                           "session_id BIGINT NOT NULL REFERENCES sessions(id), "
                           "download_id BIGINT NOT NULL REFERENCES downloads(id), "
                           "PRIMARY KEY (session_id, download_id))"),
            QStringLiteral(
                "CREATE INDEX session_downloads_download ON session_downloads (download_id)"),
        };
    case 2:
        // The wearer search matches the few distinct names (they repeat across sessions), then
        // takes their sessions through an index instead of reading every session's name.
        return {
            QStringLiteral("CREATE TABLE wearers (id %1, name_key TEXT NOT NULL UNIQUE)").arg(id),
            QStringLiteral("INSERT INTO wearers (name_key) SELECT DISTINCT name_key FROM sessions"),
            QStringLiteral(
                "ALTER TABLE sessions ADD COLUMN wearer_id BIGINT REFERENCES wearers(id)"),
            QStringLiteral("UPDATE sessions SET wearer_id = "
                           "(SELECT w.id FROM wearers w WHERE w.name_key = sessions.name_key)"),
            // With the start and the instrument the search sorts without reading the sessions.
            QStringLiteral("CREATE INDEX sessions_wearer ON sessions "
                           "(wearer_id, start_iso, instrument_id)"),
        };
    case 3:
        // Sessions are searched and sorted by the start the viewer shows (old firmware keeps
        // only the decade); the module's stored start stays beside it. Old firmware's rows are
        // converted by convertShownStarts. A download keeps why it is no whole download.
        return {
            QStringLiteral("ALTER TABLE sessions ADD COLUMN shown_iso TEXT NOT NULL DEFAULT ''"),
            QStringLiteral("UPDATE sessions SET shown_iso = start_iso"),
            QStringLiteral("DROP INDEX sessions_start"),
            QStringLiteral("DROP INDEX sessions_wearer"),
            QStringLiteral("CREATE INDEX sessions_shown ON sessions (shown_iso)"),
            QStringLiteral("CREATE INDEX sessions_wearer ON sessions "
                           "(wearer_id, shown_iso, instrument_id)"),
            QStringLiteral("ALTER TABLE downloads ADD COLUMN incomplete_reason TEXT NOT NULL "
                           "DEFAULT ''"),
        };
    case 4:
        // The workshop's register, service records and roster are read by their kind across
        // all instruments.
        return {QStringLiteral("CREATE INDEX events_kind ON events (kind, time_utc)")};
    case 5:
        // The wearer search reads a thousand rows from the index alone: every column the list
        // shows is in it, so no session's row (with its statistics) is read.
        return {
            QStringLiteral("DROP INDEX sessions_wearer"),
            QStringLiteral("CREATE INDEX sessions_wearer ON sessions (wearer_id, shown_iso, "
                           "instrument_id, id, start_minutes, old_firmware, duration_min, name, "
                           "alarms)"),
        };
    default: return {};
    }
}

bool HistoryDatabase::holdsOtherTables(bool* other, QString* error)
{
    // Read again with the tables: another program of ours may have made the schema meanwhile.
    QSqlQuery q(db_);
    const QString sql =
        address_.engine == HistoryEngine::Sqlite
            ? QStringLiteral(
                "SELECT COUNT(*), COUNT(CASE WHEN name = 'schema_version' THEN 1 END) "
                "FROM sqlite_master WHERE type IN ('table', 'view')")
            : QStringLiteral(
                "SELECT COUNT(*), COUNT(CASE WHEN table_name = 'schema_version' THEN 1 END) "
                "FROM information_schema.tables WHERE table_schema = current_schema()");
    if (!exec(q, sql, {}, error) || !q.next())
        return false;
    *other = q.value(0).toInt() > 0 && q.value(1).toInt() == 0;
    return true;
}

bool HistoryDatabase::convertShownStarts(QString* error)
{
    // The decades are brought forward from the day the session was first downloaded, as the
    // viewer did then.
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!exec(
            q,
            QStringLiteral("SELECT s.id, s.start_minutes, (SELECT MIN(d.time_utc) "
                           "FROM session_downloads sd JOIN downloads d ON d.id = sd.download_id "
                           "WHERE sd.session_id = s.id) FROM sessions s WHERE s.old_firmware <> 0"),
            {}, error))
        return false;
    QList<std::pair<qint64, QString>> shown;
    while (q.next()) {
        Session s;
        s.startMinutes = quint32(q.value(1).toLongLong());
        s.start = MinutesToDateTime(s.startMinutes);
        QDate recorded = FromIsoUtc(q.value(2).toString()).toLocalTime().date();
        if (!recorded.isValid())
            recorded = QDate::currentDate();
        shown.append({q.value(0).toLongLong(), ShownStartIso(s, true, recorded)});
    }
    q.finish();
    for (const auto& [id, iso] : shown) {
        QSqlQuery u(db_);
        if (!exec(u, QStringLiteral("UPDATE sessions SET shown_iso = ? WHERE id = ?"), {iso, id},
                  error))
            return false;
    }
    return true;
}

bool HistoryDatabase::begin(QString* error)
{
    lastError_ = QSqlError();
    return exec(address_.engine == HistoryEngine::Sqlite ? QStringLiteral("BEGIN IMMEDIATE")
                                                         : QStringLiteral("BEGIN"),
                error);
}

bool HistoryDatabase::commit(QString* error)
{
    finishPrepared();
    return exec(QStringLiteral("COMMIT"), error);
}

void HistoryDatabase::rollback()
{
    finishPrepared();
    // The failure that led here is what the caller asks about, not the rollback's.
    const QSqlError cause = lastError_;
    QString ignored;
    exec(QStringLiteral("ROLLBACK"), &ignored);
    lastError_ = cause;
}

QString HistoryDatabase::greatest() const
{
    return address_.engine == HistoryEngine::Postgres ? QStringLiteral("GREATEST")
                                                      : QStringLiteral("MAX");
}

QString HistoryDatabase::least() const
{
    return address_.engine == HistoryEngine::Postgres ? QStringLiteral("LEAST")
                                                      : QStringLiteral("MIN");
}

QString HistoryDatabase::commaList(const QString& column) const
{
    return address_.engine == HistoryEngine::Postgres
               ? QStringLiteral("string_agg(%1::text, ',')").arg(column)
               : QStringLiteral("group_concat(%1)").arg(column);
}

QString HistoryDatabase::idColumn() const
{
    return address_.engine == HistoryEngine::Postgres ? QStringLiteral("BIGSERIAL PRIMARY KEY")
                                                      : QStringLiteral("INTEGER PRIMARY KEY");
}

QString HistoryDatabase::blobType() const
{
    return address_.engine == HistoryEngine::Postgres ? QStringLiteral("BYTEA")
                                                      : QStringLiteral("BLOB");
}

bool HistoryDatabase::exec(QSqlQuery& query, const QString& sql, const QVariantList& values,
                           QString* error)
{
    if (!query.prepare(sql))
        return failed(query, error);
    for (const QVariant& v : values)
        query.addBindValue(v);
    return query.exec() || failed(query, error);
}

QSqlQuery* HistoryDatabase::run(const QString& sql, const QVariantList& values, QString* error)
{
    auto it = prepared_.find(sql);
    if (it == prepared_.end()) {
        auto q = std::make_unique<QSqlQuery>(db_);
        q->setForwardOnly(true);
        if (!q->prepare(sql)) {
            failed(*q, error);
            return nullptr;
        }
        it = prepared_.emplace(sql, std::move(q)).first;
    }
    QSqlQuery* q = it->second.get();
    q->finish();
    for (int i = 0; i < values.size(); ++i)
        q->bindValue(i, values[i]);
    if (!q->exec()) {
        failed(*q, error);
        return nullptr;
    }
    return q;
}

void HistoryDatabase::finishPrepared()
{
    for (auto& [sql, q] : prepared_)
        q->finish();
}

bool HistoryDatabase::exec(const QString& sql, QString* error)
{
    QSqlQuery q(db_);
    return q.exec(sql) || failed(q, error);
}

bool HistoryDatabase::failed(const QSqlQuery& query, QString* error)
{
    lastError_ = query.lastError();
    *error = DriverError(address_, lastError_);
    return false;
}

}  // namespace vek
