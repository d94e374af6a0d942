// veklink-cli history, run as a program on an SQLite file: names and serials reach a spreadsheet
// without formulas and a terminal without control characters, and the command line refuses what
// it would otherwise read wrongly.
#include "historyfixture.h"
#include "tests/support/headlesscli.h"
#include "core/csvtext.h"
#include "core/textroutines.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

using namespace vek;
using namespace vek::test;

namespace {

using CliRun = CliOutput;

// Run in the local zone named by tz when one is given.
CliRun RunCli(const QStringList& args, const QString& tz = {})
{
    // The child gets a copy of this process's environment, so TZ changes for that one run only.
    // With no tz it keeps whatever zone the machine has.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!tz.isEmpty())
        env.insert(QStringLiteral("TZ"), tz);
    return RunCliWith(args, env);
}

// Any byte a terminal acts on, other than the line end.
bool HoldsControlBytes(const QByteArray& text)
{
    // The casts matter where char is signed: a UTF-8 byte such as 0xC3 would be -61, below 0x20,
    // and every accented name would count as control text. A carriage return does count, so
    // callers checking CRLF text must fold the line ends first.
    for (char c : text)
        if ((uchar(c) < 0x20 && c != '\n') || uchar(c) == 0x7F)
            return true;
    return false;
}

}  // namespace

// Each test writes a data log, has the program import it in one run and reads it back in others,
// so the runs share nothing but the files on disk. Tests judge the exit code and the text of
// stdout, stderr or the written CSV.
class TestHistoryCli : public QObject {
    Q_OBJECT

private:
    // Shared by all tests and removed with the test object, so each test or data row needs a
    // folder or file name of its own in it.
    QTemporaryDir dir_;
    // Raised by historyWith() and read again by its callers to name files belonging to that
    // history, so they must use it after the call and before the next one.
    int counter_ = 0;

    // A history with one instrument and one session, imported as a technician would, then given
    // the serial and wearer's name as a database written before text was cleaned could hold.
    QString historyWith(const QString& serial, const QString& name)
    {
        // The increment has to stay in this first path: the log's path and the connection name
        // below reuse the new number.
        const QString db = dir_.filePath(QStringLiteral("h%1/History.sqlite").arg(++counter_));
        const QString log =
            dir_.filePath(QStringLiteral("h%1/1001_20260310_0915.DataLog").arg(counter_));
        // The start is a count of minutes since 2000-01-01: 9,557 whole days up to 2026-03-02,
        // then 480 minutes, which makes 08:00.
        const quint32 start = quint32(QDate(2000, 1, 1).daysTo(QDate(2026, 3, 2))) * kDay + 480;
        // QVERIFY returns without a value and so cannot stand in a function that returns a
        // QString. Failures come back as an empty path instead, which callers must check before
        // they use it.
        if (!WriteBytes(log, DataLogBytes("1001", {{start, 5, "Miller", 0x08}}, 900, 40)))
            return {};
        const CliRun imported = RunCli({QStringLiteral("--database"), db, QStringLiteral("history"),
                                        QStringLiteral("import"), log});
        if (imported.code != 0) {
            qWarning("%s", imported.err.constData());
            return {};
        }
        // Qt keeps connections by name for the whole process, so each call takes a new one and
        // cannot replace another's.
        const QString conn = QStringLiteral("edit%1").arg(counter_);
        bool ok = false;
        {
            // The inner block ends the lives of the query and the database handle before
            // removeDatabase() below. With either still alive, Qt warns that the connection is in
            // use and its queries stop working.
            QSqlDatabase sql = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
            sql.setDatabaseName(db);
            if (sql.open()) {
                QSqlQuery q(sql);
                // Neither UPDATE has a WHERE, which is right only because the import left one
                // session and one instrument. The values are bound rather than pasted into the
                // SQL, so quotes and control characters arrive as they are. Each step runs only if
                // those before it succeeded.
                ok = q.prepare(QStringLiteral("UPDATE sessions SET name = ?"));
                q.addBindValue(name);
                ok = ok && q.exec();
                ok = ok && q.prepare(QStringLiteral("UPDATE instruments SET serial = ?"));
                q.addBindValue(serial);
                ok = ok && q.exec();
                sql.close();
            }
        }
        QSqlDatabase::removeDatabase(conn);
        // A database that did not open leaves ok false, so it gives the empty path just as a
        // failed statement does.
        return ok ? db : QString();
    }

private slots:
    // Qt Test runs this first and skips the test functions if it fails, so none of them works with
    // paths in a folder that was not made.
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // The air figures an officer asks for, through sessions, its CSV and show. Type 3,000 psi:
    // low air at 990 psi, air drawn at 2,940 psi (98 % of the first reading).
    void airFiguresListed_data()
    {
        // The row number does three jobs: it names the folder, so that each row imports into a new
        // history, and it picks the session's line in the text output and in the CSV. Both rows
        // write the same log with both sessions.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");    // in the sessions line and the show table
        QTest::addColumn<QByteArray>("csv");  // airDrawStartIso,airUsedPsi,lowAirIso
        // 3,000 to 1,500 psi, a fresh cylinder at 3,000 to 900: 1,500 + 2,100 psi; drawn at
        // 08:01 (2,900 psi), low air at 08:06 (900 psi).
        QTest::newRow("a change and low air")
            << 0 << "08:01|3,600 psi|08:06"
            << QByteArray(",2026-03-02T08:01:00,3600,2026-03-02T08:06:00\r");
        // 3,000 to 2,900 psi: drawn at 09:02, low air not reached.
        QTest::newRow("low air not reached")
            << 1 << "09:02|100 psi|not reached" << QByteArray(",2026-03-02T09:02:00,100,\r");
    }
    void airFiguresListed()
    {
        QFETCH(int, row);
        QFETCH(QString, text);
        QFETCH(QByteArray, csv);
        const QString db = dir_.filePath(QStringLiteral("air%1/History.sqlite").arg(row));
        const QString log =
            dir_.filePath(QStringLiteral("air%1/1001_20260310_0915.DataLog").arg(row));
        const quint32 day = quint32(QDate(2000, 1, 1).daysTo(QDate(2026, 3, 2))) * kDay;
        DataMemoryFixture g;
        g.header("10.03.2026", "09:15", "1001").setFirmware(0x03, 0x13).statusByte(5, 0xBB);
        g.start(day + 8 * 60);
        // Counts the minutes within one session and starts again at 0 after each start(). The
        // seventh reading, 900 psi, is thus minute 6, or 08:06.
        int c = 0;
        for (const int psi : {3000, 2900, 2500, 1500, 3000, 2000, 900})
            g.minute(c++, 23, 0, psi);
        g.start(day + 9 * 60);
        c = 0;
        // 2,950 psi at 09:01 is still above the 2,940 psi mark, so the draw begins only with 2,900
        // psi at 09:02.
        for (const int psi : {3000, 2950, 2900})
            g.minute(c++, 23, 0, psi);
        QVERIFY(WriteBytes(log, g.bytes()));
        const QStringList base{QStringLiteral("--database"), db, QStringLiteral("history")};
        QCOMPARE(RunCli(base + QStringList{QStringLiteral("import"), log}).code, 0);

        const QStringList parts = text.split(u'|');
        const CliRun listed = RunCli(base + QStringList{QStringLiteral("sessions")});
        QCOMPARE(listed.code, 0);
        const QString line = QString::fromUtf8(listed.out).split(u'\n').value(row);
        QVERIFY2(line.contains(QStringLiteral("air from ") + parts[0])
                     && line.contains(parts[1] + QStringLiteral(" used"))
                     && line.contains(QStringLiteral("low air ") + parts[2]),
                 qPrintable(line));

        const QString out = dir_.filePath(QStringLiteral("air%1/sessions.csv").arg(row));
        QCOMPARE(
            RunCli(base + QStringList{QStringLiteral("sessions"), QStringLiteral("--csv"), out})
                .code,
            0);
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray cells = file.readAll().split('\n').value(row + 1);
        QVERIFY2(cells.endsWith(csv), cells.constData());

        const CliRun shown =
            RunCli(base + QStringList{QStringLiteral("show"), QStringLiteral("1001")});
        QCOMPARE(shown.code, 0);
        const QStringList lines = QString::fromUtf8(shown.out).split(u'\n');
        const qsizetype at = lines.indexOf(QStringLiteral("Sessions (2)"));
        // indexOf() gives -1 when the heading is missing. The titles are one line below it and the
        // sessions start two below, so at + 3 is the last line that row 1 can need.
        QVERIFY(at > 0 && at + 3 < lines.size());
        const QString header = lines[at + 1], cellsShown = lines[at + 2 + row];
        for (const auto& [title, value] :
             {std::pair{"Air from", parts[0]}, {"Air used", parts[1]}, {"Low air", parts[2]}}) {
            // The value has to stand near its own title, not just somewhere in the row. The window
            // runs from four characters before the title's start to four beyond the value's width,
            // 13 characters for 08:01, which leaves room for the column's alignment.
            const qsizetype col = header.indexOf(QLatin1String(title));
            QVERIFY2(col > 0 && cellsShown.mid(col - 4, value.size() + 8).contains(value),
                     qPrintable(header + u'\n' + cellsShown));
        }
    }

    // With the register's free-air capacity, show tells each stored session's litres as decode
    // --free-air-litres tells them from the file: in the stats and in a column of its own. A
    // type that does not fit (4,500 psi worn, 3,000 set) leaves them out in both.
    void litresFromTheRegister_data()
    {
        QTest::addColumn<QList<int>>("pressures");  // a minute each
        QTest::addColumn<QString>("litres");        // the show table's cell
        // 1,500 + 2,100 psi of a 3,000 psi type over 5 minutes: 2,160 L, 432 L/min.
        QTest::newRow("a change") << QList<int>{3000, 2900, 2500, 1500, 3000, 2000, 900}
                                  << "about 2,160 L, 432 L/min";
        // 100 of 3,000 psi at 1,800 L is 1,800 * 100 / 3,000 = 60 L. Three readings span two
        // minutes, which gives 30 L/min.
        QTest::newRow("one cylinder") << QList<int>{3000, 2950, 2900} << "about 60 L, 30 L/min";
        QTest::newRow("type does not fit") << QList<int>{4500, 4400} << "-";
    }
    void litresFromTheRegister()
    {
        QFETCH(QList<int>, pressures);
        QFETCH(QString, litres);
        // The row's tag becomes the folder name, so tags must stay unique and usable as a path.
        const QString folder = dir_.filePath(QString::fromLatin1(QTest::currentDataTag()));
        const QString db = folder + QStringLiteral("/History.sqlite");
        const QString log = folder + QStringLiteral("/1001_20260310_0915.DataLog");
        DataMemoryFixture g;
        g.header("10.03.2026", "09:15", "1001").setFirmware(0x03, 0x13).statusByte(5, 0xBB);
        g.start(quint32(QDate(2000, 1, 1).daysTo(QDate(2026, 3, 2))) * kDay + 8 * 60);
        int c = 0;
        for (const int psi : pressures)
            g.minute(c++, 23, 0, psi);
        QVERIFY(WriteBytes(log, g.bytes()));
        const QStringList base{QStringLiteral("--database"), db, QStringLiteral("history")};
        QCOMPARE(RunCli(base + QStringList{QStringLiteral("import"), log}).code, 0);
        // The capacity is registered after the import, so the stored session cannot have had its
        // litres worked out when it was read in. The figure must equal the one given to decode
        // below, or the two results could not be compared.
        QCOMPARE(RunCli(base + QStringList{"register", "1001", "--free-air-litres", "1800"}).code,
                 0);

        const CliRun decoded =
            RunCli({QStringLiteral("decode"), log, "--json", "--free-air-litres", "1800"});
        QCOMPARE(decoded.code, 0);
        const QJsonObject fromFile =
            QJsonDocument::fromJson(decoded.out).object()["sessions"][0]["stats"].toObject();
        const CliRun json = RunCli(base + QStringList{"show", "1001", "--json"});
        QCOMPARE(json.code, 0);
        const QJsonObject stored =
            QJsonDocument::fromJson(json.out).object()["sessionList"][0]["stats"].toObject();
        // Compared as JSON values, so null equals null and the row without litres passes here too.
        // The message gives both numbers.
        for (const char* key : {"airUsedLitres", "meanRateLitresPerMin"})
            QVERIFY2(stored[QLatin1String(key)] == fromFile[QLatin1String(key)],
                     qPrintable(QString::fromLatin1(key) + u' '
                                + QString::number(stored[QLatin1String(key)].toDouble()) + u' '
                                + QString::number(fromFile[QLatin1String(key)].toDouble())));
        // Equality alone would also accept null on both sides for a cylinder that fits. A missing
        // key reads as undefined, not null, so the "-" row needs the key to be present and null.
        QCOMPARE(stored["airUsedLitres"].isNull(), litres == QLatin1String("-"));

        const CliRun shown = RunCli(base + QStringList{QStringLiteral("show"), "1001"});
        QCOMPARE(shown.code, 0);
        const QStringList lines = QString::fromUtf8(shown.out).split(u'\n');
        const qsizetype at = lines.indexOf(QStringLiteral("Sessions (1)"));
        QVERIFY(at > 0 && at + 2 < lines.size());
        const qsizetype col = lines[at + 1].indexOf(QLatin1String("Litres"));
        // This cell starts exactly below its title, so the text from that column on must begin
        // with the expected litres.
        QVERIFY2(col > 0 && lines[at + 2].mid(col).startsWith(litres),
                 qPrintable(lines[at + 1] + u'\n' + lines[at + 2]));
    }

    void textFromTheModuleIsNeverRaw_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cell");  // as the CSV file holds it
        // Two rules meet here: the apostrophe stops the formula, then the quotes inside are
        // doubled and the whole cell is quoted.
        QTest::newRow("formula") << "=HYPERLINK(\"x\")"
                                 << "\"'=HYPERLINK(\"\"x\"\")\"";
        QTest::newRow("plus") << "+1+2"
                              << "'+1+2";
        QTest::newRow("at sign") << "@SUM(A1)"
                                 << "'@SUM(A1)";
        // A plain negative number gets the apostrophe as well, since the first character decides.
        QTest::newRow("minus") << "-1"
                               << "'-1";
        // Only the escape byte goes; the printable rest of the sequence stays as harmless text.
        QTest::newRow("escape clears the screen") << "9\x1b[2J9"
                                                  << "9[2J9";
        // The length is given because a conversion from the bare literal would stop at the NUL and
        // leave just "A".
        QTest::newRow("NUL") << QString::fromLatin1("A\0B", 3) << "AB";
        // Control characters must go before the formula check. The other way round, the escape
        // would hide the equals sign and the cell would end up as a live =1+2.
        QTest::newRow("control in front of a formula") << "\x1b=1+2"
                                                       << "'=1+2";
        QTest::newRow("comma") << "Miller, Anna"
                               << "\"Miller, Anna\"";
        QTest::newRow("plain") << "Miller"
                               << "Miller";
    }

    // The same name and serial through sessions --csv, sessions, show and instruments.
    void textFromTheModuleIsNeverRaw()
    {
        QFETCH(QString, text);
        QFETCH(QString, cell);
        const QString db = historyWith(text, text);
        QVERIFY(!db.isEmpty());
        const QStringList base{QStringLiteral("--database"), db, QStringLiteral("history")};

        const QString csv = dir_.filePath(QStringLiteral("s%1.csv").arg(counter_));
        const CliRun exported =
            RunCli(base + QStringList{QStringLiteral("sessions"), QStringLiteral("--csv"), csv});
        QCOMPARE(exported.code, 0);
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Only whole CRLF pairs are folded, on a copy, so a lone carriage return inside a cell
        // still fails.
        QVERIFY2(!HoldsControlBytes(QByteArray(bytes).replace("\r\n", "\n")), bytes.constData());
        const QList<QByteArray> lines = bytes.split('\n');
        QCOMPARE(lines.size(), 3);  // header, one session, the empty rest after the last CRLF
        QCOMPARE(lines[0], QByteArray("serial,startIso,shownStartIso,durationMin,name,downloads,"
                                      "airDrawStartIso,airUsedPsi,lowAirIso\r"));
        QVERIFY2(lines[1].startsWith(cell.toUtf8() + ','), lines[1].constData());
        // The name is found by its neighbours: a comma before it and the download count of 1 after
        // it.
        QVERIFY2(lines[1].contains(',' + cell.toUtf8() + ",1,"), lines[1].constData());

        // At the terminal: control characters written out, as decode shows them.
        QList<QStringList> commands{{QStringLiteral("sessions")}, {QStringLiteral("instruments")}};
        // A program argument ends at its first NUL, so this serial could not be passed to show. In
        // the minus row show gets "-1" and must take it as a serial, not as an option.
        if (!text.contains(QChar(0)))
            commands.append({QStringLiteral("show"), text});
        for (const QStringList& command : commands) {
            const CliRun r = RunCli(base + command);
            QCOMPARE(r.code, 0);
            QVERIFY2(!HoldsControlBytes(r.out), r.out.constData());
            // Unlike the CSV, which drops control characters, the terminal output must show them
            // in their visible form.
            QVERIFY2(QString::fromUtf8(r.out).contains(VisibleText(text)), r.out.constData());
        }
    }

    void argumentsRefused_data()
    {
        // Code 2 marks a refused command line and 0 an accepted one. A filter that is accepted but
        // matches nothing is still a success and says "0 sessions".
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said");  // on stderr, or on stdout for a success
        QTest::newRow("unknown alarm")
            << QStringList{"sessions", "--alarm", "Smoke"} << 2
            << "--alarm Smoke is no alarm; the alarms are: Evacuation confirmed, Evacuation, "
               "Low Battery Alarm, Temperature Alarm, Manual Alarm, Motion Alarm";
        // The line end in the expected text keeps the singular apart from a wrong "1 sessions".
        QTest::newRow("alarm by its legend name")
            << QStringList{"sessions", "--alarm", "Temperature Alarm"} << 0 << "1 session\n";
        QTest::newRow("alarm by its key")
            << QStringList{"sessions", "--alarm", "lowBatteryAlarm"} << 0 << "0 sessions";
        QTest::newRow("since with a time")
            << QStringList{"sessions", "--since", "2026-03-01T10:00"} << 2
            << "--since takes a date as YYYY-MM-DD, without a time";
        QTest::newRow("until with a time after a blank")
            << QStringList{"sessions", "--until", "2026-03-01 10:00"} << 2 << "--until takes";
        QTest::newRow("date with a line end")
            << QStringList{"sessions", "--since", "2026-03-01\n"} << 2 << "--since takes";
        // The session starts at 08:00 on this day. Taking the date as its midnight would leave the
        // session out, so the whole last day has to count.
        QTest::newRow("until its own day")
            << QStringList{"sessions", "--until", "2026-03-02"} << 0 << "1 session\n";
        QTest::newRow("name far too long")
            << QStringList{"sessions", "--name", QString(100000, u'x')} << 2
            << "--name is too long (at most 100 characters)";
        // Exactly 100 characters is still allowed; the count is 0 because the only wearer is
        // Miller.
        QTest::newRow("name at the limit")
            << QStringList{"sessions", "--name", QString(100, u'x')} << 0 << "0 sessions";
        QTest::newRow("help") << QStringList{"--help"} << 0 << "~/.pgpass";
        QTest::newRow("help names the alarms") << QStringList{"-h"} << 0 << "Motion Alarm";
    }

    void argumentsRefused()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, said);
        const QString db = historyWith(QStringLiteral("1001"), QStringLiteral("Miller"));
        QVERIFY(!db.isEmpty());
        const CliRun r =
            RunCli(QStringList{QStringLiteral("--database"), db, QStringLiteral("history")} + args);
        QCOMPARE(r.code, code);
        const QString text = QString::fromUtf8(code == 0 ? r.out : r.err);
        QVERIFY2(text.contains(said), qPrintable(text));
        // An accepted command must also leave stderr empty, so a stray warning fails the row.
        if (code == 0)
            QVERIFY2(r.err.isEmpty(), r.err.constData());
    }

    // The text output tells times as the History tool shows them: a record's UTC time in local
    // time, a session's start as the module held it, both in ISO order; counts in the right
    // number. The JSON keeps UTC with the "Z".
    void textTellsLocalTimes()
    {
        const QString zone = QStringLiteral("Europe/Berlin");
        const QString db = dir_.filePath(QStringLiteral("tz/History.sqlite"));
        // The file's name holds the download's minute in local time: 09:15 in Berlin is 08:15 UTC.
        const QString log = dir_.filePath(QStringLiteral("tz/1001_20260310_0915.DataLog"));
        // The module's clock carries no zone, so 08:00 has to come out as 08:00. Treating it as
        // UTC would show 09:00 in Berlin, which is one hour ahead on this date.
        const quint32 start = quint32(QDate(2000, 1, 1).daysTo(QDate(2026, 3, 2))) * kDay + 480;
        QVERIFY(WriteBytes(log, DataLogBytes("1001", {{start, 5, "Miller", 0x08}}, 900, 40)));
        const QStringList base{QStringLiteral("--database"), db, QStringLiteral("history")};
        // The import needs the zone as much as the output does, because it turns the local time in
        // the file's name into UTC.
        const CliRun imported = RunCli(base + QStringList{QStringLiteral("import"), log}, zone);
        QCOMPARE(imported.code, 0);
        QVERIFY2(imported.out.contains("Imported 1 data log: 1 new session, 0 already known"),
                 imported.out.constData());

        const CliRun show = RunCli(base + QStringList{QStringLiteral("show"), "1001"}, zone);
        QCOMPARE(show.code, 0);
        const QString text = QString::fromUtf8(show.out);
        for (const QString& wanted :
             {QStringLiteral("Time line (1 event, local time)"), QStringLiteral("2026-03-02 08:00"),
              QStringLiteral("Downloads (1)"), QStringLiteral("Sessions (1)")})
            QVERIFY2(text.contains(wanted),
                     qPrintable(wanted + QStringLiteral(" not in:\n") + text));
        QVERIFY2(
            text.contains(QRegularExpression(QStringLiteral("Last download:\\s+2026-03-10 09:15"))),
            qPrintable(text));
        // 08:15 is the download's UTC time, so finding it here would mean that a time was printed
        // without conversion.
        QVERIFY2(!text.contains(QStringLiteral("08:15")) && !text.contains(QStringLiteral("UTC")),
                 qPrintable(text));

        const CliRun list = RunCli(base + QStringList{QStringLiteral("instruments")}, zone);
        QCOMPARE(list.code, 0);
        QVERIFY2(list.out.contains("2026-03-10 09:15"), list.out.constData());

        const CliRun sessions = RunCli(base + QStringList{QStringLiteral("sessions")}, zone);
        QCOMPARE(sessions.code, 0);
        QVERIFY2(
            sessions.out.contains("2026-03-02 08:00") && sessions.out.endsWith("\n1 session\n"),
            sessions.out.constData());

        const CliRun json = RunCli(
            base + QStringList{QStringLiteral("show"), "1001", QStringLiteral("--json")}, zone);
        QCOMPARE(json.code, 0);
        QVERIFY2(json.out.contains("\"2026-03-10T08:15:00Z\""), json.out.constData());
    }

    void settingReplacedIsSaidOnce_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("notice");  // empty: none
        // The fallback of 365 days is part of the expected message, so changing that default means
        // changing this text.
        const QString replaced =
            QStringLiteral("is not a number of days; %1 days are used.").arg(365);
        QTest::newRow("text") << "abc" << QStringLiteral("ServiceIntervalDays=abc ") + replaced;
        QTest::newRow("zero") << "0" << QStringLiteral("ServiceIntervalDays=0 ") + replaced;
        QTest::newRow("negative") << "-400"
                                  << QStringLiteral("ServiceIntervalDays=-400 ") + replaced;
        QTest::newRow("days") << "30" << QString();
        // An empty value counts as not set: the default applies without a notice, unlike for "0"
        // or "abc".
        QTest::newRow("empty") << "" << QString();
    }

    void settingReplacedIsSaidOnce()
    {
        QFETCH(QString, value);
        QFETCH(QString, notice);
        const QString db = historyWith(QStringLiteral("1001"), QStringLiteral("Miller"));
        QVERIFY(!db.isEmpty());
        const QString ini = dir_.filePath(QStringLiteral("s%1.ini").arg(counter_));
        QVERIFY(WriteBytes(ini, "[Settings]\nServiceIntervalDays=" + value.toUtf8() + "\n"));
        const CliRun r = RunCli({QStringLiteral("--ini"), ini, QStringLiteral("--database"), db,
                                 QStringLiteral("history"), QStringLiteral("instruments")});
        // A setting that had to be replaced does not fail the command; it only adds the notice on
        // stderr.
        QCOMPARE(r.code, 0);
        const QString err = QString::fromUtf8(r.err);
        if (notice.isEmpty()) {
            QVERIFY2(err.isEmpty(), qPrintable(err));
        } else {
            // contains() would also pass if the notice were repeated, so the setting's name is
            // counted as well.
            QCOMPARE(err.count(QStringLiteral("ServiceIntervalDays")), 1);
            QVERIFY2(err.contains(notice), qPrintable(err));
        }
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc file has to be included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestHistoryCli)
#include "tst_history_cli.moc"
