// veklink-cli's device commands, run as a program on the simulated box (real clock: few runs).
#include "core/access.h"
#include "sim/ptyserver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace vek;

namespace {

// What one run of the program leaves behind: exit code and both output streams, decoded as UTF-8.
struct Run {
    // A crash is reported as -1, which none of the tests expects, so it can't pass for one of the
    // program's own codes.
    int code = -1;
    QString out, err;
};

}  // namespace

// Qt Test runs initTestCase() first, then the private slots in order. The slots share the
// temporary folder and the ini file written there. Most of them go through cli(), which starts a
// fresh process per call; boxVanishesMidDownload() drives its own process because it has to act
// while the program is still running. cli() stands outside the slots section, so Qt Test doesn't
// take it for a test.
class TestCliFlows : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Empty until initTestCase() has set it. cli() passes it with each run, so the settings come
    // from here and not from a file of the user.
    QString ini;

    // Runs the program once to its end. A null password leaves VEKLINK_PASSWORD unset, while an
    // empty but non-null one would set it to an empty text. The input goes to standard input, for
    // commands that read the password there.
    Run cli(const QStringList& args, const QString& password = {}, const QByteArray& input = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A password set in the tester's own environment would otherwise reach the program and
        // turn expected refusals into successes.
        env.remove(QStringLiteral("VEKLINK_PASSWORD"));
        if (!password.isNull())
            env.insert(QStringLiteral("VEKLINK_PASSWORD"), password);
        p.setProcessEnvironment(env);
        // The ini option goes first, so args can begin with another general option such as --link
        // or directly with the command.
        p.start(QStringLiteral(VEKLINK_CLI), QStringList{QStringLiteral("--ini"), ini} + args);
        // QProcess buffers what is written while the program is still starting, so there is no
        // need to wait for the start here.
        p.write(input);
        // Gives the program an end of input once the buffer is written. Without it, a command
        // reading standard input to its end would wait until the timeout.
        p.closeWriteChannel();
        p.waitForFinished(120000);
        // exitCode() has a meaning only after a normal exit, hence the check in front of it.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

private slots:
    // Writes the settings that the runs share: the simulator as link and one password for each of
    // two access levels. The hashes are made from capitals, while several tests give "one" or
    // "two" in small letters and expect them to be accepted. The file is closed when f goes out of
    // scope, so it is complete before the first run reads it.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        ini = dir.filePath(QStringLiteral("veklink.ini"));
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Settings]\nLink=Simulator\n[Access]\n");
        f.write(("Level1=" + HashPassword(QStringLiteral("ONE"), HashStrength::Minimum) + "\n").toLatin1());
        f.write(("Level2=" + HashPassword(QStringLiteral("TWO"), HashStrength::Minimum) + "\n").toLatin1());
    }

    // With no --link given, the link comes from the ini file. The whole output is compared, line
    // end included, so an extra line would fail too.
    void boxVersion()
    {
        const Run r = cli({QStringLiteral("box-version")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("Version: 1.23\n"));
    }

    void readJson()
    {
        const Run r = cli({QStringLiteral("read"), QStringLiteral("--json")});
        QCOMPARE(r.code, 0);
        // Text that isn't valid JSON gives an empty object here, and the comparisons below then
        // fail on empty strings.
        const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(o.value("instrumentId").toString(), QStringLiteral("1A"));
        QCOMPARE(o.value("serialId").toString(), QStringLiteral("12345"));
        QCOMPARE(o.value("firmware").toString(), QStringLiteral("03.12"));
        QCOMPARE(o.value("type").toString(), QStringLiteral("01"));
        // The time isn't a fixed value, so only its form is checked: two digits each, from 00:00
        // to 23:59.
        QVERIFY2(QRegularExpression(QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]$"))
                     .match(o.value("time").toString()).hasMatch(),
                 qPrintable(o.value("time").toString()));
        const QJsonObject radio = o.value("radioModule").toObject();
        QCOMPARE(radio.value("serialId").toString(), QStringLiteral("654321"));
        QCOMPARE(radio.value("firmware").toString(), QStringLiteral("01.02"));
        QCOMPARE(radio.value("preferredBaseId").toString(), QStringLiteral("2A"));
        // The simulated module's settings page: alarm on at 160 F, 4500 PSI, low alarm set
        // point, MMR, tag deleted after 24 hours.
        const QJsonObject s = o.value("settings").toObject();
        // Comparing with a QJsonValue checks the type as well: the text "true" or "160" would fail
        // where a real boolean or number is wanted.
        QCOMPARE(s.value("temperatureAlarm"), QJsonValue(true));
        QCOMPARE(s.value("temperature"), QJsonValue(160));
        QCOMPARE(s.value("cylinderType"), QJsonValue(QStringLiteral("4500 PSI")));
        QCOMPARE(s.value("timeRemaining"), QJsonValue(QStringLiteral("Low Alarm Set Point")));
        QCOMPARE(s.value("regulatorLocation"), QJsonValue(QStringLiteral("MMR")));
        QCOMPARE(s.value("tagMemory"), QJsonValue(QStringLiteral("Delete after 24 hours off")));
    }

    // Each row holds the arguments, the password for the environment (a null QString for none),
    // the exit code and a piece of the error text. In these rows code 4 goes with a missing or
    // insufficient password and code 2 with arguments that are refused.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("temperature without password")
            << QStringList{"write", "--temperature", "150"} << QString() << 4 << "access level 2";
        // The password itself is right but opens level 1 only, so the message says what it grants
        // instead of calling it invalid.
        QTest::newRow("cylinder with level 1")
            << QStringList{"write", "--cylinder", "3000"} << "one" << 4 << "grants level 1";
        QTest::newRow("service, wrong password")
            << QStringList{"service", "selftest"} << "THREE" << 4 << "Invalid value for password.";
        // No password is given, yet the code is 2 and not 4: a choice that doesn't exist is
        // refused before access is asked for.
        QTest::newRow("bad choice") << QStringList{"write", "--cylinder", "1234"} << QString() << 2 << "--cylinder";
        // Carries the level 2 password, so the range is the only thing left to refuse.
        QTest::newRow("temperature out of range")
            << QStringList{"write", "--temperature", "200"} << "TWO" << 2 << "120 to 180";
        QTest::newRow("base not eight digits") << QStringList{"tag", "write", "--base", "1234"} << QString() << 2
                                               << "6791: The Base-ID must consist of eight numbers.";
        // 16777216 has the eight digits the previous row asks for, but it is 2^24, one more than
        // three bytes can hold (0xFFFFFF = 16777215).
        QTest::newRow("base above three bytes")
            << QStringList{"tag", "write", "--base", "16777216"} << QString() << 2 << "16777215";
        QTest::newRow("empty name") << QStringList{"tag", "write", "--name", ""} << QString() << 2
                                    << "No data to write.";
        QTest::newRow("unknown link") << QStringList{"--link", "usb3", "box-version"} << QString() << 2
                                      << "Unknown link";
        // Dates and times are refused as given, never bent into something else.
        QTest::newRow("date after 2099") << QStringList{"write", "--date", "2100-01-01", "--time", "10:00"}
                                         << QString() << 2 << "from 2000 to 2099";
        QTest::newRow("date 9999-12-31") << QStringList{"write", "--date", "9999-12-31", "--time", "10:00"}
                                         << QString() << 2 << "from 2000 to 2099";
        QTest::newRow("date before 2000") << QStringList{"write", "--date", "1999-12-31", "--time", "10:00"}
                                          << QString() << 2 << "from 2000 to 2099";
        QTest::newRow("time of five digits") << QStringList{"write", "--date", "2024-01-01", "--time", "12345"}
                                             << QString() << 2 << "--time takes hh:nn";
        QTest::newRow("time with a letter") << QStringList{"write", "--date", "2024-01-01", "--time", "12x34"}
                                            << QString() << 2 << "--time takes hh:nn";
        QTest::newRow("time with seconds") << QStringList{"write", "--date", "2024-01-01", "--time", "12:34:56"}
                                           << QString() << 2 << "--time takes hh:nn";
        QTest::newRow("hour 24") << QStringList{"write", "--date", "2024-01-01", "--time", "24:00"}
                                 << QString() << 2 << "--time takes hh:nn";
        // 2024 is a leap year, so the day itself exists and only the text after it can be the
        // reason for the refusal.
        QTest::newRow("date with a time after it")
            << QStringList{"write", "--date", "2024-02-29T10:00", "--time", "10:00"} << QString() << 2
            << "--date takes";
        // 2023 has no 29 February. The date must be refused, not moved to 28 February or 1 March.
        QTest::newRow("no such day") << QStringList{"write", "--date", "2023-02-29", "--time", "10:00"}
                                     << QString() << 2 << "--date takes";
        // An empty date counts as given: the message is about the form of --date, not the "--time
        // needs --date" of the row below.
        QTest::newRow("empty date with a time") << QStringList{"write", "--date", "", "--time", "10:00"}
                                                << QString() << 2 << "--date takes";
        QTest::newRow("time without a date") << QStringList{"write", "--time", "10:00"} << QString() << 2
                                             << "--time needs --date";
        // Tag texts carry no hidden bytes.
        QTest::newRow("name of spaces") << QStringList{"tag", "write", "--name", "   "} << QString() << 2
                                        << "No data to write.";
        QTest::newRow("team of spaces") << QStringList{"tag", "write", "--team", " "} << QString() << 2
                                        << "No data to write.";
        // The tab stands inside the text, where trimming the ends would not remove it.
        QTest::newRow("tab in a team") << QStringList{"tag", "write", "--team", "Truck\t7"} << QString() << 2
                                       << "control characters";
        QTest::newRow("line end in a name") << QStringList{"tag", "write", "--name", "Jo\nDoe"} << QString()
                                            << 2 << "control characters";
        QTest::newRow("download into a folder")
            << QStringList{"download", "--out", QDir::tempPath()} << QString() << 2 << "is a folder";
    }
    // Checks a refusal from three sides: the code for scripts, the reason on the error stream, and
    // nothing on standard output that could be taken for a result.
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

    // Covers three commands that take the password from standard input; hash-password does so
    // without needing an option for it.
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
        // The length must be given: built from the bare literal, the array would end at the NUL
        // and hold only "two". The 9 bytes are "two", the NUL, "rest" and the line end.
        const Run r = cli(args, QString(), QByteArray("two\0rest\n", 9));
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("NUL byte")), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
    }

    // Opening a FIFO for writing normally blocks until someone reads from it, so the program has
    // to look at the kind of file before it opens one. Both names a download uses are tried.
    void downloadRefusesOtherThanRegularFiles_data()
    {
        QTest::addColumn<QString>("taken");  // which name is taken by a FIFO
        QTest::newRow("the file") << "";
        QTest::newRow("its incomplete name") << ".incomplete";
    }
    void downloadRefusesOtherThanRegularFiles()
    {
        QFETCH(QString, taken);
        // The two rows share the temporary folder, so each gets its own file name; otherwise the
        // second would meet the FIFO left by the first.
        const QString out = dir.filePath(taken.isEmpty() ? QStringLiteral("fifo.DataLog")
                                                         : QStringLiteral("beside-fifo.DataLog"));
        QCOMPARE(::mkfifo(QFile::encodeName(out + taken).constData(), 0600), 0);
        const Run r = cli({QStringLiteral("download"), QStringLiteral("--out"), out});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("not a regular file")), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        QFileInfo fifo(out + taken);
        QVERIFY(fifo.exists() && !fifo.isFile());  // still the FIFO
        // The other name of the pair must not have appeared either, so the refusal came before
        // anything was created.
        QVERIFY(!QFileInfo::exists(out + (taken.isEmpty() ? QStringLiteral(".incomplete") : QString())));
    }

    // Starts a download over a pseudo-terminal, cuts the line during the answer and then looks at
    // the folder. Finished files must survive even when the new download would get the same name,
    // and the partial data must be kept under a name that marks it as incomplete.
    void boxVanishesMidDownload()
    {
        // The box on a pseudo-terminal; it goes away while the data memory is coming in.
        vek::sim::PtyServer server;
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        // The program's own folder holds "DataLog": run a copy of it from a folder of its own.
        const QString home = dir.filePath(QStringLiteral("vanish"));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/DataLog")));
        const QString program = home + QStringLiteral("/veklink-cli");
        // QFile::copy() takes the permissions along, so the copy can be executed.
        QVERIFY(QFile::copy(QStringLiteral(VEKLINK_CLI), program));
        // Good files of this and the next minutes, as from downloads a moment ago.
        QMap<QString, QByteArray> good;
        const QDateTime now = QDateTime::currentDateTime();
        // Names go by the minute and the run may cross into the next one: a start late in 10:05
        // can be stamped 10:06. With three minutes prepared, the new name still meets a file that
        // exists.
        for (int m = 0; m < 3; ++m) {
            const QString name = QStringLiteral("12345_") + now.addSecs(60 * m).toString(QStringLiteral("yyyyMMdd_hhmm"));
            // 4 + 8272 bytes is 8276, the same size as a complete download of 84 + 8192. Each file
            // is filled with its own letter, so a mix-up between them would show.
            const QByteArray bytes = QByteArray("\x03-1-") + QByteArray(8272, char('A' + m));
            QFile f(home + QStringLiteral("/DataLog/") + name + QStringLiteral(".DataLog"));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
            good.insert(name, bytes);
        }

        QProcess p;
        // --link on the command line takes the place of the simulator named in the ini file. No
        // --out is given, so the program picks the name in its own DataLog folder.
        p.start(program, {QStringLiteral("--ini"), ini, QStringLiteral("--link"),
                          QStringLiteral("Serial:") + server.slavePath(), QStringLiteral("download"),
                          QStringLiteral("--pages"), QStringLiteral("0")});
        QVERIFY(p.waitForStarted());
        // Wait for the one data memory request, then let part of the answer go out.
        bool asked = false;
        QElapsedTimer waited;
        waited.start();
        // Also ends when the program stops early, so a failed start of the download doesn't cost
        // the full minute.
        while (!asked && waited.elapsed() < 60000 && p.state() == QProcess::Running) {
            server.withBox([&](vek::sim::SimBox& box) {
                // Byte 5 of a request is compared with 2, the code that commandShapes() in the
                // codec test ties to the data memory pages. The size check keeps shorter requests
                // from being read past their end.
                for (const QByteArray& r : box.requestsSeen())
                    asked = asked || (r.size() > 5 && quint8(r.at(5)) == 0x02);
            });
            // Keeps events running during the wait, which the process state needs in order to be
            // updated.
            QTest::qWait(20);
        }
        QVERIFY(asked);
        // Long enough for the beginning of the answer, too short for all of it. The size check at
        // the end of this test fails if either stops being true.
        QTest::qWait(1500);
        server.stop();
        QVERIFY(p.waitForFinished(120000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(err.contains(QStringLiteral("Communication Error.")), qPrintable(err));

        // Every good file is still there byte for byte; what arrived went to an incomplete name.
        for (auto it = good.cbegin(); it != good.cend(); ++it) {
            QFile f(home + QStringLiteral("/DataLog/") + it.key() + QStringLiteral(".DataLog"));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), it.value());
        }
        const QStringList incomplete = QDir(home + QStringLiteral("/DataLog"))
                                           .entryList({QStringLiteral("*_incomplete.DataLog")}, QDir::Files);
        QCOMPARE(incomplete.size(), 1);
        // Without its suffix, the name must be one of the three prepared ones: the download did
        // meet a finished file and stepped aside.
        QVERIFY(good.contains(incomplete.first().chopped(int(qstrlen("_incomplete.DataLog")))));
        QVERIFY2(err.contains(incomplete.first()), qPrintable(err));
        QFile partial(home + QStringLiteral("/DataLog/") + incomplete.first());
        QVERIFY(partial.open(QIODevice::ReadOnly));
        const QByteArray bytes = partial.readAll();
        // The 84 bytes in front of the data are complete, but at least one of the 8192 data bytes
        // is missing.
        QVERIFY(bytes.size() >= 84 && bytes.size() < 84 + 8192);
        // The literal is split because "\x0512345" would be read as one long hex escape. It stands
        // for a byte of value 5 followed by the five digits of the serial number.
        QCOMPARE(bytes.mid(63, 6), QByteArray("\x05" "12345"));
    }

    // The option must win over the simulator in the ini file, or the run would succeed. Either
    // message is accepted, as it depends on the machine, but it has to be the whole error output.
    void linkStartFailure()
    {
        // No FTDI library on a test machine, or no box behind it.
        const Run r = cli({QStringLiteral("--link"), QStringLiteral("d2xx"), QStringLiteral("box-version")});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err == QStringLiteral("Error loading FTD2XX.DLL!\n")
                || r.err == QStringLiteral("Interface Box not found!\n"));
    }

    // The printed line has the form that initTestCase() writes into the ini file. Cutting the 7
    // characters of "Level1=" leaves the hash. It must match the password in small letters
    // although it was typed with capitals, and the line end must not have become part of it.
    void hashPassword()
    {
        const Run r = cli({QStringLiteral("hash-password"), QStringLiteral("--level"), QStringLiteral("1")},
                          QString(), "Secret Word\n");
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.startsWith(QStringLiteral("Level1=$argon2id$")));
        QVERIFY(VerifyPassword(r.out.trimmed().mid(7), QStringLiteral("secret word")));
    }

    // Sets several values in one run and reads them from the JSON that the same run prints.
    // Temperature, cylinder and location differ from what readJson() finds (160, 4500 PSI, MMR),
    // so the new values can only come from this write. The location is given as "bmr" and comes
    // back as "BMR".
    void writeAtLevelTwo()
    {
        const Run r = cli({"write", "--password-stdin", "--json", "--pc-time", "--temperature", "150",
                           "--cylinder", "3000", "--location", "bmr"},
                          QString(), "two\n");
        QCOMPARE(r.code, 0);
        const QJsonObject s = QJsonDocument::fromJson(r.out.toUtf8()).object().value("settings").toObject();
        QCOMPARE(s.value("temperature").toInt(), 150);
        QCOMPARE(s.value("temperatureAlarm").toBool(), true);
        QCOMPARE(s.value("cylinderType").toString(), QStringLiteral("3000 PSI"));
        QCOMPARE(s.value("regulatorLocation").toString(), QStringLiteral("BMR"));
    }

    // The reset is given the level 2 password; the download after it runs without one.
    void serviceAndDownload()
    {
        Run r = cli({QStringLiteral("service"), QStringLiteral("reset")}, QStringLiteral("two"));
        QCOMPARE(r.code, 0);

        const QString out = dir.filePath(QStringLiteral("memory.DataLog"));
        r = cli({QStringLiteral("download"), QStringLiteral("--pages"), QStringLiteral("0"),
                 QStringLiteral("--out"), out});
        QCOMPARE(r.code, 0);
        // The path of the finished file is all that goes to standard output, so a script can use
        // it directly.
        QCOMPARE(r.out.trimmed(), QDir::toNativeSeparators(out));
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray file = f.readAll();
        // A complete file is 84 + 8192 = 8276 bytes, the size that the interrupted download must
        // stay below.
        QCOMPARE(file.size(), 84 + 8192);
        QCOMPARE(file.mid(63, 6), QByteArray("\x05" "12345"));
    }
};

// QProcess and the waits need an application object with an event loop, but no display.
QTEST_GUILESS_MAIN(TestCliFlows)
#include "tst_cliflows.moc"
