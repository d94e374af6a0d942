#include "core/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace vek;

class TestPaths : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { SetDataRootOverride(QString()); }
    void programFolderRules();
    void workFolders();
    void writeNewAndReplace();
    void writeFailsLeavesOldFile();
    void writeIntoMissingFolder();
    void writeFailsOnFullDisk();
};

static QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void TestPaths::programFolderRules()
{
    // The test programs' folder is writable, so everything lives beside the program.
    const QString program = QCoreApplication::applicationDirPath();
    QCOMPARE(ProgramFolder(), program);
    QCOMPARE(DataRootFolder(), program);
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    QCOMPARE(DefaultIniPath(), program + "/" + exe.completeBaseName() + ".ini");
    QCOMPARE(WorkFolder(), program + "/Work");
    QCOMPARE(DataLogFolder(), program + "/DataLog");
}

void TestPaths::workFolders()
{
    QTemporaryDir dir;
    const QString root = dir.filePath("nested/root");
    SetDataRootOverride(root);
    QCOMPARE(DataRootFolder(), root);
    QCOMPARE(WorkFolder(), root + "/Work");

    CreateWorkFolders();
    QVERIFY(QFileInfo(root + "/Work").isDir());
    QVERIFY(QFileInfo(root + "/DataLog").isDir());

    // A second start changes nothing in folders that already exist.
    QFile dump(root + "/Work/eeprom.dump");
    QVERIFY(dump.open(QIODevice::WriteOnly));
    dump.write("page");
    dump.close();
    CreateWorkFolders();
    QCOMPARE(ReadAll(root + "/Work/eeprom.dump"), QByteArray("page"));
    QCOMPARE(QDir(root + "/Work").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 1);
}

void TestPaths::writeNewAndReplace()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("eeprom.dump");
    QString error = "stale";
    QVERIFY(WriteFileAtomically(path, QByteArray("first"), &error));
    QVERIFY(error.isEmpty());
    QCOMPARE(ReadAll(path), QByteArray("first"));

    const QByteArray second(4096, '\x10');
    QVERIFY(WriteFileAtomically(path, second));
    QCOMPARE(ReadAll(path), second);
    // No temporary file is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList({"eeprom.dump"}));

    QVERIFY(WriteFileAtomically(path, QByteArray()));
    QCOMPARE(QFileInfo(path).size(), 0);
}

void TestPaths::writeFailsLeavesOldFile()
{
    if (geteuid() == 0)
        QSKIP("permissions do not stop root");
    QTemporaryDir dir;
    const QString folder = dir.filePath("locked");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/data.DataLog";
    QVERIFY(WriteFileAtomically(path, QByteArray("old contents")));

    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    QString error;
    const bool ok = WriteFileAtomically(path, QByteArray("new"), &error);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QVERIFY(!ok);
    QVERIFY(!error.isEmpty());
    QCOMPARE(ReadAll(path), QByteArray("old contents"));
    QCOMPARE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList({"data.DataLog"}));
}

void TestPaths::writeIntoMissingFolder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("missing/Work/eeprom.dump");
    QString error;
    QVERIFY(!WriteFileAtomically(path, QByteArray("x"), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(dir.filePath("missing")));
}

void TestPaths::writeFailsOnFullDisk()
{
    // A file size limit stands in for a full disk; it stops root as well.
    QTemporaryDir dir;
    const QString path = dir.filePath("data.DataLog");
    QVERIFY(WriteFileAtomically(path, QByteArray("old contents")));

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit tiny = saved;
    tiny.rlim_cur = 16;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    QString error;
    const bool ok = WriteFileAtomically(path, QByteArray(100000, 'n'), &error);
    setrlimit(RLIMIT_FSIZE, &saved);

    QVERIFY(!ok);
    QVERIFY(!error.isEmpty());
    QCOMPARE(ReadAll(path), QByteArray("old contents"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList({"data.DataLog"}));
}

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_core_paths.moc"
