/*
 * Starts the built programs as child processes and checks their exit status and output, and calls
 * DisplayMissing and IsSystemProgramFolder directly. Start runs one program to its end and hands
 * back a Run, which the slots compare with what they expect. The program paths, the source folder
 * and the version are macros set by the build, so the programs must be built before these tests
 * run. The slots that start something without a display remove the display variables and point the
 * home folder at a temporary one, which keeps the tester's own session out of the result.
 */
#include "app/options.h"
#include "core/paths.h"
#include "core/settings.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace vek;

namespace {

// The -1 stays when a program did not start, crashed or ran out of time. It matches none of the
// statuses expected here (0, 1 and 3), so such a run fails the first comparison.
struct Run {
    int exitCode = -1;
    QString out, err;
};

// The given environment replaces the inherited one as a whole; nothing is added to it. QProcess
// collects both outputs while it waits, so a program that writes much does not block on a full
// pipe.
Run Start(const QString& program, const QStringList& args,
          const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Run r;
    // The wait also fails when the program could not be started. After a timeout the second wait
    // lets the killed process end before p is destroyed; whatever it had written is dropped.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // An exit code means nothing after a crash, so a crash is turned into -1.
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
    void helpAndVersionThatCannotBeWritten_data();
    void helpAndVersionThatCannotBeWritten();
    void runScriptWithoutDisplay();
    void windowProgramHelpNamesOptionsAndKeys();
    void cliHelpNamesExitStatusesAndPassword();
    void everySettingsKeyIsTold_data();
    void everySettingsKeyIsTold();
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
    // Built up from nothing, so no display variable of the tester's session gets in. PATH is kept
    // for finding helpers, and HOME points away from the tester's own settings.
    QProcessEnvironment bare;
    bare.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    bare.insert(QStringLiteral("HOME"), QDir::tempPath());

    const Run version = Start(program, {QStringLiteral("--version")}, bare);
    QCOMPARE(version.exitCode, 0);
    // The whole output is compared, so an extra line or a missing line end fails too.
    QCOMPARE(version.out, name + QStringLiteral(" " VEKLINK_VERSION "\n"));
    QVERIFY2(version.err.isEmpty(), qPrintable(version.err));

    const Run help = Start(program, {QStringLiteral("--help")}, bare);
    QCOMPARE(help.exitCode, 0);
    QVERIFY2(help.out.contains(QStringLiteral("--version")), qPrintable(help.out));
    QVERIFY2(help.out.contains(QStringLiteral("--help")), qPrintable(help.out));
    QVERIFY2(help.err.isEmpty(), qPrintable(help.err));
}

// Help or version that never reached anyone is no success: a full disk, a closed output.
void TestPrograms::helpAndVersionThatCannotBeWritten_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("output");  // "full": /dev/full; "closed": no standard output
    // Three programs, two options and two outputs make twelve rows, each named after the program's
    // file name, the option and the output.
    for (const char* program : {VEKLINK_BINARY, VEKLINK_CLI_BINARY, VEKLINK_SIM_BINARY})
        for (const char* option : {"--help", "--version"})
            for (const char* output : {"full", "closed"})
                QTest::addRow(
                    "%s %s, %s",
                    QFileInfo(QString::fromLatin1(program)).fileName().toLatin1().constData(),
                    option, output)
                    << program << option << output;
}

void TestPrograms::helpAndVersionThatCannotBeWritten()
{
    QFETCH(QString, program);
    QFETCH(QString, option);
    QFETCH(QString, output);
    // Writing to /dev/full fails as on a full disk. Where it is absent only the "full" rows are
    // skipped; the "closed" rows still run.
    if (output == QLatin1String("full") && !QFileInfo(QStringLiteral("/dev/full")).isWritable())
        QSKIP("no /dev/full here");
    // The shell closes the output before the program starts.
    const Run run =
        Start(QStringLiteral("/bin/sh"),
              {QStringLiteral("-c"),
               output == QLatin1String("full") ? QStringLiteral("exec \"$0\" \"$1\" >/dev/full")
                                               : QStringLiteral("exec \"$0\" \"$1\" >&-"),
               program, option});
    // The shell receives the program as $0 and the option as $1, and exec puts the program in the
    // shell's place, so this status is the program's own. A program that did not notice the failed
    // write would end with 0, as in versionAndHelp.
    QCOMPARE(run.exitCode, 3);
}

// "scripts/veklink.sh run" builds the programs only, and without a display it says how to go on
// instead of starting a window nobody sees. cmake and dpkg-query are stand-ins here; the programs
// are the ones built.
void TestPrograms::runScriptWithoutDisplay()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString stubs = dir.filePath(QStringLiteral("stubs"));
    const QString build = dir.filePath(QStringLiteral("build"));
    QVERIFY(QDir().mkpath(stubs) && QDir().mkpath(build + QStringLiteral("/bin")));
    QVERIFY(QFile::link(QStringLiteral(VEKLINK_BINARY), build + QStringLiteral("/bin/veklink")));
    // Writes a shell script into the stubs folder. A new file has no execute right, so the owner's
    // is added to the rights it already has.
    const auto script = [&](const QString& name, const QByteArray& body) {
        QFile f(stubs + u'/' + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body);
        f.close();
        QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
    };
    const QString calls = dir.filePath(QStringLiteral("cmake-calls"));
    // Each call appends its arguments as one line and succeeds, so the script goes on and the file
    // lists the calls in order.
    script(QStringLiteral("cmake"), "echo \"$*\" >> \"" + QFile::encodeName(calls) + "\"\n");
    // Any package asked for is reported as installed, whatever this machine has.
    script(QStringLiteral("dpkg-query"), "printf 'install ok installed'\n");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: a test run often sets it to offscreen, and a named platform counts
    // as having a display (see displayMissing_data).
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    // The stubs come first so that they hide the real cmake and dpkg-query; the rest of PATH still
    // supplies the ordinary shell tools.
    env.insert(QStringLiteral("PATH"), stubs + u':' + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("VEKLINK_BUILD_DIR"), build);
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    const Run run = Start(QStringLiteral(VEKLINK_SOURCE_DIR "/scripts/veklink.sh"),
                          {QStringLiteral("run")}, env);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("veklink: no display")), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("veklink-cli --link sim")), qPrintable(run.err));

    QFile f(calls);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Calls without --build, such as one that configures, are filtered out. Exactly one build call
    // may remain, and since the line must end with the three programs, no further target such as
    // the tests can follow them.
    const QStringList builds = QString::fromUtf8(f.readAll())
                                   .split(u'\n', Qt::SkipEmptyParts)
                                   .filter(QStringLiteral("--build"));
    QCOMPARE(builds.size(), 1);
    QVERIFY2(builds.first().endsWith(QStringLiteral(" --target veklink veklink-cli veklink-sim")),
             qPrintable(builds.first()));
}

void TestPrograms::windowProgramHelpNamesOptionsAndKeys()
{
    const Run help = Start(QStringLiteral(VEKLINK_BINARY), {QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    // The three spaces after [Access] line its keys up with those of [Settings], so a change to
    // the help's columns has to be made here as well.
    for (const char* word :
         {"--link", "--ini", "D2XX", "Serial:PORT", "Simulator (sim)", "[Settings] Debug",
          "[Settings] Version", "[Settings] ReadPageCount", "[Settings] Link", "[Access]   Level1",
          "[Access]   Level2", "hash-password", "veklink-cli"})
        QVERIFY2(help.out.contains(QLatin1String(word)), word);
    // Both programs say the same of the link and of the settings file.
    const Run cli = Start(QStringLiteral(VEKLINK_CLI_BINARY), {QStringLiteral("--help")});
    // The check goes one way: each picked line must stand in the other help character for
    // character, while that help may say more.
    for (const QString& line : help.out.split(u'\n'))
        if (line.startsWith(QLatin1String("  [")) || line.contains(QLatin1String("veklink.ini"))
            || line.startsWith(QLatin1String("  --link")))
            QVERIFY2(cli.out.contains(line), qPrintable(line));
}

void TestPrograms::cliHelpNamesExitStatusesAndPassword()
{
    const Run help = Start(QStringLiteral(VEKLINK_CLI_BINARY), {QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains(QStringLiteral("VEKLINK_PASSWORD")));
    // A missing heading gives -1 and fails. The search below starts at this position, so similar
    // lines earlier in the help do not count.
    const qsizetype exitSection = help.out.indexOf(QStringLiteral("Exit status:"));
    QVERIFY(exitSection > 0);
    for (int status : {0, 1, 2, 3, 4, 130}) {
        // Two spaces must follow the number, so the line for 130 cannot pass as the one for 1.
        const QRegularExpression line(QStringLiteral("\n  %1  \\S").arg(status));
        QVERIFY2(line.match(help.out, exitSection).hasMatch(), qPrintable(QString::number(status)));
    }
}

// Each key of the settings table is told by both programs' --help, both man pages and the example
// file; a key added to the table and forgotten in one of them fails here.
void TestPrograms::everySettingsKeyIsTold_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");  // %1: section, %2: key
    // A file that cannot be opened gives an empty text, which everySettingsKeyIsTold rejects
    // before it looks for any key.
    const auto source = [](const char* relative) {
        QFile f(QStringLiteral(VEKLINK_SOURCE_DIR "/") + QLatin1String(relative));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    // For section Access and key Level1 this becomes "^  \[Access\] *Level1=", with any number of
    // spaces before the key.
    const QString help = QStringLiteral("^  \\[%1\\] *%2=");
    QTest::newRow("veklink --help")
        << Start(QStringLiteral(VEKLINK_BINARY), {QStringLiteral("--help")}).out << help;
    QTest::newRow("veklink-cli --help")
        << Start(QStringLiteral(VEKLINK_CLI_BINARY), {QStringLiteral("--help")}).out << help;
    // The man pages name each key in bold in the section FILES.
    const QString man = QStringLiteral("^\\.SH FILES\\n(?:(?!\\.SH ).*\\n)*\\.BR? %2\\b");
    // The man pattern steps over lines only until the next .SH heading, so a key named in a later
    // section does not count. It has no %1: the settings section of a key is not checked here.
    QTest::newRow("veklink.1") << source("packaging/man/veklink.1") << man;
    QTest::newRow("veklink-cli.1") << source("packaging/man/veklink-cli.1") << man;
    // The example: each key in its section, set or commented out.
    QTest::newRow("veklink.ini.example") << source("docs/veklink.ini.example")
                                         << QStringLiteral("^\\[%1\\]\\n(?:[^\\[].*\\n|\\n)*;?%2=");
}

void TestPrograms::everySettingsKeyIsTold()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QVERIFY(!text.isEmpty());
    // The keys come from the program's own table, so a new one is checked without a change here.
    // The first missing key ends the row.
    for (const SettingKey& k : SettingKeys()) {
        // The replacing is done on a copy, so the placeholders are still there for the next key.
        // Section and key go in unescaped and must hold no characters special to a regular
        // expression. The multiline option lets ^ match at each line start instead of only at the
        // start of the text.
        const QRegularExpression re(QString(pattern)
                                        .replace(QStringLiteral("%1"), QLatin1String(k.section))
                                        .replace(QStringLiteral("%2"), QLatin1String(k.key)),
                                    QRegularExpression::MultilineOption);
        QVERIFY2(re.match(text).hasMatch(),
                 qPrintable(QStringLiteral("%1 is missing").arg(QLatin1String(k.key))));
    }
}

// Instead of the toolkit's platform plug-in abort: one line that points to veklink-cli.
void TestPrograms::windowProgramWithoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    QTemporaryDir home;
    // Both variables lead to the same empty folder, so a settings or data folder made under either
    // would show in the listing at the end.
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    const Run run = Start(QStringLiteral(VEKLINK_BINARY),
                          {QStringLiteral("--link"), QStringLiteral("sim")}, env);
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    // One line end together with the required beginning means a single complete line, with no
    // toolkit message before or after it.
    QCOMPARE(run.err.count(u'\n'), 1);
    QVERIFY2(run.err.startsWith(QStringLiteral("veklink: no display")), qPrintable(run.err));
    QVERIFY(run.err.contains(QStringLiteral("veklink-cli")));
    // Nothing was started: no folders were made for this user.
    QVERIFY(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void TestPrograms::displayMissing_data()
{
    // Each entry is NAME=value; displayMissing splits it and sets the variable.
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("missing");
    QTest::newRow("nothing") << QStringList{} << QStringList{"veklink"} << true;
    // A variable that is set but empty counts the same as one that is not set.
    QTest::newRow("empty DISPLAY") << QStringList{"DISPLAY="} << QStringList{"veklink"} << true;
    QTest::newRow("X11") << QStringList{"DISPLAY=:0"} << QStringList{"veklink"} << false;
    QTest::newRow("Wayland") << QStringList{"WAYLAND_DISPLAY=wayland-0"} << QStringList{"veklink"}
                             << false;
    // Naming a platform is enough, even one that draws on no screen: the choice is then left to
    // the user.
    QTest::newRow("platform in environment")
        << QStringList{"QT_QPA_PLATFORM=offscreen"} << QStringList{"veklink"} << false;
    QTest::newRow("platform argument")
        << QStringList{} << QStringList{"veklink", "-platform", "vnc"} << false;
    QTest::newRow("platform argument, two dashes")
        << QStringList{} << QStringList{"veklink", "--platform", "offscreen"} << false;
    // Arguments alone do not help; only a platform option does.
    QTest::newRow("other arguments")
        << QStringList{} << QStringList{"veklink", "--link", "sim"} << true;
}

void TestPrograms::displayMissing()
{
    QFETCH(QStringList, environment);
    QFETCH(QStringList, args);
    QFETCH(bool, missing);
    // Starts empty, so a DISPLAY on the machine running the tests cannot change a row.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin"));
    // The name ends at the first equals sign and all after it is the value: "DISPLAY=:0" gives
    // DISPLAY and ":0", and "DISPLAY=" gives an empty value.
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
    // A closing slash must not make it another folder.
    QTest::newRow("/usr/bin/") << "/usr/bin/" << true;
    QTest::newRow("/usr/local/bin") << "/usr/local/bin" << true;
    // This leads to /usr/bin once the ".." is resolved, so comparing the text as given would miss
    // it.
    QTest::newRow("/usr/lib/../bin") << "/usr/lib/../bin" << true;
    // Holds as long as the tests are not themselves run from a system program folder.
    QTest::newRow("build folder") << QDir::currentPath() << false;
    QTest::newRow("/opt/veklink") << "/opt/veklink" << false;
}

void TestPrograms::installedProgramUsesUserFolders()
{
    QFETCH(QString, folder);
    QFETCH(bool, system);
    // Only the answer for the path is checked; no program is installed or started.
    QCOMPARE(IsSystemProgramFolder(folder), system);
}

// Runs without a GUI application object, so the tests themselves need no display.
QTEST_GUILESS_MAIN(TestPrograms)
#include "tst_programs.moc"
