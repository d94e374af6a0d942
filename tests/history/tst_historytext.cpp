// The words the History tool and veklink-cli share, and the texts the history stores for its
// record kinds: a database or a queue file written by an earlier program must still read the same.
#include "history/historyimport.h"
#include "history/historytext.h"

#include <QtTest>

using namespace vek;

// Pins down, word for word, texts that stored records and two programs depend on, without opening
// a database. Where a test has a data table, QtTest fills it first and then runs the test once per
// row; the tests share no state, so their order does not matter. The kind and action tests go from
// the enum to its stored text and from that text to the title, while the session and import tests
// fill a struct by hand and compare the text made from it. Both enums are declared as metatypes to
// serve as column types.
Q_DECLARE_METATYPE(vek::HistoryKind)
Q_DECLARE_METATYPE(vek::HistoryAction)

class TestHistoryText : public QObject {
    Q_OBJECT

private slots:
    // The stored text of each kind and the title both programs show for it.
    void kinds_data()
    {
        // The values streamed into each row must follow the order of these columns, and QFETCH
        // finds a column by its name and type.
        QTest::addColumn<HistoryKind>("kind");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("title");
        QTest::newRow("read") << HistoryKind::Read << "read"
                              << "Read Settings";
        QTest::newRow("write") << HistoryKind::Write << "write"
                               << "Write Settings";
        QTest::newRow("download") << HistoryKind::Download << "download"
                                  << "Download";
        QTest::newRow("tag") << HistoryKind::Tag << "tag"
                             << "Tag write";
        // A service record is told by its action.
        QTest::newRow("service") << HistoryKind::Service << "service"
                                 << "service";
    }

    void kinds()
    {
        QFETCH(HistoryKind, kind);
        QFETCH(QString, stored);
        QFETCH(QString, title);
        QCOMPARE(QString(HistoryKindText(kind)), stored);
        // The record carries its kind as the stored text, not as the enum, so both the text and
        // the is() test are checked.
        HistoryRecord r = NewHistoryRecord(kind, QStringLiteral("tester"));
        QCOMPARE(r.kind, stored);
        QVERIFY(r.is(kind));
        // Through the queue file and back.
        const std::optional<HistoryRecord> back = HistoryRecord::fromJson(r.toJson());
        // Reading back gives an optional; a failed check leaves the test here, before the empty
        // result is dereferenced.
        QVERIFY(back);
        QCOMPARE(back->kind, stored);
        // Only the kind is set. With no action to name it, a service row falls back to the title
        // "service".
        HistoryEventRow row;
        row.kind = stored;
        QCOMPARE(HistoryEventTitle(row), title);
    }

    void actions_data()
    {
        QTest::addColumn<HistoryAction>("action");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("title");
        QTest::newRow("selftest") << HistoryAction::SelfTest << "selftest"
                                  << "Selftest";
        QTest::newRow("calibration") << HistoryAction::Calibration << "calibration"
                                     << "Start Calibration";
        QTest::newRow("reset") << HistoryAction::Reset << "reset"
                               << "Reset Instrument";
        QTest::newRow("clearlog") << HistoryAction::ClearLog << "clearlog"
                                  << "Clear Log Data Memory";
    }

    void actions()
    {
        QFETCH(HistoryAction, action);
        QFETCH(QString, stored);
        QFETCH(QString, title);
        QCOMPARE(QString(HistoryActionText(action)), stored);
        HistoryEventRow row;
        row.kind = HistoryKindText(HistoryKind::Service);
        row.action = stored;
        QCOMPARE(HistoryEventTitle(row), title);
        // The same text as an SQL literal gains only the single quotes: selftest becomes
        // 'selftest'.
        QCOMPARE(SqlLiteral(HistoryActionText(action)), u'\'' + stored + u'\'');
    }

    // A session's cells as both the tool's list and history show give them.
    void sessionRow()
    {
        StoredSession s;
        s.serial = QStringLiteral("123456");
        s.start = QDateTime(QDate(2026, 3, 20), QTime(10, 30));
        // The same clock reading as the start, but marked UTC where the start is local time; the
        // row must print 10:30 unshifted.
        s.shown = QDateTime(QDate(2026, 3, 20), QTime(10, 30), Qt::UTC);
        s.downloads = {3, 7};
        // The stored list has a comma before and after each name. The outer commas must not yield
        // empty entries in the cell.
        s.alarms = QStringLiteral(",temperaturealarm,manualalarm,");
        const SessionRowText row = SessionRowOf(s, QDate(2026, 12, 14));
        QCOMPARE(row.start, QStringLiteral("2026-03-20 10:30"));
        QCOMPARE(row.downloads, QStringLiteral("3, 7"));
        QCOMPARE(row.alarms, QStringLiteral("Temperature Alarm, Manual Alarm"));
        s.downloads.clear();
        // A lone comma is a list without names and must give an empty cell.
        s.alarms = QStringLiteral(",");
        const SessionRowText bare = SessionRowOf(s, QDate(2026, 12, 14));
        QCOMPARE(bare.downloads, QString());
        QCOMPARE(bare.alarms, QString());
    }

    // The import's message: the files the collection could not take come first; past 15 the rest
    // is counted.
    void importReport_data()
    {
        QTest::addColumn<int>("collected");
        QTest::addColumn<int>("skipped");
        QTest::addColumn<QString>("tail");
        QTest::newRow("none") << 0 << 0 << QString();
        QTest::newRow("both") << 1 << 1
                              << QStringLiteral("\r\rSkipped:\rfolder 0: gone\rfile 0: cut");
        // The 5 folder problems and files 0 to 9 fill the 15 places; files 10 to 14 are the 5 that
        // are only counted.
        QTest::newRow("many") << 5 << 15 << QStringLiteral("\rfile 9: cut\r... and 5 more");
    }

    void importReport()
    {
        QFETCH(int, collected);
        QFETCH(int, skipped);
        QFETCH(QString, tail);
        ImportSummary sum;
        sum.files = 20;
        sum.imported = 4;
        // Four digits, to show the thousands separator: 1203 is printed as 1,203.
        sum.newSessions = 1203;
        QStringList collectProblems;
        for (int i = 0; i < collected; ++i)
            collectProblems << QStringLiteral("folder %1: gone").arg(i);
        for (int i = 0; i < skipped; ++i)
            sum.problems << QStringLiteral("file %1: cut").arg(i);
        const QString text = ImportReportText(sum, collectProblems);
        // The head still says 0 unreadable when problems are listed: that count is not taken from
        // the length of the list.
        QVERIFY2(text.startsWith(QStringLiteral("Imported 4 data logs: 1,203 new sessions, 0 "
                                                "already known, 0 unreadable")),
                 qPrintable(text));
        QVERIFY2(text.endsWith(tail), qPrintable(text));
        // Every text ends with an empty tail, so the check above proves nothing for that row; the
        // whole text must equal the summary's own.
        if (tail.isEmpty())
            QCOMPARE(text, sum.text());
    }
};

// No widgets are used, so the test runs without a display.
QTEST_GUILESS_MAIN(TestHistoryText)
#include "tst_historytext.moc"
