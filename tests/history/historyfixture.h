#pragma once
// The history tests' databases and data log folders: a fresh SQLite file or a fresh database on
// the PostgreSQL server the run was given (PGHOST, PGPORT, PGUSER and PGPASSWORD, as
// pg_virtualenv sets them), and folders of data log files of a few instruments.
#include "history/historyrecord.h"
#include "tests/support/datamemoryfixture.h"
#include "history/historydatabase.h"
#include "history/workshopstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace vek::test {

// Runs the test class on SQLite, or with "postgresql" as the first argument the same cases on
// the PostgreSQL server of this run. Test is constructed with whether it runs on PostgreSQL.
template <typename Test>
int RunOnEngine(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    bool postgres = false;
    if (args.size() > 1 && args[1] == QLatin1String("postgresql")) {
        postgres = true;
        args.removeAt(1);
    }
    Test test(postgres);
    return QTest::qExec(&test, args);
}

// Why PostgreSQL cannot be used in this run; empty when it can.
inline QString PostgresUnavailable()
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return QStringLiteral("the Qt PostgreSQL driver (libqt6sql6-psql) is not installed");
    if (qEnvironmentVariableIsEmpty("PGHOST"))
        return QStringLiteral(
            "no PostgreSQL server was started for this run (PGHOST is not set); "
            "install the Debian package postgresql so that the test runs "
            "inside pg_virtualenv");
    return {};
}

// Creates an empty database on the run's server and returns its address.
inline QString NewPostgresDatabase(QString* error)
{
    const QString name =
        QStringLiteral("veklink_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    const QString conn = QStringLiteral("admin-") + name;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), conn);
        db.setHostName(qEnvironmentVariable("PGHOST"));
        db.setPort(qEnvironmentVariableIntValue("PGPORT") ? qEnvironmentVariableIntValue("PGPORT")
                                                          : 5432);
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open()) {
            *error = db.lastError().text();
        } else {
            QSqlQuery q(db);
            // The name is made here from hex digits only; no input reaches this statement.
            if (!q.exec(QStringLiteral("CREATE DATABASE ") + name))
                *error = q.lastError().text();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(conn);
    const QString user = qEnvironmentVariable("PGUSER");
    return QStringLiteral("postgresql://%1:%2/%3%4")
        .arg(qEnvironmentVariable("PGHOST"))
        .arg(qEnvironmentVariableIntValue("PGPORT") ? qEnvironmentVariableIntValue("PGPORT") : 5432)
        .arg(name, user.isEmpty() ? QString() : QStringLiteral("?user=") + user);
}

// A fresh, empty database of the engine under test: a new SQLite file in dir (counter numbers
// its folder) or a new database on the run's server.
inline QString NewTestDatabase(bool postgres, const QTemporaryDir& dir, int* counter)
{
    if (!postgres)
        return dir.filePath(QStringLiteral("db%1/History.sqlite").arg(++*counter));
    QString error;
    const QString address = NewPostgresDatabase(&error);
    if (!error.isEmpty())
        qWarning("%s", qPrintable(error));
    return address;
}

// Runs one statement as the server's superuser on the maintenance database (tests only).
inline bool AdminStatement(const QString& sql, QString* error)
{
    const QString conn = QStringLiteral("admin-stmt-") + QUuid::createUuid().toString();
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), conn);
        db.setHostName(qEnvironmentVariable("PGHOST"));
        db.setPort(qEnvironmentVariableIntValue("PGPORT") ? qEnvironmentVariableIntValue("PGPORT")
                                                          : 5432);
        db.setDatabaseName(QStringLiteral("postgres"));
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(sql);
            if (!ok)
                *error = q.lastError().text();
            db.close();
        } else {
            *error = db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(conn);
    return ok;
}

// The base of the test programs that run their cases on fresh SQLite files, or with the argument
// "postgresql" on the PostgreSQL server of the run (main() is RunOnEngine).
class EngineTest : public QObject {
public:
    explicit EngineTest(bool postgres) : postgres_(postgres) {}

protected:
    // From initTestCase: skips every case when the engine cannot be used in this run.
    void skipWithoutEngine()
    {
        if (postgres_) {
            const QString why = PostgresUnavailable();
            if (!why.isEmpty())
                QSKIP(qPrintable(QStringLiteral("PostgreSQL tests skipped: ") + why));
        }
        QVERIFY(dir_.isValid());
    }
    // A fresh, empty database of the engine under test.
    QString newAddress() { return NewTestDatabase(postgres_, dir_, &counter_); }
    QString newFolder() { return dir_.filePath(QStringLiteral("logs%1").arg(++counter_)); }
    static HistoryRecord stamp()
    {
        return NewHistoryRecord(HistoryKind::Download, QStringLiteral("tester"));
    }
    // The rows of a table, or the first figure a SELECT gives; -1 when it cannot be read.
    static int countRows(HistoryDatabase& db, const QString& tableOrSelect)
    {
        QSqlQuery q(db.db());
        q.exec(tableOrSelect.startsWith(QLatin1String("SELECT"))
                   ? tableOrSelect
                   : QStringLiteral("SELECT COUNT(*) FROM ") + tableOrSelect);
        return q.next() ? q.value(0).toInt() : -1;
    }

    const bool postgres_;
    QTemporaryDir dir_;
    int counter_ = 0;
};

struct SessionSpec {
    quint32 startMinutes;
    int minutes;
    QByteArray name;      // empty: no name tag
    quint8 flagBits = 0;  // on the second minute: 0x08 temperature alarm, 0x10 low battery
};

// A data log file as the download writes it: upload header, totals and the sessions.
inline QByteArray DataLogBytes(const QByteArray& serial, const QList<SessionSpec>& sessions,
                               quint32 totalMinutes, quint16 pressurizations,
                               const QByteArray& time = "09:15")
{
    DataMemoryFixture f;
    f.header("14.12.2026", time, serial).setTotals(totalMinutes, pressurizations);
    f.setFirmware(0x03, 0x13);
    for (const SessionSpec& s : sessions) {
        f.start(s.startMinutes);
        if (!s.name.isEmpty())
            f.nameTag(s.name);
        for (int c = 0; c < s.minutes; ++c)
            f.minute(c, 23, c == 1 ? s.flagBits : 0, 4000 - 50 * c);
    }
    return f.bytes();
}

inline bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

constexpr quint32 kDay = 24 * 60;

// A passed annual service of the instrument on that day, due again intervalDays later, stamped by
// the recording's technician and host.
inline HistoryRecord ServiceDone(const HistoryRecord& stamp, const QString& serial,
                                 const QDate& date, int intervalDays = 365)
{
    ServiceRecord s;
    s.serial = serial;
    s.date = date;
    s.nextDue = date.addDays(intervalDays);
    HistoryRecord r = ServiceRecordRecord(stamp, s);
    r.timeUtc = QDateTime(date, QTime(10, 0), Qt::UTC);
    return r;
}

// A workshop's folder: three instruments, two downloads each (the second repeats the first's
// sessions and adds one), one file in a subfolder, and one file that cannot be read.
// Returns the number of distinct sessions.
inline int MakeWorkshopFolder(const QString& folder)
{
    const quint32 base = quint32(QDate(2000, 1, 1).daysTo(QDate(2026, 3, 2))) * kDay;
    const QList<QByteArray> serials = {"1001", "1002", "20345"};
    int distinct = 0;
    for (int i = 0; i < serials.size(); ++i) {
        const quint32 start = base + quint32(i) * 7 * kDay + 8 * 60;
        const QList<SessionSpec> first = {
            {start, 12, "Miller, Anna", 0},
            {start + kDay, 30, "", 0x10},
        };
        QList<SessionSpec> second = first;
        second.append({start + 2 * kDay, 25, "Jones  ", 0x08});
        const QString sub = i == 2 ? QStringLiteral("/truck2") : QString();
        WriteBytes(
            folder + sub
                + QStringLiteral("/%1_20260310_0915.DataLog").arg(QString::fromLatin1(serials[i])),
            DataLogBytes(serials[i], first, 900 + i, 40 + i, "09:15"));
        WriteBytes(
            folder + sub
                + QStringLiteral("/%1_20260320_1030.DataLog").arg(QString::fromLatin1(serials[i])),
            DataLogBytes(serials[i], second, 1000 + i, 50 + i, "10:30"));
        distinct += int(second.size());
    }
    // A firmware byte that is no decimal number: the viewer cannot load it.
    DataMemoryFixture bad;
    bad.header("14.12.2026", "11:00", "777").setFirmware(0x3A, 0x00);
    WriteBytes(folder + QStringLiteral("/777_20260321_1100.DataLog"), bad.bytes());
    return distinct;
}

}  // namespace vek::test
