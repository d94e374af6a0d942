#pragma once
// Where the service history lives and the connection to it: an SQLite file by default, a shared
// PostgreSQL database for a workshop. Opening creates or migrates the schema in numbered steps;
// a schema newer than the program is refused and left as it is.
#include "core/paths.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>

class QSqlQuery;

namespace vek {

// The schema this program writes; a database at a higher version is refused.
inline constexpr int kHistorySchemaVersion = 2;

enum class HistoryEngine { Off, Sqlite, Postgres };

// The settings key HistoryDatabase (or --database): "off", a file path, or
// "postgresql://host[:port]/database?user=NAME". An address that holds a password is refused:
// the password belongs in PGPASSWORD or libpq's password file, never in a settings file.
struct HistoryAddress {
    HistoryEngine engine = HistoryEngine::Sqlite;
    QString path;  // SQLite file
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString error;  // not empty: the address is unusable
    // The address without anything secret, for messages and the log.
    QString display() const;
};

// "History.sqlite" beside "DataLog" in the data folder.
QString DefaultHistoryFile(const Folders& folders);
// Empty text: the default file.
HistoryAddress ParseHistoryAddress(const QString& text, const QString& defaultFile = QString());
// The address this run uses: --database wins over the settings key, then the default file.
HistoryAddress HistoryAddressFor(const QString& override, const QString& iniPath,
                                 const Folders& folders);

// Why a statement failed, as the driver's code tells it (SQLSTATE on PostgreSQL, the result
// code on SQLite), never by its words, which follow the server's language.
enum class SqlFailure {
    Other,
    Busy,      // another program holds the file locked (SQLite)
    Conflict,  // a deadlock or a serialization failure: the transaction may simply run again
};

// One open connection. Not shared between threads; each object has a connection of its own.
class HistoryDatabase {
public:
    HistoryDatabase();
    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase&) = delete;
    HistoryDatabase& operator=(const HistoryDatabase&) = delete;

    // Connects and brings the schema to kHistorySchemaVersion. False with a message when the
    // database cannot be reached, cannot be created, or has a newer schema (then nothing in it
    // is changed and newerSchema() is true).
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

    // The last failed statement's kind since begin() (or since the connection opened).
    SqlFailure lastFailure() const;

    // "MAX" on SQLite, "GREATEST" on PostgreSQL; "MIN" / "LEAST".
    QString greatest() const;
    QString least() const;
    // The column type of an auto-numbered key.
    QString idColumn() const;
    QString blobType() const;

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
    // Ends the reading of every prepared statement, so that none holds a read lock.
    void finishPrepared();
    QStringList step(int number) const;

    HistoryAddress address_;
    QString connectionName_;
    QSqlDatabase db_;
    std::map<QString, std::unique_ptr<QSqlQuery>> prepared_;
    QString lastErrorCode_;  // the driver's code of the last failed statement
    bool newerSchema_ = false;
};

}  // namespace vek
