#pragma once
// Where the service history lives and the connection to it: an SQLite file by default, a shared
// PostgreSQL database for a workshop. Opening creates or migrates the schema in numbered steps;
// a schema newer than the program is refused and left as it is.
#include "core/paths.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QList>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <utility>

class QSqlQuery;

namespace vek {

// The schema this program writes; a database at a higher version is refused.
inline constexpr int kHistorySchemaVersion = 5;

enum class HistoryEngine { Off, Sqlite, Postgres };

// The settings key HistoryDatabase (or --database): "off", a file path, or
// "postgresql://host[:port]/database?user=NAME[&sslmode=...]". An address that holds a password
// is refused: the password belongs in PGPASSWORD or libpq's password file, never in a settings
// file. Of the other options only those of kPostgresAddressOptions are taken, any other is
// refused by name.
struct HistoryAddress {
    HistoryEngine engine = HistoryEngine::Sqlite;
    QString path;  // SQLite file
    QString host;
    int port = 5432;
    QString database;
    QString user;
    // The connection options given in the address, in their order, handed to libpq as they are.
    QList<std::pair<QString, QString>> options;
    QString error;  // not empty: the address is unusable
    // The address without anything secret, for messages and the log.
    QString display() const;
};

// The options of a PostgreSQL address passed on to libpq: encryption and its certificates, the
// time allowed for connecting and the name shown in the server's activity list.
inline const QStringList kPostgresAddressOptions = {
    QStringLiteral("sslmode"),         QStringLiteral("sslrootcert"),
    QStringLiteral("sslcert"),         QStringLiteral("sslkey"),
    QStringLiteral("connect_timeout"), QStringLiteral("application_name")};

// What a failed statement's error says about trying again, decided by the driver's error code
// (QSqlError::nativeErrorCode), never by the message's words. Conflict: the server ended one of
// two crossing transactions (deadlock, serialization failure), which may simply run again. Busy:
// another program holds the SQLite file's lock longer than the busy time-out.
enum class TransientError { None, Busy, Conflict };
TransientError TransientErrorOf(const QSqlError& error);

// "History.sqlite" beside "DataLog" in the data folder.
QString DefaultHistoryFile(const Folders& folders);
// Empty text: the default file.
HistoryAddress ParseHistoryAddress(const QString& text, const QString& defaultFile = QString());
// The address this run uses: --database wins over the setting HistoryDatabase (setting), then
// the default file.
HistoryAddress HistoryAddressFor(const QString& override, const QString& setting,
                                 const Folders& folders);

// One open connection. Not shared between threads; each object has a connection of its own.
class HistoryDatabase {
public:
    HistoryDatabase();
    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase&) = delete;
    HistoryDatabase& operator=(const HistoryDatabase&) = delete;

    // Connects and brings the schema to kHistorySchemaVersion. False with a message when the
    // database cannot be reached, cannot be created, holds another program's tables and no
    // schema of ours ("… is not a VekLink history"), or has a newer schema (then nothing in it
    // is changed and newerSchema() is true). A new SQLite file is made readable by its owner
    // only (0600) before the driver creates it; its -wal and -journal files take that mode.
    bool open(const HistoryAddress& address, QString* error);
    // Test seam: brings the schema only to this version, as an older program left it.
    bool openAtVersion(const HistoryAddress& address, int version, QString* error);
    bool isOpen() const;
    bool newerSchema() const { return newerSchema_; }
    HistoryEngine engine() const { return address_.engine; }
    const HistoryAddress& address() const { return address_; }
    QSqlDatabase& db() { return db_; }
    // The schema version stored in the database (0: none yet).
    int storedVersion(QString* error);

    // A write transaction: on SQLite it takes the write lock at once (BEGIN IMMEDIATE), so that
    // two programs never deadlock on upgrading a read lock.
    bool begin(QString* error);
    bool commit(QString* error);
    void rollback();

    // "MAX" on SQLite, "GREATEST" on PostgreSQL; "MIN" / "LEAST".
    QString greatest() const;
    QString least() const;
    // An aggregate of a group's integer column as one text, comma separated in no set order.
    QString commaList(const QString& column) const;
    // The column type of an auto-numbered key.
    QString idColumn() const;
    QString blobType() const;

    // The driver's error of the last statement that failed since the last begin(): its type and
    // native code tell a lost connection from a refused record.
    const QSqlError& lastError() const { return lastError_; }

    // Runs a prepared statement with the values bound in order. False with the driver's message.
    bool exec(QSqlQuery& query, const QString& sql, const QVariantList& values, QString* error);
    bool exec(const QString& sql, QString* error);
    // The same, prepared once for the connection's life (the import runs the same few statements
    // for every file). The query stays valid until the connection closes; its rows are read
    // before the next run of the same statement.
    QSqlQuery* run(const QString& sql, const QVariantList& values, QString* error);
    bool exec(QSqlQuery*& query, const QString& sql, const QVariantList& values, QString* error)
    {
        query = run(sql, values, error);
        return query != nullptr;
    }

private:
    bool migrate(int target, QString* error);
    // Whether the database holds tables of its own but no schema_version table.
    bool holdsOtherTables(bool* other, QString* error);
    // Step 3's conversion that SQL alone cannot do: old firmware's shown starts.
    bool convertShownStarts(QString* error);
    // Ends the statements and the connection. On a connection that is gone the driver cannot
    // free its prepared statements; it would say so once for each.
    void closeConnection();
    // Keeps the query's error and gives its message; false.
    bool failed(const QSqlQuery& query, QString* error);
    // Ends the reading of every prepared statement, so that none holds a read lock.
    void finishPrepared();
    QStringList step(int number) const;

    HistoryAddress address_;
    QString connectionName_;
    QSqlDatabase db_;
    std::map<QString, std::unique_ptr<QSqlQuery>> prepared_;
    bool newerSchema_ = false;
    QSqlError lastError_;
};

}  // namespace vek
