// The history's files on bad disks. An SQLite history that cannot be read or written: every
// message names the database file besides SQLite's own reason, which never says which file it
// means. The queue rewritten on a full disk keeps every record. The full and read-only disks
// are real tmpfs mounts (as root).
#include "history/historydatabase.h"
#include "history/historyrecord.h"
#include "tests/support/tinyfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace vek;

class TestHistoryDiskFaults : public QObject {
    Q_OBJECT
private slots:
    void errorsNameTheFile_data();
    void errorsNameTheFile();
    void queueRewriteOnFullDisk();
};

namespace {

bool Overwrite(const QString& path, qint64 from, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.seek(from) && f.write(bytes) == bytes.size();
}

// A database with the schema, closed again.
bool MakeDatabase(const QString& path, QString* error)
{
    HistoryDatabase db;
    return db.open(ParseHistoryAddress(path), error);
}

// Fills the database until a write fails; the failure's message, or empty when none failed.
QString FillUntilFull(HistoryDatabase& db)
{
    QString error;
    if (!db.exec(QStringLiteral("CREATE TABLE filler (b BLOB)"), &error))
        return error;
    const QByteArray block(16 * 1024, 'f');
    for (int i = 0; i < 64; ++i) {
        QSqlQuery q(db.db());
        if (!db.exec(q, QStringLiteral("INSERT INTO filler (b) VALUES (?)"), {block}, &error))
            return error;
    }
    return QString();
}

}  // namespace

void TestHistoryDiskFaults::errorsNameTheFile_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");  // SQLite's words, besides the file's name
    QTest::newRow("not a database") << "junk"
                                    << "not a database";
    QTest::newRow("malformed") << "malformed"
                               << "malformed";
    QTest::newRow("disk is full") << "full"
                                  << "full";
    QTest::newRow("read-only file system") << "read-only"
                                           << "";
}

void TestHistoryDiskFaults::errorsNameTheFile()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    std::unique_ptr<vek::test::TinyFileSystem> disk;
    QString folder = dir.path();
    if (fault == QLatin1String("full") || fault == QLatin1String("read-only")) {
        disk = std::make_unique<vek::test::TinyFileSystem>(256);
        if (!disk->mounted())
            QSKIP(qPrintable(disk->why()));
        folder = disk->path();
    }
    const QString path = QDir(folder).filePath(QStringLiteral("History.sqlite"));
    QString error;
    if (fault == QLatin1String("junk")) {
        QVERIFY(Overwrite(path, 0, QByteArray(8192, '\x5a')));
    } else {
        QVERIFY2(MakeDatabase(path, &error), qPrintable(error));
        if (fault == QLatin1String("malformed")) {
            // The first page (the list of tables) stays; the tables behind it are garbage.
            const qint64 size = QFileInfo(path).size();
            QVERIFY(size > 8192);
            QVERIFY(Overwrite(path, 4096, QByteArray(size - 4096, '\x5a')));
        }
        if (fault == QLatin1String("read-only"))
            QVERIFY(disk->remountReadOnly());
    }

    HistoryDatabase db;
    error.clear();
    if (db.open(ParseHistoryAddress(path), &error))
        error = FillUntilFull(db);
    QVERIFY2(!error.isEmpty(), "nothing failed");
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    QVERIFY2(error.contains(reason, Qt::CaseInsensitive), qPrintable(error));
}

void TestHistoryDiskFaults::queueRewriteOnFullDisk()
{
    // Three pages: the queue, its lock file and one for the rewrite.
    vek::test::TinyFileSystem disk(12);
    if (!disk.mounted())
        QSKIP(qPrintable(disk.why()));
    HistoryQueue queue(disk.filePath(QStringLiteral("HistoryQueue.jsonl")));
    QStringList keys;
    QString error;
    for (int i = 0; i < 3; ++i) {
        const HistoryRecord r = NewHistoryRecord(HistoryKind::Read, QStringLiteral("tester"));
        QVERIFY2(queue.append(r, &error), qPrintable(error));
        keys << r.key;
    }
    // The rest of the disk taken: the queue without its first record has nowhere to go.
    disk.fill(QStringLiteral("filler"));
    int moved = 0;
    QVERIFY(!queue.settle({keys.first()}, {}, &moved, &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(queue.path())), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("No space left on device")), qPrintable(error));
    QCOMPARE(queue.load().size(), 3);

    // With room again the same removal goes through, and only it.
    QVERIFY(QFile::remove(disk.filePath(QStringLiteral("filler"))));
    QVERIFY2(queue.settle({keys.first()}, {}, &moved, &error), qPrintable(error));
    QList<QString> left;
    for (const HistoryRecord& r : queue.load())
        left << r.key;
    QCOMPARE(left, keys.mid(1));
}

QTEST_GUILESS_MAIN(TestHistoryDiskFaults)
#include "tst_history_diskfaults.moc"
