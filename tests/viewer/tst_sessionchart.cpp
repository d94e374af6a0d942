// The session chart on its own: where a session's minutes land, and which of them label the time
// axis when a long session is zoomed into and panned.
#include "core/datetimeformat.h"
#include "viewer/chart.h"
#include "viewer/sessions.h"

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
    chart.PlotSession(s);
    const qsizetype n = offsets.size();
    int alarms = 0;
    for (int number = 1; number <= SessionChart::kSeriesCount; ++number)
        QCOMPARE(chart.Series(number)->dataCount(), n);
    for (qsizetype i = 0; i < n; ++i) {
        const QDateTime t = s.SampleTime(s.samples.at(i));
        QCOMPARE(chart.Series(1)->data()->at(int(i))->key, double(t.toSecsSinceEpoch()));
        QCOMPARE(chart.Series(1)->data()->at(int(i))->value, double(s.samples.at(i).pressurePsi));
        QCOMPARE(chart.Series(2)->data()->at(int(i))->value, double(s.samples.at(i).temperatureF));
        alarms += s.samples.at(i).motionAlarm ? 1 : 0;
    }
    QCOMPARE(chart.ValueCount(3), int(n));  // radio link all along
    QCOMPARE(chart.ValueCount(9), alarms);
    QCOMPARE(chart.ValueCount(4), 0);

    const QStringList pressureLabels = chart.PointLabels(1);
    const QStringList flagLabels = chart.PointLabels(9);
    QCOMPARE(pressureLabels.size(), n);
    const QDateTime last = s.SampleTime(s.samples.last());
    QCOMPARE(pressureLabels.last(), last.toString(LongTimeFormat()));
    QCOMPARE(flagLabels.last(),
             last.toString(QStringLiteral("hh") + TimeSeparator() + QStringLiteral("mm")));

    // A second session replaces the first one whole.
    chart.PlotSession(SessionAt({3}));
    QCOMPARE(chart.Series(1)->dataCount(), 1);
    QCOMPARE(chart.PointLabels(2), QStringList{s.start.addSecs(180).toString(LongTimeFormat())});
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
    chart.PlotSession(s);
    const double startKey = double(s.start.toSecsSinceEpoch());
    const QCPRange range(startKey + from * 60, startKey + to * 60);
    chart.TimeAxis()->setRange(range);
    chart.replot();

    const QVector<double> ticks = chart.TimeAxis()->tickVector();
    const QVector<QString> labels = chart.TimeAxis()->tickVectorLabels();
    QCOMPARE(labels.size(), ticks.size());
    const QStringList pointLabels = chart.PointLabels(1);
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
    // Every step-th point counted from the session's first, so that panning keeps them, and
    // none of those inside the range is left out.
    const qsizetype step = shown.size() > 1 ? shown.at(1) - shown.at(0) : 1;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        QCOMPARE(shown.at(i) % step, 0);
        if (i > 0)
            QCOMPARE(shown.at(i) - shown.at(i - 1), step);
    }
    QVERIFY(!range.contains(startKey + double(shown.first() - step) * 60)
            || shown.first() - step < 0);
    QVERIFY(!range.contains(startKey + double(shown.last() + step) * 60)
            || shown.last() + step >= minutes);
}

QTEST_MAIN(TestSessionChart)
#include "tst_sessionchart.moc"
