// Session statistics: small sessions built for each rule, every fixture against a computation of
// its own from the minute lines, the cylinder type and the alarm runs the chart shades.
#include "sim/device.h"
#include "tests/support/datamemoryfixture.h"
#include "datalog/datamemory.h"
#include "datalog/sessionstats.h"
#include "datalog/sessionsummary.h"

#include <QJsonDocument>
#include <QSet>
#include <QtTest>

#include <cmath>

using namespace vek;
using vek::test::DataMemoryFixture;
using vek::test::kMarch5th2010At1407;

namespace {

// The masks run from bit 7 down to bit 1 and combine with | in one record. The minute line texts
// list the same bits as fields 2 to 8, so bit n stands in field 9 - n: kTemp is bit 3 and field 6.
constexpr quint8 kLost = 0x80, kConfirmed = 0x40, kEvac = 0x20, kLowBat = 0x10, kTemp = 0x08,
                 kManual = 0x04, kMotion = 0x02;

// Begins a fixture that already holds a cylinder type and a session start, so a case only adds its
// minutes. The default 0xAA rates at 4500 psi, and each case that names no cylinder byte has its
// usedPercent measured against that figure.
DataMemoryFixture Started(quint8 cylinderByte = 0xAA)
{
    DataMemoryFixture f;
    f.statusByte(5, cylinderByte).start(kMarch5th2010At1407);
    return f;
}

// Takes the path from raw file bytes to JSON. A session index out of range gives a default
// Session, which has no statistics, so the result is an empty object; rules() then fails on the
// key list instead of crashing here.
QJsonObject Stats(const QByteArray& file, int session = 0)
{
    const DataMemoryContent c = LoadDataMemory(file);
    const std::optional<SessionStats> s = ComputeSessionStats(
        c.walk.sessions.value(session), RatedPressurePsi(CylinderInStatusBlock(file, c.dataStart)));
    return s ? SessionStatsJson(*s) : QJsonObject();
}

// The value is an argument and so is worked out even when has is false. A division by zero minutes
// is therefore harmless: the NaN or infinity it leaves is dropped in favour of null.
QJsonValue OrNull(bool has, double v)
{
    return has ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
}

// The same figures worked out again from the minute line texts, without the typed samples.
QJsonObject FromMinuteLines(const QStringList& lines, const QString& duration,
                            std::optional<int> rated)
{
    // At least one line is needed, since first() and last() are read below without a check. The
    // caller makes sure of it by verifying that the session has statistics.
    QList<QStringList> rows;
    for (const QString& l : lines)
        rows << l.split(QLatin1Char(';'));
    // Field 0 is the minute, 1 the temperature and 9 the pressure. A text that is no number reads
    // as 0, and would show up as a differing figure rather than an error.
    const auto num = [](const QStringList& r, int field) { return r.at(field).toLongLong(); };
    // Start and end follow the order of the records, not the size of the pressure, so a refill
    // makes end larger than start and the air used negative.
    const qint64 start = num(rows.first(), 9), end = num(rows.last(), 9);
    const qint64 firstMin = num(rows.first(), 0), lastMin = num(rows.last(), 0);
    qint64 lo = start, hi = start, hot = num(rows.first(), 1), lost = 0;
    QSet<qint64> distinct;
    for (const QStringList& r : rows) {
        lo = qMin(lo, num(r, 9));
        hi = qMax(hi, num(r, 9));
        hot = qMax(hot, num(r, 1));
        // The field is 0 or 1, so the sum is the number of records without a radio link.
        lost += num(r, 2);
        // A set, because a repeated counter gives two lines with the same minute. Counting lines
        // would make the gap too small by one for each repeat.
        distinct.insert(num(r, 0));
    }
    // Field of each alarm in the line: b1 (motion) is field 8, b6 (confirmed) field 3.
    const QList<QPair<const char*, int>> fields = {
        {"motionAlarm", 8},     {"manualAlarm", 7}, {"temperatureAlarm", 6},
        {"lowBatteryAlarm", 5}, {"evacuation", 4},  {"evacuationConfirmed", 3}};
    QJsonObject alarms;
    // Holds a key only for an alarm that occurred. That is what tells "first in minute 0" from
    // "not at all" further down.
    QHash<QString, qint64> firsts;
    for (const auto& [key, field] : fields) {
        qint64 count = 0;
        QJsonValue first(QJsonValue::Null);
        for (const QStringList& r : rows) {
            if (num(r, field) != 1)
                continue;
            // Lines come in record order, so the first hit is the earliest minute; later hits only
            // raise the count.
            if (count++ == 0) {
                first = QJsonValue(num(r, 0));
                firsts.insert(QLatin1String(key), num(r, 0));
            }
        }
        alarms.insert(QLatin1String(key), QJsonObject{{"minutes", count}, {"firstMinute", first}});
    }
    // contains() has to come first, as operator[] would insert a 0 for an absent alarm. Only the
    // first minutes are compared: evacuation at 4 and confirmation at 6 give 2, the same minute
    // gives 0, and a confirmation that came earlier gives null.
    const bool both = firsts.contains("evacuation") && firsts.contains("evacuationConfirmed")
                      && firsts["evacuationConfirmed"] >= firsts["evacuation"];
    // Kept as a double so that the rate and the share below do not divide as integers. Each is
    // rounded at a scaled value and divided back: 230 psi over 3 minutes is 76.67, times ten
    // rounds to 767, which gives 76.7.
    const double used = double(start - end);
    return QJsonObject{
        {"durationMin", duration.toLongLong()},
        {"startPsi", start},
        {"endPsi", end},
        {"minPsi", lo},
        {"maxPsi", hi},
        {"airUsedPsi", start - end},
        {"meanRatePsiPerMin",
         OrNull(lastMin != firstMin, std::round(used / double(lastMin - firstMin) * 10) / 10)},
        {"gapMinutes", lastMin - firstMin + 1 - distinct.size()},
        {"maxTemperatureF", hot},
        {"alarms", alarms},
        {"radioLostMinutes", lost},
        {"evacuationResponseMin",
         both ? QJsonValue(firsts["evacuationConfirmed"] - firsts["evacuation"])
              : QJsonValue(QJsonValue::Null)},
        {"ratedPsi", rated ? QJsonValue(*rated) : QJsonValue(QJsonValue::Null)},
        {"usedPercent",
         OrNull(rated.has_value(), std::round(used / (rated ? *rated : 1) * 1000) / 10)},
    };
}

QByteArray SimImage()
{
    return sim::GenerateDataMemoryImage();
}

}  // namespace

// QtTest pairs each slot with the _data slot of the same name and runs it once for each row.
// Expected figures come from two sources: written by hand in the rows, and worked out again by
// FromMinuteLines for whole images.
class TestStats : public QObject {
    Q_OBJECT
private slots:
    void rules_data();
    void rules();
    void fixturesAgainstMinuteLines_data();
    void fixturesAgainstMinuteLines();
    void cylinderType_data();
    void cylinderType();
    void alarmRuns_data();
    void alarmRuns();
    void emptySessionHasNoFigures();
    void summaryWords_data();
    void summaryWords();
};

// A key left out of the expected JSON is not compared. Nested objects are compared whole, however,
// so a row that gives "alarms" has to list all six, the silent ones included.
void TestStats::rules_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("expected");  // the keys that matter for the case

    // With a single record there is no interval to divide by, so the rate is null, while the share
    // of air used is a true 0. The duration counts the minute itself and is 1, not 0.
    QTest::newRow("one minute") << Started().minute(0, 23, 0, 4200).bytes()
                                << QByteArray(R"({"durationMin":1,"startPsi":4200,"endPsi":4200,
        "minPsi":4200,"maxPsi":4200,"airUsedPsi":0,"meanRatePsiPerMin":null,"gapMinutes":0,
        "maxTemperatureF":41,"alarms":{
        "motionAlarm":{"minutes":0,"firstMinute":null},"manualAlarm":{"minutes":0,"firstMinute":null},
        "temperatureAlarm":{"minutes":0,"firstMinute":null},
        "lowBatteryAlarm":{"minutes":0,"firstMinute":null},
        "evacuation":{"minutes":0,"firstMinute":null},
        "evacuationConfirmed":{"minutes":0,"firstMinute":null}},
        "radioLostMinutes":0,"evacuationResponseMin":null,"ratedPsi":4500,"usedPercent":0})");
    // The rate divides by the 3 intervals between the records, not by the duration of 4: 230 / 3 =
    // 76.7. The share is 230 / 3000 = 7.67, shown as 7.7.
    QTest::newRow("rate and share rounded to one decimal")
        << Started(0xBB)
               .minute(0, 23, 0, 4500)
               .minute(1, 23, 0, 4400)
               .minute(2, 23, 0, 4320)
               .minute(3, 23, 0, 4270)
               .bytes()
        << QByteArray(R"({"durationMin":4,"airUsedPsi":230,"meanRatePsiPerMin":76.7,
        "minPsi":4270,"maxPsi":4500,"ratedPsi":3000,"usedPercent":7.7})");
    // A counter pass followed by a jump: minutes 128 to 176 hold no record.
    QTest::newRow("gap") << Started().minutes(0, 127).minute(50, 23, 0, 2000).bytes()
                         << QByteArray(R"({"durationMin":178,"gapMinutes":49,"startPsi":3000,
        "endPsi":2000,"minPsi":2000,"airUsedPsi":1000,"meanRatePsiPerMin":5.6,"usedPercent":22.2})");
    // Four records cover the minutes 0, 1 and 2. Taking the number of records from the span of 3
    // would give a gap of -1.
    QTest::newRow("repeated counter is no gap")
        << Started().minute(0).minute(1).minute(1).minute(2).bytes()
        << QByteArray(R"({"durationMin":3,"gapMinutes":0,"meanRatePsiPerMin":0})");
    // The raw reading 255 in minute 3 sets the maximum of 171. The lost radio link in that minute
    // goes into radioLostMinutes and is not among the alarms. Evacuation starts at 4 and is first
    // confirmed at 6, hence a response of 2.
    QTest::newRow("every alarm")
        << Started()
               .minute(0)
               .minute(1, 23, kMotion)
               .minute(2, 23, kMotion | kManual)
               .minute(3, 255, kTemp | kLost)
               .minute(4, 23, kLowBat | kEvac)
               .minute(5, 23, kEvac)
               .minute(6, 23, kEvac | kConfirmed)
               .minute(7, 23, kConfirmed)
               .bytes()
        << QByteArray(R"({"maxTemperatureF":171,"radioLostMinutes":1,"evacuationResponseMin":2,
        "alarms":{"motionAlarm":{"minutes":2,"firstMinute":1},
        "manualAlarm":{"minutes":1,"firstMinute":2},
        "temperatureAlarm":{"minutes":1,"firstMinute":3},
        "lowBatteryAlarm":{"minutes":1,"firstMinute":4},
        "evacuation":{"minutes":3,"firstMinute":4},
        "evacuationConfirmed":{"minutes":2,"firstMinute":6}}})");
    // The first minute is the first run's, not the last one's.
    QTest::newRow("alarm in two runs")
        << Started()
               .minute(0)
               .minute(1, 23, kTemp)
               .minute(2)
               .minute(3, 23, kTemp)
               .minute(4, 23, kTemp)
               .bytes()
        << QByteArray(R"({"alarms":{"motionAlarm":{"minutes":0,"firstMinute":null},
        "manualAlarm":{"minutes":0,"firstMinute":null},
        "temperatureAlarm":{"minutes":3,"firstMinute":1},
        "lowBatteryAlarm":{"minutes":0,"firstMinute":null},
        "evacuation":{"minutes":0,"firstMinute":null},
        "evacuationConfirmed":{"minutes":0,"firstMinute":null}}})");
    // An evacuation signal that stays unanswered has no response time, however long it lasts.
    QTest::newRow("evacuation without confirmation")
        << Started().minute(0).minute(1, 23, kEvac).minute(2, 23, kEvac).bytes()
        << QByteArray(R"({"evacuationResponseMin":null})");
    // The difference would be -1 here; a confirmation that precedes the signal does not answer it,
    // so the figure is null.
    QTest::newRow("confirmation before evacuation")
        << Started().minute(0, 23, kConfirmed).minute(1, 23, kEvac).bytes()
        << QByteArray(R"({"evacuationResponseMin":null})");
    // Guards the border of the rule above: equal minutes count as a response of 0, which must stay
    // distinct from null.
    QTest::newRow("confirmed in the same minute")
        << Started().minute(0).minute(1, 23, kEvac | kConfirmed).bytes()
        << QByteArray(R"({"evacuationResponseMin":0})");
    // Only the figures that need the rating become null. The air used in psi does not depend on
    // the cylinder and is still given.
    QTest::newRow("unknown cylinder byte")
        << Started(0x01).minute(0, 23, 0, 4000).minute(1, 23, 0, 3000).bytes()
        << QByteArray(R"({"ratedPsi":null,"usedPercent":null,"airUsedPsi":1000})");
    // 300 / 2216 is 13.54 percent, which rounds to 13.5; two records are one interval, so the rate
    // equals the 300 psi used.
    QTest::newRow("2216 psi cylinder")
        << Started(0x00).minute(0, 23, 0, 2200).minute(1, 23, 0, 1900).bytes()
        << QByteArray(R"({"ratedPsi":2216,"usedPercent":13.5,"meanRatePsiPerMin":300})");
    // The sign is kept through rate and share instead of being clamped to zero: -2000 / 4500 gives
    // -44.4.
    QTest::newRow("refilled: air used below zero")
        << Started().minute(0, 23, 0, 2000).minute(1, 23, 0, 4000).bytes()
        << QByteArray(R"({"airUsedPsi":-2000,"meanRatePsiPerMin":-2000,"usedPercent":-44.4})");
}

void TestStats::rules()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, expected);
    const QJsonObject want = QJsonDocument::fromJson(expected).object();
    // A typing error in the JSON would leave an empty object, and the loop below would then pass
    // without comparing anything.
    QVERIFY2(!want.isEmpty(), "expected JSON does not parse");
    const QJsonObject got = Stats(file);
    // QJsonObject returns its keys sorted, so the list of expected keys is sorted as well.
    // Comparing the whole list catches a key that was added or dropped even if no row mentions it.
    QCOMPARE(got.keys(), [] {
        QStringList k = SessionStatsKeys();
        k.sort();
        return k;
    }());
    // There is no tolerance in the comparison, so the figures have to arrive already rounded to
    // one decimal. A key missing from the result reads as undefined, which differs from null.
    for (auto it = want.begin(); it != want.end(); ++it)
        QVERIFY2(got.value(it.key()) == it.value(),
                 qPrintable(it.key() + QStringLiteral(": ")
                            + QJsonDocument(QJsonObject{{it.key(), got.value(it.key())}})
                                  .toJson(QJsonDocument::Compact)));
}

void TestStats::fixturesAgainstMinuteLines_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("simulated module's image") << SimImage();
    // Four slots before the same image shift all offsets, so this row fails if a position is
    // counted from the start of the file.
    QTest::newRow("simulated image with upload header")
        << DataMemoryFixture::slot("-1-") + DataMemoryFixture::slot("23.05.2005")
               + DataMemoryFixture::slot("09:00") + DataMemoryFixture::slot("734001") + SimImage();
    QTest::newRow("every alarm, unknown cylinder")
        << Started(0x33)
               .minute(0, 40, kLost)
               .minute(1, 90, kMotion | kManual | kTemp)
               .minute(2, 200, kLowBat | kEvac | kConfirmed, 2500)
               .bytes();
    // Counter 3 after 127 is minute 130, so the first session has both a pass and a gap. The
    // second start record opens a session of a single minute.
    QTest::newRow("two sessions with a pass and a jump")
        << Started(0xBB).minutes(0, 127).minute(3, 30, kEvac, 1200).start(100).minute(0).bytes();
}

void TestStats::fixturesAgainstMinuteLines()
{
    QFETCH(QByteArray, file);
    const DataMemoryContent c = LoadDataMemory(file);
    QVERIFY(c.statusOk);
    // Without a session the loop below would not run and the row would pass unchecked.
    QVERIFY(!c.walk.sessions.isEmpty());
    // Both sides of the comparison get this one rating, so the byte's meaning is not tested here;
    // cylinderType() does that.
    const std::optional<int> rated = RatedPressurePsi(CylinderInStatusBlock(file, c.dataStart));
    for (const Session& s : c.walk.sessions) {
        const std::optional<SessionStats> st = ComputeSessionStats(s, rated);
        // Has to stand before the dereference, and also guarantees FromMinuteLines at least one
        // line.
        QVERIFY(st);
        QCOMPARE(SessionStatsJson(*st),
                 FromMinuteLines(MinuteLines(s), QString::number(s.durationMinutes()), rated));
    }
}

// The casts in the rows are needed because QtTest requires each value to have exactly the type its
// column was declared with.
void TestStats::cylinderType_data()
{
    QTest::addColumn<quint8>("byte");
    QTest::addColumn<QJsonValue>("rated");
    QTest::newRow("0xAA") << quint8(0xAA) << QJsonValue(4500);
    QTest::newRow("0xBB") << quint8(0xBB) << QJsonValue(3000);
    QTest::newRow("0x00") << quint8(0x00) << QJsonValue(2216);
    QTest::newRow("0xFF erased") << quint8(0xFF) << QJsonValue(QJsonValue::Null);
}

void TestStats::cylinderType()
{
    QFETCH(quint8, byte);
    QFETCH(QJsonValue, rated);
    // With an upload header the byte is counted from the data start, not the file start.
    DataMemoryFixture f;
    // The minute record is not decoration: a session without samples has no figures at all,
    // ratedPsi would be undefined, and the row expecting null would fail.
    f.header().statusByte(5, byte).start(kMarch5th2010At1407).minute(0);
    QCOMPARE(Stats(f.bytes()).value(QStringLiteral("ratedPsi")), rated);
}

using Runs = QList<std::tuple<QString, qint64, qint64>>;

void TestStats::alarmRuns_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Runs>("want");  // alarm key, first and last minute
    // Motion twice with a break, evacuation across a jump of the minutes after a counter pass.
    DataMemoryFixture f = Started();
    f.minute(0, 23, kMotion).minute(1, 23, kMotion).minute(2).minute(3, 23, kMotion | kEvac);
    // Fills the counters up to 127 without a break, so that the 5 that follows is read as a new
    // pass. Evacuation is set at 127 and again at 132, yet the two stay separate runs because
    // minutes 128 to 131 are absent.
    for (int c = 4; c <= 127; ++c)
        f.minute(c, 23, c == 127 ? kEvac : 0);
    f.minute(5, 23, kEvac);  // offset 132: five minutes after the last one
    QTest::newRow("break and jump")
        << f.bytes()
        << Runs{
               {"motionAlarm", 0, 1},    {"motionAlarm", 3, 3},    {"evacuation", 3, 3},
               {"evacuation", 127, 127}, {"evacuation", 132, 132},
           };
    // After the counter's pass minute 128 holds no record: the alarm did not run through it.
    DataMemoryFixture hole = Started();
    // The alarm is on from 126, so it is active on both sides of the hole, and only the missing
    // record can split it.
    for (int c = 0; c <= 127; ++c)
        hole.minute(c, 23, c >= 126 ? kTemp : 0);
    hole.minute(2, 23, kTemp);  // offset 129: the pass counts on from 127
    QTest::newRow("one missing minute")
        << hole.bytes() << Runs{{"temperatureAlarm", 126, 127}, {"temperatureAlarm", 129, 129}};
}

void TestStats::alarmRuns()
{
    QFETCH(QByteArray, file);
    QFETCH(Runs, want);
    const DataMemoryContent c = LoadDataMemory(file);
    const QList<AlarmRun> runs = AlarmRuns(c.walk.sessions.value(0));
    Runs got;
    for (const AlarmRun& r : runs)
        got.append({SessionAlarmKey(r.alarm), r.firstMinute, r.lastMinute});
    // Compares order as well as content. It also has to precede the next check, since first() must
    // not be called on an empty list.
    QCOMPARE(got, want);
    // A run includes both of its ends: 0 to 1 and 126 to 127 are each two minutes.
    QCOMPARE(runs.first().minutes(), 2);
}

void TestStats::emptySessionHasNoFigures()
{
    // A valid rating is passed, so the missing samples alone are the reason for the empty result.
    QVERIFY(!ComputeSessionStats(Session(), 4500));
}

// The report's heading and the Summary's row of one session: the start in ISO order (corrected
// for an old module, or "unavailable"), figures grouped, "1 minute" in the singular.
void TestStats::summaryWords_data()
{
    QTest::addColumn<QDate>("stored");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("oldFirmware");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("startCell");
    QTest::addColumn<QString>("durationCell");
    QTest::newRow("one minute") << QDate(2010, 3, 5) << 1 << false
                                << "Session: 2010-03-05 14:07 - Duration: 1 minute - Name: ANNA"
                                << "2010-03-05 14:07"
                                << "1 minute";
    // An old module counts years within a decade: the date shown is the corrected one.
    QTest::newRow("old module") << QDate(2006, 3, 5) << 3 << true
                                << "Session: 2026-03-05 14:07 - Duration: 3 minutes - Name: ANNA"
                                << "2026-03-05 14:07"
                                << "3 minutes";
    // The year 2012 does not fit in a single decade counted from 2000, so no date is shown. The
    // duration comes from the samples and is unaffected.
    QTest::newRow("old module, no sound date")
        << QDate(2012, 3, 5) << 2 << true
        << "Session: unavailable - Duration: 2 minutes - Name: ANNA"
        << "unavailable"
        << "2 minutes";
}

void TestStats::summaryWords()
{
    QFETCH(QDate, stored);
    QFETCH(int, minutes);
    QFETCH(bool, oldFirmware);
    QFETCH(QString, heading);
    QFETCH(QString, startCell);
    QFETCH(QString, durationCell);
    // Figures follow the locale; this case reads them as the C locale writes them.
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    Session s;
    // The same unit as the start record: minutes since 2000. For 5 March 2010 that is 3716 days *
    // 1440 + 847 = 5351887, where 847 is 14:07.
    s.startMinutes = quint32(QDate(2000, 1, 1).daysTo(stored) * 1440 + 14 * 60 + 7);
    s.start = MinutesToDateTime(s.startMinutes);
    s.name = QStringLiteral("ANNA");
    // Minutes count from 0 without gaps, so the duration equals the row's number of minutes. The
    // first pressure is 4520 in every row, which is why the pressure cell below needs no column of
    // its own.
    for (int m = 0; m < minutes; ++m) {
        MinuteSample sample;
        sample.minute = m;
        sample.pressurePsi = 4520 - 100 * m;
        sample.temperatureF = 70;
        s.samples.append(sample);
    }
    // A fixed day, because the correction of an old module's year depends on the current date.
    // Seen from June 2026, the stored 2006 becomes 2026.
    const QDate today(2026, 6, 1);
    QCOMPARE(SessionHeading(s, oldFirmware, today), heading);
    const QList<QList<SummaryCell>> rows = SummaryRows({s}, 4500, oldFirmware, today, Units::PsiF);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().at(0).text, startCell);
    QCOMPARE(rows.first().at(1).text, durationCell);
    QCOMPARE(rows.first().at(3).text, QStringLiteral("4,520"));
    QLocale::setDefault(before);
}

// Runs with a core application only, so no display is needed. The moc file is included because the
// class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestStats)
#include "tst_datalog_stats.moc"
