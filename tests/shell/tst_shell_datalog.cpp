// Data log files without the box: File > "Open Data Log…", the recent files kept in the user's
// configuration across restarts, a dropped file, and the file named at start-up.
#include "core/access.h"
#include "core/paths.h"
#include "connect/linkchoices.h"
#include "connect/sim_backend.h"
#include "core/recentfiles.h"
#include "shell/mainwindow.h"
#include "tests/shell/shellfixture.h"
#include "ui/msgdialog.h"
#include "tests/support/specialfiles.h"

#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <unistd.h>

using namespace vek;
using namespace vek::test;

class TestShellDataLog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void storeIsTheUsersConfigurationNotTheSettingsFile();
    void recentFilesSurviveRestart();
    void missingRecentFileLeavesTheList();
    void drop_data();
    void drop();
    void notADataLog_data();
    void notADataLog();
    void listReadAgainBeforeWriting();
    void unsafeStoreIsNotRead_data();
    void unsafeStoreIsNotRead();
    void startUpFile();
    void startsWhateverSitsAtItsFiles_data();
    void startsWhateverSitsAtItsFiles();
    void incidentEntryFollowsTheProgram();

private:
    std::unique_ptr<MainWindow> makeForm();
    std::unique_ptr<MainWindow> makeFormWith(const MainWindowOptions& options);
    QString touch(const QString& name);
    std::unique_ptr<QTemporaryDir> dir_;
    QStringList opened_;
    std::unique_ptr<MessageRecorder> messages_;  // what makeForm's windows say
};

void TestShellDataLog::initTestCase()
{
    QVERIFY(InitPasswordHashing());
}

void TestShellDataLog::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    opened_.clear();
    messages_ = std::make_unique<MessageRecorder>();
}

void TestShellDataLog::cleanup()
{
    dir_.reset();
    messages_.reset();
}

std::unique_ptr<MainWindow> TestShellDataLog::makeFormWith(const MainWindowOptions& options)
{
    return std::make_unique<MainWindow>(options);
}

std::unique_ptr<MainWindow> TestShellDataLog::makeForm()
{
    MainWindowOptions options(Folders::at(dir_->path()));
    options.iniPath = WriteIni(*dir_, QString());
    options.linkChoice = ParseLinkChoice(QStringLiteral("sim"));
    options.recentFilesPath = dir_->filePath(QStringLiteral("config/recent.ini"));
    options.openDataLog = [this](QWidget*, const QString& path, const VekSettings&) {
        opened_.append(path);
    };
    // Stands in for the viewer's judgement of the content: a file named *.txt is text.
    options.dataLogProblem = [](const QString& path) {
        return path.endsWith(QLatin1String(".txt")) ? QStringLiteral("it holds text.") : QString();
    };
    options.messages = messages_->messages();
    return std::make_unique<MainWindow>(options);
}

QString TestShellDataLog::touch(const QString& name)
{
    const QString path = dir_->filePath(name);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) ? path : QString();
}

void TestShellDataLog::storeIsTheUsersConfigurationNotTheSettingsFile()
{
    const Folders folders = DefaultFolders();
    const QString store = RecentFilesStorePath(folders);
    QVERIFY(store.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
                             + u'/'));
    QVERIFY(QFileInfo(store).fileName() != QLatin1String("veklink.ini"));
    QVERIFY(QFileInfo(store).absoluteFilePath()
            != QFileInfo(DefaultIniPath(folders)).absoluteFilePath());
}

void TestShellDataLog::recentFilesSurviveRestart()
{
    QStringList files;
    for (int i = 1; i <= 6; ++i)
        files << touch(QStringLiteral("%1_20261214_093%1.DataLog").arg(i));
    const QString ini = WriteIni(*dir_, QString());
    const QByteArray iniBefore = [&] {
        QFile f(ini);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    {
        auto form = makeForm();
        QCOMPARE(form->openDataLogAction->text(), QStringLiteral("&Open Data Log\u2026"));
        QCOMPARE(form->openDataLogAction->shortcut(), QKeySequence(QKeySequence::Open));
        QVERIFY(form->fileMenu->actions().contains(form->openDataLogAction));
        for (const QString& f : files)
            form->openDataLog(f);
        form->openDataLog(files[2]);  // opened again: first once more, listed once
        QCOMPARE(opened_.size(), 7);
        QCOMPARE(opened_.last(), files[2]);
        form->close();
    }
    const QStringList expected{files[2], files[5], files[4], files[3], files[1]};
    // A new main window, as after a restart, lists them from the user's configuration.
    auto again = makeForm();
    QCOMPARE(again->recentDataLogs(), expected);
    QCOMPARE(again->recentFileActions.size(), 5);
    for (int i = 0; i < 5; ++i) {
        QVERIFY(again->recentFileActions[i]->isVisible());
        QCOMPARE(again->recentFileActions[i]->text(),
                 QStringLiteral("&%1 ").arg(i + 1) + QFileInfo(expected[i]).fileName());
    }
    again->recentFileActions[3]->trigger();
    QCOMPARE(opened_.last(), expected[3]);
    QCOMPARE(again->recentDataLogs().first(), expected[3]);
    // The settings file is never written.
    QFile f(ini);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), iniBefore);
    again->close();
}

void TestShellDataLog::missingRecentFileLeavesTheList()
{
    const QString gone = touch(QStringLiteral("gone.DataLog"));
    const QString kept = touch(QStringLiteral("kept.DataLog"));
    auto form = makeForm();
    form->openDataLog(gone);
    form->openDataLog(kept);
    QVERIFY(QFile::remove(gone));
    MessageRecorder& messages = *messages_;
    messages.clear();
    form->recentFileActions[1]->trigger();
    QCOMPARE(messages.count(), 1);
    QVERIFY(messages.last().text.contains(QStringLiteral("gone.DataLog")));
    QCOMPARE(opened_, (QStringList{gone, kept}));
    QCOMPARE(form->recentDataLogs(), QStringList{kept});
    QVERIFY(!form->recentFileActions[1]->isVisible());
    form->close();
}

void TestShellDataLog::drop_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("opens");
    QTest::newRow("data log") << QStringList{"12345_20261214_0930.DataLog"} << true;
    QTest::newRow("any letter case") << QStringList{"x.datalog"} << true;
    QTest::newRow("other name") << QStringList{"memory.bin"} << true;
    QTest::newRow("two files") << QStringList{"a.DataLog", "b.DataLog"} << false;
}

void TestShellDataLog::drop()
{
    QFETCH(QStringList, names);
    QFETCH(bool, opens);
    QList<QUrl> urls;
    for (const QString& n : names)
        urls << QUrl::fromLocalFile(touch(n));
    auto form = makeForm();
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at = form->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    QCOMPARE(enter.isAccepted(), opens);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &dropped);
    QCOMPARE(opened_, opens ? QStringList{urls.first().toLocalFile()} : QStringList{});
    form->close();
}

void TestShellDataLog::notADataLog_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("reason");
    QTest::newRow("text") << "notes.txt" << false << "it holds text.";
    QTest::newRow("folder") << "DataLog" << true << "it is a folder.";
    QTest::newRow("folder named like a log") << "x.DataLog" << true << "it is a folder.";
}

// Opened, dropped or picked from the recent list: one message, no viewer, not (or no longer) in
// the recent files.
void TestShellDataLog::notADataLog()
{
    QFETCH(QString, name);
    QFETCH(bool, folder);
    QFETCH(QString, reason);
    const QString path = folder ? dir_->filePath(name) : touch(name);
    QVERIFY(!folder || QDir().mkpath(path));
    const QString good = touch(QStringLiteral("good.DataLog"));
    auto form = makeForm();
    form->openDataLog(good);
    MessageRecorder& messages = *messages_;
    messages.clear();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at = form->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &dropped);
    QCOMPARE(messages.texts(), QStringList{QDir::toNativeSeparators(path)
                                           + QStringLiteral(" is not a data log file: ") + reason});
    QCOMPARE(messages.last().kind, DialogKind::Error);
    QCOMPARE(opened_, QStringList{good});
    QCOMPARE(form->recentDataLogs(), QStringList{good});
    form->close();
}

// Two programs at once: each one's files stay in the list the other writes.
void TestShellDataLog::listReadAgainBeforeWriting()
{
    const QString a = touch(QStringLiteral("a.DataLog"));
    const QString b = touch(QStringLiteral("b.DataLog"));
    auto first = makeForm();
    auto second = makeForm();
    first->openDataLog(a);
    second->openDataLog(b);
    QCOMPARE(second->recentDataLogs(), (QStringList{b, a}));
    first->dataLogWritten(touch(QStringLiteral("downloaded.DataLog")));
    QCOMPARE(first->recentDataLogs(),
             (QStringList{dir_->filePath(QStringLiteral("downloaded.DataLog")), b, a}));
    QCOMPARE(first->recentFileActions[0]->text(), QStringLiteral("&1 downloaded.DataLog"));

    // Another program writes the list between two openings here (both windows above share this
    // process, so only a write from outside shows a list kept in memory).
    const QString other = touch(QStringLiteral("other.DataLog"));
    QFile store(dir_->filePath(QStringLiteral("config/recent.ini")));
    QVERIFY(store.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray otherList =
        "[RecentFiles]\nFile1=" + other.toUtf8() + "\nFile2=" + b.toUtf8() + "\n";
    QCOMPARE(store.write(otherList), otherList.size());
    store.close();
    first->openDataLog(a);
    QCOMPARE(first->recentDataLogs(), (QStringList{a, other, b}));
    QCOMPARE(second->recentDataLogs(), (QStringList{a, other, b}));
    first->close();
    second->close();
}

void TestShellDataLog::unsafeStoreIsNotRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("folder") << "folder";
    QTest::newRow("too large") << "large";
}

// The store is only read when it is a regular file of sane size; the program starts with an
// empty list. A FIFO or a folder in its place is never replaced; a huge file is.
void TestShellDataLog::unsafeStoreIsNotRead()
{
    QFETCH(QString, kind);
    const QString store = dir_->filePath(QStringLiteral("config/recent.ini"));
    QVERIFY(QDir().mkpath(QFileInfo(store).path()));
    QVERIFY(vek::test::MakeSpecialFile(
        kind == QLatin1String("large") ? QStringLiteral("sparse") : kind, store, 64 * 1024 * 1024));
    auto form = makeForm();
    QCOMPARE(form->recentDataLogs(), QStringList());
    form->openDataLog(touch(QStringLiteral("a.DataLog")));
    QCOMPARE(opened_.size(), 1);
    const QFileInfo after(store);
    QCOMPARE(after.isFile(), kind == QLatin1String("large"));
    form->close();
}

// The real program, started on a file: it opens it at once, which puts it into the recent files
// in the user's configuration folder.
void TestShellDataLog::startUpFile()
{
    // A data log (upload header and an empty memory): the program checks what it opens.
    const QString file = touch(QStringLiteral("12345_20261214_0930.DataLog"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\x03-1-", 4).leftJustified(84, '\0') + QByteArray(8192, '\0'));
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_->filePath(QStringLiteral("xdg")));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VEKLINK_BINARY),
            {QStringLiteral("--link"), QStringLiteral("sim"), QStringLiteral("--ini"),
             WriteIni(*dir_, QString()), QStringLiteral("-platform"), QStringLiteral("offscreen"),
             file});
    QVERIFY(p.waitForStarted());
    const QString store = dir_->filePath(QStringLiteral("xdg/VekLink/recent.ini"));
    // The program waits in the viewer; poll its store (not a speed check: the limit is generous).
    QStringList listed;
    for (int i = 0; i < 600 && listed.isEmpty(); ++i) {
        if (QFileInfo::exists(store))
            listed = RecentFiles(store).files();
        if (listed.isEmpty())
            p.waitForFinished(100);
    }
    p.kill();
    p.waitForFinished();
    QCOMPARE(listed, QStringList{file});
}

// Every file read at start is taken only when it is a small regular file; a FIFO (which would
// block the open for good), a folder or a huge file is passed over and the window starts.
void TestShellDataLog::startsWhateverSitsAtItsFiles_data()
{
    QTest::addColumn<QString>("file");  // recent, settings, link
    QTest::addColumn<QString>("kind");  // fifo, folder, huge
    for (const char* file : {"recent", "settings", "link"})
        for (const char* kind : {"fifo", "folder", "huge"})
            QTest::addRow("%s is a %s", file, kind) << file << kind;
}

void TestShellDataLog::startsWhateverSitsAtItsFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    MainWindowOptions options(Folders::at(dir_->path()));
    options.recentFilesPath = dir_->filePath(QStringLiteral("config/recent.ini"));
    options.iniPath = dir_->filePath(QStringLiteral("veklink.ini"));
    const QString path = file == QLatin1String("recent")     ? options.recentFilesPath
                         : file == QLatin1String("settings") ? options.iniPath
                                                             : RememberedLinkPath(options.folders);
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile::remove(path);
    // Else 300 MB without the disk space.
    QVERIFY(vek::test::MakeSpecialFile(
        kind == QLatin1String("fifo") || kind == QLatin1String("folder") ? kind
                                                                         : QStringLiteral("sparse"),
        path, qint64(300) * 1024 * 1024));
    options.openDataLog = [this](QWidget*, const QString& p, const VekSettings&) {
        opened_.append(p);
    };
    // No --link when the remembered link is the file in question: the simulator comes in as
    // the backend, after the start-up has looked for the remembered pick.
    if (file != QLatin1String("link"))
        options.linkChoice = ParseLinkChoice(QStringLiteral("sim"));
    else
        options.backendFactory = [] {
            return std::unique_ptr<LinkBackend>(std::make_unique<SimBackend>());
        };
    QStringList shown;
    options.messages = Messages([&](const MessageDialogRequest& r) {
        shown << r.text;
        return DialogResult::Ok;
    });
    {
        auto form = makeFormWith(options);
        QVERIFY(form->recentDataLogs().isEmpty());
        QCOMPARE(form->settings().chartWithoutTemperature, false);
        // Opening a file afterwards leaves what sits there as it was.
        form->openDataLog(touch(QStringLiteral("12345_20261214_0930.DataLog")));
        QCOMPARE(opened_.size(), 1);
    }
    QVERIFY2(shown.isEmpty(), qPrintable(shown.join(u'|')));
    const QFileInfo after(path);
    QVERIFY(after.exists());
    QCOMPARE(after.isDir(), kind == QLatin1String("folder"));
    QCOMPARE(after.isFile(), kind == QLatin1String("huge"));
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir(path).removeRecursively());
    else
        QVERIFY(QFile::remove(path));
}

// File > "Incident from Data Logs…" is there only when the program can show an incident, and
// hands the window to it.
void TestShellDataLog::incidentEntryFollowsTheProgram()
{
    const auto form = makeForm();
    QVERIFY(!form->incidentAction->isVisible());
    MainWindowOptions options(Folders::at(dir_->path()));
    options.iniPath = WriteIni(*dir_, QString());
    options.linkChoice = ParseLinkChoice(QStringLiteral("sim"));
    options.recentFilesPath = dir_->filePath(QStringLiteral("config/recent.ini"));
    QList<QWidget*> asked;
    options.openIncident = [&asked](QWidget* parent) { asked << parent; };
    const auto withIncidents = makeFormWith(options);
    QVERIFY(withIncidents->incidentAction->isVisible());
    QVERIFY(withIncidents->fileMenu->actions().contains(withIncidents->incidentAction));
    withIncidents->incidentAction->trigger();
    QCOMPARE(asked, QList<QWidget*>{withIncidents.get()});
}

QTEST_MAIN(TestShellDataLog)
#include "tst_shell_datalog.moc"
