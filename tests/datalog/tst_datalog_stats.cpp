// Session statistics: small sessions built for each rule, every fixture against a computation of
// its own from the minute lines, the cylinder type and the alarm runs the chart shades.
#include "sim/device.h"
#include "tests/support/datamemoryfixture.h"
#include "datalog/datamemory.h"
#include "datalog/sessionstats.h"
#include "datalog/sessionsummary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QtTest>

#include <cmath>

using namespace vek;
using vek::test::DataMemoryFixture;
using vek::test::kMarch5th2010At1407;

Q_DECLARE_METATYPE(vek::StatsOptions)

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
    QList<QStringList> rows;
    for (const QString& l : lines)
        rows << l.split(QLatin1Char(';'));
    const auto num = [](const QStringList& r, int field) { return r.at(field).toLongLong(); };
    const qint64 start = num(rows.first(), 9), end = num(rows.last(), 9);
    const qint64 firstMin = num(rows.first(), 0), lastMin = num(rows.last(), 0);
    qint64 lo = start, hi = start, hot = num(rows.first(), 1), lost = 0;
    QSet<qint64> distinct;
    for (const QStringList& r : rows) {
        lo = qMin(lo, num(r, 9));
        hi = qMax(hi, num(r, 9));
        hot = qMax(hot, num(r, 1));
        lost += num(r, 2);
        distinct.insert(num(r, 0));
    }
    // Field of each alarm in the line: b1 (motion) is field 8, b6 (confirmed) field 3.
    const QList<QPair<const char*, int>> fields = {
        {"motionAlarm", 8},     {"manualAlarm", 7}, {"temperatureAlarm", 6},
        {"lowBatteryAlarm", 5}, {"evacuation", 4},  {"evacuationConfirmed", 3}};
    QJsonObject alarms;
    QHash<QString, qint64> firsts;
    for (const auto& [key, field] : fields) {
        qint64 count = 0;
        QJsonValue first(QJsonValue::Null);
        for (const QStringList& r : rows) {
            if (num(r, field) != 1)
                continue;
            if (count++ == 0) {
                first = QJsonValue(num(r, 0));
                firsts.insert(QLatin1String(key), num(r, 0));
            }
        }
        alarms.insert(QLatin1String(key), QJsonObject{{"minutes", count}, {"firstMinute", first}});
    }
    const bool both = firsts.contains("evacuation") && firsts.contains("evacuationConfirmed")
                      && firsts["evacuationConfirmed"] >= firsts["evacuation"];

    // Cylinders: a rise above a tenth of the type (300 psi when unknown) starts one.
    const qint64 step = rated ? *rated : 3000;
    QJsonArray cylinders;
    QList<int> cylinderOf;
    qint64 used = 0, cylMinutes = 0;
    bool fits = true;
    qsizetype begin = 0;
    for (qsizetype i = 0; i <= rows.size(); ++i) {
        if (i < rows.size() && (i == 0 || (num(rows[i], 9) - num(rows[i - 1], 9)) * 10 <= step)) {
            cylinderOf << int(cylinders.size());
            continue;
        }
        if (i > 0) {
            const QStringList &b = rows[begin], &e = rows[i - 1];
            cylinders.append(QJsonObject{{"startMinute", num(b, 0)},
                                         {"endMinute", num(e, 0)},
                                         {"startPsi", num(b, 9)},
                                         {"endPsi", num(e, 9)},
                                         {"usedPsi", num(b, 9) - num(e, 9)}});
            used += num(b, 9) - num(e, 9);
            cylMinutes += num(e, 0) - num(b, 0);
            fits = fits && !(rated && num(b, 9) * 10 > *rated * 11);
        }
        begin = i;
        if (i < rows.size())
            cylinderOf << int(cylinders.size());
    }
    // The 2 % rule, low air at 33 %, and the estimate ten minutes ahead of it.
    std::optional<qsizetype> drawn, low;
    const qint64 lowPsi = rated ? std::lround(*rated * 0.33) : -1;  // -1: none
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!drawn && num(rows[i], 9) * 100 <= start * 98)
            drawn = i;
        if (!low && lowPsi >= 0 && num(rows[i], 9) <= lowPsi)
            low = i;
    }
    QJsonValue error(QJsonValue::Null);
    if (low) {
        const qint64 lowMin = num(rows[*low], 0);
        qsizetype at = -1;
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (num(rows[i], 0) <= lowMin - 10)
                at = i;
        for (qsizetype j = at - 1; drawn && at >= *drawn && j >= 0; --j) {
            if (cylinderOf[j] != cylinderOf[at])
                break;
            const qint64 dt = num(rows[at], 0) - num(rows[j], 0);
            if (dt < 5)
                continue;
            const double rate = double(num(rows[j], 9) - num(rows[at], 9)) / double(dt);
            if (rate > 0 && num(rows[at], 9) > lowPsi) {
                const double left = std::round(double(num(rows[at], 9) - lowPsi) / rate * 10) / 10;
                error = std::round((left - double(lowMin - num(rows[at], 0))) * 10) / 10;
            }
            break;
        }
    }
    const auto minuteAt = [&](const std::optional<qsizetype>& i) {
        return i ? QJsonValue(num(rows[*i], 0)) : QJsonValue(QJsonValue::Null);
    };
    const bool toLow = low && drawn && num(rows[*low], 0) >= num(rows[*drawn], 0);
    return QJsonObject{
        {"durationMin", duration.toLongLong()},
        {"startPsi", start},
        {"endPsi", end},
        {"minPsi", lo},
        {"maxPsi", hi},
        {"airUsedPsi", used},
        {"meanRatePsiPerMin",
         OrNull(cylMinutes != 0, std::round(double(used) / double(cylMinutes) * 10) / 10)},
        {"gapMinutes", lastMin - firstMin + 1 - distinct.size()},
        {"maxTemperatureF", hot},
        {"alarms", alarms},
        {"radioLostMinutes", lost},
        {"evacuationResponseMin",
         both ? QJsonValue(firsts["evacuationConfirmed"] - firsts["evacuation"])
              : QJsonValue(QJsonValue::Null)},
        {"ratedPsi", rated ? QJsonValue(*rated) : QJsonValue(QJsonValue::Null)},
        {"usedPercent", OrNull(rated.has_value() && fits,
                               std::round(double(used) / (rated ? *rated : 1) * 1000) / 10)},
        {"cylinders", cylinders},
        {"ratedPsiFits", fits},
        {"airDrawStartMinute", minuteAt(drawn)},
        {"lowAirPsi", lowPsi >= 0 ? QJsonValue(lowPsi) : QJsonValue(QJsonValue::Null)},
        {"lowAirMinute", minuteAt(low)},
        {"minutesToLowAir", toLow ? QJsonValue(num(rows[*low], 0) - num(rows[*drawn], 0))
                                  : QJsonValue(QJsonValue::Null)},
        {"predictionErrorMin", error},
        {"airUsedLitres", QJsonValue(QJsonValue::Null)},
        {"meanRateLitresPerMin", QJsonValue(QJsonValue::Null)},
    };
}

QByteArray SimImage()
{
    return sim::GenerateDataMemoryImage();
}

// The first member of `want` that `got` holds otherwise, as "key: {"key":got}"; empty if none.
QString FirstMismatch(const QJsonObject& got, const QJsonObject& want)
{
    for (auto it = want.begin(); it != want.end(); ++it)
        if (got.value(it.key()) != it.value())
            return it.key() + QStringLiteral(": ")
                   + QString::fromUtf8(QJsonDocument(QJsonObject{{it.key(), got.value(it.key())}})
                                           .toJson(QJsonDocument::Compact));
    return QString();
}

// Figures as written in the US ("3,000 psi") while it lives, whatever the system's locale.
struct UsFigures {
    UsFigures() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~UsFigures() { QLocale::setDefault(before); }
    const QLocale before;
};

// (minute, psi) pairs; the air figures look at nothing else.
using Readings = QList<QPair<qint64, int>>;

// A session started at 14:07 holding those readings.
Session Built(const Readings& readings)
{
    Session s;
    s.startMinutes = kMarch5th2010At1407;
    s.start = MinutesToDateTime(s.startMinutes);
    for (const auto& [minute, psi] : readings) {
        MinuteSample m;
        m.minute = minute;
        m.pressurePsi = psi;
        m.temperatureF = 70;
        m.radioLink = true;
        s.samples.append(m);
    }
    return s;
}

// Readings from `from` to `to` falling by `perMinute` from `startPsi`.
Readings Falling(qint64 from, qint64 to, int startPsi, int perMinute)
{
    Readings r;
    for (qint64 m = from; m <= to; ++m)
        r.append({m, startPsi - int(m - from) * perMinute});
    return r;
}

StatsOptions Options(int ratedPsi, double freeAirLitres = 0)
{
    StatsOptions o;
    if (ratedPsi > 0)
        o.ratedPsi = ratedPsi;
    if (freeAirLitres > 0)
        o.freeAirLitres = freeAirLitres;
    return o;
}

// "-" for none, else the value with one decimal: "15.1/25.0", "-/9.0", "-/-".
QString TimeLeftCells(const SessionStats& st)
{
    const auto cell = [](const std::optional<double>& v) {
        return v ? QString::number(*v, 'f', 1) : QStringLiteral("-");
    };
    QStringList cells;
    for (const SampleTimeLeft& t : st.timeLeft)
        cells << cell(t.toLowAirMin) + u'/' + cell(t.toEmptyMin);
    return cells.join(u' ');
}

}  // namespace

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
    void airRules_data();
    void airRules();
    void timeLeft_data();
    void timeLeft();
    void airTexts_data();
    void airTexts();
    void summaryLowAir_data();
    void summaryLowAir();
    void airSentences_data();
    void airSentences();
    void summaryWords_data();
    void summaryWords();
};

void TestStats::rules_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("expected");  // the keys that matter for the case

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
    QTest::newRow("rate and share rounded to one decimal")
        << Started(0xBB)
               .minute(0, 23, 0, 4500)
               .minute(1, 23, 0, 4400)
               .minute(2, 23, 0, 4320)
               .minute(3, 23, 0, 4270)
               .bytes()
        // A 3,000 psi type does not fit a session at 4,500 psi: no share (it read 7.7 %).
        << QByteArray(R"({"durationMin":4,"airUsedPsi":230,"meanRatePsiPerMin":76.7,
        "minPsi":4270,"maxPsi":4500,"ratedPsi":3000,"ratedPsiFits":false,"usedPercent":null})");
    // A counter pass followed by a jump: minutes 128 to 176 hold no record.
    QTest::newRow("gap") << Started().minutes(0, 127).minute(50, 23, 0, 2000).bytes()
                         << QByteArray(R"({"durationMin":178,"gapMinutes":49,"startPsi":3000,
        "endPsi":2000,"minPsi":2000,"airUsedPsi":1000,"meanRatePsiPerMin":5.6,"usedPercent":22.2})");
    QTest::newRow("repeated counter is no gap")
        << Started().minute(0).minute(1).minute(1).minute(2).bytes()
        << QByteArray(R"({"durationMin":3,"gapMinutes":0,"meanRatePsiPerMin":0})");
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
    QTest::newRow("evacuation without confirmation")
        << Started().minute(0).minute(1, 23, kEvac).minute(2, 23, kEvac).bytes()
        << QByteArray(R"({"evacuationResponseMin":null})");
    QTest::newRow("confirmation before evacuation")
        << Started().minute(0, 23, kConfirmed).minute(1, 23, kEvac).bytes()
        << QByteArray(R"({"evacuationResponseMin":null})");
    QTest::newRow("confirmed in the same minute")
        << Started().minute(0).minute(1, 23, kEvac | kConfirmed).bytes()
        << QByteArray(R"({"evacuationResponseMin":0})");
    QTest::newRow("unknown cylinder byte")
        << Started(0x01).minute(0, 23, 0, 4000).minute(1, 23, 0, 3000).bytes()
        << QByteArray(R"({"ratedPsi":null,"usedPercent":null,"airUsedPsi":1000})");
    QTest::newRow("2216 psi cylinder")
        << Started(0x00).minute(0, 23, 0, 2200).minute(1, 23, 0, 1900).bytes()
        << QByteArray(R"({"ratedPsi":2216,"usedPercent":13.5,"meanRatePsiPerMin":300})");
    // 2,000 to 4,000 psi rises by more than 450 psi: two cylinders of one reading each, nothing
    // used and no minute to rate (it read -2,000 psi as start - end).
    QTest::newRow("refilled: a fresh cylinder")
        << Started().minute(0, 23, 0, 2000).minute(1, 23, 0, 4000).bytes()
        << QByteArray(R"({"airUsedPsi":0,"meanRatePsiPerMin":null,"usedPercent":0,
        "cylinders":[{"startMinute":0,"endMinute":0,"startPsi":2000,"endPsi":2000,"usedPsi":0},
                     {"startMinute":1,"endMinute":1,"startPsi":4000,"endPsi":4000,"usedPsi":0}]})");
}

void TestStats::rules()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, expected);
    const QJsonObject want = QJsonDocument::fromJson(expected).object();
    QVERIFY2(!want.isEmpty(), "expected JSON does not parse");
    const QJsonObject got = Stats(file);
    QCOMPARE(got.keys(), [] {
        QStringList k = SessionStatsKeys();
        k.sort();
        return k;
    }());
    QCOMPARE(FirstMismatch(got, want), QString());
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
    s.startMinutes = quint32(QDate(2000, 1, 1).daysTo(stored) * 1440 + 14 * 60 + 7);
    s.start = MinutesToDateTime(s.startMinutes);
    s.name = QStringLiteral("ANNA");
    for (int m = 0; m < minutes; ++m) {
        MinuteSample sample;
        sample.minute = m;
        sample.pressurePsi = 4520 - 100 * m;
        sample.temperatureF = 70;
        s.samples.append(sample);
    }
    const QDate today(2026, 6, 1);
    QCOMPARE(SessionHeading(s, oldFirmware, today), heading);
    const QList<QList<SummaryCell>> rows =
        SummaryRows({s}, Options(4500), oldFirmware, today, Units::PsiF);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().at(0).text, startCell);
    QCOMPARE(rows.first().at(1).text, durationCell);
    QCOMPARE(rows.first().at(3).text, QStringLiteral("4,520"));
    QLocale::setDefault(before);
}

// Every air rule on a small session, the figures worked by hand. Rated 3,000 psi: a change is a
// rise of more than 300 psi, low air is 990 psi (33 %), air is drawn at 98 % of the first reading.
void TestStats::airRules_data()
{
    QTest::addColumn<Readings>("readings");
    QTest::addColumn<StatsOptions>("options");
    QTest::addColumn<QByteArray>("expected");  // the keys that matter for the case

    // 4,500 rated: the rise of 600 psi at minute 3 is above 450. Used 600 + 200 = 800 psi over
    // 2 + 1 minutes: 266.7 psi/min, 800 / 4,500 = 17.8 %. 98 % of 4,500 is 4,410: minute 1.
    QTest::newRow("a change")
        << Readings{{0, 4500}, {1, 4200}, {2, 3900}, {3, 4500}, {4, 4300}} << Options(4500)
        << QByteArray(R"({"airUsedPsi":800,"meanRatePsiPerMin":266.7,"usedPercent":17.8,
        "cylinders":[{"startMinute":0,"endMinute":2,"startPsi":4500,"endPsi":3900,"usedPsi":600},
                     {"startMinute":3,"endMinute":4,"startPsi":4500,"endPsi":4300,"usedPsi":200}],
        "ratedPsiFits":true,"airDrawStartMinute":1,"lowAirPsi":1485,"lowAirMinute":null,
        "minutesToLowAir":null,"predictionErrorMin":null})");
    // Rises of 900 and 500 psi: 1,000 + 400 + 200 = 1,600 psi over 3 minutes, 533.3 psi/min,
    // 53.3 % (above the start - end of 200 psi by the two fresh cylinders).
    QTest::newRow("two changes")
        << Readings{{0, 3000}, {1, 2000}, {2, 2900}, {3, 2500}, {4, 3000}, {5, 2800}}
        << Options(3000)
        << QByteArray(R"({"airUsedPsi":1600,"meanRatePsiPerMin":533.3,"usedPercent":53.3,
        "cylinders":[{"startMinute":0,"endMinute":1,"startPsi":3000,"endPsi":2000,"usedPsi":1000},
                     {"startMinute":2,"endMinute":3,"startPsi":2900,"endPsi":2500,"usedPsi":400},
                     {"startMinute":4,"endMinute":5,"startPsi":3000,"endPsi":2800,"usedPsi":200}]})");
    // A rise of exactly 450 psi (10 % of 4,500) is no change: start - end as ever, 100 psi over
    // 3 minutes. 98 % of 4,000 is 3,920, reached at minute 1.
    QTest::newRow("a rise at the threshold")
        << Readings{{0, 4000}, {1, 3600}, {2, 4050}, {3, 3900}} << Options(4500)
        << QByteArray(R"({"airUsedPsi":100,"meanRatePsiPerMin":33.3,"usedPercent":2.2,
        "cylinders":[{"startMinute":0,"endMinute":3,"startPsi":4000,"endPsi":3900,"usedPsi":100}],
        "airDrawStartMinute":1})");
    // 98 % of 4,500 is 4,410: 4,420 is not yet air drawn; nothing left to tell either.
    QTest::newRow("no air drawn")
        << Readings{{0, 4500}, {1, 4460}, {2, 4420}, {3, 4420}, {8, 4420}} << Options(4500)
        << QByteArray(R"({"airDrawStartMinute":null,"lowAirMinute":null,"minutesToLowAir":null,
        "predictionErrorMin":null,"airUsedPsi":80})");
    // Exactly 98 % counts: 3,920 of 4,000 at minute 2.
    QTest::newRow("air drawn at exactly 98 %")
        << Readings{{0, 4000}, {1, 3930}, {2, 3920}} << Options(3000)
        << QByteArray(R"({"airDrawStartMinute":2,"ratedPsiFits":false,"usedPercent":null})");
    // 100 psi a minute from 3,000: 990 psi is passed at minute 21 (900 psi; 1,000 at minute 20).
    // Drawn from minute 1 (2,900 <= 2,940): 20 minutes to low air. Ten minutes before, at
    // minute 11 (1,900 psi), the rate over minute 6 is 100 psi/min: (1,900 - 990) / 100 = 9.1
    // minutes against the 10 that remained: -0.9.
    QTest::newRow("low air reached")
        << Falling(0, 22, 3000, 100) << Options(3000)
        << QByteArray(R"({"airUsedPsi":2200,"meanRatePsiPerMin":100,"usedPercent":73.3,
        "airDrawStartMinute":1,"lowAirPsi":990,"lowAirMinute":21,"minutesToLowAir":20,
        "predictionErrorMin":-0.9})");
    // 50 psi a minute to minute 6, then 200 a minute: low air at minute 17 (800 psi). No sample
    // at minute 7: the estimate of minute 6 (2,700 psi) counts, at the rate over minute 1
    // (2,950): 50 psi/min, (2,700 - 990) / 50 = 34.2 minutes against the 11 that remained:
    // 23.2, the estimate of a steady rate that then grew. Drawn from minute 2 (2,900 <= 2,940).
    QTest::newRow("rate grew before low air: the latest estimate ten minutes ahead")
        << (Falling(0, 6, 3000, 50)
            + Readings{{11, 2000}, {12, 1800}, {13, 1600}, {14, 1400}, {15, 1200}, {17, 800}})
        << Options(3000)
        << QByteArray(R"({"lowAirMinute":17,"minutesToLowAir":15,"airDrawStartMinute":2,
        "predictionErrorMin":23.2})");
    // 4,500 rated: low air is 1,485 psi, below 1,400 at once. Drawn from minute 1 (1,350 <=
    // 1,372), after low air: no minutes to tell.
    QTest::newRow("low air at the first sample")
        << Falling(0, 6, 1400, 50) << Options(4500)
        << QByteArray(R"({"lowAirPsi":1485,"lowAirMinute":0,"minutesToLowAir":null,
        "airDrawStartMinute":1,"predictionErrorMin":null})");
    QTest::newRow("low air at 25 %") << Falling(0, 23, 3000, 100) << [] {
        StatsOptions o = Options(3000);
        o.lowAirPercent = 25;
        return o;
    }() << QByteArray(R"({"lowAirPsi":750,"lowAirMinute":23,"minutesToLowAir":22})");
    // Unknown type: a change is a rise of more than 300 psi; a rise of 300 is none. Used 100 +
    // 110 psi over 3 + 1 minutes.
    QTest::newRow("unknown cylinder")
        << Readings{{0, 3000}, {1, 2800}, {2, 3100}, {3, 2900}, {4, 3210}, {5, 3100}}
        << Options(0, 1800)
        << QByteArray(R"({"ratedPsi":null,"usedPercent":null,"ratedPsiFits":true,"lowAirPsi":null,
        "lowAirMinute":null,"airUsedPsi":210,"meanRatePsiPerMin":52.5,"airUsedLitres":null,
        "cylinders":[{"startMinute":0,"endMinute":3,"startPsi":3000,"endPsi":2900,"usedPsi":100},
                     {"startMinute":4,"endMinute":5,"startPsi":3210,"endPsi":3100,"usedPsi":110}]})");
    // 4,500 psi on a type of 3,000: above 3,300 (110 %), so no share and no litres.
    QTest::newRow("a misfit type")
        << Readings{{0, 4500}, {1, 4400}, {2, 4300}} << Options(3000, 1200)
        << QByteArray(R"({"ratedPsiFits":false,"usedPercent":null,"airUsedPsi":200,
        "airUsedLitres":null,"meanRateLitresPerMin":null,"ratedPsi":3000})");
    QTest::newRow("110 % still fits") << Readings{{0, 3300}, {1, 3200}} << Options(3000)
                                      << QByteArray(R"({"ratedPsiFits":true,"usedPercent":3.3})");
    // 3,500 of 4,500 psi of 1,800 L: 1,400 L over 40 minutes, 35 L/min.
    QTest::newRow("litres")
        << Readings{{0, 4500}, {40, 1000}} << Options(4500, 1800)
        << QByteArray(R"({"airUsedLitres":1400,"meanRateLitresPerMin":35,"usedPercent":77.8})");
}

void TestStats::airRules()
{
    QFETCH(Readings, readings);
    QFETCH(StatsOptions, options);
    QFETCH(QByteArray, expected);
    const QJsonObject want = QJsonDocument::fromJson(expected).object();
    QVERIFY2(!want.isEmpty(), "expected JSON does not parse");
    const std::optional<SessionStats> st = ComputeSessionStats(Built(readings), options);
    QVERIFY(st);
    const QJsonObject got = SessionStatsJson(*st);
    QCOMPARE(FirstMismatch(got, want), QString());
}

// Minutes left at each sample as "to low air/to empty", "-" for none. Rated 3,000: low air 990.
void TestStats::timeLeft_data()
{
    QTest::addColumn<Readings>("readings");
    QTest::addColumn<int>("ratedPsi");
    QTest::addColumn<QString>("expected");
    // Minute 5: the rate over minute 0 is 100 psi/min; (2,500 - 990) / 100 = 15.1, 2,500 / 100 =
    // 25.0. At minute 10 the rate over minute 5 is still 100: 10.1 and 20.0.
    QTest::newRow("steady")
        << Falling(0, 10, 3000, 100) << 3000
        << "-/- -/- -/- -/- -/- 15.1/25.0 14.1/24.0 13.1/23.0 12.1/22.0 11.1/21.0 10.1/20.0";
    // Minute 8 goes back to minute 2 (the latest at least 5 earlier): 600 psi in 6 minutes.
    // Minute 9 to minute 2 as well: 700 in 7. Minutes 1 and 2 have nothing 5 minutes back.
    QTest::newRow("a gap inside the rate window")
        << Readings{{0, 3000}, {1, 2900}, {2, 2800}, {8, 2200}, {9, 2100}} << 3000
        << "-/- -/- -/- 12.1/22.0 11.1/21.0";
    // Minutes 6 to 10 are on the second cylinder, which has nothing 5 minutes back; minute 11
    // (2,400 psi) goes back to minute 6 (2,900): 100 psi/min again, 14.1 and 24.0. Minute 5 on
    // the first (1,500 psi): 5.1 and 15.0.
    QTest::newRow("the window stays on its cylinder")
        << (Falling(0, 5, 2000, 100) + Falling(6, 11, 2900, 100)) << 3000
        << "-/- -/- -/- -/- -/- 5.1/15.0 -/- -/- -/- -/- -/- 14.1/24.0";
    // At or below low air only the time to empty: 900 / 100.
    QTest::newRow("below low air")
        << Falling(16, 21, 1400, 100) << 3000 << "-/- -/- -/- -/- -/- -/9.0";
    // Not drawn (4,420 is above 98 % of 4,500), so no estimate though it falls.
    QTest::newRow("not drawn") << Readings{{0, 4500}, {5, 4420}, {10, 4420}} << 4500
                               << "-/- -/- -/-";
    // Drawn at minute 1, but minute 6 holds the pressure of minute 1: no rate, no estimate.
    QTest::newRow("steady pressure")
        << Readings{{0, 3000}, {1, 2900}, {6, 2900}} << 3000 << "-/- -/- -/-";
    QTest::newRow("unknown cylinder: time to empty only")
        << Falling(0, 5, 3000, 100) << 0 << "-/- -/- -/- -/- -/- -/25.0";
}

void TestStats::timeLeft()
{
    QFETCH(Readings, readings);
    QFETCH(int, ratedPsi);
    QFETCH(QString, expected);
    const std::optional<SessionStats> st = ComputeSessionStats(Built(readings), Options(ratedPsi));
    QVERIFY(st);
    QCOMPARE(TimeLeftCells(*st), expected);
}

// What the viewer and the report say of the air, in both units.
void TestStats::airTexts_data()
{
    QTest::addColumn<Readings>("readings");
    QTest::addColumn<StatsOptions>("options");
    QTest::addColumn<int>("units");
    QTest::addColumn<QString>("misfit");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("litres");
    const Readings misfit{{0, 4500}, {1, 4400}};
    QTest::newRow("misfit in psi")
        << misfit << Options(3000) << int(Units::PsiF)
        << "The cylinder type set when the data was read (3,000 psi) does not fit this session "
           "(it starts at 4,500 psi)."
        << ""
        << "";
    // 3,000 psi is 206.8 bar, 4,500 psi 310.3 bar.
    QTest::newRow("misfit in bar")
        << misfit << Options(3000) << int(Units::BarC)
        << "The cylinder type set when the data was read (206.8 bar) does not fit this session "
           "(it starts at 310.3 bar)."
        << ""
        << "";
    // Started at 14:07: the fresh cylinders start at minutes 2 and 4.
    QTest::newRow("two changes") << Readings{{0, 3000}, {1, 2000}, {2, 2900}, {3, 2500}, {4, 3000}}
                                 << Options(3000) << int(Units::PsiF) << ""
                                 << "cylinder changed at 14:09 and 14:11"
                                 << "";
    QTest::newRow("one change, litres")
        << Readings{{0, 4500}, {20, 2230}, {44, 4410}, {60, 3020}} << Options(4500, 1800)
        << int(Units::PsiF) << ""
        << "cylinder changed at 14:51"
        // 2,270 + 1,390 = 3,660 psi of 4,500 at 1,800 L: 1,464 L over 36 minutes, 40.7 L/min.
        << "about 1,460 L, 41 L/min";
    QTest::newRow("no litres without the capacity")
        << Readings{{0, 4500}, {20, 2230}} << Options(4500) << int(Units::PsiF) << ""
        << ""
        << "";
}

void TestStats::airTexts()
{
    QFETCH(Readings, readings);
    QFETCH(StatsOptions, options);
    QFETCH(int, units);
    QFETCH(QString, misfit);
    QFETCH(QString, change);
    QFETCH(QString, litres);
    const UsFigures figures;
    const Session s = Built(readings);
    const std::optional<SessionStats> st = ComputeSessionStats(s, options);
    QVERIFY(st);
    QCOMPARE(RatedPressureMisfitText(*st, Units(units)), misfit);
    QCOMPARE(CylinderChangeText(s, *st), change);
    QCOMPARE(LitresText(*st), litres);
}

// The Summary's low-air cell, before the alarms: the module's clock time (started at 14:07).
void TestStats::summaryLowAir_data()
{
    QTest::addColumn<int>("ratedPsi");
    QTest::addColumn<QString>("cell");
    // 100 psi a minute from 3,000: 990 psi passed at minute 21, 14:28.
    QTest::newRow("reached") << 3000 << "14:28";
    // Low air at 1,485 psi of a 4,500 psi type: first passed at minute 16 (1,400 psi), 14:23.
    QTest::newRow("another type") << 4500 << "14:23";
    QTest::newRow("unknown type") << 0 << "\u2013";
}

void TestStats::summaryLowAir()
{
    QFETCH(int, ratedPsi);
    QFETCH(QString, cell);
    const QList<QList<SummaryCell>> rows =
        SummaryRows({Built(Falling(0, 22, 3000, 100))}, Options(ratedPsi), false, QDate(2026, 6, 1),
                    Units::PsiF);
    QCOMPARE(SummaryColumnTitles(Units::PsiF).at(8), QStringLiteral("Low air"));
    QCOMPARE(rows.value(0).value(8).text, cell);
    const QList<QList<SummaryCell>> steady = SummaryRows(
        {Built(Falling(0, 3, 3000, 100))}, Options(3000), false, QDate(2026, 6, 1), Units::PsiF);
    QCOMPARE(steady.value(0).value(8).text, QStringLiteral("not reached"));
}

// The viewer's, decode's and the report's first lines of figures, with and without the session's
// clock at hand.
void TestStats::airSentences_data()
{
    QTest::addColumn<Readings>("readings");
    QTest::addColumn<StatsOptions>("options");
    QTest::addColumn<bool>("withClock");
    QTest::addColumn<QStringList>("lines");
    // 2,270 + 1,390 psi over 20 + 16 minutes: 101.7 psi/min, 81.3 % of 4,500; 1,464 L of 1,800.
    const Readings changed{{0, 4500}, {20, 2230}, {44, 4410}, {60, 3020}};
    QTest::newRow("a change, litres")
        << changed << Options(4500, 1800) << true
        << QStringList{
               "Air used: 3,660 psi (81.3 % of a 4,500 psi cylinder) in 61 minutes, "
               "101.7 psi/min, about 1,460 L, 41 L/min; cylinder changed at 14:51",
               "Air drawn from minute 20; low air (1,485 psi) not reached"};
    QTest::newRow("a change by its minute")
        << changed << Options(4500) << false
        << QStringList{
               "Air used: 3,660 psi (81.3 % of a 4,500 psi cylinder) in 61 minutes, "
               "101.7 psi/min; cylinder changed at minute 44",
               "Air drawn from minute 20; low air (1,485 psi) not reached"};
    QTest::newRow("misfit, no air drawn")
        << Readings{{0, 4500}, {1, 4480}} << Options(3000) << true
        << QStringList{"Air used: 20 psi in 2 minutes, 20.0 psi/min",
                       "The cylinder type set when the data was read (3,000 psi) does not fit "
                       "this session (it starts at 4,500 psi).",
                       "No air drawn (the pressure stayed above 98 % of its first reading)"};
    QTest::newRow("low air reached")
        << Falling(0, 22, 3000, 100) << Options(3000) << true
        << QStringList{
               "Air used: 2,200 psi (73.3 % of a 3,000 psi cylinder) in 23 minutes, "
               "100.0 psi/min",
               "Air drawn from minute 1; low air (990 psi) at minute 21, 20 minutes later"};
}

void TestStats::airSentences()
{
    QFETCH(Readings, readings);
    QFETCH(StatsOptions, options);
    QFETCH(bool, withClock);
    QFETCH(QStringList, lines);
    const UsFigures figures;
    const Session s = Built(readings);
    const std::optional<SessionStats> st = ComputeSessionStats(s, options);
    QVERIFY(st);
    const QStringList got =
        withClock ? StatsSentences(s, *st, Units::PsiF) : StatsSentences(*st, Units::PsiF);
    QCOMPARE(got.mid(0, lines.size()), lines);
}

// Runs with a core application only, so no display is needed. The moc file is included because the
// class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestStats)
#include "tst_datalog_stats.moc"
