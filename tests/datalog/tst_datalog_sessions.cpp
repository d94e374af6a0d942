// Session rules, clean-up, rows, captions, titles, time base and header summaries.
#include "core/datetimeformat.h"
#include "tests/support/datamemoryfixture.h"
#include "datalog/datamemory.h"
#include "datalog/sessions.h"

#include <QtTest>

#include <limits>

using namespace vek;
using vek::test::DataMemoryFixture;
using vek::test::kMarch5th2010At1407;

namespace {

// Narrows each 64-bit minute to int so the result compares with the int lists in the data rows.
// That is enough for the short walks here; longRunOfFullCounters goes past 32 bits and so reads
// its sample's minute directly.
QList<int> Offsets(const Session& s)
{
    QList<int> offsets;
    for (const MinuteSample& m : s.samples)
        offsets << int(m.minute);
    return offsets;
}

// Both ends are included: Range(0, 127) gives 128 values. A `to` below `from` gives an empty list.
QList<int> Range(int from, int to)
{
    QList<int> r;
    for (int i = from; i <= to; ++i)
        r << i;
    return r;
}

// Sends the start and name through the fixture and the decoder instead of filling a Session by
// hand, so the name arrives padded as the module stores it. The tag must follow the start, because
// a tag outside a session is ignored. If nothing decodes, value(0) returns a default Session, and
// the caller's check of the duration fails.
Session SixMinutes(const QDateTime& start, const QString& name = QString())
{
    DataMemoryFixture f;
    f.start(start);
    if (!name.isEmpty())
        f.nameTag(name.toLatin1());
    f.minutes(0, 5);
    const RecordWalk w = DecodeDataMemory(f.bytes(), 0);
    return w.sessions.value(0);
}

}  // namespace

// Qt Test runs a slot once for each row added by the slot of the same name ending in _data, so a
// new rule usually needs only a new row. Most cases build a memory image with the fixture and
// decode it; the long run feeds SessionRules directly.
class TestSessions : public QObject {
    Q_OBJECT
private slots:
    void counterRules_data();
    void counterRules();
    void sessionBoundaries();
    void longRunOfFullCounters();
    void nameTags();
    void rows();
    void oldFirmware_data();
    void oldFirmware();
    void captionsAndTitles_data();
    void captionsAndTitles();
    void timeBase();
    void headerSummary();
};

// A minute's kind byte is 0x80 plus a counter from 0 to 127. After a counter of 127 the base moves
// up by 127, and later counters are added to that base. The duration is the last offset plus one,
// not the number of lines.
void TestSessions::counterRules_data()
{
    QTest::addColumn<QList<int>>("kinds");    // kind bytes after one session start
    QTest::addColumn<QList<int>>("offsets");  // first fields of the minute lines
    QTest::addColumn<QString>("duration");    // empty: the session is dropped

    // The leading 0x81 is refused but does not spoil the session: the 0x80 after it still opens
    // the count at offset 0.
    QTest::newRow("first minute must be 0x80")
        << QList<int>{0x81, 0x80, 0x81} << QList<int>{0, 1} << "2";
    QList<int> k, o;
    // Leaves k with the 128 kinds 0x80 to 0xFF, one full pass of the counter, which the next rows
    // extend.
    for (int c = 0; c <= 127; ++c)
        k << (0x80 | c);
    QTest::newRow("127 then 1") << (k + QList<int>{0x81}) << (Range(0, 127) + QList<int>{128})
                                << "129";
    // A jump is accepted right after 127: 127 + 50 = 177, so the minutes 128 to 176 have no sample
    // and the duration is 178. The same kind of jump elsewhere closes the session, as the gap row
    // shows.
    QTest::newRow("127 then 50") << (k + QList<int>{0x80 | 50}) << (Range(0, 127) + QList<int>{177})
                                 << "178";
    QTest::newRow("127 twice") << (k + QList<int>{0xFF}) << (Range(0, 127) + QList<int>{254})
                               << "255";
    // The second 127 gives 127 + 127 = 254 and moves the base to 254. The 0x80 that follows is
    // therefore 254 + 0, the same offset again, and the duration ends at 256 + 1 = 257.
    QTest::newRow("127 twice, then 0 to 2")
        << (k + QList<int>{0xFF, 0x80, 0x81, 0x82})
        << (Range(0, 127) + QList<int>{254, 254, 255, 256}) << "257";
    // A repeat is kept as a second sample at the same offset, so four samples last only three
    // minutes.
    QTest::newRow("repeated counter")
        << QList<int>{0x80, 0x81, 0x81, 0x82} << QList<int>{0, 1, 1, 2} << "3";
    // Counter 3 after 1 ends the session, and 4 and 5 are refused too although they follow on from
    // 3: a closed session does not resume.
    QTest::newRow("gap closes the session")
        << QList<int>{0x80, 0x81, 0x83, 0x84, 0x85} << QList<int>{0, 1} << "2";
    // A second 0x80 does not open a new session by itself; that takes a start record. Only 0 to 2
    // remain, three minutes.
    QTest::newRow("going back closes the session")
        << QList<int>{0x80, 0x81, 0x82, 0x80, 0x81} << QList<int>{0, 1, 2} << "3";
    QTest::newRow("no 0x80: dropped") << QList<int>{0x81, 0x82, 0xFF} << QList<int>{} << "";
    // 0xFF is also a valid minute kind with counter 127. The rule that the first minute must be
    // 0x80 is what keeps a stretch of erased bytes from turning into a long session.
    QTest::newRow("erased memory after a start") << QList<int>(40, 0xFF) << QList<int>{} << "";
}

void TestSessions::counterRules()
{
    QFETCH(QList<int>, kinds);
    QFETCH(QList<int>, offsets);
    QFETCH(QString, duration);
    DataMemoryFixture f;
    f.start(kMarch5th2010At1407);
    for (int kind : kinds)
        f.kindMinute(quint8(kind));
    const RecordWalk w = DecodeDataMemory(f.bytes(), 0);
    if (duration.isEmpty()) {
        QVERIFY(w.sessions.isEmpty());
        // Separator and start line: refused minutes leave none.
        QCOMPARE(RecordLogLines(w).size(), 2);
        // The start record stays among the typed records even though its session was dropped.
        QCOMPARE(w.records.size(), 1);
        return;
    }
    QCOMPARE(w.sessions.size(), 1);
    QCOMPARE(Offsets(w.sessions[0]), offsets);
    QCOMPARE(QString::number(w.sessions[0].durationMinutes()), duration);
    QCOMPARE(RecordLogLines(w).size(), 2 + offsets.size());
    // The typed records: the start, then each accepted minute with its offset and its session.
    QCOMPARE(w.records.size(), 1 + offsets.size());
    QCOMPARE(w.records[0].kind, kRecSessionStart);
    for (qsizetype i = 0; i < offsets.size(); ++i) {
        QCOMPARE(w.records[1 + i].minute, qint64(offsets[i]));
        QCOMPARE(w.records[1 + i].sessionStartMinutes, quint32(kMarch5th2010At1407));
    }
    // The log line shows the minute's time: start plus offset.
    const QString last = RecordLogLines(w).last();
    // For the row with 127 then 50 this is 14:07 plus 177 minutes, 17:04.
    const QDateTime t = MinutesToDateTime(kMarch5th2010At1407 + offsets.last());
    QVERIFY2(
        last.contains(QStringLiteral("   - ") + RecordTimeText(t) + QStringLiteral("  VEK Data")),
        qPrintable(last));
}

// Walks through what opens, ends and leaves a session alone. Four starts give three sessions,
// because the start at 100 has no minute before the next start replaces it.
void TestSessions::sessionBoundaries()
{
    DataMemoryFixture f;
    f.minutes(0, 2)  // before any start: ignored
        .start(100)
        .start(200)
        .minutes(0, 2)  // first of two starts disappears
        .error()
        .minute(3)  // minutes after an error are ignored
        .start(300)
        .minutes(0, 1)
        .calibration()
        .minutes(2, 3)
        .start(400)
        .minute(0)
        .other(0x00)
        .baseStation()
        .positionTag()
        .minute(1);
    const RecordWalk w = DecodeDataMemory(f.bytes(), 0);
    QCOMPARE(w.sessions.size(), 3);
    QCOMPARE(w.sessions[0].startMinutes, quint32(200));
    QCOMPARE(w.sessions[0].durationMinutes(), qint64(3));
    QCOMPARE(w.sessions[1].startMinutes, quint32(300));
    // Minutes 2 and 3 would continue the count from 1, but the calibration record before them has
    // ended the session, so only two minutes remain.
    QCOMPARE(w.sessions[1].durationMinutes(), qint64(2));
    // The three records between minute 0 and minute 1 neither end the session nor disturb its
    // count.
    QCOMPARE(w.sessions[2].durationMinutes(), qint64(2));
    // Every session start keeps its separator and line in the record log, dropped or not.
    QCOMPARE(RecordLogLines(w).count(QString(49, u'-')), 4);
}

void TestSessions::longRunOfFullCounters()
{
    // Each 0xFF record adds 127 minutes; enough of them pass what a 32-bit count holds. The rules
    // themselves must stay right however long a walk is fed.
    constexpr qint64 kRun = (qint64(std::numeric_limits<qint32>::max()) / 127) + 1000;
    SessionRules rules;
    rules.startSession(kMarch5th2010At1407, QStringLiteral("start"));
    // Stops at 126, so that the first 0xFF of the run below is the next counter in order and not a
    // repeat.
    for (int c = 0; c < 127; ++c)
        QCOMPARE(rules.minute(quint8(0x80 | c)), std::optional<qint64>(c));
    std::optional<qint64> offset;
    for (qint64 i = 0; i < kRun; ++i)
        offset = rules.minute(0xFF);
    const qint64 expected = kRun * 127;  // each 0xFF, the first one too, moves the base by 127
    QVERIFY(offset);
    QCOMPARE(*offset, expected);
    QVERIFY(*offset > std::numeric_limits<qint32>::max());
    QCOMPARE(rules.minute(0x80),
             std::optional<qint64>(expected));  // after 127 the count starts again
    QCOMPARE(rules.minuteTime(*offset), MinutesToDateTime(kMarch5th2010At1407 + expected));
    // minute() only works out the offset; a sample enters the session through appendSample. This
    // one is therefore samples[0], although many minutes were accepted before it.
    rules.appendSample(DecodeMinuteSample(*offset, 23, 0, 100));
    const QList<Session> sessions = rules.finish();
    QCOMPARE(sessions.size(), 1);
    QCOMPARE(sessions[0].samples[0].minute, expected);
    // A single sample still gives the full length, since the duration comes from the last offset
    // and not from the number of samples.
    QCOMPARE(sessions[0].durationMinutes(), expected + 1);
    QVERIFY(MinuteLine(sessions[0].samples[0])
                .startsWith(QString::number(expected) + QLatin1Char(';')));
}

// The first tag inside a session wins, whether it comes before or after the first minute. Tags
// before any start or after an error belong to no session, and a session with a name but no
// minutes is dropped like any other empty one.
void TestSessions::nameTags()
{
    DataMemoryFixture f;
    f.nameTag("OUTSIDE")
        .start(10)
        .minute(0)
        .nameTag("FIRST")
        .nameTag("SECOND")
        .minute(1)
        .start(20)
        .minute(0)
        .error()
        .nameTag("AFTER ERROR")
        .start(30)
        .nameTag("NO MINUTES")
        .start(40)
        .nameTag("BEFORE MINUTES")
        .minute(0);
    const RecordWalk w = DecodeDataMemory(f.bytes(), 0);
    QCOMPARE(w.sessions.size(), 3);
    // Names keep their padding to 18 characters: FIRST is followed by 13 blanks.
    QCOMPARE(w.sessions[0].name, QStringLiteral("FIRST             "));
    QCOMPARE(w.sessions[1].name, QString());
    QCOMPARE(w.sessions[2].name, QStringLiteral("BEFORE MINUTES    "));
    QCOMPARE(w.sessions[0].durationMinutes(), qint64(2));
}

void TestSessions::rows()
{
    DataMemoryFixture f;
    f.start(kMarch5th2010At1407)
        .nameTag("ANNA")
        .minutes(0, 5)
        .start(kMarch5th2010At1407 + 60)
        .minute(0);
    const QList<Session> sessions = DecodeDataMemory(f.bytes(), 0).sessions;

    const QList<SessionRow> table = SessionTableRows(sessions);
    QCOMPARE(table.size(), 2);
    QCOMPARE(table[0].caption, QStringLiteral("201003051407"));
    // The bytes 51 A9 CF read high byte first are 5,351,887, the start in minutes since 2000 that
    // the fourth item shows in decimal.
    QCOMPARE(table[0].subItems,
             (QStringList{QStringLiteral("05.03.2010 14:07"),
                          QStringLiteral("[64]  -  01 51 A9 CF  - 05.03.2010 14:07"),
                          QStringLiteral("6"), QStringLiteral("5351887"),
                          QStringLiteral("ANNA              ")}));
    QCOMPARE(table[0].minuteLines.size(), 6);
    QCOMPARE(table[1].caption, QStringLiteral("201003051507"));

    // The firmware is passed as current, so the start is shown as stored and the date given as
    // today does not alter it.
    const QList<SessionRow> list =
        SessionListRows(sessions, false, QDate(2020, 1, 1), QLocale::c());
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].caption, QStringLiteral("05.03.2010 14:07 - 6 min."));
    QCOMPARE(list[0].subItems, (QStringList{QStringLiteral("5351887"), QStringLiteral("6"),
                                            QStringLiteral("ANNA              ")}));
    QCOMPARE(list[0].minuteLines, MinuteLines(sessions[0]));
    QCOMPARE(list[1].caption, QStringLiteral("05.03.2010 15:07 - 1 min."));
    QCOMPARE(SessionTitle(sessions[0], false, QDate(2020, 1, 1), QLocale::c()),
             QStringLiteral(
                 "Session: 05 Mar 2010 14:07 - Duration: 6 minutes - Name: ANNA              "));
}

void TestSessions::oldFirmware_data()
{
    QTest::addColumn<quint8>("major");
    QTest::addColumn<quint8>("minor");
    QTest::addColumn<bool>("old");
    QTest::newRow("2.11") << quint8(0x02) << quint8(0x11) << true;
    QTest::newRow("3.12") << quint8(0x03) << quint8(0x12) << true;
    QTest::newRow("1.30") << quint8(0x01) << quint8(0x30) << true;
    QTest::newRow("0.0") << quint8(0x00) << quint8(0x00) << true;
    QTest::newRow("2.12") << quint8(0x02) << quint8(0x12) << false;
    QTest::newRow("3.13") << quint8(0x03) << quint8(0x13) << false;
    QTest::newRow("4.0") << quint8(0x04) << quint8(0x00) << false;
}

void TestSessions::oldFirmware()
{
    QFETCH(quint8, major);
    QFETCH(quint8, minor);
    QFETCH(bool, old);
    const QDate today(2014, 3, 1);
    DataMemoryFixture f;
    f.header()
        .setFirmware(major, minor)
        .start(QDateTime(QDate(2004, 3, 5), QTime(14, 7)))
        .minutes(0, 5);
    const DataMemoryContent c = LoadDataMemory(f.bytes());
    QCOMPARE(c.oldFirmware, old);
    const QList<SessionRow> rows =
        SessionListRows(c.walk.sessions, c.oldFirmware, today, QLocale::c());
    QCOMPARE(rows.size(), 1);
    // Window 8 March 2004 to 8 March 2014: the stored 2004 becomes 2014.
    QCOMPARE(rows[0].caption, old ? QStringLiteral("05.03.2014 14:07 - 6 min.")
                                  : QStringLiteral("05.03.2004 14:07 - 6 min."));
    // The chart's time base is never corrected.
    QCOMPARE(c.walk.sessions[0].start, QDateTime(QDate(2004, 3, 5), QTime(14, 7), Qt::UTC));
}

// With old firmware a stored year of 2010 or later has no usable date. An earlier one is moved
// forward in steps of ten years until it falls in the decade that ends seven days after today.
void TestSessions::captionsAndTitles_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<bool>("old");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("localeName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("title");

    const QDateTime march2010(QDate(2010, 3, 5), QTime(14, 7));
    const QDateTime march2004(QDate(2004, 3, 5), QTime(14, 7));
    QTest::newRow("current firmware") << march2010 << false << QDate(2014, 3, 1) << "C"
                                      << ""
                                      << "05.03.2010 14:07 - 6 min."
                                      << "Session: 05 Mar 2010 14:07 - Duration: 6 minutes";
    QTest::newRow("with name")
        << march2010 << false << QDate(2014, 3, 1) << "C"
        << "BOB"
        << "05.03.2010 14:07 - 6 min."
        << "Session: 05 Mar 2010 14:07 - Duration: 6 minutes - Name: BOB               ";
    QTest::newRow("old, 2010 is unavailable")
        << QDateTime(QDate(2010, 1, 1), QTime(8, 0)) << true << QDate(2014, 3, 1) << "C"
        << ""
        << "unavailable - 6 min."
        << "Session: unavailable - Duration: 6 minutes";
    // Inside the window from 8 March 2004 to 8 March 2014 already, so nothing is added.
    QTest::newRow("old, 31 December 2009 is still a date")
        << QDateTime(QDate(2009, 12, 31), QTime(23, 59)) << true << QDate(2014, 3, 1) << "C"
        << ""
        << "31.12.2009 23:59 - 6 min."
        << "Session: 31 Dec 2009 23:59 - Duration: 6 minutes";
    QTest::newRow("old, unavailable with name")
        << QDateTime(QDate(2012, 6, 1), QTime(8, 0)) << true << QDate(2014, 3, 1) << "C"
        << "X"
        << "unavailable - 6 min."
        << "Session: unavailable - Duration: 6 minutes - Name: X                 ";
    QTest::newRow("old, brought forward a decade")
        << march2004 << true << QDate(2014, 3, 1) << "C"
        << ""
        << "05.03.2014 14:07 - 6 min."
        << "Session: 05 Mar 2014 14:07 - Duration: 6 minutes";
    QTest::newRow("old, window start counts as inside")
        << QDateTime(QDate(2004, 3, 8), QTime(0, 5)) << true << QDate(2014, 3, 1) << "C"
        << ""
        << "08.03.2004 00:05 - 6 min."
        << "Session: 08 Mar 2004 00:05 - Duration: 6 minutes";
    // The window starts on 8 June 2015: 2001 and 2011 both lie before it, so two steps are needed
    // to reach 2021.
    QTest::newRow("old, two decades")
        << QDateTime(QDate(2001, 12, 31), QTime(23, 59)) << true << QDate(2025, 6, 1) << "C"
        << ""
        << "31.12.2021 23:59 - 6 min."
        << "Session: 31 Dec 2021 23:59 - Duration: 6 minutes";
    // 2018 has no 29 February, so the day falls back to the 28th.
    QTest::newRow("old, 29 February into a common year")
        << QDateTime(QDate(2008, 2, 29), QTime(6, 30)) << true << QDate(2019, 1, 1) << "C"
        << ""
        << "28.02.2018 06:30 - 6 min."
        << "Session: 28 Feb 2018 06:30 - Duration: 6 minutes";
    // The window ends on 8 January 2008, before the stored date. Dates are only moved forward,
    // never back, so this one stays.
    QTest::newRow("old, clock before the stored date: shown as stored")
        << QDateTime(QDate(2009, 6, 1), QTime(10, 0)) << true << QDate(2008, 1, 1) << "C"
        << ""
        << "01.06.2009 10:00 - 6 min."
        << "Session: 01 Jun 2009 10:00 - Duration: 6 minutes";
    QTest::newRow("old, US short date") << march2004 << true << QDate(2014, 3, 1) << "en_US"
                                        << ""
                                        << "03/05/2014 14:07 - 6 min."
                                        << "Session: 05 Mar 2014 14:07 - Duration: 6 minutes";
    // The caption of current firmware has the day first in every locale. The title reads that text
    // by the locale's date format, and when this fails it uses the whole caption in place of the
    // date and duration.
    QTest::newRow("US date format cannot read the start text")
        << march2010 << false << QDate(2014, 3, 1) << "en_US"
        << "Z"
        << "05.03.2010 14:07 - 6 min."
        << "Session: 05.03.2010 14:07 - 6 min. - Name: Z                 ";
}

void TestSessions::captionsAndTitles()
{
    QFETCH(QDateTime, start);
    QFETCH(bool, old);
    QFETCH(QDate, today);
    QFETCH(QString, localeName);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, title);
    const QLocale locale = localeName == QLatin1String("C") ? QLocale::c() : QLocale(localeName);
    const Session s = SixMinutes(start, name);
    QCOMPARE(s.durationMinutes(), qint64(6));
    const QList<SessionRow> rows = SessionListRows({s}, old, today, locale);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].caption, caption);
    QCOMPARE(SessionCaption(s, old, today, locale), caption);
    QCOMPARE(SessionTitle(s, old, today, locale), title);
    // The typed start as shown says what the caption says.
    const std::optional<QDateTime> shown = ShownStart(s, old, today);
    if (caption.startsWith(u"unavailable")) {
        QVERIFY(!shown);
    } else {
        QVERIFY(shown);
        // The caption follows the locale only for old firmware; otherwise it has the fixed form,
        // whose first ten characters are the date.
        const QString date =
            old ? FormatShortDate(shown->date(), locale) : RecordTimeText(*shown).left(10);
        QCOMPARE(date + u' ' + shown->toString(u"hh:mm"),
                 caption.section(QStringLiteral(" - "), 0, 0));
    }
}

void TestSessions::timeBase()
{
    const QDateTime base = MinutesToDateTime(kMarch5th2010At1407);
    QCOMPARE(RecordTimeText(base), QStringLiteral("05.03.2010 14:07"));
    Session s;
    s.start = base;
    MinuteSample m;
    m.minute = 5;
    QCOMPARE(s.sampleTime(m).toString(u"hh:mm:ss"), QStringLiteral("14:12:00"));
    m.minute = 1440;
    // 1,440 minutes are a full day, so the date must move on and not only the clock.
    QCOMPARE(s.sampleTime(m).date(), QDate(2010, 3, 6));
    QCOMPARE(RecordTimeText(MinutesToDateTime(0)), QStringLiteral("01.01.2000 00:00"));
    // The largest start three bytes can hold: 16,777,215 minutes are 11,650 days and 1,215
    // minutes, which is 20:15.
    QCOMPARE(RecordTimeText(MinutesToDateTime(0xFFFFFF)), QStringLiteral("24.11.2031 20:15"));
}

void TestSessions::headerSummary()
{
    HeaderSummary h =
        MakeHeaderSummary(true, QStringLiteral("4711"), QStringLiteral("05.03.2010"),
                          QStringLiteral("14:30"), 12, 345, true, QStringLiteral("T"));
    QCOMPARE(h.serial, QStringLiteral("4711"));
    QCOMPARE(h.uploadTime, QStringLiteral("05.03.2010 14:30"));
    QCOMPARE(h.cumulativePressurizations, QStringLiteral("12"));
    QCOMPARE(h.cumulativeTime, QStringLiteral("345 minutes"));
    // With both flags set the tag is hidden, and the text passed for it is dropped as well.
    QVERIFY(!h.tagVisible);
    QCOMPARE(h.tag, QString());

    // Without a header the texts become dashes, while the counters still print as numbers.
    h = MakeHeaderSummary(false, QString(), QString(), QString(), 0, 0, false, QString());
    QCOMPARE(h.serial, QStringLiteral("----"));
    QCOMPARE(h.uploadTime, QStringLiteral("----"));
    QCOMPARE(h.cumulativeTime, QStringLiteral("0 minutes"));
    QVERIFY(h.tagVisible);
    QCOMPARE(h.tag, QString());
}

// Runs the tests on a core application, without a display. The moc include after it is needed
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSessions)
#include "tst_datalog_sessions.moc"
