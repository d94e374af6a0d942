// The files the package installs besides the programs: the udev rule, the desktop entry and its
// icons, the man pages and the bash completion.
#include "link/channel.h"

#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Reads the packaged files as text and checks that they agree with the program on the box
// description, file names, commands and version. The directories and the path of the command-line
// program are macros set by the build, joined to the rest as string literals. The helpers answer a
// failure with an empty result or "<missing>", so it surfaces in the comparison of the test that
// called them. System tools such as udevadm and groff give a second opinion where they are
// installed; otherwise that part is left out or the test is skipped.
QString Packaging(const QString& relative)
{
    return QStringLiteral(VEKLINK_PACKAGING_DIR "/") + relative;
}

QString ReadText(const QString& path)
{
    // A file that cannot be opened looks the same as an empty one. The callers notice because they
    // look for text that has to be there.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// One udev rule: its keys with operator and value, in order.
struct UdevKey {
    // The operator is kept because it changes the meaning: == tests a property of the device,
    // while = assigns a value. A GROUP written with == would set nothing.
    QString key, op, value;
};

// Splits a rule line into keys the way udev does ("KEY{attr}OP\"value\"", separated by commas);
// fails on anything else, so a typo cannot silently make a key that never matches.
bool ParseUdevRule(const QString& line, QList<UdevKey>* keys, QString* error)
{
    // \G ties each match to the current position, so unreadable text stops the parse instead of
    // being skipped. For example, SUBSYSTEM=="tty", MODE="0660" gives two keys, the first with ==
    // and the second with =.
    static const QRegularExpression item(QStringLiteral(
        "\\G\\s*([A-Z_]+(?:\\{[^}]+\\})?)\\s*(==|!=|\\+=|-=|:=|=)\\s*\"([^\"]*)\"\\s*(?:,|$)"));
    qsizetype pos = 0;
    while (pos < line.size()) {
        const QRegularExpressionMatch m = item.match(line, pos);
        // Keys read before the bad spot stay in the list, so the result may be used only when the
        // function returns true.
        if (!m.hasMatch()) {
            *error = QStringLiteral("cannot read the rule from: ") + line.mid(pos);
            return false;
        }
        keys->append({m.captured(1), m.captured(2), m.captured(3)});
        // A match takes at least a key, an operator and two quotes, so the position moves forward
        // on each turn and the loop ends.
        pos = m.capturedEnd();
    }
    return !keys->isEmpty();
}

QString Value(const QList<UdevKey>& keys, const QString& key, const QString& op)
{
    // The first key with this name and operator wins. The same key with another operator is passed
    // over, so an assignment is not taken for a test.
    for (const UdevKey& k : keys)
        if (k.key == key && k.op == op)
            return k.value;
    return QStringLiteral("<missing>");
}

// The commands listed by veklink-cli --help.
QStringList CliCommandNames()
{
    QProcess p;
    p.start(QStringLiteral(VEKLINK_CLI_BINARY), {QStringLiteral("--help")});
    // This is also false when the program cannot be started. The empty list then fails the minimum
    // count in the test that asked for it.
    if (!p.waitForFinished(30000))
        return {};
    const QString help = QString::fromUtf8(p.readAllStandardOutput());
    // Keeps what stands between the heading and the next blank line, so indented options further
    // down are not taken for commands.
    const QString commands =
        help.section(QStringLiteral("Commands:\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
    QStringList names;
    // Exactly two blanks and then a lower-case letter: a description continued with a deeper
    // indent does not match.
    static const QRegularExpression commandLine(QStringLiteral(R"(^  ([a-z][a-z-]*))"),
                                                QRegularExpression::MultilineOption);
    for (auto it = commandLine.globalMatch(commands); it.hasNext();)
        names << it.next().captured(1);
    // A command shown on several lines with different arguments counts once.
    names.removeDuplicates();
    return names;
}

}  // namespace

class TestPackageFiles : public QObject {
    Q_OBJECT
private slots:
    void udevRuleMatchesTheBox();
    void desktopEntryAndIcons();
    void dataLogFileType();
    void manPagesAndCompletionCoverEveryCommand();
    void manPagesRender();
};

void TestPackageFiles::udevRuleMatchesTheBox()
{
    const QString text = ReadText(Packaging(QStringLiteral("udev/60-veklink.rules")));
    QVERIFY(!text.isEmpty());
    QList<QList<UdevKey>> rules;
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // udev joins a line ending in a backslash to the next one, but the parser here sees one
        // line at a time.
        QVERIFY2(!line.endsWith(u'\\'), "continued lines are not used");
        QList<UdevKey> keys;
        QString error;
        QVERIFY2(ParseUdevRule(line, &keys, &error), qPrintable(error));
        rules.append(keys);
    }
    // The rules are picked by position below: the serial port first, the USB device second.
    // Changing their order in the file means changing this test.
    QCOMPARE(rules.size(), 2);

    // udev compares with shell-style patterns: the box's product string must hold none of the
    // characters that would make it a pattern, so the rule matches exactly the string the
    // program opens the box by.
    const QString description = QString::fromLatin1(vek::kBoxDescription);
    QVERIFY(!description.contains(QRegularExpression(QStringLiteral(R"([*?\[|])"))));

    const QList<UdevKey>& tty = rules[0];
    QCOMPARE(Value(tty, QStringLiteral("SUBSYSTEM"), QStringLiteral("==")), QStringLiteral("tty"));
    // ATTRS also searches the parent devices, which the serial port needs because the vendor and
    // product numbers belong to the USB device above it. ATTR, in the second rule, looks at the
    // device itself only.
    QCOMPARE(Value(tty, QStringLiteral("ATTRS{idVendor}"), QStringLiteral("==")),
             QStringLiteral("0403"));
    QCOMPARE(Value(tty, QStringLiteral("ATTRS{idProduct}"), QStringLiteral("==")),
             QStringLiteral("6001"));
    QCOMPARE(Value(tty, QStringLiteral("ATTRS{product}"), QStringLiteral("==")), description);
    QCOMPARE(Value(tty, QStringLiteral("GROUP"), QStringLiteral("=")), QStringLiteral("dialout"));
    QCOMPARE(Value(tty, QStringLiteral("MODE"), QStringLiteral("=")), QStringLiteral("0660"));

    // The USB device itself (not its interfaces), matched on its own attributes.
    const QList<UdevKey>& usb = rules[1];
    QCOMPARE(Value(usb, QStringLiteral("SUBSYSTEM"), QStringLiteral("==")), QStringLiteral("usb"));
    QCOMPARE(Value(usb, QStringLiteral("ENV{DEVTYPE}"), QStringLiteral("==")),
             QStringLiteral("usb_device"));
    QCOMPARE(Value(usb, QStringLiteral("ATTR{idVendor}"), QStringLiteral("==")),
             QStringLiteral("0403"));
    QCOMPARE(Value(usb, QStringLiteral("ATTR{idProduct}"), QStringLiteral("==")),
             QStringLiteral("6001"));
    QCOMPARE(Value(usb, QStringLiteral("ATTR{product}"), QStringLiteral("==")), description);
    QCOMPARE(Value(usb, QStringLiteral("GROUP"), QStringLiteral("=")), QStringLiteral("plugdev"));
    QCOMPARE(Value(usb, QStringLiteral("MODE"), QStringLiteral("=")), QStringLiteral("0660"));

    // Where this udev can check rules itself, it must agree.
    const QString udevadm = QStandardPaths::findExecutable(QStringLiteral("udevadm"));
    if (!udevadm.isEmpty()) {
        QProcess p;
        p.start(udevadm,
                {QStringLiteral("verify"), Packaging(QStringLiteral("udev/60-veklink.rules"))});
        QVERIFY(p.waitForFinished(30000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // A udevadm without the verify command complains about an unknown command. That means it
        // cannot check the rules, not that they are wrong, so its exit code is ignored.
        if (!err.contains(QStringLiteral("Unknown command"))
            && !err.contains(QStringLiteral("unknown command")))
            QVERIFY2(p.exitCode() == 0, qPrintable(err));
    }
}

void TestPackageFiles::desktopEntryAndIcons()
{
    const QString path = Packaging(QStringLiteral("desktop/veklink.desktop"));
    const QString text = ReadText(path);
    QVERIFY(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    // A file manager hands the double-clicked data log to the program.
    QVERIFY(text.contains(QStringLiteral("\nExec=veklink %f\n")));
    // The newlines around the text make it match a whole line, so a key with a longer name or an
    // extra argument does not pass.
    QVERIFY(text.contains(QStringLiteral("\nMimeType=application/x-veklink-datalog;\n")));
    QVERIFY(text.contains(QStringLiteral("\nIcon=veklink\n")));
    QVERIFY(text.contains(QStringLiteral("\nExec=veklink --link sim\n")));

    QVERIFY(QFile::exists(Packaging(QStringLiteral("icons/veklink.svg"))));
    // The number in the file name has to be the true width and height: veklink-48.png must be 48
    // by 48.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QImageReader reader(Packaging(QStringLiteral("icons/veklink-%1.png").arg(size)));
        QCOMPARE(reader.format(), QByteArray("png"));
        QCOMPARE(reader.size(), QSize(size, size));
    }

    const QString validate =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // The skip comes after the checks that need no tool, so those run on every machine.
    if (validate.isEmpty())
        QSKIP("desktop-file-validate is not installed (Debian package desktop-file-utils)");
    QProcess p;
    p.start(validate, {path});
    QVERIFY(p.waitForFinished(30000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    // The validator can print warnings and still exit with 0, so it has to be silent as well.
    QVERIFY2(p.exitCode() == 0 && out.trimmed().isEmpty(), qPrintable(out));
}

// The type the desktop entry names is the one the package installs, and it matches the names the
// program gives its files.
void TestPackageFiles::dataLogFileType()
{
    const QString xml = ReadText(Packaging(QStringLiteral("mime/veklink.xml")));
    QVERIFY(xml.contains(QStringLiteral("<mime-type type=\"application/x-veklink-datalog\">")));
    const QRegularExpression glob(QStringLiteral("<glob pattern=\"([^\"]+)\"/>"));
    // If no glob is found the pattern is empty, and the two names below then fail to match.
    const QString pattern = glob.match(xml).captured(1);
    QVERIFY(QRegularExpression::fromWildcard(pattern, Qt::CaseSensitive)
                .match(QStringLiteral("12345_20261214_0930.DataLog"))
                .hasMatch());
    QVERIFY(QRegularExpression::fromWildcard(pattern, Qt::CaseSensitive)
                .match(QStringLiteral("12345_20261214_0930_incomplete.DataLog"))
                .hasMatch());

    const QString update = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    if (update.isEmpty())
        QSKIP("update-mime-database is not installed (Debian package shared-mime-info)");
    // The tool reads the packages folder below the directory it is given and writes its results
    // into that directory. A temporary one leaves the system's own database alone.
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("packages"))));
    QVERIFY(QFile::copy(Packaging(QStringLiteral("mime/veklink.xml")),
                        dir.filePath(QStringLiteral("packages/veklink.xml"))));
    QProcess p;
    p.start(update, {dir.path()});
    QVERIFY(p.waitForFinished(30000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    // Globs match in any letter case unless told otherwise; the database keeps them lower-case.
    QVERIFY(ReadText(dir.filePath(QStringLiteral("globs2")))
                .contains(QStringLiteral("application/x-veklink-datalog:*.datalog")));
}

void TestPackageFiles::manPagesAndCompletionCoverEveryCommand()
{
    const QStringList commands = CliCommandNames();
    // With an empty list the loop below would pass without checking a single command, so a minimum
    // is asked for first.
    QVERIFY2(commands.size() >= 5, qPrintable(commands.join(u' ')));
    // Man page source writes a hyphen as a backslash and a hyphen. With the backslashes removed,
    // box\-version can be found as box-version.
    const QString man = ReadText(Packaging(QStringLiteral("man/veklink-cli.1"))).remove(u'\\');
    const QString completion = ReadText(Packaging(QStringLiteral("completion/veklink-cli")));
    const QRegularExpression commandList(QStringLiteral("local commands=\"([^\"]*)\""));
    const QStringList completed =
        commandList.match(completion).captured(1).split(u' ', Qt::SkipEmptyParts);
    for (const QString& c : commands) {
        // The name has to open a line set in bold, and \b keeps a longer word from passing for it:
        // "ports" does not count as "port". The names hold only letters and hyphens, so they can
        // go into the pattern unescaped.
        QVERIFY2(QRegularExpression(QStringLiteral("\\n\\.(B|BR) \"?%1\\b").arg(c))
                     .match(man)
                     .hasMatch(),
                 qPrintable(QStringLiteral("veklink-cli.1 does not describe ") + c));
        QVERIFY2(completed.contains(c), qPrintable(QStringLiteral("no completion for ") + c));
    }
    // The installed pages carry the version --version prints.
    for (const char* page : {"veklink.1", "veklink-cli.1", "veklink-sim.1"}) {
        const QString text = ReadText(QStringLiteral(VEKLINK_MAN_DIR "/") + QLatin1String(page));
        QVERIFY2(text.startsWith(QStringLiteral(".TH ")), page);
        // Only the title line is searched. The closing quote belongs to the text, so a version
        // that merely begins with the same digits does not match.
        QVERIFY2(
            text.section(u'\n', 0, 0).contains(QStringLiteral("\"VekLink " VEKLINK_VERSION "\"")),
            page);
        // The backslashes are still in this text, where the option reads \-\-version, so only one
        // hyphen can be asked for.
        QVERIFY2(text.contains(QStringLiteral("-version")), page);
    }
    QVERIFY(QRegularExpression(QStringLiteral("\\n\\.B 130\\n")).match(man).hasMatch());
}

// As man shows them, where groff is there: each command's synopsis on one unbroken line.
void TestPackageFiles::manPagesRender()
{
    const QString groff = QStandardPaths::findExecutable(QStringLiteral("groff"));
    if (groff.isEmpty())
        QSKIP("groff is not installed");
    QProcess p;
    p.setProcessEnvironment([] {
        // Starting from the system environment keeps PATH, which groff needs to find the programs
        // it runs.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        return env;
    }());
    // The line length of 200 keeps a long synopsis from being wrapped. The letters after -P go to
    // the terminal output driver and turn off bold and underline, whose overstriking would break
    // up the words searched for below.
    p.start(groff, {QStringLiteral("-man"), QStringLiteral("-Tascii"), QStringLiteral("-P-cbou"),
                    QStringLiteral("-rLL=200n"), QStringLiteral(VEKLINK_MAN_DIR "/veklink-cli.1")});
    QVERIFY(p.waitForFinished(30000));
    const QString page = QString::fromUtf8(p.readAllStandardOutput());
    // The exit code is not looked at: if groff fails and prints nothing, the first synopsis is
    // reported as not found.
    for (const char* synopsis :
         {"download [--pages P] [--out FILE]", "decode FILE [--json | --units psi-f|bar-c]",
          "box-version", "ports", "hash-password [--level 1|2]"})
        QVERIFY2(page.contains(QLatin1String(synopsis)), synopsis);
}

QTEST_GUILESS_MAIN(TestPackageFiles)
#include "tst_packagefiles.moc"
