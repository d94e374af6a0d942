// The session chart on its own: where a session's minutes land, and which of them label the time
// axis (round minutes of the clock) when a long session is zoomed into and panned.
#include "core/datetimeformat.h"
#include "viewer/chart.h"
#include "viewer/chartparts.h"
#include "datalog/sessions.h"

#include <QtTest>
#include <cmath>

using namespace vek;

namespace {

// Minutes at the given offsets; pressure and flags vary with the offset.
Session SessionAt(const QList<qint64>& offsets)
{
    Session s;
    s.start = MinutesToDateTime(5351887);  // 2010-03-05 14:07
    for (qint64 m : offsets) {
        MinuteSample x;
        x.minute = m;
        x.pressurePsi = int(4500 - m % 4500);
        x.temperatureF = int(60 + m % 100);
        x.radioLink = true;
        x.motionAlarm = m % 7 == 0;
        s.samples.append(x);
    }
    return s;
}

QList<qint64> Minutes(qint64 count)
{
    QList<qint64> m;
    for (qint64 i = 0; i < count; ++i)
        m.append(i);
    return m;
}

}  // namespace

class TestSessionChart : public QObject {
    Q_OBJECT
private slots:
    void minutesLandAtTheirTimes_data();
    void minutesLandAtTheirTimes();
    void timeLabelsFollowThePoints_data();
    void timeLabelsFollowThePoints();
    void timeLabelStepIsARoundMinute_data();
    void timeLabelStepIsARoundMinute();
};

void TestSessionChart::minutesLandAtTheirTimes_data()
{
    QTest::addColumn<QList<qint64>>("offsets");
    QTest::newRow("three minutes") << QList<qint64>{0, 1, 2};
    QTest::newRow("a gap in the minutes") << QList<qint64>{0, 1, 5, 127, 128};
    QTest::newRow("long session") << Minutes(20000);
}

void TestSessionChart::minutesLandAtTheirTimes()
{
    QFETCH(QList<qint64>, offsets);
    const Session s = SessionAt(offsets);
    SessionChart chart;
    chart.resize(1000, 650);
    chart.plotSession(s);
    const qsizetype n = offsets.size();
    int alarms = 0;
    for (int number = 1; number <= SessionChart::kSeriesCount; ++number)
        QCOMPARE(chart.series(number)->dataCount(), n);
    for (qsizetype i = 0; i < n; ++i) {
        const QDateTime t = s.sampleTime(s.samples.at(i));
        QCOMPARE(chart.series(1)->data()->at(int(i))->key, double(t.toSecsSinceEpoch()));
        QCOMPARE(chart.series(1)->data()->at(int(i))->value, double(s.samples.at(i).pressurePsi));
        QCOMPARE(chart.series(2)->data()->at(int(i))->value, double(s.samples.at(i).temperatureF));
        alarms += s.samples.at(i).motionAlarm ? 1 : 0;
    }
    QCOMPARE(chart.valueCount(3), int(n));  // radio link all along
    QCOMPARE(chart.valueCount(9), alarms);
    QCOMPARE(chart.valueCount(4), 0);

    const QStringList pressureLabels = chart.pointLabels(1);
    const QStringList flagLabels = chart.pointLabels(9);
    QCOMPARE(pressureLabels.size(), n);
    const QDateTime last = s.sampleTime(s.samples.last());
    QCOMPARE(pressureLabels.last(), last.toString(LongTimeFormat()));
    QCOMPARE(flagLabels.last(),
             last.toString(QStringLiteral("hh") + TimeSeparator() + QStringLiteral("mm")));

    // A second session replaces the first one whole.
    chart.plotSession(SessionAt({3}));
    QCOMPARE(chart.series(1)->dataCount(), 1);
    QCOMPARE(chart.pointLabels(2), QStringList{s.start.addSecs(180).toString(LongTimeFormat())});
}

void TestSessionChart::timeLabelsFollowThePoints_data()
{
    // The shown part of the session, in minutes from its start.
    QTest::addColumn<int>("minutes");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::newRow("whole short session") << 30 << -1.0 << 30.0;
    QTest::newRow("whole long session") << 20000 << -100.0 << 20100.0;
    QTest::newRow("start of a long one") << 20000 << -0.5 << 300.0;
    QTest::newRow("middle, off the points") << 20000 << 9876.3 << 10321.7;
    QTest::newRow("middle, panned a little") << 20000 << 9901.3 << 10346.7;
    QTest::newRow("end of a long one") << 20000 << 19500.0 << 20005.0;
    QTest::newRow("a few minutes") << 20000 << 5000.5 << 5004.5;
    QTest::newRow("past the end") << 20000 << 20100.0 << 20200.0;
}

void TestSessionChart::timeLabelsFollowThePoints()
{
    QFETCH(int, minutes);
    QFETCH(double, from);
    QFETCH(double, to);
    const Session s = SessionAt(Minutes(minutes));
    SessionChart chart;
    chart.resize(1000, 650);
    chart.plotSession(s);
    const double startKey = double(s.start.toSecsSinceEpoch());
    const QCPRange range(startKey + from * 60, startKey + to * 60);
    chart.timeAxis()->setRange(range);
    chart.replot();

    const QVector<double> ticks = chart.timeAxis()->tickVector();
    const QVector<QString> labels = chart.timeAxis()->tickVectorLabels();
    QCOMPARE(labels.size(), ticks.size());
    const QStringList pointLabels = chart.pointLabels(1);
    QList<qsizetype> shown;  // indices of the labelled points inside the range
    for (qsizetype i = 0; i < ticks.size(); ++i) {
        // Every label is a point's own time.
        const double minute = (ticks.at(i) - startKey) / 60.0;
        QCOMPARE(minute, std::round(minute));
        QVERIFY(minute >= 0 && minute < minutes);
        QCOMPARE(labels.at(i), pointLabels.at(qsizetype(minute)));
        if (range.contains(ticks.at(i)))
            shown.append(qsizetype(minute));
    }
    const qsizetype inRange = std::count_if(
        s.samples.cbegin(), s.samples.cend(),
        [&](const MinuteSample& m) { return range.contains(startKey + double(m.minute) * 60); });
    if (inRange == 0) {
        QVERIFY(shown.isEmpty());
        return;
    }
    // Some labels, never more than the axis has room for.
    QVERIFY2(!shown.isEmpty() && shown.size() <= 1000 / 110 + 1,
             qPrintable(QString::number(shown.size())));
    // Round minutes of the clock (14:10, 14:15, …, not minutes counted from the start at
    // 14:07), so that panning keeps them, and none of those inside the range is left out.
    const QList<qsizetype> roundSteps{1,   2,   5,   10,  15,   30,   60,  120,
                                      180, 240, 360, 720, 1440, 2880, 4320};
    const qsizetype step = shown.size() > 1 ? shown.at(1) - shown.at(0) : 1;
    QVERIFY2(roundSteps.contains(step), qPrintable(QString::number(step)));
    const qint64 startMinute = s.start.toSecsSinceEpoch() / 60;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        QCOMPARE((startMinute + shown.at(i)) % step, 0);
        if (i > 0)
            QCOMPARE(shown.at(i) - shown.at(i - 1), step);
    }
    QVERIFY(!range.contains(startKey + double(shown.first() - step) * 60)
            || shown.first() - step < 0);
    QVERIFY(!range.contains(startKey + double(shown.last() + step) * 60)
            || shown.last() + step >= minutes);
}

void TestSessionChart::timeLabelStepIsARoundMinute_data()
{
    // The shown span over the axis' width, and the room a label needs.
    QTest::addColumn<double>("spanMinutes");
    QTest::addColumn<int>("axisPixels");
    QTest::addColumn<int>("gapPixels");
    QTest::addColumn<int>("step");
    QTest::newRow("two minutes") << 2.0 << 800 << 110 << 1;
    QTest::newRow("ten minutes") << 10.0 << 800 << 110 << 2;
    QTest::newRow("half an hour") << 30.0 << 800 << 110 << 5;
    QTest::newRow("45 minutes") << 45.0 << 800 << 110 << 10;
    QTest::newRow("an hour") << 60.0 << 800 << 110 << 10;
    QTest::newRow("an hour, narrow") << 60.0 << 500 << 110 << 15;
    QTest::newRow("two hours") << 120.0 << 800 << 110 << 30;
    QTest::newRow("five hours") << 300.0 << 800 << 110 << 60;
    QTest::newRow("five hours, wide") << 300.0 << 1800 << 110 << 30;
    QTest::newRow("eight hours") << 480.0 << 800 << 110 << 120;
    QTest::newRow("a day") << 1440.0 << 800 << 110 << 240;
    QTest::newRow("exactly five") << 40.0 << 480 << 60 << 5;
    QTest::newRow("two weeks") << 20160.0 << 800 << 110 << 2880;
    QTest::newRow("half a year") << 262800.0 << 800 << 110 << 40320;
}

// Labels on the clock's round minutes for any zoom: the smallest of 1, 2, 5, 10, 15, 30 and 60
// minutes (then hours and days) that keeps them a label's room apart.
void TestSessionChart::timeLabelStepIsARoundMinute()
{
    QFETCH(double, spanMinutes);
    QFETCH(int, axisPixels);
    QFETCH(int, gapPixels);
    QFETCH(int, step);
    const double secondsPerPixel = spanMinutes * 60.0 / axisPixels;
    QCOMPARE(TimeLabelStepMinutes(secondsPerPixel, gapPixels), step);
    // The labels at that step lie on minutes of the clock that are multiples of it, and no
    // closer than the room asked for.
    const double start = double(MinutesToDateTime(5351887).toSecsSinceEpoch());  // 14:07
    const QCPRange range(start + 1, start + spanMinutes * 60.0);
    const QVector<double> ticks = RoundMinuteTicks(range, start, start + 1e9, step);
    QVERIFY(!ticks.isEmpty() || spanMinutes < step);
    for (qsizetype i = 0; i < ticks.size(); ++i) {
        QVERIFY(range.contains(ticks.at(i)));
        QCOMPARE(qint64(ticks.at(i)) % (qint64(step) * 60), 0);
        if (i > 0)
            QVERIFY((ticks.at(i) - ticks.at(i - 1)) / secondsPerPixel >= gapPixels);
    }
    QVERIFY(!range.contains(ticks.value(0, range.lower) - step * 60.0));
}

QTEST_MAIN(TestSessionChart)
#include "tst_sessionchart.moc"
