// A session's events as the report lists them: every alarm run, the evacuation call and its
// confirmation, each loss and return of the radio link, in time order with clock times.
#include "datalog/sessionevents.h"

#include <QtTest>

using namespace vek;

Q_DECLARE_METATYPE(vek::Session)

namespace {

// One sample a line: its minute, whether the link is up, and the alarms on.
struct Minute {
    qint64 minute;
    bool link;
    quint8 alarms;  // kMotion | kTemperature | kEvacuation | kConfirmed
};
constexpr quint8 kMotion = 1, kTemperature = 2, kEvacuation = 4, kConfirmed = 8;

Session Built(std::initializer_list<Minute> minutes)
{
    Session s;
    s.start = QDateTime(QDate(2026, 10, 2), QTime(14, 7));
    for (const Minute& m : minutes) {
        MinuteSample sample;
        sample.minute = m.minute;
        sample.pressurePsi = 4000;
        sample.radioLink = m.link;
        sample.motionAlarm = m.alarms & kMotion;
        sample.temperatureAlarm = m.alarms & kTemperature;
        sample.evacuation = m.alarms & kEvacuation;
        sample.evacuationConfirmed = m.alarms & kConfirmed;
        s.samples.append(sample);
    }
    return s;
}

}  // namespace

class TestSessionEvents : public QObject {
    Q_OBJECT
private slots:
    void inTimeOrder_data();
    void inTimeOrder();
};

void TestSessionEvents::inTimeOrder_data()
{
    QTest::addColumn<Session>("session");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("quiet") << Built({{0, true, 0}, {1, true, 0}}) << QStringList();
    // The motion alarm comes first in the legend's order of alarms, yet the temperature alarm
    // began two minutes before it.
    QTest::newRow("alarms of two kinds")
        << Built(
               {{0, true, 0}, {1, true, kTemperature}, {2, true, kTemperature}, {3, true, kMotion}})
        << QStringList{QStringLiteral("14:08  Temperature Alarm, 2 minutes (from minute 1)"),
                       QStringLiteral("14:10  Motion Alarm, 1 minute (from minute 3)")};
    // Lost at minutes 2 and 3, back at 4; the evacuation called at 3 and confirmed at 5.
    QTest::newRow("radio and evacuation")
        << Built({{0, true, 0},
                  {1, true, 0},
                  {2, false, 0},
                  {3, false, kEvacuation},
                  {4, true, kEvacuation},
                  {5, true, kEvacuation | kConfirmed}})
        << QStringList{QStringLiteral("14:09  Radio link lost, 2 minutes (from minute 2)"),
                       QStringLiteral("14:10  Evacuation, 3 minutes (from minute 3)"),
                       QStringLiteral("14:11  Radio link regained (minute 4)"),
                       QStringLiteral("14:12  Evacuation confirmed, 1 minute (from minute 5)")};
    // In one minute the alarm stands before the link.
    QTest::newRow("same minute")
        << Built({{0, true, 0}, {1, false, kEvacuation}, {2, true, 0}})
        << QStringList{QStringLiteral("14:08  Evacuation, 1 minute (from minute 1)"),
                       QStringLiteral("14:08  Radio link lost, 1 minute (from minute 1)"),
                       QStringLiteral("14:09  Radio link regained (minute 2)")};
    // Without the link from the first minute to the last: lost, never regained.
    QTest::newRow("never up") << Built({{0, false, 0}, {1, false, 0}, {2, false, 0}})
                              << QStringList{QStringLiteral(
                                     "14:07  Radio link lost, 3 minutes (from minute 0)")};
    // Minutes without a record say nothing of the link: the loss lasts its recorded minute and
    // the link is back at the next record that has it.
    QTest::newRow("gap in a loss")
        << Built({{0, true, 0}, {2, false, 0}, {6, true, 0}})
        << QStringList{QStringLiteral("14:09  Radio link lost, 1 minute (from minute 2)"),
                       QStringLiteral("14:13  Radio link regained (minute 6)")};
    // Past midnight the clock starts again at 00.
    Session late = Built({{0, true, 0}, {60, true, kMotion}});
    late.start = QDateTime(QDate(2026, 10, 2), QTime(23, 30));
    QTest::newRow("past midnight")
        << late << QStringList{QStringLiteral("00:30  Motion Alarm, 1 minute (from minute 60)")};
}

void TestSessionEvents::inTimeOrder()
{
    QFETCH(Session, session);
    QFETCH(QStringList, events);
    QStringList texts;
    for (const SessionEvent& e : SessionEvents(session))
        texts << e.text();
    QCOMPARE(texts, events);
}

QTEST_APPLESS_MAIN(TestSessionEvents)
#include "tst_datalog_events.moc"
