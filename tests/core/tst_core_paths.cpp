/*
 * Tests the folder rules and the reading and writing of whole files against real obstacles: locked
 * folders, a file size limit, a tiny disk, FIFOs, links and a device node. Many of the write tests
 * follow one path: set up the target, make the write fail, then expect a reason, the old state
 * unchanged and no extra file beside it. Where root would not be refused, the test drops to
 * another user or skips. Process-wide settings changed for a test are put back before its checks
 * where later tests would suffer.
 */
#include "core/paths.h"
#include "tests/support/specialfiles.h"
#include "tests/support/tinyfs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vek;

// Needs a POSIX system, since the tests call fork, user and group functions and resource limits
// directly.
class TestPaths : public QObject {
    Q_OBJECT
private slots:
    void programFolderRules();
    void workFolders();
    void writeNewAndReplace();
    void writeFailsLeavesOldFile();
    void writeIntoMissingFolder();
    void writeFailsOnFullDisk();
    void writeOnTinyFileSystem_data();
    void writeOnTinyFileSystem();
    void writeThroughLinks_data();
    void writeThroughLinks();
    void writeKeepsPermissions();
    void writeRefusesOtherThanRegularFiles_data();
    void writeRefusesOtherThanRegularFiles();
    void readRegularFile_data();
    void readRegularFile();
};

// Returns a marker text for a file that cannot be opened, so that a missing file is not mistaken
// for an empty one in a comparison.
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
    const Folders folders = DefaultFolders();
    QCOMPARE(folders.root, program);
    // One settings file for every program, whatever the program's own name.
    QCOMPARE(DefaultIniPath(folders), program + "/veklink.ini");
    // The user's own files: in the configuration root of the folders handed in.
    QCOMPARE(UserFile(Folders::at(QStringLiteral("/x/y")), QStringLiteral("link.conf")),
             QStringLiteral("/x/y/link.conf"));
    // The configuration root has to be set, but its place is not fixed by this test.
    QVERIFY(!folders.config.isEmpty());
    QCOMPARE(folders.work(), program + "/Work");
    QCOMPARE(folders.dataLog(), program + "/DataLog");
}

void TestPaths::workFolders()
{
    QTemporaryDir dir;
    // Neither "nested" nor "root" exists yet, so the missing parents have to be created along with
    // the work folders.
    const QString root = dir.filePath("nested/root");
    const Folders folders = Folders::at(root);
    QCOMPARE(folders.root, root);
    QCOMPARE(folders.work(), root + "/Work");

    CreateWorkFolders(folders);
    QVERIFY(QFileInfo(root + "/Work").isDir());
    QVERIFY(QFileInfo(root + "/DataLog").isDir());

    // A second start changes nothing in folders that already exist.
    QFile dump(root + "/Work/eeprom.dump");
    QVERIFY(dump.open(QIODevice::WriteOnly));
    dump.write("page");
    dump.close();
    CreateWorkFolders(folders);
    QCOMPARE(ReadAll(root + "/Work/eeprom.dump"), QByteArray("page"));
    // One entry means that the second call neither removed the dump nor added anything beside it.
    QCOMPARE(QDir(root + "/Work").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 1);
}

void TestPaths::writeNewAndReplace()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("eeprom.dump");
    // The old text must be gone after a successful write, so callers may reuse one error string.
    QString error = "stale";
    QVERIFY(WriteFileAtomically(path, QByteArray("first"), &error));
    QVERIFY(error.isEmpty());
    QCOMPARE(ReadAll(path), QByteArray("first"));

    const QByteArray second(4096, '\x10');
    // The error pointer may be left out.
    QVERIFY(WriteFileAtomically(path, second));
    QCOMPARE(ReadAll(path), second);
    // No temporary file is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList({"eeprom.dump"}));

    // Writing nothing is a valid write and not an error. The file shrinks from 4096 bytes to 0, so
    // no tail of the old contents may remain.
    QVERIFY(WriteFileAtomically(path, QByteArray()));
    QCOMPARE(QFileInfo(path).size(), 0);
}

// The locked-folder case itself; returns what went wrong, or nothing.
static QString LockedFolderCase(const QString& base)
{
    QTemporaryDir dir(base + "/veklink-locked-XXXXXX");
    // Failures are returned as text and not raised with QVERIFY, because this function also runs
    // in a forked child, where Qt Test would record them in the child's copy of its state.
    if (!dir.isValid())
        return "cannot make a folder in " + base + ": " + dir.errorString();
    const QString folder = dir.filePath("locked");
    if (!QDir().mkpath(folder))
        return "cannot make " + folder;
    const QString path = folder + "/data.DataLog";
    if (!WriteFileAtomically(path, QByteArray("old contents")))
        return "first write failed";

    // The folder keeps read and search permission but loses write permission. The old file can
    // still be read, while no entry can be created or renamed in the folder.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    QString error;
    const bool ok = WriteFileAtomically(path, QByteArray("new"), &error);
    // Restored before the first check, so that every return below leaves a folder whose contents
    // the temporary directory can delete.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    if (ok)
        return "the write into a locked folder succeeded";
    if (error.isEmpty())
        return "the failed write gave no reason";
    if (ReadAll(path) != QByteArray("old contents"))
        return "the old file was changed";
    const QStringList left = QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    if (left != QStringList({"data.DataLog"}))
        return "left behind: " + left.join(", ");
    return QString();
}

void TestPaths::writeFailsLeavesOldFile()
{
    if (geteuid() != 0) {
        const QString failure = LockedFolderCase(QDir::tempPath());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        return;
    }
    // Permissions do not stop root, and CI runs as root: the case runs in a forked child that
    // has dropped to an unprivileged user, where the locked folder really refuses. No program is
    // started again, so the checkout may lie in a folder that user cannot enter; the child works
    // in /tmp, which every user may write.
    const passwd* nobody = getpwnam("nobody");
    QVERIFY2(nobody, "no user \"nobody\" to run the locked-folder case as");
    // The ids are copied out at once, since getpwnam() returns a pointer to storage that later
    // calls may overwrite.
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    int pipeEnds[2];
    QVERIFY(pipe(pipeEnds) == 0);
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        close(pipeEnds[0]);
        QByteArray failure;
        // The order is essential: the groups and the group id can be changed only while the
        // process is still root, so the user id goes last.
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
            failure = "cannot drop to user nobody";
        else if (geteuid() == 0)
            failure = "still root after dropping privileges";
        else
            failure = LockedFolderCase(QStringLiteral("/tmp")).toUtf8();
        // If even the report cannot be sent, a separate exit code is used and the parent falls
        // back on its own message.
        if (!failure.isEmpty() && write(pipeEnds[1], failure.constData(), failure.size()) < 0)
            _exit(3);
        // _exit() ends the child on the spot. A normal return would carry on with the remaining
        // tests in a second process, and exit() would run the handlers and flush the buffers
        // inherited from the parent.
        _exit(failure.isEmpty() ? 0 : 1);
    }
    // The parent has to close its copy of the write end. Otherwise the loop below would wait for
    // an end of file that cannot come while this end is open.
    close(pipeEnds[1]);
    QByteArray report;
    char buffer[512];
    // Reading comes before waitpid(), so a child with a long report cannot block on a full pipe
    // while the parent waits for it to end.
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, n);
    close(pipeEnds[0]);
    int status = 0;
    QVERIFY(waitpid(child, &status, 0) == child);
    // A child killed by a signal fails here as well, because WIFEXITED is false for it.
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0,
             report.isEmpty() ? "the child did not finish the case" : report.constData());
}

void TestPaths::writeIntoMissingFolder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("missing/Work/eeprom.dump");
    QString error;
    QVERIFY(!WriteFileAtomically(path, QByteArray("x"), &error));
    QVERIFY(!error.isEmpty());
    // Unlike CreateWorkFolders(), a write does not create missing folders, not even the first of
    // the two levels.
    QVERIFY(!QFileInfo::exists(dir.filePath("missing")));
}

void TestPaths::writeFailsOnFullDisk()
{
    // A file size limit stands in for a full disk; it stops root as well.
    QTemporaryDir dir;
    const QString path = dir.filePath("data.DataLog");
    QVERIFY(WriteFileAtomically(path, QByteArray("old contents")));

    // By default this signal ends the process when a write passes the size limit. With the signal
    // ignored, the write returns an error that the code under test can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit tiny = saved;
    // The soft limit alone is lowered. The hard limit stays as it was, so the old value can be put
    // back without special rights.
    tiny.rlim_cur = 16;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    QString error;
    const bool ok = WriteFileAtomically(path, QByteArray(100000, 'n'), &error);
    // Comes before the checks because a failing QVERIFY returns at once, and the limit would then
    // hit every later file this process writes.
    setrlimit(RLIMIT_FSIZE, &saved);

    QVERIFY(!ok);
    QVERIFY(!error.isEmpty());
    QCOMPARE(ReadAll(path), QByteArray("old contents"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList({"data.DataLog"}));
}

// Everything in a folder, hidden files (where a temporary file would be) included.
static QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden
                                  | QDir::System);
}

void TestPaths::writeOnTinyFileSystem_data()
{
    QTest::addColumn<int>("oldSize");  // -1: no file there before
    QTest::addColumn<int>("newSize");
    QTest::addColumn<bool>("ok");
    // 8 KB hold two pages of 4 KB: a data log file of 8,276 bytes needs three.
    QTest::newRow("a data log file where there is none") << -1 << 8276 << false;
    // The new file needs 2 × 4096 + 84 bytes, so it would not fit even if the old file were
    // removed first. The old one has to survive the attempt.
    QTest::newRow("a data log file over a small old file") << 100 << 8276 << false;
    QTest::newRow("more than one buffer's worth") << 100 << 40000 << false;
    // Old and new file take one page each, so both fit on the disk together while the replacement
    // is under way.
    QTest::newRow("a small file over a small file") << 100 << 3000 << true;
}

void TestPaths::writeOnTinyFileSystem()
{
    QFETCH(int, oldSize);
    QFETCH(int, newSize);
    QFETCH(bool, ok);
    vek::test::TinyFileSystem disk(8);
    // Where the small disk cannot be mounted the test is skipped with the reason, since an
    // ordinary disk would not run full.
    if (!disk.mounted())
        QSKIP(qPrintable(disk.why()));
    const QString path = disk.filePath(QStringLiteral("12345_20100902_1530.DataLog"));
    // An old size of -1 means that there is no old file, so it is raised to 0 before it is used as
    // a length.
    const QByteArray old(qMax(oldSize, 0), 'o');
    if (oldSize >= 0)
        QVERIFY(WriteFileAtomically(path, old));
    const QByteArray bytes(newSize, 'n');
    QString error;
    QCOMPARE(WriteFileAtomically(path, bytes, &error), ok);
    if (ok) {
        QVERIFY(error.isEmpty());
        QCOMPARE(ReadAll(path), bytes);
    } else {
        // The file and the system's reason, not a cut file reported as written.
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("No space left on device")), qPrintable(error));
        if (oldSize >= 0)
            QCOMPARE(ReadAll(path), old);
        else
            QVERIFY(!QFileInfo::exists(path));
    }
    // No temporary file is left, and the space it took is free again.
    QCOMPARE(Entries(disk.path()),
             oldSize >= 0 || ok ? QStringList{QFileInfo(path).fileName()} : QStringList());
    // The target takes at most one page at this point and 3000 bytes need one more, which makes
    // the two that the disk has. A page still held by a failed write would make this one fail.
    QVERIFY(WriteFileAtomically(disk.filePath(QStringLiteral("after")), QByteArray(3000, 'a')));
}

void TestPaths::writeThroughLinks_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");  // empty: written
    QTest::newRow("link to a file") << "link"
                                    << "";
    QTest::newRow("link to nothing") << "dangling"
                                     << "which does not exist";
    QTest::newRow("missing folder") << "missing folder"
                                    << "does not exist";
    QTest::newRow("a file where the folder should be") << "file as folder"
                                                       << "is not a folder";
}

void TestPaths::writeThroughLinks()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString real = dir.filePath("real.pdf");
    QString path = dir.filePath("report.pdf");
    if (kind == "link") {
        QVERIFY(WriteFileAtomically(real, QByteArray("old")));
        QVERIFY(QFile::link(real, path));
    } else if (kind == "dangling") {
        // The link's target lies in a folder that does not exist either, so it cannot be created
        // by writing through the link.
        QVERIFY(QFile::link(dir.filePath("gone/real.pdf"), path));
    } else if (kind == "missing folder") {
        path = dir.filePath("gone/report.pdf");
    } else {
        // An ordinary file takes the place of a folder in the path, which must be told apart from
        // a folder that is missing.
        QVERIFY(WriteFileAtomically(dir.filePath("plain"), QByteArray("x")));
        path = dir.filePath("plain/report.pdf");
    }
    // Taken after the set-up, so the comparison at the end shows what the write alone added or
    // removed.
    const QStringList before = Entries(dir.path());
    QString error;
    const bool ok = WriteFileAtomically(path, QByteArray("%PDF-new"), &error);
    if (message.isEmpty()) {
        QVERIFY2(ok, qPrintable(error));
        // The link stays a link; the file it names is replaced.
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(ReadAll(real), QByteArray("%PDF-new"));
    } else {
        QVERIFY(!ok);
        // The path given, and what is wrong with it.
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
        QVERIFY2(error.contains(message), qPrintable(error));
    }
    // Holds for the successful write too: the link and the file behind it both existed before, so
    // no name may be new.
    QCOMPARE(Entries(dir.path()), before);
}

void TestPaths::writeKeepsPermissions()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("HistoryQueue.jsonl");
    QVERIFY(WriteFileAtomically(path, QByteArray("one\n")));
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Access for the owner alone is narrower than what new files usually get, so a replacement
    // with default permissions would be noticed.
    QVERIFY(QFile::setPermissions(path, owner));
    QVERIFY(WriteFileAtomically(path, QByteArray("two\n")));
    QCOMPARE(ReadAll(path), QByteArray("two\n"));
    // On Unix, Qt also reports what the current user may do in the ReadUser and WriteUser bits.
    // They are masked out to leave the permissions stored with the file.
    QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), owner);
}

// What sits at the target: "fifo", "folder", "link to fifo". Device nodes are left out on purpose:
// the tests run as root, and a wrong answer would replace a real device.
static bool MakeTarget(const QString& kind, const QString& path, const QString& scratch)
{
    // The FIFO is made at the scratch path and the target becomes a link to it. The other kinds do
    // not use the scratch path.
    if (kind == "link to fifo")
        return vek::test::MakeSpecialFile(QStringLiteral("fifo"), scratch)
               && QFile::link(scratch, path);
    return vek::test::MakeSpecialFile(kind, path);
}

void TestPaths::writeRefusesOtherThanRegularFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("fifo") << "fifo"
                          << "not a regular file";
    QTest::newRow("folder") << "folder"
                            << "is a folder";
    QTest::newRow("symbolic link to a fifo") << "link to fifo"
                                             << "not a regular file";
}

void TestPaths::writeRefusesOtherThanRegularFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath("memory.DataLog");
    QVERIFY(MakeTarget(kind, path, dir.filePath("elsewhere")));
    QString error;
    QVERIFY(!WriteFileAtomically(path, QByteArray("data"), &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QVERIFY(error.contains("memory.DataLog"));
    // Still what it was, and nothing left beside it.
    const QFileInfo after(path);
    // isFile() follows links, so this also shows that the link to a FIFO was not replaced by a
    // regular file.
    QVERIFY(!after.isFile());
    QCOMPARE(after.isDir(), kind == "folder");
    // The linked FIFO lies in the same folder as the link, hence two entries in that case and one
    // in the others.
    QCOMPARE(
        QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size(),
        kind == "link to fifo" ? 2 : 1);
    // A path where nothing exists yet is a valid target as long as its folder is there.
    QVERIFY(CheckWriteTarget(dir.filePath("new.DataLog")));
}

void TestPaths::readRegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    QTest::newRow("regular file") << "regular" << true << "";
    QTest::newRow("empty file") << "empty" << true << "";
    QTest::newRow("at the limit") << "limit" << true << "";
    QTest::newRow("one byte over the limit") << "over" << false << "too large";
    // The file's size alone has to lead to the refusal; reading three gigabytes to find out would
    // defeat the limit.
    QTest::newRow("sparse 3 GB file") << "huge" << false << "too large";
    QTest::newRow("missing") << "missing" << false << "does not exist";
    QTest::newRow("folder") << "folder" << false << "is a folder";
    // A plain open for reading would wait here until somebody opens the other end for writing, so
    // the refusal has to come without such a wait.
    QTest::newRow("fifo without writer") << "fifo" << false << "not a regular file";
    // This device delivers bytes without end, so a reader that waited for the end of the file
    // would not finish.
    QTest::newRow("/dev/zero") << "zero" << false << "not a regular file";
    QTest::newRow("unreadable") << "unreadable" << false << "Cannot open";
}

void TestPaths::readRegularFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    // The limit is inclusive: 100 bytes are accepted and 101 are refused.
    constexpr qint64 kLimit = 100;
    QTemporaryDir dir;
    QString path = dir.filePath("input.DataLog");
    QByteArray contents;
    if (kind == "regular" || kind == "limit" || kind == "over" || kind == "unreadable"
        || kind == "empty") {
        // The contents begin with a control byte, so a reader that treats the data as text and
        // alters it would be caught. The hex escape ends at the hyphen, which is not a hex digit.
        contents = kind == "regular" || kind == "unreadable" ? QByteArray("\x03-1-data")
                   : kind == "empty"                         ? QByteArray()
                                     : QByteArray(kind == "over" ? kLimit + 1 : kLimit, 'x');
        QVERIFY(WriteFileAtomically(path, contents));
    } else if (kind == "huge") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The LL suffix makes the shift 64 bits wide; 3 × 2^30 does not fit into a 32-bit int.
        QVERIFY(f.resize(3LL << 30));  // sparse: no disk space used
    } else if (kind == "zero") {
        path = "/dev/zero";
    } else if (kind != "missing") {
        // A folder or a FIFO is left for this branch, and neither needs a scratch path.
        QVERIFY(MakeTarget(kind, path, QString()));
    }
    if (kind == "unreadable") {
        if (geteuid() == 0)
            QSKIP("permissions do not stop root");
        // Read permission is removed after the contents have been written. The file is still a
        // regular one of acceptable size, so the open itself is what fails.
        QFile::setPermissions(path, QFileDevice::WriteOwner);
    }
    // The old bytes show both outcomes: a successful read replaces them, even with nothing for the
    // empty file, and a failed one must leave them alone.
    QByteArray bytes("stale");
    QString error;
    QCOMPARE(ReadRegularFile(path, kLimit, &bytes, &error), ok);
    if (ok) {
        QCOMPARE(bytes, contents);
    } else {
        QVERIFY2(error.contains(message), qPrintable(error));
        QVERIFY(error.contains(QDir::toNativeSeparators(path)));
        QCOMPARE(bytes, QByteArray("stale"));
    }
}

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_core_paths.moc"
