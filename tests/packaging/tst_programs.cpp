/*
 * Runs the three built programs as child processes and judges them by exit status, stdout and
 * stderr, then calls two decision functions directly with tables of inputs. Program paths and the
 * expected version text are macros fixed when the test is compiled, so the binaries must exist at
 * those paths before a run. The process tests go through one helper that turns a finished, crashed
 * or hung child into a plain result, and they differ mainly in the environment they hand over. The
 * direct calls take their arguments and environment as values, so displays and folders can be
 * described without being there.
 */
#include "app/options.h"
#include "core/paths.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace vek;

namespace {

struct Run {
    // Stays -1 when the child could not start, ran too long or crashed, so a comparison with 0 or
    // 1 fails in each of those cases.
    int exitCode = -1;
    QString out, err;
};

// Blocks until the child ends, for at most 30 seconds. Without an explicit environment the child
// inherits the one of the test run.
Run Start(const QString& program, const QStringList& args,
          const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        // The killed child has to be waited for, or the QProcess would be destroyed while it still
        // runs. Output gathered up to then is dropped.
        p.waitForFinished();
        return r;
    }
    // exitCode() has no meaning after a crash, hence the check of exitStatus() first.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

}  // namespace

class TestPrograms : public QObject {
    Q_OBJECT
private slots:
    void versionAndHelp_data();
    void versionAndHelp();
    void windowProgramHelpNamesOptionsAndKeys();
    void cliHelpNamesExitStatusesAndPassword();
    void windowProgramWithoutDisplay();
    void displayMissing_data();
    void displayMissing();
    void installedProgramUsesUserFolders_data();
    void installedProgramUsesUserFolders();
};

void TestPrograms::versionAndHelp_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("name");
    QTest::newRow("veklink") << QStringLiteral(VEKLINK_BINARY) << "veklink";
    QTest::newRow("veklink-cli") << QStringLiteral(VEKLINK_CLI_BINARY) << "veklink-cli";
    QTest::newRow("veklink-sim") << QStringLiteral(VEKLINK_SIM_BINARY) << "veklink-sim";
}

// Both answer on stdout with status 0, and need no display, box or settings file.
void TestPrograms::versionAndHelp()
{
    QFETCH(QString, program);
    QFETCH(QString, name);
    // Starts empty instead of copying the caller's environment, so DISPLAY and the like are absent
    // even when the tests run on a desktop.
    QProcessEnvironment bare;
    bare.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    bare.insert(QStringLiteral("HOME"), QDir::tempPath());

    const Run version = Start(program, {QStringLiteral("--version")}, bare);
    QCOMPARE(version.exitCode, 0);
    // An exact match: name, one space, version, one line feed, and nothing after it.
    QCOMPARE(version.out, name + QStringLiteral(" " VEKLINK_VERSION "\n"));
    QVERIFY2(version.err.isEmpty(), qPrintable(version.err));

    const Run help = Start(program, {QStringLiteral("--help")}, bare);
    QCOMPARE(help.exitCode, 0);
    QVERIFY2(help.out.contains(QStringLiteral("--version")), qPrintable(help.out));
    QVERIFY2(help.out.contains(QStringLiteral("--help")), qPrintable(help.out));
    QVERIFY2(help.err.isEmpty(), qPrintable(help.err));
}

void TestPrograms::windowProgramHelpNamesOptionsAndKeys()
{
    const Run help = Start(QStringLiteral(VEKLINK_BINARY), {QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    // Passing the word as the failure message shows which one the help text lacks.
    for (const char* word :
         {"--link", "--ini", "d2xx", "serial:PORT", "sim", "[Settings] Debug", "[Settings] Version",
          "[Settings] ReadPageCount", "[Settings] Link", "[Access]   Level1", "[Access]   Level2",
          "hash-password", "veklink-cli"})
        QVERIFY2(help.out.contains(QLatin1String(word)), word);
}

void TestPrograms::cliHelpNamesExitStatusesAndPassword()
{
    const Run help = Start(QStringLiteral(VEKLINK_CLI_BINARY), {QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains(QStringLiteral("VEKLINK_PASSWORD")));
    const qsizetype exitSection = help.out.indexOf(QStringLiteral("Exit status:"));
    QVERIFY(exitSection > 0);
    for (int status = 0; status <= 4; ++status) {
        // Each status needs a line of its own below the heading: two spaces, the digit, two
        // spaces, then some text. The search starts at the heading, so a similar line further up
        // does not count.
        const QRegularExpression line(QStringLiteral("\n  %1  \\S").arg(status));
        QVERIFY2(line.match(help.out, exitSection).hasMatch(), qPrintable(QString::number(status)));
    }
}

// Instead of the toolkit's platform plug-in abort: one line that points to veklink-cli.
void TestPrograms::windowProgramWithoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Each of these three is enough to make DisplayMissing() return false, so one left over from
    // the desktop would defeat the test.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    // Both folder variables point to a new, empty folder that is removed at the end of the test,
    // so the last check sees the traces of this run and not the tester's own files.
    QTemporaryDir home;
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    const Run run = Start(QStringLiteral(VEKLINK_BINARY),
                          {QStringLiteral("--link"), QStringLiteral("sim")}, env);
    // An abort would arrive here as -1, because Start() reports a crash that way; 1 proves an
    // orderly exit.
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    QCOMPARE(run.err.count(u'\n'), 1);
    QVERIFY2(run.err.startsWith(QStringLiteral("veklink: no display")), qPrintable(run.err));
    QVERIFY(run.err.contains(QStringLiteral("veklink-cli")));
    // Nothing was started: no folders were made for this user.
    QVERIFY(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void TestPrograms::displayMissing_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("missing");
    QTest::newRow("nothing") << QStringList{} << QStringList{"veklink"} << true;
    // A variable that is set but empty counts the same as one that is not set.
    QTest::newRow("empty DISPLAY") << QStringList{"DISPLAY="} << QStringList{"veklink"} << true;
    QTest::newRow("X11") << QStringList{"DISPLAY=:0"} << QStringList{"veklink"} << false;
    QTest::newRow("Wayland") << QStringList{"WAYLAND_DISPLAY=wayland-0"} << QStringList{"veklink"}
                             << false;
    // Naming a platform, by variable or by argument, counts as an answer even though no display
    // variable is set.
    QTest::newRow("platform in environment")
        << QStringList{"QT_QPA_PLATFORM=offscreen"} << QStringList{"veklink"} << false;
    QTest::newRow("platform argument")
        << QStringList{} << QStringList{"veklink", "-platform", "vnc"} << false;
    QTest::newRow("platform argument, two dashes")
        << QStringList{} << QStringList{"veklink", "--platform", "offscreen"} << false;
    QTest::newRow("other arguments")
        << QStringList{} << QStringList{"veklink", "--link", "sim"} << true;
}

void TestPrograms::displayMissing()
{
    QFETCH(QStringList, environment);
    QFETCH(QStringList, args);
    QFETCH(bool, missing);
    // Built from nothing, so the result depends on the row alone.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin"));
    // Splits at the first equals sign: "DISPLAY=" gives the name DISPLAY and an empty value, and
    // further equals signs would stay in the value.
    for (const QString& pair : environment)
        env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    QCOMPARE(DisplayMissing(args, env), missing);
}

// An installed program shares /usr/bin with every other user's: even root, who could write
// there, gets the user's folders. A program in a folder of its own keeps its files beside it.
void TestPrograms::installedProgramUsesUserFolders_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("system");
    QTest::newRow("/usr/bin") << "/usr/bin" << true;
    // A trailing slash, or a detour such as /usr/lib/../bin, must not hide that the folder is
    // /usr/bin.
    QTest::newRow("/usr/bin/") << "/usr/bin/" << true;
    QTest::newRow("/usr/local/bin") << "/usr/local/bin" << true;
    QTest::newRow("/usr/lib/../bin") << "/usr/lib/../bin" << true;
    // Takes the folder the test is started from, so this row holds only while that is not itself a
    // system program folder.
    QTest::newRow("build folder") << QDir::currentPath() << false;
    QTest::newRow("/opt/veklink") << "/opt/veklink" << false;
}

void TestPrograms::installedProgramUsesUserFolders()
{
    QFETCH(QString, folder);
    QFETCH(bool, system);
    QCOMPARE(IsSystemProgramFolder(folder), system);
}

QTEST_GUILESS_MAIN(TestPrograms)
#include "tst_programs.moc"
