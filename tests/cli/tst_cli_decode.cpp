// veklink-cli decode, run as a program on data memory files built record by record.
#include "cli/commands.h"
#include "codec/codec.h"
#include "core/datetimeformat.h"
#include "sim/device.h"
#include "tests/support/datamemoryfixture.h"
#include "tests/support/specialfiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <unistd.h>

using vek::test::DataMemoryFixture;
using vek::test::kMarch5th2010At1407;

namespace {

// Starts the command-line program as a child process and checks its exit status, standard output
// and standard error. A typical test builds a fixture, saves it in the shared temporary folder,
// passes the path to RunCli and compares the result as text or as parsed JSON; decodeJson also
// checks the typed samples against the minute lines. Two tests take another way:
// oldFirmwareCaptions calls the command in this process to fix the clock, and
// outputCannotBeWritten goes through a shell to spoil the output. The tests expect 0 for a decoded
// file, even an incomplete one, 2 for a usage error and 3 for a file or output that cannot be
// used.
struct Run {
    // Stays -1 when the program did not start, crashed or ran out of time, a value that no test
    // expects, so such a run cannot pass as 0, 2 or 3.
    int rc = -1;
    QByteArray out, err;
};

// Blocks until the program ends, at most 60 seconds. Standard output and standard error are kept
// apart, because several tests compare one of them exactly while the other holds something else.
Run RunCli(const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The C locale: short dates dd.MM.yyyy, English month names.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // LC_ALL outranks LANG, but LANGUAGE is a separate list of preferred languages that LC_ALL
    // does not replace, so it is removed and not merely set.
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("LANGUAGE"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VEKLINK_CLI), args);
    Run r;
    // A failed start, a timeout and a crash all end here with rc still -1 and both outputs empty.
    // After a timeout the QProcess destructor kills the child, so a hanging program does not
    // outlive the test.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.rc = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The C locale in this process as well (short dates dd.MM.yyyy), as RunCli gives the program;
// set before the application reads the system's locale.
[[maybe_unused]] const bool kCLocale = [] {
    // Runs as the initializer of a namespace-scope constant, hence before main creates the
    // application. oldFirmwareCaptions needs it because it runs the command in this process, and
    // outputCannotBeWritten because its shell inherits this environment.
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("LANG", "C.UTF-8");
    qunsetenv("LANGUAGE");
    return true;
}();

// The two leading spaces belong to the expected text: they separate the date from the caption when
// this is appended to a record log line.
const char* const kMinuteTail = "  VEK Data, stored once each minute during operation";

// The typed samples of every session say what its minute lines say: each line rebuilt from its
// sample, each time the start plus the offset. Empty when they agree, else the first difference.
QString SamplesAgainstMinuteLines(const QJsonObject& decoded)
{
    // The order is that of the seven flag columns in a minute line, and radioLink must stay at
    // index 0, because the loop below inverts that index.
    static const char* const flags[] = {"radioLink",       "evacuationConfirmed", "evacuation",
                                        "lowBatteryAlarm", "temperatureAlarm",    "manualAlarm",
                                        "motionAlarm"};
    for (const QJsonValue& sv : decoded.value("sessions").toArray()) {
        const QJsonObject s = sv.toObject();
        const QJsonArray lines = s.value("minutes").toArray();
        const QJsonArray samples = s.value("samples").toArray();
        // A session without samples counts as a mismatch too, since the comparison would otherwise
        // pass without having looked at anything. A decode without sessions never gets here and
        // agrees.
        if (lines.size() != samples.size() || samples.isEmpty())
            return QStringLiteral("%1 lines, %2 samples").arg(lines.size()).arg(samples.size());
        const QString iso = QStringLiteral("yyyy-MM-ddTHH:mm:ss");
        const QDateTime read = QDateTime::fromString(s.value("startIso").toString(), iso);
        // Module time has no zone and no daylight saving.
        const QDateTime start(read.date(), read.time(), Qt::UTC);
        // An unreadable start is reported here, before the loop adds offsets to it; otherwise each
        // time would be compared with an invalid date.
        if (!read.isValid())
            return QStringLiteral("startIso ") + s.value("startIso").toString();
        // As the chart shows it; without a sound date, the time of day only.
        const QDateTime readShown = QDateTime::fromString(s.value("shownStartIso").toString(), iso);
        // shownStartIso is null when the date cannot be corrected. toString() then gives an empty
        // string, readShown is invalid, and the loop falls back to the time of day taken from the
        // stored start.
        const QDateTime shownStart(readShown.date(), readShown.time(), Qt::UTC);
        for (qsizetype i = 0; i < samples.size(); ++i) {
            const QJsonObject m = samples[i].toObject();
            // Rebuilds the layout minute;temperature;seven flags;pressure; with a semicolon after
            // the last field as well. With the link up, evacuation confirmed, 41 degrees and 3,000
            // psi, minute 1 becomes "1;41;0;1;0;0;0;0;0;3000;".
            QString line = QString::number(m.value("minute").toInteger()) + u';'
                           + QString::number(m.value("temperatureF").toInt()) + u';';
            for (int f = 0; f < 7; ++f) {
                // toBool() gives false for a missing key, which would look like a flag that is not
                // set, so the type is checked first.
                if (!m.value(flags[f]).isBool())
                    return QStringLiteral("no flag ") + QLatin1String(flags[f]);
                // The record stores the link's "lost" bit.
                const bool bit = m.value(flags[f]).toBool() != (f == 0);
                // For radioLink the comparison with (f == 0) turns the value round: true becomes 0
                // and false becomes 1. The other six flags pass through unchanged.
                line += bit ? QStringLiteral("1;") : QStringLiteral("0;");
            }
            line += QString::number(m.value("pressurePsi").toInt()) + u';';
            if (line != lines[i].toString())
                return line + QStringLiteral(" against ") + lines[i].toString();
            // The offset comes from the sample's own minute number and not from its index, so
            // minutes missing from a session do not shift the expected times after them.
            const qint64 offset = m.value("minute").toInteger() * 60;
            if (m.value("moduleTime").toString() != start.addSecs(offset).toString(iso))
                return QStringLiteral("moduleTime ") + m.value("moduleTime").toString();
            // With a usable shown date the full date and time is expected. Without one only the
            // clock time is: a session stored as 08:00 with no shown date must give "08:00:00" at
            // minute 0.
            const QString shown = readShown.isValid()
                                      ? shownStart.addSecs(offset).toString(iso)
                                      : start.addSecs(offset).toString(QStringLiteral("HH:mm:ss"));
            if (m.value("time").toString() != shown)
                return QStringLiteral("time ") + m.value("time").toString();
        }
    }
    return QString();
}

}  // namespace

// Qt Test calls initTestCase first, and the slot with the suffix _data before the test of the same
// name, which then runs once for each row. The files written stay in dir_ for the whole run, so a
// new test needs file names that do not clash with the others.
class TestCliDecode : public QObject {
    Q_OBJECT
private slots:
    // A failure in initTestCase stops the remaining tests from running, so they can rely on the
    // folder being there.
    void initTestCase() { QVERIFY(dir_.isValid()); }
    void goldenJson();
    void everyRecordKind_data();
    void everyRecordKind();
    void headerOnlyFile();
    void tagWithoutSession();
    void oldFirmwareCaptions();
    void textOutput();
    void controlCharactersShown();
    void incompleteFiles_data();
    void incompleteFiles();
    void firmwareByteNotDecimal();
    void badUsage_data();
    void badUsage();
    void badFiles_data();
    void badFiles();
    void settingsFileNamed_data();
    void settingsFileNamed();
    void outputCannotBeWritten_data();
    void outputCannotBeWritten();
    void airFigures_data();
    void airFigures();

private:
    // Gives the full path inside the temporary folder, or an empty string if the fixture could not
    // be written. Callers pass the result straight on to the program.
    QString save(const DataMemoryFixture& f, const QString& name)
    {
        const QString path = dir_.filePath(name);
        return f.save(path) ? path : QString();
    }
    // Meant for files that should decode. A nonzero exit status is only logged together with the
    // program's error text, and the caller still gets whatever JSON was printed, so its own checks
    // must notice the failure.
    QJsonObject decodeJson(const QString& path)
    {
        const Run r = RunCli({QStringLiteral("decode"), path, QStringLiteral("--json")});
        if (r.rc != 0)
            qWarning() << "exit" << r.rc << r.err;
        const QJsonObject o = QJsonDocument::fromJson(r.out).object();
        // Every fixture decoded here checks its typed samples as well.
        const QString mismatch = SamplesAgainstMinuteLines(o);
        // qFail is called directly because QVERIFY and QCOMPARE leave the function with a plain
        // return, which does not compile in a function that returns a value. It marks the test as
        // failed but does not stop it.
        if (!mismatch.isEmpty())
            QTest::qFail(qPrintable(QStringLiteral("samples: ") + mismatch), __FILE__, __LINE__);
        return o;
    }
    // The folder and the files in it are removed when the test object is destroyed.
    QTemporaryDir dir_;
};

// Pins the JSON output byte for byte on a very small memory, so key order, indentation, number
// format and text encoding are fixed along with the values. A deliberate change to the output has
// to be made in the expected text too.
void TestCliDecode::goldenJson()
{
    DataMemoryFixture f;
    // The values can be found again in the expected hex view: 345 is 0x0159 and lies high byte
    // first in bytes 7 and 8, 12 is the 0C in byte 20, and the firmware bytes 03 13 in bytes 30
    // and 31 read as "3.13".
    f.setTotals(345, 12)
        .setFirmware(0x03, 0x13)
        .start(kMarch5th2010At1407)
        .nameTag("ANNA")
        .minute(0)
        .minute(1, 23, 0x40, 3000);
    // A status block of 64 bytes, a start record of 4, a name tag of 20 and two minute records of
    // 4 make 64 + 4 + 20 + 8 = 96. The positions 64, 68, 88 and 92 in the expected record log
    // follow from these lengths.
    QCOMPARE(f.bytes().size(), 96);
    const QString path = save(f, QStringLiteral("golden.bin"));
    const Run r = RunCli({QStringLiteral("decode"), path, QStringLiteral("--json")});
    QCOMPARE(r.rc, 0);
    // Far less than a whole memory: said, and decoded all the same.
    QCOMPARE(r.err,
             QByteArray("The file is shorter than a full data memory: 96 of 8,192 bytes.\n"));
    // The status block's cylinder byte 0 names 2,216 psi, which a session at 3,000 psi does not
    // fit: no share of it and no low air.
    const QByteArray expected = QByteArray(R"({
  "header": false,
  "serial": "----",
  "uploadTime": "----",
  "cumulativePressurizations": 12,
  "cumulativeTime": 345,
  "firmware": "3.13",
  "oldFirmware": false,
  "complete": false,
  "incompleteReason": "The file is shorter than a full data memory: 96 of 8,192 bytes.",
  "tag": null,
  "sessions": [
    {
      "stamp": "201003051407",
      "start": "05.03.2010 14:07",
      "startMinutes": 5351887,
      "duration": 2,
      "name": "ANNA              ",
      "caption": "05.03.2010 14:07 - 2 min.",
      "title": "Session: 05 Mar 2010 14:07 - Duration: 2 minutes - Name: ANNA              ",
      "minutes": [
        "0;41;0;0;0;0;0;0;0;3000;",
        "1;41;0;1;0;0;0;0;0;3000;"
      ],
      "startIso": "2010-03-05T14:07:00",
      "shownStartIso": "2010-03-05T14:07:00",
      "samples": [
        {
          "minute": 0,
          "time": "2010-03-05T14:07:00",
          "moduleTime": "2010-03-05T14:07:00",
          "pressurePsi": 3000,
          "temperatureF": 41,
          "radioLink": true,
          "evacuationConfirmed": false,
          "evacuation": false,
          "lowBatteryAlarm": false,
          "temperatureAlarm": false,
          "manualAlarm": false,
          "motionAlarm": false,
          "toLowAirMin": null,
          "toEmptyMin": null
        },
        {
          "minute": 1,
          "time": "2010-03-05T14:08:00",
          "moduleTime": "2010-03-05T14:08:00",
          "pressurePsi": 3000,
          "temperatureF": 41,
          "radioLink": true,
          "evacuationConfirmed": true,
          "evacuation": false,
          "lowBatteryAlarm": false,
          "temperatureAlarm": false,
          "manualAlarm": false,
          "motionAlarm": false,
          "toLowAirMin": null,
          "toEmptyMin": null
        }
      ],
      "stats": {
        "durationMin": 2,
        "startPsi": 3000,
        "endPsi": 3000,
        "minPsi": 3000,
        "maxPsi": 3000,
        "airUsedPsi": 0,
        "meanRatePsiPerMin": 0,
        "gapMinutes": 0,
        "maxTemperatureF": 41,
        "alarms": {
          "motionAlarm": {
            "minutes": 0,
            "firstMinute": null
          },
          "manualAlarm": {
            "minutes": 0,
            "firstMinute": null
          },
          "temperatureAlarm": {
            "minutes": 0,
            "firstMinute": null
          },
          "lowBatteryAlarm": {
            "minutes": 0,
            "firstMinute": null
          },
          "evacuation": {
            "minutes": 0,
            "firstMinute": null
          },
          "evacuationConfirmed": {
            "minutes": 1,
            "firstMinute": 1
          }
        },
        "radioLostMinutes": 0,
        "evacuationResponseMin": null,
        "ratedPsi": 2216,
        "usedPercent": null,
        "cylinders": [
          {
            "startMinute": 0,
            "endMinute": 1,
            "startPsi": 3000,
            "endPsi": 3000,
            "usedPsi": 0
          }
        ],
        "ratedPsiFits": false,
        "airDrawStartMinute": null,
        "lowAirPsi": null,
        "lowAirMinute": null,
        "minutesToLowAir": null,
        "predictionErrorMin": null,
        "airUsedLitres": null,
        "meanRateLitresPerMin": null
      }
    }
  ],
  "recordLog": [
    "-------------------------------------------------",
    "[64]  -  01 51 A9 CF  - 05.03.2010 14:07",
    "[68]  -  03 41 4E 4E 41 20 20 20 20 20 20 20 20 20 20 20 20 20 20 00   Firefighter name-Tag data read in",
    "[88]  -  80 17 01 2C    - 05.03.2010 14:07  VEK Data, stored once each minute during operation",
    "[92]  -  81 17 41 2C    - 05.03.2010 14:08  VEK Data, stored once each minute during operation"
  ],
  "hexView": [
    "00000000: 00 00 00 00 00 00 00 01 | 59 00 00 00 00 00 00 00 | ........Y.......",
    "00000016: 00 00 00 00 0C 00 00 00 | 00 00 00 00 00 00 03 13 | ................",
    "00000032: 00 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00 | ................",
    "00000048: 00 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00 | ................",
    "00000064: 01 51 A9 CF 03 41 4E 4E | 41 20 20 20 20 20 20 20 | .Q)")
                                + QByteArray("\xC2\xA9\xC3\x8F") + QByteArray(R"(.ANNA       ",
    "00000080: 20 20 20 20 20 20 20 00 | 80 17 01 2C 81 17 41 2C |        .)")
                                + QByteArray("\xE2\x82\xAC") + QByteArray(R"(..,\u0081.A,"
  ]
}
)");
    // The start record 01 51 A9 CF holds 0x51A9CF = 5,351,887 minutes counted from 1 January 2000:
    // 3,716 days of 1,440 minutes lead to 5 March 2010, and the remaining 847 minutes are 14:07.
    // In the text column of the hex view, bytes above 0x7F appear as Windows-1252 characters, so
    // 0x80 becomes the euro sign, while 0x81, which has no character there, is written as a JSON
    // escape.
    QCOMPARE(r.out, expected);
    // The golden text is written by hand, so this also makes sure that its samples and its minute
    // lines tell the same story.
    QCOMPARE(SamplesAgainstMinuteLines(QJsonDocument::fromJson(r.out).object()), QString());
}

// The same records are read with and without the 84 bytes of the upload header, which move the
// positions in the record log but not those in the hex view.
void TestCliDecode::everyRecordKind_data()
{
    QTest::addColumn<bool>("withHeader");
    QTest::newRow("upload header") << true;
    QTest::newRow("raw image") << false;
}

// Mixes known records with unknown ones and with minutes in odd places, to show which records
// reach the log, which end a session and which are passed over without losing the position of the
// next record.
void TestCliDecode::everyRecordKind()
{
    QFETCH(bool, withHeader);
    DataMemoryFixture f;
    if (withHeader)
        f.header("05.03.2010", "15:00", "0815");
    // Minute 3 follows an error record and the second session's minute 1 follows a calibration;
    // neither is expected in the log or in the durations. The kinds 0x00 and 0x13 are skipped in
    // silence, and minute 2, after 0x13, still belongs to the first session. The third start has
    // only a record of kind 0xFF after it, so it is logged but makes no session.
    f.setTotals(1000, 3)
        .other(0x00)
        .start(kMarch5th2010At1407)
        .baseStation(0x010203)
        .nameTag("M\xFCLLER", 0x7E)
        .minute(0, 19, 0x80, 5110)
        .positionTag()
        .minute(1, 255, 0x02, 0)
        .other(0x13)
        .minute(2)
        .error(0x000042)
        .minute(3)
        .start(kMarch5th2010At1407 + 100)
        .minute(0)
        .calibration()
        .minute(1)
        .start(kMarch5th2010At1407 + 200)
        .kindMinute(0xFF);
    // The upload header is 84 bytes long, and the record log counts positions from the start of
    // the file, header included.
    const int base = withHeader ? 84 : 0;
    const QJsonObject o = decodeJson(save(f, withHeader ? "kinds.DataLog" : "kinds.bin"));
    QCOMPARE(o.value("header").toBool(), withHeader);
    QCOMPARE(o.value("serial").toString(),
             withHeader ? QStringLiteral("0815") : QStringLiteral("----"));
    QCOMPARE(o.value("uploadTime").toString(),
             withHeader ? QStringLiteral("05.03.2010 15:00") : QStringLiteral("----"));
    QCOMPARE(o.value("cumulativeTime").toInt(), 1000);
    QCOMPARE(o.value("cumulativePressurizations").toInt(), 3);
    // The only name tag comes after a start record that has minutes, so it names that session and
    // is not reported as a tag of its own.
    QVERIFY(o.value("tag").isNull());

    QStringList log;
    for (const QJsonValue& v : o.value("recordLog").toArray())
        log << v.toString();
    // Takes a position within the data memory and adds the header, so one list of expected lines
    // serves both rows: position 68 is written as [68] for the raw image and as [152] with the
    // header.
    auto at = [&](int pos) { return QStringLiteral("[%1]  -  ").arg(base + pos); };
    const QString sep(49, u'-');
    // A separator stands before each start record, also before the third, which has no minutes. In
    // the minute records, pressure is stored in tens of psi with nine bits, the highest of them
    // sharing a byte with the flags: 5,110 psi is 511 = 0x1FF, which together with flag 0x80 gives
    // 81 FF.
    const QStringList expected{
        sep,
        at(68) + "01 51 A9 CF  - 05.03.2010 14:07",
        at(72) + "02 01 02 03   Time information from basestation, indicates successful logon",
        at(76) + "03 4D FC 4C 4C 45 52 20 20 20 20 20 20 20 20 20 20 20 20 7E   Firefighter name-Tag data read in",
        at(96) + "80 13 81 FF    - 05.03.2010 14:07" + kMinuteTail,
        at(100) + "04 10 20 30 40 50 60 70   Firefighter position-Tag data read in",
        at(108) + "81 FF 02 00    - 05.03.2010 14:08" + kMinuteTail,
        at(116) + "82 17 01 2C    - 05.03.2010 14:09" + kMinuteTail,
        at(120) + "11 00 00 42   An error has occurred, error code(s) stored here",
        sep,
        at(128) + "01 51 AA 33  - 05.03.2010 15:47",
        at(132) + "80 17 01 2C    - 05.03.2010 15:47" + kMinuteTail,
        at(136) + "12 01 02 03 04 05 06 07   New calibration for pressure measurement",
        sep,
        at(148) + "01 51 AA 97  - 05.03.2010 17:27",
    };
    QCOMPARE(log, expected);

    const QJsonArray sessions = o.value("sessions").toArray();
    // Three start records but two sessions, because the last one has no minute record that counts.
    QCOMPARE(sessions.size(), 2);
    const QJsonObject s0 = sessions[0].toObject();
    // The stored byte 0xFC must come out as a u with two dots, and the name keeps its padding to
    // 18 characters. The 0x7E that closes the 20-byte record is not part of the name.
    QCOMPARE(s0.value("name").toString(), QString::fromUtf8("M\xC3\xBCLLER            "));
    // Minutes 0, 1 and 2 count; minute 3 comes after the error record.
    QCOMPARE(s0.value("duration").toInt(), 3);
    // Flag 0x80 is the first flag column, and the raw temperature 19 reads as 32 degrees
    // Fahrenheit.
    QCOMPARE(s0.value("minutes").toArray().at(0).toString(),
             QStringLiteral("0;32;1;0;0;0;0;0;0;5110;"));
    // Flag 0x02 is the last flag column. The raw temperature 255 reads as 171; with 19 giving 32
    // and 23 giving 41, the conversion is not a straight line.
    QCOMPARE(s0.value("minutes").toArray().at(1).toString(),
             QStringLiteral("1;171;0;0;0;0;0;0;1;0;"));
    const QJsonObject s1 = sessions[1].toObject();
    QCOMPARE(s1.value("stamp").toString(), QStringLiteral("201003051547"));
    QCOMPARE(s1.value("startMinutes").toInt(), int(kMarch5th2010At1407 + 100));
    QCOMPARE(s1.value("caption").toString(), QStringLiteral("05.03.2010 15:47 - 1 min."));
    // A session without a name tag has no "Name:" part in its title, not an empty one. The plural
    // "minutes" also stands after 1.
    QCOMPARE(s1.value("title").toString(),
             QStringLiteral("Session: 05 Mar 2010 15:47 - Duration: 1 minutes"));

    const QJsonArray hex = o.value("hexView").toArray();
    // Integer division: a last row with fewer than 16 bytes is not counted. The header is taken
    // off first, because the hex view covers the data memory only.
    QCOMPARE(hex.size(), (f.bytes().size() - base) / 16);
    // Row 64 starts with the skipped record 00 11 22 33, in both cases at offset 64, so the
    // offsets in the hex view count from the start of the memory and not of the file.
    QVERIFY(hex.at(4).toString().startsWith(QStringLiteral("00000064: 00 11 22 33 01 51 A9 CF |")));
}

// Decoding fails with status 3, yet the JSON is still printed, with an "error" key beside the
// header fields, so a caller can tell which instrument and upload the file came from.
void TestCliDecode::headerOnlyFile()
{
    // Put together from four slots by hand, since a fixture's bytes go on with the status block
    // after the header. The order is a marker, the date, the time and the serial number.
    const QByteArray header = DataMemoryFixture::slot("-1-") + DataMemoryFixture::slot("05.03.2010")
                              + DataMemoryFixture::slot("14:30")
                              + DataMemoryFixture::slot("123456");
    const QString path = dir_.filePath(QStringLiteral("header-only.DataLog"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(header), qint64(84));
    }
    // What a failed download leaves: the header is shown, but the file holds no data memory.
    const Run r = RunCli({QStringLiteral("decode"), path, QStringLiteral("--json")});
    QCOMPARE(r.rc, 3);
    QVERIFY2(r.err.contains("The file holds no data memory."), r.err.constData());
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    QCOMPARE(o.value("header").toBool(), true);
    QCOMPARE(o.value("serial").toString(), QStringLiteral("123456"));
    QCOMPARE(o.value("uploadTime").toString(), QStringLiteral("05.03.2010 14:30"));
    QCOMPARE(o.value("error").toString(), QStringLiteral("The file holds no data memory."));
    // The keys must be missing altogether: an empty session list would read like a memory that was
    // decoded and held none.
    QVERIFY(!o.contains("sessions"));
    QVERIFY(!o.contains("firmware"));
}

// The column "kind" tells badFiles how to make the file, and "message" is the part of the error
// text that must appear. The largest file accepted is 84 + 8,192 = 8,276 bytes, so 8,277 is the
// first size that is too large.
void TestCliDecode::badFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("folder") << "folder"
                            << "is a folder";
    QTest::newRow("fifo without writer") << "fifo"
                                         << "not a regular file";
    QTest::newRow("/dev/zero") << "zero"
                               << "not a regular file";
    QTest::newRow("sparse 3 GB file") << "huge"
                                      << "too large";
    QTest::newRow("one byte above a data log file") << "8277"
                                                    << "too large";
    QTest::newRow("empty file") << "empty"
                                << "The file holds no data memory.";
    QTest::newRow("cut inside the status block") << "cut"
                                                 << "The file is cut short";
    QTest::newRow("unreadable") << "unreadable"
                                << "Cannot open";
}

void TestCliDecode::badFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    // The row's name becomes the file name. Spaces and slashes are replaced, because "/dev/zero"
    // would otherwise point into folders that do not exist; it becomes "bad-_dev_zero.DataLog".
    QString path = dir_.filePath(QStringLiteral("bad-%1.DataLog")
                                     .arg(QTest::currentDataTag())
                                     .replace(u' ', u'_')
                                     .replace(u'/', u'_'));
    QFile f(path);
    if (kind == "folder" || kind == "fifo" || kind == "zero") {
        QVERIFY(vek::test::MakeSpecialFile(kind, path));
    } else {
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The LL suffix is needed: 3 << 30 is 3,221,225,472 and does not fit into a 32-bit int.
        // Kinds that are filled below, and the empty file, start at size 0.
        const qint64 size = kind == "huge" ? (3LL << 30) : kind == "8277" ? 8277 : 0;
        QVERIFY(f.resize(size));  // sparse zeros
        // "cut" gets the header and 20 of the 64 status bytes, 104 bytes in all. "unreadable" gets
        // the header and the whole status block, so its only fault is the missing read permission.
        if (kind == "cut" || kind == "unreadable")
            f.write(DataMemoryFixture().header().bytes().left(84 + (kind == "cut" ? 20 : 64)));
        f.close();
    }
    if (kind == "unreadable") {
        if (geteuid() == 0)
            QSKIP("permissions do not stop root");
        // The owner may write but not read, so opening the file for reading is the step that
        // fails.
        QFile::setPermissions(path, QFileDevice::WriteOwner);
    }
    // Refused before anything is read: neither the FIFO nor /dev/zero nor 3 GB can hold it.
    const Run r = RunCli({QStringLiteral("decode"), path});
    QCOMPARE(r.rc, 3);
    QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
    QVERIFY(!r.out.contains("Sessions:"));
}

// Covers a settings file given with --ini. The message of the good row is empty and never
// compared, because the test returns before that check when the expected status is 0.
void TestCliDecode::settingsFileNamed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("rc");
    QTest::addColumn<QString>("message");
    QTest::newRow("good file") << "good" << 0 << "";
    QTest::newRow("missing") << "missing" << 3 << "does not exist";
    QTest::newRow("folder") << "folder" << 3 << "is a folder";
    QTest::newRow("fifo") << "fifo" << 3 << "not a regular file";
    QTest::newRow("binary bytes") << "binary" << 3 << "holds bytes";
}

// The data file is good in each row, so a status of 3 can only come from the settings file. A
// named file that cannot be used must stop the command; falling back to default settings would go
// unnoticed.
void TestCliDecode::settingsFileNamed()
{
    QFETCH(QString, kind);
    QFETCH(int, rc);
    QFETCH(QString, message);
    const QString ini = dir_.filePath(QStringLiteral("named-%1.ini").arg(kind));
    if (kind == "folder" || kind == "fifo") {
        QVERIFY(vek::test::MakeSpecialFile(kind, ini));
    } else if (kind != "missing") {
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The length 7 is given because the constructor would otherwise stop at the first zero
        // byte and leave four. The literal is split after \x7F because the E that follows is a
        // hexadecimal digit and would be read as part of the escape.
        f.write(kind == "good" ? QByteArray("[Settings]\nDebug=0\n")
                               : QByteArray("\x7F"
                                            "ELF\0\0\0",
                                            7));
    }
    DataMemoryFixture data;
    data.header().start(kMarch5th2010At1407).minutes(0, 2);
    const QString file = save(data, QStringLiteral("with-ini-%1.DataLog").arg(kind));
    const Run r = RunCli({QStringLiteral("--ini"), ini, QStringLiteral("decode"), file});
    QCOMPARE(r.rc, rc);
    if (rc == 0) {
        QVERIFY(r.out.contains("Sessions: 1"));
        return;
    }
    QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
    // The error must name the settings file, since the command line holds two paths and the
    // message alone would not tell which one is meant.
    QVERIFY(r.err.contains(ini.toUtf8()));
    QVERIFY(r.out.isEmpty());
}

void TestCliDecode::outputCannotBeWritten_data()
{
    QTest::addColumn<QString>("redirect");
    QTest::addColumn<QString>("message");
    // /dev/full can be opened like any file, but each write to it fails for lack of space, so the
    // fault appears only while output is written.
    QTest::newRow("full device") << ">/dev/full"
                                 << "could not be written";
    // The shell closes descriptor 1 before it starts the program, so there is no standard output
    // from the beginning. This case has a message of its own.
    QTest::newRow("closed standard output") << ">&-"
                                            << "standard output is closed";
}

// The file itself is good; the test makes sure that lost output ends in status 3 and a message,
// and not in a silent success.
void TestCliDecode::outputCannotBeWritten()
{
    QFETCH(QString, redirect);
    QFETCH(QString, message);
    DataMemoryFixture data;
    data.header().start(kMarch5th2010At1407).minutes(0, 2);
    const QString file = save(data, QStringLiteral("to-nowhere.DataLog"));
    QProcess p;
    // The shell's redirection makes the standard output the program meets.
    p.start(QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("exec \"$0\" decode \"$1\" ") + redirect,
             QStringLiteral(VEKLINK_CLI), file});
    // Because of exec the program takes the shell's place, so the exit status read here is its
    // own. The program and the file are passed as $0 and $1 and not pasted into the script, so
    // spaces in their paths do no harm.
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 3);
    const QByteArray err = p.readAllStandardError();
    QVERIFY2(err.contains(message.toUtf8()), err.constData());
}

// A start record without minutes makes no session. The name tag is then reported at the top level:
// the one stored first, with its padding to 18 characters, while the later "SECOND" is not shown.
void TestCliDecode::tagWithoutSession()
{
    DataMemoryFixture f;
    f.header().nameTag("FIRST TAG").start(5).nameTag("SECOND").other(0x22);
    const QJsonObject o = decodeJson(save(f, QStringLiteral("tag.DataLog")));
    QVERIFY(o.value("sessions").toArray().isEmpty());
    QCOMPARE(o.value("tag").toString(), QStringLiteral("FIRST TAG         "));
}

void TestCliDecode::oldFirmwareCaptions()
{
    DataMemoryFixture f;
    // minutes(0, 5) includes both ends, which gives the six minutes expected in the captions
    // below.
    f.header()
        .setFirmware(0x02, 0x11)
        .start(QDateTime(QDate(2009, 6, 1), QTime(10, 0)))
        .minutes(0, 5)
        .start(QDateTime(QDate(2010, 1, 1), QTime(8, 0)))
        .minutes(0, 5);
    const QString path = save(f, QStringLiteral("old.DataLog"));
    // The command itself, in this process on a fixed clock: on 14.12.2026 the decade window
    // runs from 21.12.2016 to 21.12.2026.
    const vek::FixedClock clock(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
    // The streams are declared after the strings they write to, so they are destroyed first and
    // never point to a string that is gone.
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    vek::CliContext ctx(outStream, errStream, vek::Folders::at(dir_.path()), clock);
    // RunDecode takes the arguments that follow the command word, so "decode" is not in the list
    // here as it is for RunCli.
    const int rc = vek::RunDecode({path, QStringLiteral("--json")}, ctx);
    // QTextStream buffers what it is given; without the flush the string could still lack the end
    // of the JSON.
    outStream.flush();
    QCOMPARE(rc, 0);
    const QJsonObject o = QJsonDocument::fromJson(out.toUtf8()).object();
    QCOMPARE(o.value("firmware").toString(), QStringLiteral("2.11"));
    QCOMPARE(o.value("oldFirmware").toBool(), true);
    const QJsonArray sessions = o.value("sessions").toArray();
    QCOMPARE(sessions.size(), 2);
    // The stored 01.06.2009 lies before the window, and ten years later, 01.06.2019, lies inside
    // it, so the caption and the title show 2019.
    QCOMPARE(sessions[0].toObject().value("caption").toString(),
             QStringLiteral("01.06.2019 10:00 - 6 min."));
    QCOMPARE(sessions[0].toObject().value("title").toString(),
             QStringLiteral("Session: 01 Jun 2019 10:00 - Duration: 6 minutes"));
    // "start" and "startIso" keep the date as the module stored it; the correction shows only in
    // the caption, the title and "shownStartIso".
    QCOMPARE(sessions[0].toObject().value("start").toString(), QStringLiteral("01.06.2009 10:00"));
    // As stored against as shown: the caption's decade correction, none for the second session.
    QCOMPARE(sessions[0].toObject().value("startIso").toString(),
             QStringLiteral("2009-06-01T10:00:00"));
    QCOMPARE(sessions[0].toObject().value("shownStartIso").toString(),
             QStringLiteral("2019-06-01T10:00:00"));
    QCOMPARE(sessions[1].toObject().value("startIso").toString(),
             QStringLiteral("2010-01-01T08:00:00"));
    // Null makes SamplesAgainstMinuteLines expect bare clock times for this session, so the call
    // below covers both forms of the sample time.
    QVERIFY(sessions[1].toObject().value("shownStartIso").isNull());
    QCOMPARE(SamplesAgainstMinuteLines(o), QString());
    QCOMPARE(sessions[1].toObject().value("caption").toString(),
             QStringLiteral("unavailable - 6 min."));
    QCOMPARE(sessions[1].toObject().value("title").toString(),
             QStringLiteral("Session: unavailable - Duration: 6 minutes"));
}

// Decodes the same fixture twice, in the default units and then, with one more minute added, in
// metric units. A second fixture without sessions shows the lone name tag.
void TestCliDecode::textOutput()
{
    DataMemoryFixture f;
    f.setTotals(77, 4).start(kMarch5th2010At1407).minutes(0, 5);
    Run r = RunCli({QStringLiteral("decode"), save(f, QStringLiteral("text.bin"))});
    QCOMPARE(r.rc, 0);
    const QStringList lines = QString::fromUtf8(r.out).split(u'\n');
    QVERIFY(lines.contains(QStringLiteral("Serial #: ----")));
    QVERIFY(lines.contains(QStringLiteral("Instrument Upload Time: ----")));
    QVERIFY(lines.contains(QStringLiteral("Cumulative pressurizations: 4")));
    QVERIFY(lines.contains(QStringLiteral("Cumulative Time: 77 minutes")));
    QVERIFY(lines.contains(QStringLiteral("05.03.2010 14:07 - 6 min.")));
    QVERIFY(lines.contains(QStringLiteral("    5;41;0;0;0;0;0;0;0;3000;")));
    QVERIFY(lines.contains(QStringLiteral("  Highest temperature: 41 \u00B0F")));
    // The TAG line is for a memory without sessions, so it must not appear here; the last part of
    // this test checks the opposite case.
    QVERIFY(!r.out.contains("TAG:"));

    // Metric figures on request; the minute lines stay in the module's units.
    f.statusByte(5, 0xAA).minute(6, 23, 0, 2690);
    r = RunCli({QStringLiteral("decode"), save(f, QStringLiteral("metric.bin")),
                QStringLiteral("--units"), QStringLiteral("bar-c")});
    QCOMPARE(r.rc, 0);
    const QStringList metric = QString::fromUtf8(r.out).split(u'\n');
    QVERIFY2(metric.contains(QStringLiteral(
                 "  Air used: 21.4 bar (6.9 % of a 310.3 bar cylinder) in 7 minutes, 3.6 bar/min")),
             r.out.constData());
    QVERIFY(metric.contains(QStringLiteral("  Highest temperature: 5.0 \u00B0C")));
    QVERIFY(metric.contains(QStringLiteral("    6;41;0;0;0;0;0;0;0;2690;")));

    DataMemoryFixture none;
    none.header("01.01.2020", "08:00", "42").nameTag("ZED");
    r = RunCli({QStringLiteral("decode"), save(none, QStringLiteral("none.DataLog"))});
    QCOMPARE(r.rc, 0);
    QVERIFY(r.out.contains("TAG: ZED"));
    QVERIFY(r.out.contains("Serial #: 42\n"));
}

// A name that holds an escape sequence is shown, not obeyed, on the terminal; JSON keeps it.
void TestCliDecode::controlCharactersShown()
{
    DataMemoryFixture f;
    f.header("05.03.2010", "14:30", "12\a3")  // a bell in the serial
        .start(kMarch5th2010At1407)
        .nameTag("\x1B[2JBOB")
        .minute(0);
    const QString path = save(f, QStringLiteral("escape.DataLog"));
    const Run r = RunCli({QStringLiteral("decode"), path});
    QCOMPARE(r.rc, 0);
    // The escape byte 0x1B is printed as the four characters \x1B. On a terminal the raw sequence
    // would clear the screen.
    QVERIFY2(r.out.contains("Name: \\x1B[2JBOB"), r.out.constData());
    // The escape has exactly two hexadecimal digits: \x07 stands for the bell, and the 3 after it
    // is the serial's own last digit.
    QVERIFY(r.out.contains("Serial #: 12\\x073\n"));
    // Covers the whole output and not only the two fields with control characters. The cast
    // matters because char may be signed, and bytes from 0x80 up would then be negative and fail
    // the comparison.
    for (char c : r.out)
        QVERIFY2(quint8(c) >= 0x20 || c == '\n', qPrintable(QString::number(quint8(c))));
    const QJsonObject o = decodeJson(path);
    // The JSON value keeps the control character as data, padded to the 18 characters of the name
    // field like other names.
    QCOMPARE(o.value("sessions").toArray().at(0).toObject().value("name").toString(),
             QStringLiteral("\x1B[2JBOB").leftJustified(18, u' '));
    QCOMPARE(o.value("serial").toString(), QStringLiteral("12\a3"));
}

// A file cut short, or left by a failed download, is decoded with a notice on stderr, in the
// text and in the JSON; the exit status stays 0.
void TestCliDecode::incompleteFiles_data()
{
    // 8,276 is the full size with the header, 84 + 8,192. The first and third rows have the same
    // size and contents, so only "_incomplete" in the file name tells them apart.
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");  // empty: complete
    QTest::newRow("whole download") << 8276 << "12345_20261214_0930.DataLog"
                                    << "";
    QTest::newRow("cut inside the records")
        << 3000 << "12345_20261214_0931.DataLog"
        << "The file is shorter than a full data memory: 3,000 of 8,276 bytes.";
    QTest::newRow("left by a failed download")
        << 8276 << "12345_20261214_0932_incomplete.DataLog"
        << "The file holds what arrived from a failed download.";
}

void TestCliDecode::incompleteFiles()
{
    QFETCH(int, size);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    DataMemoryFixture f;
    f.header().start(kMarch5th2010At1407).minutes(0, 5);
    const QString path = dir_.filePath(name);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Pads the fixture with 0xFF up to the wanted size; the last argument would cut it if it
        // were longer. The records end well before 3,000 bytes, so all rows hold the same single
        // session, and the fill must add neither a minute nor a session.
        QVERIFY(file.write(f.bytes().leftJustified(size, char(0xFF), true)) == size);
    }
    const QByteArray err = reason.isEmpty() ? QByteArray() : reason.toUtf8() + '\n';
    Run r = RunCli({QStringLiteral("decode"), path});
    QCOMPARE(r.rc, 0);
    // Compared exactly: a complete file must leave standard error empty, and an incomplete one
    // gives its reason as a single line.
    QCOMPARE(r.err, err);
    QVERIFY(r.out.contains(reason.isEmpty() ? "\nComplete: yes\n" : "\nComplete: no\n"));
    QVERIFY(r.out.contains("05.03.2010 14:07 - 6 min."));

    r = RunCli({QStringLiteral("decode"), path, QStringLiteral("--json")});
    QCOMPARE(r.rc, 0);
    QCOMPARE(r.err, err);
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    QCOMPARE(o.value("complete").toBool(), reason.isEmpty());
    // For a complete file the reason is null and not an empty string.
    if (reason.isEmpty())
        QVERIFY(o.value("incompleteReason").isNull());
    else
        QCOMPARE(o.value("incompleteReason").toString(), reason);
    QCOMPARE(o.value("sessions").toArray().size(), 1);
}

// The firmware bytes are read as pairs of decimal digits, 0x13 as "13", and 0xFF has no such
// reading. The command refuses the records with status 3 but still shows the header, in the JSON
// and in the text.
void TestCliDecode::firmwareByteNotDecimal()
{
    DataMemoryFixture f;
    f.header("05.03.2010", "14:30", "999").setFirmware(0xFF, 0xFF).start(5).minute(0);
    const QString path = save(f, QStringLiteral("erased.DataLog"));
    Run r = RunCli({QStringLiteral("decode"), path, QStringLiteral("--json")});
    QCOMPARE(r.rc, 3);
    // The message gives the position in the file: the first firmware byte is byte 30 of the
    // memory, and 84 + 30 = 114.
    QVERIFY2(r.err.contains("114"), r.err.constData());
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    QCOMPARE(o.value("serial").toString(), QStringLiteral("999"));
    QCOMPARE(o.value("uploadTime").toString(), QStringLiteral("05.03.2010 14:30"));
    QVERIFY(!o.contains("sessions"));

    r = RunCli({QStringLiteral("decode"), path});
    QCOMPARE(r.rc, 3);
    QVERIFY(r.out.contains("Serial #: 999"));
}

// Status 2 marks a faulty command line and 3 a file that cannot be read. The file "a" in the rows
// with status 2 does not have to exist, because the arguments must be rejected before a file is
// opened.
void TestCliDecode::badUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("rc");
    QTest::newRow("no command") << QStringList{} << 2;
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2;
    QTest::newRow("unknown global option") << QStringList{"--nope", "decode", "x"} << 2;
    QTest::newRow("--ini without value") << QStringList{"--ini"} << 2;
    QTest::newRow("decode without file") << QStringList{"decode"} << 2;
    QTest::newRow("decode two files") << QStringList{"decode", "a", "b"} << 2;
    QTest::newRow("decode unknown option") << QStringList{"decode", "a", "--xml"} << 2;
    QTest::newRow("decode missing file") << QStringList{"decode", "/nonexistent/x.DataLog"} << 3;
    QTest::newRow("free-air litres without value")
        << QStringList{"decode", "a", "--free-air-litres"} << 2;
    QTest::newRow("free-air litres not a number")
        << QStringList{"decode", "a", "--free-air-litres", "lots"} << 2;
    QTest::newRow("free-air litres not above 0")
        << QStringList{"decode", "a", "--free-air-litres", "0"} << 2;
    // Reaching status 3 proves that the options before the command were accepted, and that --log
    // did not take the word "decode" as its value.
    QTest::newRow("global options before decode")
        << QStringList{"--link", "Simulator", "--log", "decode", "/nonexistent/y"} << 3;
}

void TestCliDecode::badUsage()
{
    QFETCH(QStringList, args);
    QFETCH(int, rc);
    const Run r = RunCli(args);
    QCOMPARE(r.rc, rc);
    QVERIFY(!r.err.isEmpty());
    // A usage error points to the help instead of printing all of it.
    QCOMPARE(r.err.endsWith("Try 'veklink-cli --help'.\n"), rc == 2);
    // Together with the check above this keeps the error short, with a pointer to the help and not
    // the help itself.
    QVERIFY(!r.err.contains("Usage: veklink-cli"));
}

// The air figures as decode --json gives them: a session's stats and one sample's minutes left,
// with the settings file's LowAirPercent and the free-air capacity given.
void TestCliDecode::airFigures_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("session");
    // Only the keys listed here are compared, so a row names just the figures it is about.
    QTest::addColumn<QByteArray>("stats");  // the keys that matter
    QTest::addColumn<int>("sample");
    QTest::addColumn<QByteArray>("left");  // toLowAirMin and toEmptyMin of that sample
    // The simulator's watch of SCHMIDT K: 4,500 to 2,220 psi, a fresh cylinder at 14:51 (minute
    // 71), 4,410 to 2,180 psi: 2,280 + 2,230 = 4,510 psi used (start - end said 2,320), 100.2 %
    // of 4,500; 4,510 / 4,500 x 1,800 L = 1,804 L over 70 + 68 minutes, 13.1 L/min.
    QTest::newRow("simulator: SCHMIDT K changes cylinders")
        << vek::sim::GenerateDataMemoryImage() << QStringList{"--free-air-litres", "1800"}
        << QByteArray() << 4
        << QByteArray(R"({"airUsedPsi":4510,"usedPercent":100.2,"ratedPsiFits":true,
        "cylinders":[{"startMinute":0,"endMinute":70,"startPsi":4500,"endPsi":2220,"usedPsi":2280},
        {"startMinute":71,"endMinute":139,"startPsi":4410,"endPsi":2180,"usedPsi":2230}],
        "airUsedLitres":1804,"meanRateLitresPerMin":13.1,"lowAirMinute":null})")
        << 0 << QByteArray(R"({"toLowAirMin":null,"toEmptyMin":null})");
    // 3,000 psi type, 100 psi a minute: at minute 5 (2,500 psi) the rate over minute 0 leaves
    // (2,500 - 990) / 100 = 15.1 minutes to low air, 25.0 to empty.
    DataMemoryFixture steady;
    // Status byte 5 set to 0xBB names a 3,000 psi cylinder, which fits a session that starts at
    // 3,000 psi, so the low-air figures are given.
    steady.statusByte(5, 0xBB).start(kMarch5th2010At1407);
    for (int m = 0; m <= 6; ++m)
        steady.minute(m, 23, 0, 3000 - 100 * m);
    // The empty settings text means no --ini, so the default share applies: 990 of 3,000 psi is 33
    // %. The next row changes only the low-air limit, which is why its minutes to empty stay at
    // 25.
    QTest::newRow("minutes left") << steady.bytes() << QStringList() << QByteArray() << 0
                                  << QByteArray(R"({"lowAirPsi":990,"airUsedLitres":null})") << 5
                                  << QByteArray(R"({"toLowAirMin":15.1,"toEmptyMin":25})");
    // Low air at 25 %: 750 psi, (2,500 - 750) / 100 = 17.5 minutes.
    QTest::newRow("LowAirPercent=25")
        << steady.bytes() << QStringList() << QByteArray("[Settings]\nLowAirPercent=25\n") << 0
        << QByteArray(R"({"lowAirPsi":750})") << 5
        << QByteArray(R"({"toLowAirMin":17.5,"toEmptyMin":25})");
    // A 3,000 psi type and a session at 4,500 psi: said, and no share.
    DataMemoryFixture misfit;
    misfit.statusByte(5, 0xBB)
        .start(kMarch5th2010At1407)
        .minute(0, 23, 0, 4500)
        .minute(1, 23, 0, 4400);
    // The first sample reads 4,500 psi, more than the 3,000 psi type can hold, so shares and
    // forecasts based on the type are null.
    QTest::newRow("misfit type") << misfit.bytes() << QStringList() << QByteArray() << 0
                                 << QByteArray(R"({"ratedPsiFits":false,"usedPercent":null})") << 0
                                 << QByteArray(R"({"toLowAirMin":null,"toEmptyMin":null})");
}

void TestCliDecode::airFigures()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, ini);
    QFETCH(int, session);
    QFETCH(QByteArray, stats);
    QFETCH(int, sample);
    QFETCH(QByteArray, left);
    // The name is cut to the first 12 characters of the row's name, so rows should differ within
    // them; a row that did not would overwrite the file of an earlier one.
    const QString path = dir_.filePath(QString::fromLatin1(QTest::currentDataTag()).left(12)
                                       + QStringLiteral(".bin"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
    out.close();
    QStringList args;
    if (!ini.isEmpty()) {
        const QString iniPath = path + QStringLiteral(".ini");
        QFile f(iniPath);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(ini) == ini.size());
        // --ini is a global option and must stand before the command word, while the row's own
        // options are added after it.
        args << QStringLiteral("--ini") << iniPath;
    }
    const Run r = RunCli(
        args + QStringList{QStringLiteral("decode"), path, QStringLiteral("--json")} + options);
    QCOMPARE(r.rc, 0);
    const QJsonObject s =
        QJsonDocument::fromJson(r.out).object().value("sessions").toArray().at(session).toObject();
    // Compares only the keys in "wanted" and returns the first that differs, with the value found,
    // or an empty string. A nested value such as the cylinder list must match as a whole. A key
    // missing from the output is undefined, which is not equal to null, so an expected null needs
    // the key to be there.
    const auto within = [](const QJsonObject& got, const QByteArray& wanted) {
        const QJsonObject want = QJsonDocument::fromJson(wanted).object();
        for (auto it = want.begin(); it != want.end(); ++it)
            if (got.value(it.key()) != it.value())
                return it.key() + QStringLiteral(": ")
                       + QString::fromUtf8(
                           QJsonDocument(QJsonObject{{it.key(), got.value(it.key())}})
                               .toJson(QJsonDocument::Compact));
        // Text that does not parse gives an empty object and the loop has nothing to compare, so a
        // typing error in a row would pass without this check.
        return want.isEmpty() ? QStringLiteral("expected JSON does not parse") : QString();
    };
    // An index beyond the end of the sessions or samples yields an empty object, and the first key
    // wanted then fails the comparison.
    QCOMPARE(within(s.value("stats").toObject(), stats), QString());
    QCOMPARE(within(s.value("samples").toArray().at(sample).toObject(), left), QString());
}

// A core application without a GUI is enough, so the tests need no display. The moc file has to be
// included because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestCliDecode)
#include "tst_cli_decode.moc"
