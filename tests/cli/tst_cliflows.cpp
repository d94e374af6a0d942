// veklink-cli's device commands, run as a program on the simulated box (real clock: few runs).
#include "core/access.h"
#include "core/datetimeformat.h"
#include "link/serial_backend.h"
#include "sim/ptyserver.h"
#include "tests/support/specialfiles.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <sys/types.h>

using namespace vek;

namespace {

// The outcome of one finished run. The default -1 lies outside the 0 to 255 a program can exit
// with, so it never equals a code that a test expects.
struct Run {
    int code = -1;
    QString out, err;
};

// 1 January 1999 in this system's short date format, with the year's last two digits only.
QString TwoDigitYearDate()
{
    // With a format such as dd.MM.yyyy the replacement gives dd.MM.yy, and so the text 01.01.99.
    // The order of the parts and the separators stay the system's own, which leaves the short year
    // as the only difference.
    QString format = ShortDateFormat();
    format.replace(QStringLiteral("yyyy"), QStringLiteral("yy"));
    return QDate(1999, 1, 1).toString(format);
}

}  // namespace

// Each test starts the real program as a child process and judges it by exit status, stdout,
// stderr and the files it leaves. The folder and the settings file are shared by the whole class,
// so a test that puts something there must use a name of its own or remove it again. Qt Test runs
// the slots in the order they are declared, and a slot ending in _data supplies the rows for the
// one it is named after.
class TestCliFlows : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Path of the settings file that initTestCase() writes. cli() passes it on by itself; tests
    // that drive a QProcess of their own must give it with --ini.
    QString ini;

    // Runs the program once and blocks until it ends, so it suits only tests that need not act in
    // between. The password travels in VEKLINK_PASSWORD and the input on stdin; extra environment
    // entries are written NAME=value. A null password leaves the variable unset, while an empty
    // but non-null one would set it to the empty string.
    Run cli(const QStringList& args, const QString& password = {}, const QByteArray& input = {},
            const QStringList& environment = {},
            const QString& program = QStringLiteral(VEKLINK_CLI))
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A password in the environment of whoever runs the tests would reach the child too, and
        // the rows that expect a refusal for want of a password would then get another answer.
        env.remove(QStringLiteral("VEKLINK_PASSWORD"));
        if (!password.isNull())
            env.insert(QStringLiteral("VEKLINK_PASSWORD"), password);
        // The user's configuration (the remembered link) lies in the test's folder.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        // Split at the first equals sign only: the name is section 0, the value everything from
        // section 1 on, so a value may itself contain one. These entries are set last and
        // therefore win over those above.
        for (const QString& pair : environment)
            env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        p.setProcessEnvironment(env);
        // The test's settings file, unless the call names one, or runs a copy of the program that
        // is to find its own.
        const QStringList iniArgs =
            args.contains(QLatin1String("--ini")) || program != QLatin1String(VEKLINK_CLI)
                ? QStringList{}
                : QStringList{"--ini", ini};
        // The settings option goes in front of the caller's arguments, ahead of the command word.
        // An empty args list thus still means a command line with --ini and a file, but no
        // command.
        p.start(program, iniArgs + args);
        // Closing the channel after the input gives the child an end of file on stdin. Without it
        // a program that reads on would wait until the time limit below.
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(120000);
        // A child that died from a signal has no exit code of its own; -1 keeps such an end from
        // passing as an expected status.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

private slots:
    // Qt Test calls this before the first test, and a failed check here stops the whole class from
    // running. The file is closed when f goes out of scope, so its text is on disk before any
    // child reads it. The later tests type these passwords as "one" and "two": letter case makes
    // no difference to the check.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        ini = dir.filePath(QStringLiteral("veklink.ini"));
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Settings]\nLink=Simulator\n[Access]\n");
        f.write(("Level1=" + HashPassword(QStringLiteral("ONE"), HashStrength::Minimum) + "\n")
                    .toLatin1());
        f.write(("Level2=" + HashPassword(QStringLiteral("TWO"), HashStrength::Minimum) + "\n")
                    .toLatin1());
    }

    // The link comes from the settings file, as no --link is given. The output is compared whole,
    // line end included, so an extra line on stdout fails the test.
    void boxVersion()
    {
        const Run r = cli({QStringLiteral("box-version")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("Version: 1.23\n"));
    }

    void readJson()
    {
        // Output that isn't valid JSON yields an empty object here. Each lookup below then gives
        // an empty string or an undefined value and fails its comparison, so parsing needs no
        // check of its own.
        const Run r = cli({QStringLiteral("read"), QStringLiteral("--json")});
        QCOMPARE(r.code, 0);
        const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(o.value("instrumentId").toString(), QStringLiteral("1A"));
        QCOMPARE(o.value("serialId").toString(), QStringLiteral("12345"));
        QCOMPARE(o.value("firmware").toString(), QStringLiteral("03.12"));
        QCOMPARE(o.value("type").toString(), QStringLiteral("01"));
        // The time isn't a fixed value, so only its form is checked: two digits each, from 00:00
        // to 23:59. The text 24:00 fails because an hour that starts with 2 may go on only to 3.
        QVERIFY2(QRegularExpression(QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]$"))
                     .match(o.value("time").toString())
                     .hasMatch(),
                 qPrintable(o.value("time").toString()));
        const QJsonObject radio = o.value("radioModule").toObject();
        QCOMPARE(radio.value("serialId").toString(), QStringLiteral("654321"));
        QCOMPARE(radio.value("firmware").toString(), QStringLiteral("01.02"));
        QCOMPARE(radio.value("preferredBaseId").toString(), QStringLiteral("2A"));
        // The simulated module's settings page: alarm on at 160 F, 4500 PSI, low alarm set
        // point, MMR, tag deleted after 24 hours.
        const QJsonObject s = o.value("settings").toObject();
        // Compared as QJsonValue and not through toBool() or toInt(), so the JSON type counts as
        // well: a temperature written as the string "160" would fail.
        QCOMPARE(s.value("temperatureAlarm"), QJsonValue(true));
        QCOMPARE(s.value("temperature"), QJsonValue(160));
        QCOMPARE(s.value("cylinderType"), QJsonValue(QStringLiteral("4500 PSI")));
        QCOMPARE(s.value("timeRemaining"), QJsonValue(QStringLiteral("Low Alarm Set Point")));
        QCOMPARE(s.value("regulatorLocation"), QJsonValue(QStringLiteral("MMR")));
        QCOMPARE(s.value("tagMemory"), QJsonValue(QStringLiteral("Delete after 24 hours off")));
    }

    // Every row is a run of its own that must end without output on stdout. Status 4 stands for a
    // refusal over the password or its level, status 2 for arguments that can't be accepted. The
    // message is a fragment to be found somewhere in stderr, and a null QString as password means
    // that none is supplied.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("temperature without password")
            << QStringList{"write", "--temperature", "150"} << QString() << 4 << "access level 2";
        // The password is correct, but for a lower level than the command asks for; the message
        // therefore names the level it grants instead of calling it invalid.
        QTest::newRow("cylinder with level 1")
            << QStringList{"write", "--cylinder", "3000"} << "one" << 4 << "grants level 1";
        QTest::newRow("service, wrong password")
            << QStringList{"service", "selftest"} << "THREE" << 4 << "Invalid value for password.";
        // No password is given and the status is still 2, not 4: the choice is checked before the
        // access level. If that order were turned round, this row would fail.
        QTest::newRow("bad choice")
            << QStringList{"write", "--cylinder", "1234"} << QString() << 2 << "--cylinder";
        // The level-2 password is supplied, so that access can't be the reason for the refusal and
        // only the range is left.
        QTest::newRow("temperature out of range")
            << QStringList{"write", "--temperature", "200"} << "TWO" << 2 << "120 to 180";
        QTest::newRow("base not eight digits")
            << QStringList{"tag", "write", "--base", "1234"} << QString() << 2
            << "6791: The Base-ID must consist of eight numbers.";
        // Eight digits, so the length rule of the row above is met, but 16777216 is 2^24 and one
        // more than three bytes can hold: 0xFFFFFF is 16777215, the limit the message must name.
        QTest::newRow("base above three bytes")
            << QStringList{"tag", "write", "--base", "16777216"} << QString() << 2 << "16777215";
        QTest::newRow("empty name")
            << QStringList{"tag", "write", "--name", ""} << QString() << 2 << "No data to write.";
        QTest::newRow("unknown link")
            << QStringList{"--link", "usb3", "box-version"} << QString() << 2 << "Unknown link";
        // Dates and times are refused as given, never bent into something else.
        QTest::newRow("date after 2099")
            << QStringList{"write", "--date", "2100-01-01", "--time", "10:00"} << QString() << 2
            << "from 2000 to 2099";
        QTest::newRow("date 9999-12-31")
            << QStringList{"write", "--date", "9999-12-31", "--time", "10:00"} << QString() << 2
            << "from 2000 to 2099";
        // The last day before the permitted range; the 2100-01-01 row is the first day after it.
        // Together they pin down both ends.
        QTest::newRow("date before 2000")
            << QStringList{"write", "--date", "1999-12-31", "--time", "10:00"} << QString() << 2
            << "from 2000 to 2099";
        QTest::newRow("time of five digits")
            << QStringList{"write", "--date", "2024-01-01", "--time", "12345"} << QString() << 2
            << "--time takes hh:nn";
        QTest::newRow("time with a letter")
            << QStringList{"write", "--date", "2024-01-01", "--time", "12x34"} << QString() << 2
            << "--time takes hh:nn";
        QTest::newRow("time with seconds")
            << QStringList{"write", "--date", "2024-01-01", "--time", "12:34:56"} << QString() << 2
            << "--time takes hh:nn";
        QTest::newRow("hour 24") << QStringList{"write", "--date", "2024-01-01", "--time", "24:00"}
                                 << QString() << 2 << "--time takes hh:nn";
        // 29 February 2024 exists, so the only thing wrong is the time attached to the date. The
        // complaint must be about the form.
        QTest::newRow("date with a time after it")
            << QStringList{"write", "--date", "2024-02-29T10:00", "--time", "10:00"} << QString()
            << 2 << "--date takes";
        // The opposite case: the form is right, but 2023 is no leap year. The message names the
        // date instead of explaining how one is written.
        QTest::newRow("no such day")
            << QStringList{"write", "--date", "2023-02-29", "--time", "10:00"} << QString() << 2
            << "2023-02-29 is not a date.";
        // An option given with an empty value isn't the same as one left out: this must complain
        // about the value of --date, while the next row, which has no --date at all, must say that
        // it is needed.
        QTest::newRow("empty date with a time")
            << QStringList{"write", "--date", "", "--time", "10:00"} << QString() << 2
            << "--date takes";
        QTest::newRow("time without a date")
            << QStringList{"write", "--time", "10:00"} << QString() << 2 << "--time needs --date";
        // Refused before the box is even opened: a line end after the value is no part of it.
        QTest::newRow("time with a line end")
            << QStringList{"write", "--date", "2024-01-05", "--time", "12:00\n"} << QString() << 2
            << "--time takes hh:nn";
        QTest::newRow("date with a line end")
            << QStringList{"write", "--date", "2024-01-05\n", "--time", "12:00"} << QString() << 2
            << "--date takes";
        // The date is built in the test process with the system's short format. The child inherits
        // the same locale settings, so both sides agree on the order and separators and only the
        // short year is at issue.
        QTest::newRow("date with a two-digit year")
            << QStringList{"write", "--date", TwoDigitYearDate(), "--time", "12:00"} << QString()
            << 2 << "--date takes";
        // Tag texts carry no hidden bytes.
        QTest::newRow("name of spaces") << QStringList{"tag", "write", "--name", "   "} << QString()
                                        << 2 << "No data to write.";
        QTest::newRow("team of spaces")
            << QStringList{"tag", "write", "--team", " "} << QString() << 2 << "No data to write.";
        QTest::newRow("tab in a team") << QStringList{"tag", "write", "--team", "Truck\t7"}
                                       << QString() << 2 << "control characters";
        QTest::newRow("line end in a name") << QStringList{"tag", "write", "--name", "Jo\nDoe"}
                                            << QString() << 2 << "control characters";
        // The temporary folder surely exists, so the refusal comes from its being a folder and not
        // from a missing path.
        QTest::newRow("download into a folder")
            << QStringList{"download", "--out", QDir::tempPath()} << QString() << 2
            << "is a folder";
        // The message must name the folder that is missing, not the file that was to go into it.
        QTest::newRow("download into a missing folder")
            << QStringList{"download", "--out", "/nonexistent-veklink/memory.DataLog"} << QString()
            << 2 << "The folder \"/nonexistent-veklink\" does not exist.";
    }
    // Takes one row at a time from refusals_data(). stderr is printed when the message isn't
    // found, and stdout must stay empty, so that a script reading it never takes a refusal for a
    // result.
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, password);
        QFETCH(int, code);
        QFETCH(QString, message);
        const Run r = cli(args, password);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
    }

    // A mistake on the command line: the error and where help is, nothing more, exit status 2.
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown option")
            << QStringList{"--frobnicate", "read"} << "veklink-cli: unknown option --frobnicate";
        QTest::newRow("unknown command")
            << QStringList{"frobnicate"} << "veklink-cli: unknown command frobnicate";
        // cli() still puts --ini and its file in front, so this is a command line with an option
        // but no command.
        QTest::newRow("no command") << QStringList{} << "veklink-cli: no command given";
        QTest::newRow("empty link")
            << QStringList{"--link", "", "read"} << "veklink-cli: --link: No link named";
        QTest::newRow("unknown link")
            << QStringList{"--link", "usb3", "read"} << "veklink-cli: --link: Unknown link";
        QTest::newRow("link without value")
            << QStringList{"--link"} << "veklink-cli: --link needs a value";
        // Because the row names --ini itself, cli() adds none of its own, and the empty name is
        // the only one the program sees.
        QTest::newRow("empty settings file")
            << QStringList{"--ini", "", "read"} << "veklink-cli: --ini needs a file name";
        QTest::newRow("bad page count")
            << QStringList{"download", "--pages", "x"} << "veklink-cli: download: --pages";
    }
    void usageErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Run r = cli(args);
        QCOMPARE(r.code, 2);
        QVERIFY(r.out.isEmpty());
        const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
        // Exactly two lines, which rules out a whole help text. The check also guards the indexing
        // below, since QCOMPARE leaves the function when it fails.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(message), qPrintable(r.err));
        QCOMPARE(lines[1], QStringLiteral("Try 'veklink-cli --help'."));
    }

    // A date written as dates are written that names no day says just that.
    void dateThatDoesNotExist_data()
    {
        // All three rows are refused as dates and not for their form, so each has to be written in
        // a way the child accepts: ISO or the German short date.
        QTest::addColumn<QString>("date");
        QTest::newRow("31 February, German short date") << "31.02.2026";
        QTest::newRow("29 February of 2023, ISO") << "2023-02-29";
        QTest::newRow("month 13") << "01.13.2026";
    }
    void dateThatDoesNotExist()
    {
        QFETCH(QString, date);
        // The locale is set for the child alone. With German settings 31.02.2026 has the form of a
        // short date whatever the test machine uses; under another locale it could be refused for
        // its form, which is a different message.
        const Run r =
            cli({"write", "--date", date, "--time", "10:00"}, {}, {},
                {QStringLiteral("LC_ALL=de_DE.UTF-8"), QStringLiteral("LANG=de_DE.UTF-8")});
        QCOMPARE(r.code, 2);
        // The text may come with or without the command's name in front; the line end in both
        // patterns makes sure that nothing follows "is not a date." on that line.
        QVERIFY2(
            r.err.startsWith(QStringLiteral("veklink-cli: write: %1 is not a date.\n").arg(date))
                || r.err.startsWith(QStringLiteral("veklink-cli: %1 is not a date.\n").arg(date)),
            qPrintable(r.err));
    }

    // veklink-cli starts as the window program does: veklink.ini beside the program (not a file
    // of its own name), and the link picked in "Interface Box…" when neither --link nor the Link
    // key names one.
    void startsAsTheWindowProgram()
    {
        // A folder of its own for the copied program, so that the veklink.ini placed beside it is
        // seen by this test's runs alone.
        const QString home = dir.filePath(QStringLiteral("startup"));
        QVERIFY(QDir().mkpath(home));
        const QString program = home + QStringLiteral("/veklink-cli");
        // QFile::copy() refuses to overwrite, hence the look for an existing copy first. Passing
        // this path to cli() also keeps it from adding --ini, without which the program has to
        // find the settings file by itself.
        QVERIFY(QFile::exists(program) || QFile::copy(QStringLiteral(VEKLINK_CLI), program));
        QFile settings(home + QStringLiteral("/veklink.ini"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[Settings]\nLink=Simulator\n");
        // Closed at once and not at the end of the function: the object lives on for the second
        // half, and the child must find the text on disk.
        settings.close();
        Run r = cli({QStringLiteral("box-version")}, {}, {}, {}, program);
        QCOMPARE(r.code, 0);

        // Without a Link key: the remembered pick.
        const QString config = dir.filePath(QStringLiteral("config/VekLink"));
        // The same config folder that cli() hands to the child as XDG_CONFIG_HOME; the two paths
        // must be changed together.
        QVERIFY(QDir().mkpath(config));
        // Rewrites the file without its Link line. From here on only the remembered pick can lead
        // to the simulator.
        QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write("[Settings]\n");
        settings.close();
        QFile remembered(config + QStringLiteral("/link.conf"));
        QVERIFY(remembered.open(QIODevice::WriteOnly));
        remembered.write("Simulator\n");
        remembered.close();
        r = cli({QStringLiteral("box-version")}, {}, {}, {}, program);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("Version: 1.23\n"));
        // --link still wins over it.
        r = cli({QStringLiteral("--link"), dir.filePath(QStringLiteral("none")).prepend("serial:"),
                 QStringLiteral("box-version")},
                {}, {}, {}, program);
        // The named serial port doesn't exist, so status 1 shows that --link was followed. Had the
        // remembered pick been used, the run would have ended with 0 like the one before.
        QCOMPARE(r.code, 1);
        // Every cli() run shares this config folder; left in place, the remembered link would
        // carry over into later tests.
        QVERIFY(remembered.remove());
    }

    // A level without its hash line says so, naming the file, instead of calling the password
    // invalid.
    void passwordLevelNotSet()
    {
        // A second settings file with a line for level 1 only. It has a name of its own because
        // the shared one must keep both levels for the other tests.
        const QString bare = dir.filePath(QStringLiteral("bare.ini"));
        QFile f(bare);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Settings]\nLink=Simulator\n[Access]\n");
        f.write(("Level1=" + HashPassword(QStringLiteral("ONE"), HashStrength::Minimum) + "\n")
                    .toLatin1());
        f.close();
        // The password would be right for level 2 in the shared settings file. Here there is
        // nothing to compare it with, and the message must say that instead of blaming the
        // password.
        Run r = cli(
            {QStringLiteral("--ini"), bare, QStringLiteral("service"), QStringLiteral("selftest")},
            QStringLiteral("two"));
        QCOMPARE(r.code, 4);
        // stderr is compared as a whole, so "Invalid value for password." can't appear alongside
        // it. The path is turned into native form, as the program prints it.
        QCOMPARE(r.err, QStringLiteral("No password is set for level 2 in %1.\n")
                            .arg(QDir::toNativeSeparators(bare)));
        // Level 1 is set: a wrong password there is still "Invalid value for password.".
        r = cli({QStringLiteral("--ini"), bare, QStringLiteral("write"),
                 QStringLiteral("--time-remaining"), QStringLiteral("0psi")},
                QStringLiteral("three"));
        QVERIFY2(!r.err.contains(QStringLiteral("No password is set")), qPrintable(r.err));
    }

    // What there is to pick, as "Interface Box…" lists it.
    void ports()
    {
        const Run r = cli({QStringLiteral("ports")});
        QCOMPARE(r.code, 0);
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        // Only a lower bound, as the number of lines depends on the machine. It also has to come
        // before first() and last(), which need a list that isn't empty.
        QVERIFY(lines.size() >= 2);
        QVERIFY2(lines.first().startsWith(QStringLiteral("Serial ")), qPrintable(r.out));
        QVERIFY2(lines.last().startsWith(QStringLiteral("Simulator ")), qPrintable(r.out));
        QVERIFY(r.err.isEmpty());
    }

    // A named port on which nothing ever answers: "Communication Error." and the question
    // whether it is the box at all.
    void portThatAnswersNothing()
    {
        // The test holds the master side of a pseudo-terminal and never writes to it: to the child
        // the slave is a working port with a silent device. O_NOCTTY keeps it from becoming the
        // controlling terminal of the test process.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        // The slave can't be opened before it has been granted and unlocked, in this order.
        QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
        // ptsname() returns a pointer into a static buffer that the next call may overwrite, so
        // the name is copied at once.
        const QString slave = QString::fromLocal8Bit(::ptsname(master));
        // The master has to stay open until the run is over. Closing it earlier would hang up the
        // slave, and the child would see a lost port instead of a silent one.
        const Run r = cli(
            {QStringLiteral("--link"), QStringLiteral("Serial:") + slave, QStringLiteral("read")});
        ::close(master);
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, QStringLiteral("Communication Error.\nNothing answered on %1. Is it the "
                                       "interface box (\"VEK(R) Tx Reader / ID Tag Writer\")?\n")
                            .arg(slave));
    }

    // Three ways into the code that reads a password from stdin. hash-password reads it there
    // without being told to; the other two commands need --password-stdin.
    void passwordWithNulByte_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("service") << QStringList{"service", "--password-stdin", "selftest"};
        QTest::newRow("write at level 2")
            << QStringList{"write", "--password-stdin", "--temperature", "150"};
        QTest::newRow("hash-password") << QStringList{"hash-password", "--level", "2"};
    }
    void passwordWithNulByte()
    {
        // "two" is the level-2 password: cut at the NUL, the line would pass.
        QFETCH(QStringList, args);
        // The length is given because the literal holds a NUL: 3 + 1 + 4 + 1 = 9 bytes. Built from
        // the pointer alone, the array would end after "two" and the test would send a valid
        // password.
        const Run r = cli(args, QString(), QByteArray("two\0rest\n", 9));
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("NUL byte")), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
    }

    void downloadRefusesOtherThanRegularFiles_data()
    {
        QTest::addColumn<QString>("taken");  // which name is taken by a FIFO
        // The suffix added to the output name to get the name of the FIFO; empty means that the
        // output name itself is taken.
        QTest::newRow("the file") << "";
        QTest::newRow("its incomplete name") << ".incomplete";
    }
    void downloadRefusesOtherThanRegularFiles()
    {
        QFETCH(QString, taken);
        // Each row gets a base name of its own, so the FIFO left by the first row can't disturb
        // the second. The second row's FIFO is beside-fifo.DataLog.incomplete.
        const QString out = dir.filePath(taken.isEmpty() ? QStringLiteral("fifo.DataLog")
                                                         : QStringLiteral("beside-fifo.DataLog"));
        QVERIFY(vek::test::MakeSpecialFile(QStringLiteral("fifo"), out + taken));
        // Opening a FIFO for writing normally waits for a reader, and none comes here. The program
        // has to look at what the name stands for before it opens it, or the run would hang.
        const Run r = cli({QStringLiteral("download"), QStringLiteral("--out"), out});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("not a regular file")), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        QFileInfo fifo(out + taken);
        QVERIFY(fifo.exists() && !fifo.isFile());  // still the FIFO
        // Of the two names, the one that was free must still be free: the incomplete name in the
        // first row, the output name in the second.
        QVERIFY(!QFileInfo::exists(
            out + (taken.isEmpty() ? QStringLiteral(".incomplete") : QString())));
    }

    // Uses its own QProcess instead of cli(), since the box must disappear while the program is
    // still running. No --out is given, so the file goes into the DataLog folder beside the
    // program under a name made from the serial number and the minute.
    void boxVanishesMidDownload()
    {
        // The box on a pseudo-terminal; it goes away while the data memory is coming in.
        vek::sim::PtyServer server;
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        // The program's own folder holds "DataLog": run a copy of it from a folder of its own.
        const QString home = dir.filePath(QStringLiteral("vanish"));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/DataLog")));
        const QString program = home + QStringLiteral("/veklink-cli");
        QVERIFY(QFile::copy(QStringLiteral(VEKLINK_CLI), program));
        // Good files of this and the next minutes, as from downloads a moment ago.
        QMap<QString, QByteArray> good;
        const QDateTime now = QDateTime::currentDateTime();
        // The download picks its name by the clock, and a minute may turn before it does. Three
        // consecutive minutes make sure that the name is taken: started at 10:59, the files end in
        // 1059, 1100 and 1101.
        for (int m = 0; m < 3; ++m) {
            const QString name = QStringLiteral("12345_")
                                 + now.addSecs(60 * m).toString(QStringLiteral("yyyyMMdd_hhmm"));
            // 4 + 8272 = 8276 bytes, the same size as a complete download of this kind, 84 + 8192.
            // The letter differs from file to file, so one overwritten by another would show.
            const QByteArray bytes = QByteArray("\x03-1-") + QByteArray(8272, char('A' + m));
            QFile f(home + QStringLiteral("/DataLog/") + name + QStringLiteral(".DataLog"));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
            good.insert(name, bytes);
        }

        QProcess p;
        p.start(program,
                {QStringLiteral("--ini"), ini, QStringLiteral("--link"),
                 QStringLiteral("Serial:") + server.slavePath(), QStringLiteral("download"),
                 QStringLiteral("--pages"), QStringLiteral("0")});
        QVERIFY(p.waitForStarted());
        // Wait for the one data memory request, then let part of the answer go out.
        bool asked = false;
        QElapsedTimer waited;
        waited.start();
        // Ends on the request, after a minute, or when the program has already quit. The wait
        // inside the loop runs the event loop, which the process state needs in order to be
        // brought up to date.
        while (!asked && waited.elapsed() < 60000 && p.state() == QProcess::Running) {
            server.withBox([&](vek::sim::SimBox& box) {
                // Byte 5 tells the data memory request from those before it; the length is checked
                // first because at() must not go past the end.
                for (const QByteArray& r : box.requestsSeen())
                    asked = asked || (r.size() > 5 && quint8(r.at(5)) == 0x02);
            });
            QTest::qWait(20);
        }
        QVERIFY(asked);
        // Long enough for a good part of the answer to arrive and too short for all of it; the
        // size check at the end relies on both.
        QTest::qWait(1500);
        // Fetched before the server is stopped, because the error message has to name this port.
        const QString port = server.slavePath();
        server.stop();
        QVERIFY(p.waitForFinished(120000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), 1);
        // The pattern stops after the colon: what follows is the system's own wording and can
        // vary.
        QVERIFY2(err.contains(QStringLiteral("Communication Error.\nThe interface box is no longer "
                                             "reachable at %1: ")
                                  .arg(port)),
                 qPrintable(err));

        // Every good file is still there byte for byte; what arrived went to an incomplete name.
        for (auto it = good.cbegin(); it != good.cend(); ++it) {
            // Compares the content and not just the presence, so a good file that was truncated or
            // rewritten under the same name is found.
            QFile f(home + QStringLiteral("/DataLog/") + it.key() + QStringLiteral(".DataLog"));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), it.value());
        }
        const QStringList incomplete =
            QDir(home + QStringLiteral("/DataLog"))
                .entryList({QStringLiteral("*_incomplete.DataLog")}, QDir::Files);
        // Exactly one: the partial data must have been kept, and must not be spread over several
        // files.
        QCOMPARE(incomplete.size(), 1);
        // Without its ending the name must be one of the good files' names, for instance
        // 12345_20240105_1200. This proves that the download really met a name already taken,
        // without which the test would show nothing about overwriting.
        QVERIFY(good.contains(incomplete.first().chopped(int(qstrlen("_incomplete.DataLog")))));
        QVERIFY2(err.contains(incomplete.first()), qPrintable(err));
        QFile partial(home + QStringLiteral("/DataLog/") + incomplete.first());
        QVERIFY(partial.open(QIODevice::ReadOnly));
        const QByteArray bytes = partial.readAll();
        // The 84 bytes ahead of the memory data are complete, while the 8192 bytes of data are
        // not: the file holds 84 to 8275 bytes.
        QVERIFY(bytes.size() >= 84 && bytes.size() < 84 + 8192);
        // A length byte of 5 and then the serial number. The literal is in two pieces because a
        // hex escape takes every hex digit after it: "\x0512345" would be read as one oversized
        // character.
        QCOMPARE(bytes.mid(63, 6), QByteArray("\x05"
                                              "12345"));
    }

    // The tag takes only part of the write: the read-back shows what it holds, and the write
    // counts as failed.
    void tagWriteOfOtherContentFails()
    {
        vek::sim::PtyServer server;
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        // The tag's content and the fault are set before the program starts, so they apply to its
        // write and to the read-back after it.
        server.withBox([](vek::sim::SimBox& box) {
            // The new text is the old one without its last two characters. When the tail is kept,
            // "N:EVE" over "N:EVE!!" leaves "N:EVE!!", a tag that looks almost right. NUL bytes
            // fill it up to 30.
            box.state().tag = QByteArray("N:EVE!!").leftJustified(30, '\0');
            box.faults().tagKeepsTail = true;
        });
        const Run r = cli({QStringLiteral("--link"), QStringLiteral("Serial:") + server.slavePath(),
                           QStringLiteral("tag"), QStringLiteral("write"), QStringLiteral("--name"),
                           QStringLiteral("EVE")});
        QCOMPARE(r.code, 1);
        QVERIFY2(
            r.err.contains(QStringLiteral("The tag holds Name \"EVE!!\" instead of Name \"EVE\".")),
            qPrintable(r.err));
        // The content read back is printed on stdout even though the run fails, so the user sees
        // what the tag holds now.
        QCOMPARE(r.out.trimmed(), QStringLiteral("Name: EVE!!"));
    }

    void linkStartFailure()
    {
        // No FTDI library on a test machine, or no box behind it.
        const Run r =
            cli({QStringLiteral("--link"), QStringLiteral("d2xx"), QStringLiteral("box-version")});
        // The status is the same whether the library can't be loaded or finds no box; which of the
        // two texts below appears depends on the machine.
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err
                         == QStringLiteral("Error loading libftd2xx.so!\n"
                                           "Install FTDI's D2XX library or use --link serial.\n")
                     || r.err == QStringLiteral("Interface Box not found!\n"),
                 qPrintable(r.err));
    }

    // The window's texts, one a line, exit status 1; --log adds the system's words where there are
    // some.
    void connectionFailures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");  // %1: the port
        QTest::addColumn<bool>("systemText");  // --log adds "System error: ..."
        QTest::newRow("missing port")
            << "missing"
            << "The serial port %1 does not exist. Is the interface box plugged in?" << false;
        QTest::newRow("plain file") << "file"
                                    << "%1 is not a serial port: it is a plain file." << false;
        QTest::newRow("port in use") << "busy"
                                     << "The serial port %1 is in use by another program." << true;
    }

    void connectionFailures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(bool, systemText);
        // Both objects live until the function ends, because the port must stay occupied during
        // both runs below. The holder is declared after the server and so is destroyed first,
        // closing the port while the terminal still exists.
        vek::sim::PtyServer server;
        std::unique_ptr<vek::SerialBackend> holder;
        // The default serves the "missing" row: nothing in the test creates a file of this name.
        QString port = dir.filePath(QStringLiteral("ttyNone"));
        if (kind == QLatin1String("file")) {
            port = dir.filePath(QStringLiteral("plain.txt"));
            QFile f(port);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (kind == QLatin1String("busy")) {
            QVERIFY2(server.start(), qPrintable(server.errorText()));
            port = server.slavePath();
            // Opened through the product's own serial backend, in this process. The child
            // therefore meets a port that another program has already claimed.
            holder = std::make_unique<vek::SerialBackend>(port);
            QVERIFY(holder->open(2048, 2048, 9600, QString()));
        }
        const QStringList args{QStringLiteral("--link"), QStringLiteral("Serial:") + port,
                               QStringLiteral("read")};
        Run r = cli(args);
        QCOMPARE(r.code, 1);
        // Without --log the message is the whole of stderr, in the row with a system text too.
        QCOMPARE(r.err, message.arg(port) + QLatin1Char('\n'));
        r = cli(QStringList{QStringLiteral("--log")} + args);
        QCOMPARE(r.code, 1);
        const QStringList lines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // With --log there may be further lines, so the message only has to be one of them,
        // complete and unchanged.
        QVERIFY2(lines.contains(message.arg(port)), qPrintable(r.err));
        const qsizetype system =
            lines.indexOf(QRegularExpression(QStringLiteral("^System error: .+")));
        // Works in both directions: the line has to be there when a system call failed, and has to
        // be absent when the program found the cause by itself. indexOf() gives -1 for none.
        QVERIFY2((system >= 0) == systemText, qPrintable(r.err));
    }

    // Ctrl+C or SIGTERM during a paged download: exit 130, nothing at --out, no temporary or
    // incomplete file beside it; no progress line either, stderr being no terminal here.
    void signalCancelsDownload_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }

    void signalCancelsDownload()
    {
        QFETCH(int, signalNumber);
        // A new folder for each row, so that its listing after the cancel can be compared with an
        // empty list; the shared folder holds files of other tests.
        QTemporaryDir outDir;
        QVERIFY(outDir.isValid());
        const QString out = outDir.filePath(QStringLiteral("memory.DataLog"));
        QProcess p;
        // Started without cli(), which would wait for the end. Seven pages take 37 blocks of some
        // 0.7 s, about 26 s in all, so the signal after 3 s falls well inside the transfer.
        p.start(QStringLiteral(VEKLINK_CLI),
                {QStringLiteral("--ini"), ini, QStringLiteral("download"),
                 QStringLiteral("--pages"), QStringLiteral("7"), QStringLiteral("--out"), out});
        QVERIFY(p.waitForStarted());
        // Identity, then a few of the 37 blocks (each some 0.7 s).
        QTest::qWait(3000);
        // Checked right before the signal: a program that had already ended would make the test
        // meaningless, and its process id would no longer be valid.
        QCOMPARE(p.state(), QProcess::Running);
        QCOMPARE(::kill(pid_t(p.processId()), signalNumber), 0);
        QVERIFY(p.waitForFinished(20000));
        // A process killed by the signal itself would be reported as a crash. A normal end shows
        // that the program caught the signal, cleaned up and left by its own exit.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 130);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(err, QStringLiteral("Cancelled.\n"));
        QVERIFY(p.readAllStandardOutput().isEmpty());
        // Hidden and System widen the listing to dot files and to entries that are neither files
        // nor folders, so a temporary file can't go unnoticed.
        QCOMPARE(
            QDir(outDir.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList());

        // The next download works.
        const Run again = cli({QStringLiteral("download"), QStringLiteral("--pages"),
                               QStringLiteral("0"), QStringLiteral("--out"), out});
        QCOMPARE(again.code, 0);
        // A complete file of 84 + 8192 = 8276 bytes under the same name: the cancelled run left
        // nothing behind that stands in the way.
        QCOMPARE(QFileInfo(out).size(), qint64(84 + 8192));
    }

    // On a terminal, one rewritten progress line on stderr that ends at 100 %; --quiet: none.
    void progressOnTerminal_data()
    {
        QTest::addColumn<bool>("quiet");
        QTest::newRow("terminal") << false;
        QTest::newRow("--quiet") << true;
    }

    // stderr is the slave of a pseudo-terminal, so the program sees a terminal there, and the test
    // reads from the master what a user would have seen. stdout remains a pipe.
    void progressOnTerminal()
    {
        QFETCH(bool, quiet);
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
        const QString slave = QString::fromLocal8Bit(::ptsname(master));
        const int keep =
            ::open(qPrintable(slave), O_RDWR | O_NOCTTY);  // no hang-up when the child ends
        QVERIFY(keep >= 0);
        QTemporaryDir outDir;
        const QString out = outDir.filePath(QStringLiteral("memory.DataLog"));
        QProcess p;
        p.setStandardErrorFile(slave);
        QStringList args{QStringLiteral("--ini"), ini};
        if (quiet)
            args << QStringLiteral("--quiet");
        p.start(QStringLiteral(VEKLINK_CLI),
                args
                    + QStringList{QStringLiteral("download"), QStringLiteral("--pages"),
                                  QStringLiteral("0"), QStringLiteral("--out"), out});
        // Nothing reads the master before the program has ended, so all its output has to fit into
        // the terminal's buffer. That is why the download is the short one with --pages 0.
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QByteArray seen;
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        char buffer[4096];
        // The master was switched to non-blocking above: once everything has been read, read()
        // returns -1 and the loop ends. As the slave is still held open, a blocking read would
        // wait for ever.
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            seen.append(buffer, int(n));
        ::close(keep);
        ::close(master);
        if (quiet) {
            // With --quiet not a single byte may reach the terminal, not even a line end.
            QCOMPARE(seen, QByteArray());
            return;
        }
        // The terminal turns "\n" into "\r\n".
        QVERIFY2(seen.startsWith("\rPage 0 of 256    0 %"), seen.constData());
        // The count must reach its last value; a line that stopped at an earlier page would pass
        // the check of the start.
        QVERIFY2(seen.contains("\rPage 256 of 256  100 %"), seen.constData());
        // Spaces may follow the last figure, but no other text may, before the line end that
        // closes the output.
        QVERIFY2(QRegularExpression(QStringLiteral("100 % *\r\n$"))
                     .match(QString::fromLatin1(seen))
                     .hasMatch(),
                 seen.constData());
        // The updates begin with a carriage return and write over the same line, so the only line
        // feed is the one after the last of them.
        QCOMPARE(seen.count('\n'), 1);
    }

    void hashPassword()
    {
        const Run r =
            cli({QStringLiteral("hash-password"), QStringLiteral("--level"), QStringLiteral("1")},
                QString(), "Secret Word\n");
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.startsWith(QStringLiteral("Level1=$argon2id$")));
        // "Level1=" has 7 characters, and what follows is the hash. It was made from "Secret Word"
        // with a line end and is checked against "secret word": the line end isn't part of the
        // password, and letter case doesn't count.
        QVERIFY(VerifyPassword(r.out.trimmed().mid(7), QStringLiteral("secret word")));
    }

    // On a terminal: asked for twice, never shown on the terminal.
    void hashPasswordOnTerminal()
    {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
        const QString slave = QString::fromLocal8Bit(::ptsname(master));
        QProcess p;
        // Only stdin is the terminal, which is enough for the program to ask and to switch the
        // echo off. The prompts arrive on stderr, which stays a pipe and can be followed while the
        // program runs.
        p.setStandardInputFile(slave);
        p.start(QStringLiteral(VEKLINK_CLI),
                {QStringLiteral("hash-password"), QStringLiteral("--level"), QStringLiteral("2")});
        QVERIFY(p.waitForStarted());
        QByteArray err;
        // Typed only once the program asked: before that the terminal still echoes.
        for (const char* prompt : {"Password: ", "Repeat: "}) {
            QElapsedTimer waited;
            waited.start();
            // The text is collected over several reads, since a prompt may arrive in pieces.
            // Waiting 100 ms at a time keeps checking it until the 20 s are up.
            while (!err.endsWith(prompt) && waited.elapsed() < 20000) {
                p.waitForReadyRead(100);
                err += p.readAllStandardError();
            }
            QVERIFY2(err.endsWith(prompt), err.constData());
            // Twelve bytes with the line end, which completes the line for the terminal. The same
            // text goes in both times, so the repeat agrees with the first entry.
            QCOMPARE(::write(master, "Hidden Word\n", 12), ssize_t(12));
        }
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        const QString line = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        QVERIFY(line.startsWith(QStringLiteral("Level2=$argon2id$")));
        QVERIFY(VerifyPassword(line.mid(7), QStringLiteral("hidden word")));
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        // Whatever the terminal echoed would come back on the master. Reading it after the program
        // has ended covers both entries.
        QByteArray shown;
        char buffer[256];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            shown.append(buffer, int(n));
        ::close(master);
        QVERIFY2(!shown.contains("Hidden"), shown.constData());
    }

    void writeAtLevelTwo()
    {
        // The password comes from stdin this time, not from the environment, and several settings
        // go out in one command. With --json the answer holds the settings after the write, so no
        // second run is needed to check them.
        const Run r = cli({"write", "--password-stdin", "--json", "--pc-time", "--temperature",
                           "150", "--cylinder", "3000", "--location", "bmr"},
                          QString(), "two\n");
        QCOMPARE(r.code, 0);
        const QJsonObject s =
            QJsonDocument::fromJson(r.out.toUtf8()).object().value("settings").toObject();
        QCOMPARE(s.value("temperature").toInt(), 150);
        QCOMPARE(s.value("temperatureAlarm").toBool(), true);
        QCOMPARE(s.value("cylinderType").toString(), QStringLiteral("3000 PSI"));
        // Given as "bmr" and reported as "BMR": the choice is accepted in lower case and shown in
        // its usual spelling.
        QCOMPARE(s.value("regulatorLocation").toString(), QStringLiteral("BMR"));
    }

    void serviceAndDownload()
    {
        Run r = cli({QStringLiteral("service"), QStringLiteral("reset")}, QStringLiteral("two"));
        QCOMPARE(r.code, 0);

        const QString out = dir.filePath(QStringLiteral("memory.DataLog"));
        r = cli({QStringLiteral("download"), QStringLiteral("--pages"), QStringLiteral("0"),
                 QStringLiteral("--out"), out});
        QCOMPARE(r.code, 0);
        // stdout holds the path of the finished file and nothing else, so a script can use it
        // directly.
        QCOMPARE(r.out.trimmed(), QDir::toNativeSeparators(out));
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray file = f.readAll();
        // --pages 0 gives 8192 bytes of memory after the 84 bytes in front, the full size that the
        // interrupted download must stay below.
        QCOMPARE(file.size(), 84 + 8192);
        QCOMPARE(file.mid(63, 6), QByteArray("\x05"
                                             "12345"));
    }
};

// A main function with a QCoreApplication only: QProcess and the waits get their event loop, and
// no display is needed.
QTEST_GUILESS_MAIN(TestCliFlows)
#include "tst_cliflows.moc"
