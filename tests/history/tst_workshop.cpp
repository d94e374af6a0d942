// The workshop's rules without a database: what falls due and when, the roster file, the checks
// typed on the command line, and the register folded from its changes.
#include "history/workshop.h"

#include "codec/taglayout.h"

#include <QtTest>

using namespace vek;

namespace {

// One instrument as a row of the dueRules table writes it, mostly as text. FactsOf() turns it into
// the DueFacts that DueItems() reads. It stays an aggregate so that a row can brace-initialise
// just the leading fields: Instrument{} has no cylinder, no service and pass set to true.
struct Instrument {
    QString kind;    // cylinder kind; empty: none registered
    QString made;    // YYYY-MM or empty
    QString tested;  // YYYY-MM or empty
    QDate serviced;  // invalid: no service on record
    bool pass = true;
};

// Serial and set are fixed, since the due rules tests look at one instrument at a time;
// dueListIsOldestFirst() overwrites the serial to tell three apart.
DueFacts FactsOf(const Instrument& i, const DueRules& rules)
{
    DueFacts f;
    f.entry.serial = QStringLiteral("1001");
    f.entry.set = QStringLiteral("BA-07");
    // An empty kind is not passed to CylinderKindOf(), so the entry keeps its default of no
    // cylinder and no cylinder item can fall due.
    if (!i.kind.isEmpty())
        f.entry.cylinderKind = CylinderKindOf(i.kind);
    // Empty text parses to no month. The row "steel never tested" depends on that: without a
    // tested month the rule has to count from the month of making.
    f.entry.cylinderMade = YearMonth::parse(i.made);
    f.entry.cylinderTested = YearMonth::parse(i.tested);
    if (i.serviced.isValid()) {
        ServiceRecord s;
        s.serial = f.entry.serial;
        s.date = i.serviced;
        s.pass = i.pass;
        // The next due date is filled in even for a failed service. In the row "failed service" it
        // lies 364 days ahead, yet the expected due date is the service's own date, so the failure
        // has to outweigh this field.
        s.nextDue = i.serviced.addDays(rules.serviceIntervalDays);
        f.lastService = s;
    }
    return f;
}

// "what due status" of each item; due "-" for none.
QStringList Brief(const QList<DueItem>& items)
{
    // The reason is left out of the brief form; dueRules() compares it separately, and for the
    // first item only.
    QStringList out;
    for (const DueItem& i : items)
        out << QStringLiteral("%1 %2 %3")
                   .arg(DueWhatText(i.what),
                        i.due ? i.due->toString(Qt::ISODate) : QStringLiteral("-"),
                        DueStatusText(i.status));
    return out;
}

}  // namespace

// QTest carries table cells as QVariant, so addColumn and QFETCH need Instrument to be a known
// metatype. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Instrument)

class TestWorkshop : public QObject {
    Q_OBJECT

private slots:
    // The rows probe the edges of each rule around 2026-06-15. With the window of 30 days that
    // dueRules() passes, the last date still listed is 2026-07-15.
    void dueRules_data()
    {
        QTest::addColumn<Instrument>("instrument");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("reason");  // of the first item

        const QDate today(2026, 6, 15);
        // Serviced on 2026-06-05, so next due on 2027-06-05, far outside the window. The cylinder
        // rows use it to keep a service item out of their expected lists.
        const QDate recent = today.addDays(-10);  // a service that is not due
        QTest::newRow("never serviced")
            << Instrument{} << today << QStringList{"service - due"} << "no service on record";
        QTest::newRow("serviced 364 days ago")
            << Instrument{{}, {}, {}, today.addDays(-364)} << today
            << QStringList{"service 2026-06-16 due"} << "last service 2025-06-16";
        // The edge between the two statuses: an item due today is still "due", and it turns
        // "overdue" the day after, as the next row shows.
        QTest::newRow("serviced 365 days ago: due today")
            << Instrument{{}, {}, {}, today.addDays(-365)} << today
            << QStringList{"service 2026-06-15 due"} << "last service 2025-06-15";
        QTest::newRow("serviced 366 days ago")
            << Instrument{{}, {}, {}, today.addDays(-366)} << today
            << QStringList{"service 2026-06-14 overdue"} << "last service 2025-06-14";
        // 2025-08-19 plus 365 days is 2026-08-19, 65 days ahead and so not listed.
        QTest::newRow("serviced 300 days ago: beyond the window")
            << Instrument{{}, {}, {}, today.addDays(-300)} << today << QStringList{} << "";
        QTest::newRow("failed service: due at once")
            << Instrument{{}, {}, {}, today.addDays(-1), false} << today
            << QStringList{"service 2026-06-14 overdue"} << "last service 2026-06-14 failed";
        // The interval is counted in days, not as a calendar year: 2024-02-29 plus 365 days is
        // 2025-02-28, so no 29 February is needed in the year after.
        QTest::newRow("leap day service, on its day")
            << Instrument{{}, {}, {}, QDate(2024, 2, 29)} << QDate(2025, 2, 28)
            << QStringList{"service 2025-02-28 due"} << "last service 2024-02-29";
        QTest::newRow("leap day service, the day after")
            << Instrument{{}, {}, {}, QDate(2024, 2, 29)} << QDate(2025, 3, 1)
            << QStringList{"service 2025-02-28 overdue"} << "last service 2024-02-29";

        // Months are held without a day, and an item falls due on the first of its month: 2021-06
        // plus 60 months gives 2026-06-01, which is 14 days past on 2026-06-15.
        QTest::newRow("steel tested 60 months ago")
            << Instrument{"steel", "2015-01", "2021-06", recent} << today
            << QStringList{"cylinder-test 2026-06-01 overdue"}
            << "steel cylinder last tested 2021-06";
        QTest::newRow("steel test falls due within the window")
            << Instrument{"steel", "2015-01", "2021-07", recent} << today
            << QStringList{"cylinder-test 2026-07-01 due"} << "steel cylinder last tested 2021-07";
        // 2021-08 plus 60 months is 2026-08-01, 47 days ahead and outside the window of 30.
        QTest::newRow("steel test beyond the window")
            << Instrument{"steel", "2015-01", "2021-08", recent} << today << QStringList{} << "";
        QTest::newRow("steel has no life limit")
            << Instrument{"steel", "1990-01", "2024-01", recent} << today << QStringList{} << "";
        QTest::newRow("steel never tested: from its making")
            << Instrument{"steel", "2021-06", "", recent} << today
            << QStringList{"cylinder-test 2026-06-01 overdue"}
            << "steel cylinder made 2021-06, no test on record";
        QTest::newRow("aluminium tested 60 months ago")
            << Instrument{"aluminium", "2015-01", "2021-06", recent} << today
            << QStringList{"cylinder-test 2026-06-01 overdue"}
            << "aluminium cylinder last tested 2021-06";
        QTest::newRow("aluminium has no life limit")
            << Instrument{"aluminium", "1995-01", "2024-01", recent} << today << QStringList{}
            << "";
        // Both limits meet: 2021-07 plus 60 months and 2011-07 plus 15 years are each 2026-07-01.
        // On equal dates the test is listed before the life, so the reason checked is the test's.
        QTest::newRow("composite at its test and its life")
            << Instrument{"composite", "2011-07", "2021-07", recent} << today
            << QStringList{"cylinder-test 2026-07-01 due", "cylinder-life 2026-07-01 due"}
            << "composite cylinder last tested 2021-07";
        // The test of 2024-05 holds until 2029-05, so the life limit stands alone; a recent test
        // does not extend it.
        QTest::newRow("composite past its life")
            << Instrument{"composite", "2011-05", "2024-05", recent} << today
            << QStringList{"cylinder-life 2026-05-01 overdue"}
            << "composite cylinder made 2011-05, life 15 years";
        QTest::newRow("hoop-wrapped tested 36 months ago, at its life")
            << Instrument{"hoop-wrapped", "2011-06", "2023-06", recent} << today
            << QStringList{"cylinder-test 2026-06-01 overdue", "cylinder-life 2026-06-01 overdue"}
            << "hoop-wrapped cylinder last tested 2023-06";
        QTest::newRow("hoop-wrapped tested 35 months ago")
            << Instrument{"hoop-wrapped", "2016-01", "2023-07", recent} << today
            << QStringList{"cylinder-test 2026-07-01 due"}
            << "hoop-wrapped cylinder last tested 2023-07";
        // Tells the two test intervals apart: 36 months from 2021-06 is 2024-06-01, while the 60
        // months of the other kinds would give 2026-06-01.
        QTest::newRow("hoop-wrapped tested 60 months ago is long overdue")
            << Instrument{"hoop-wrapped", "2016-01", "2021-06", recent} << today
            << QStringList{"cylinder-test 2024-06-01 overdue"}
            << "hoop-wrapped cylinder last tested 2021-06";
    }

    void dueRules()
    {
        QFETCH(Instrument, instrument);
        QFETCH(QDate, today);
        QFETCH(QStringList, items);
        QFETCH(QString, reason);
        // The default rules are what the rows count with: 365 days between services, 60 months
        // between cylinder tests, 36 for hoop-wrapped ones, and 15 years of life.
        const DueRules rules;
        const QList<DueItem> due = DueItems({FactsOf(instrument, rules)}, rules, today, 30);
        QCOMPARE(Brief(due), items);
        // first() must not be called on an empty list, so rows that expect no items have an empty
        // reason that is not compared.
        if (!due.isEmpty()) {
            QCOMPARE(due.first().reason, reason);
            QCOMPARE(due.first().set, QStringLiteral("BA-07"));
        }
    }

    // Each setting differs from its default, and the instruments are chosen so that a setting
    // which did not reach the rules would change the resulting list.
    void intervalsFromTheSettings()
    {
        VekSettings s;
        s.serviceIntervalDays = 180;
        s.cylinderTestMonths = 120;
        s.hoopWrappedTestMonths = 24;
        s.cylinderLifeYears = 20;
        const DueRules rules = DueRulesOf(s);
        const QDate today(2026, 6, 15);
        // 170 of 180 days have passed, so the service is due in 10. The steel test moves to
        // 2031-06 with 120 months; with the default 60 it would show up here as overdue since
        // 2026-06-01.
        QCOMPARE(
            Brief(DueItems({FactsOf({"steel", "2015-01", "2021-06", today.addDays(-170)}, rules)},
                           rules, today, 30)),
            QStringList{"service 2026-06-25 due"});
        // 24 months from 2024-06 gives 2026-06-01. The life of 20 years ends in 2031-06; with the
        // default 15 a second item, due 2026-06-01, would appear.
        QCOMPARE(Brief(DueItems({FactsOf({"hoop-wrapped", "2011-06", "2024-06", today}, rules)},
                                rules, today, 30)),
                 QStringList{"cylinder-test 2026-06-01 overdue"});
    }

    void dueListIsOldestFirst()
    {
        const DueRules rules;
        const QDate today(2026, 6, 15);
        DueFacts later = FactsOf({{}, {}, {}, today.addDays(-350)}, rules);
        later.entry.serial = QStringLiteral("3");
        DueFacts never = FactsOf({}, rules);
        never.entry.serial = QStringLiteral("2");
        DueFacts older = FactsOf({"steel", "2010-01", "2020-01", today.addDays(-400)}, rules);
        older.entry.serial = QStringLiteral("1");
        // The facts go in unsorted, and the expected order is not that of the serials either. An
        // item without a date comes first, then 2025-01-01 (1's test), 2026-05-11 (1's service)
        // and 2026-06-30 (3's service).
        const QList<DueItem> items = DueItems({later, never, older}, rules, today, 30);
        QStringList order;
        for (const DueItem& i : items)
            order << i.serial + u' ' + DueWhatText(i.what);
        QCOMPARE(order, (QStringList{"2 service", "1 cylinder-test", "1 service", "3 service"}));
    }

    void roster_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("wearers");  // id|name|station|tag text
        QTest::addColumn<QStringList>("errors");
        // 35 characters, 7 more than the 28 a tag holds.
        const QString longName = QStringLiteral("Maximiliane Alexandra von Hohenberg");
        QTest::newRow("plain") << QByteArray(
            "name,id,station\nAnna Miller,W1,North\n"
            "Bo Jones,W2,South\n")
                               << QStringList{"W1|Anna Miller|North|Anna Miller",
                                              "W2|Bo Jones|South|Bo Jones"}
                               << QStringList{};
        // Columns are found by their header names, not by position. The byte order mark must not
        // become part of "id", commas inside quotes stay in the field, and the blank last line is
        // neither a wearer nor an error.
        QTest::newRow("tag name, other order, CRLF, BOM, quotes") << QByteArray(
            "\xEF\xBB\xBFid,tag_name,station,name\r\nW1,MILLER A,\"North, Gate 2\","
            "\"Miller, Anna\"\r\n\r\n") << QStringList{"W1|Miller, Anna|North, Gate 2|MILLER A"}
                                                                  << QStringList{};
        // A name used as tag text is shortened to fit, whereas a tag_name that is too long is an
        // error in the next row. Trimming matters when the cut falls just after a space.
        QTest::newRow("a long name is cut for the tag")
            << ("name,id,station\n" + longName.toUtf8() + ",W9,North\n")
            << QStringList{"W9|" + longName + "|North|"
                           + longName.left(kTagTextMaxLength).trimmed()}
            << QStringList{};
        QTest::newRow("bad rows: nothing is taken")
            << QByteArray(
                   "name,id,station,tag_name\nAnna,W1,North,\n,W2,North,\nBo,,South,\n"
                   "Cy,W1,East,\nDi,W5,West,ThisTagNameIsFarTooLongForATag\n"
                   "Ed,W6,North,,extra\n")
            << QStringList{}
            << QStringList{"line 3: no name", "line 4: no id", "line 5: id W1 is on line 2 already",
                           "line 6: tag_name is longer than a tag holds (28 characters)",
                           "line 7: 5 fields where the header has 4"};
        QTest::newRow("no header") << QByteArray("Anna,W1,North\n") << QStringList{}
                                   << QStringList{
                                          "line 1: the header names no name column "
                                          "(name,id,station[,tag_name])"};
        QTest::newRow("header without station") << QByteArray("name,id\nAnna,W1\n") << QStringList{}
                                                << QStringList{
                                                       "line 1: the header names no station column "
                                                       "(name,id,station[,tag_name])"};
        QTest::newRow("empty file")
            << QByteArray() << QStringList{}
            << QStringList{"line 1: no header (name,id,station[,tag_name])"};
        // The error names the line where the quote opens. The rest of the file belongs to that
        // open field, so no further errors follow from it.
        QTest::newRow("quote not closed")
            << QByteArray("name,id,station\n\"Anna,W1,North\nBo,W2,South\n") << QStringList{}
            << QStringList{"line 2: a quoted field is not closed"};
        QTest::newRow("a line break inside quotes keeps the line numbers")
            << QByteArray("name,id,station\n\"Anna\nMiller\",W1,North\n,W2,South\n")
            << QStringList{} << QStringList{"line 4: no name"};
        // The bytes F6 and FC are not valid UTF-8 here, so the text is read as Windows-1252
        // instead. The literal is split before "d" because d is a hex digit and would be taken
        // into the escape \xFC.
        QTest::newRow("Windows-1252 export")
            << QByteArray(
                   "name,id,station\nJ\xF6rg M\xFCller,W1,S\xFC"
                   "d\n")
            << QStringList{QStringLiteral(
                   "W1|J\u00F6rg M\u00FCller|S\u00FCd|J\u00F6rg M\u00FCller")}
            << QStringList{};
    }

    void roster()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, wearers);
        QFETCH(QStringList, errors);
        const RosterParse parse = ParseRoster(csv);
        QStringList got;
        for (const Wearer& w : parse.wearers)
            got << QStringList{w.id, w.name, w.station, w.tagText}.join(u'|');
        // Errors are compared first: QCOMPARE leaves the function on a mismatch, so an unexpected
        // parse error is shown itself rather than as missing wearers.
        QCOMPARE(parse.errors, errors);
        QCOMPARE(got, wearers);
    }

    void rosterImportChangesOnlyWhatDiffers()
    {
        // The braces fill name, id, station and tag text in that order; the id is the second
        // field, and it decides which entries belong together.
        const QList<Wearer> roster = {{"Anna", "W1", "North", "Anna"}, {"Bo", "W2", "South", "Bo"}};
        const RosterImport plan = PlanRosterImport(roster, {{"Anna", "W1", "North", "Anna"},
                                                            {"Bo", "W2", "East", "Bo"},
                                                            {"Cy", "W3", "East", "Cy"}});
        QStringList changed;
        for (const Wearer& w : plan.changed)
            changed << w.id;
        // "changed" holds everything to be written, new wearers included: W2 has moved station and
        // W3 is new, while "added" counts W3 alone.
        QCOMPARE(changed, (QStringList{"W2", "W3"}));
        QCOMPARE(plan.added, 1);
        QCOMPARE(plan.unchanged, 1);
        QVERIFY(PlanRosterImport(roster, roster).changed.isEmpty());
    }

    void serviceCheck_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("parsed");  // name|pass|value, or the error
        QTest::newRow("pass") << "alarm test=pass"
                              << "alarm test|pass|";
        QTest::newRow("value with its unit") << "pressure gauge at 300 bar=pass:298 bar"
                                             << "pressure gauge at 300 bar|pass|298 bar";
        QTest::newRow("fail, any case") << "Battery = FAIL : 2.9 V"
                                        << "Battery|fail|2.9 V";
        // The value starts after the first colon that follows the result, so later colons belong
        // to it.
        QTest::newRow("a colon in the value") << "clock set=pass:12:00"
                                              << "clock set|pass|12:00";
        QTest::newRow("no result") << "battery"
                                   << "battery: a check is NAME=pass|fail[:VALUE]";
        QTest::newRow("no name") << "=pass"
                                 << "=pass: the check has no name";
        QTest::newRow("other word") << "battery=ok"
                                    << "battery=ok: a check's result is pass or fail";
    }

    void serviceCheck()
    {
        QFETCH(QString, text);
        QFETCH(QString, parsed);
        QString error;
        const std::optional<ServiceCheck> c = ParseServiceCheck(text, &error);
        // One column serves both outcomes: the parsed parts joined by bars, or the error text when
        // nothing was parsed.
        const QString got =
            c ? QStringList{c->name, c->pass ? "pass" : "fail", c->value}.join(u'|') : error;
        QCOMPARE(got, parsed);
    }

    void correctedServicesGiveWay()
    {
        ServiceRecord first;
        first.key = QStringLiteral("a");
        first.date = QDate(2026, 1, 10);
        ServiceRecord fix = first;
        fix.key = QStringLiteral("b");
        fix.date = QDate(2026, 1, 9);
        fix.corrects = QStringLiteral("a");
        ServiceRecord later = first;
        later.key = QStringLiteral("c");
        later.date = QDate(2026, 3, 1);
        // Passed out of order, with the corrected record still among them. "a" drops out because
        // "b" names it in corrects; the other two come back by date, 9 January before 1 March.
        const QList<ServiceRecord> standing = StandingServices({later, first, fix});
        QCOMPARE(standing.size(), 2);
        QCOMPARE(standing[0].key, QStringLiteral("b"));
        QCOMPARE(standing[1].key, QStringLiteral("c"));
        // The record survives its detail: what the database and the queue hold.
        fix.checks = {{"alarm test", false, ""}, {"pressure", true, "298 bar"}};
        fix.pass = false;
        fix.remarks = QStringLiteral("whistle weak");
        fix.nextDue = QDate(2027, 1, 9);
        fix.kind = ServiceKind::AfterUse;
        const ServiceRecord back = ServiceRecordOf(ServiceDetail(fix));
        QCOMPARE(back.date, fix.date);
        QCOMPARE(back.kind, ServiceKind::AfterUse);
        QCOMPARE(back.checks.size(), 2);
        QCOMPARE(back.checks[0].pass, false);
        QCOMPARE(back.checks[1].value, QStringLiteral("298 bar"));
        QCOMPARE(back.pass, false);
        QCOMPARE(back.remarks, fix.remarks);
        QCOMPARE(back.nextDue, fix.nextDue);
        QCOMPARE(back.corrects, QStringLiteral("a"));
    }

    void registerFolds()
    {
        RegisterEntry a;
        a.set = QStringLiteral("BA-07");
        a.cylinderKind = CylinderKind::Composite;
        a.freeAirLitres = 1800;
        RegisterEntry b;
        b.station = QStringLiteral("North");
        b.cylinderTested = YearMonth{2024, 3};
        const RegisterChange first = RegisterChangeOf(RegisterDetail(a, {}));
        // The second argument names the fields being cleared. An unset field in b by itself means
        // "not changed", so emptying freeAirLitres needs this list.
        const RegisterChange second =
            RegisterChangeOf(RegisterDetail(b, {QStringLiteral("freeAirLitres")}));
        // Changes apply in the order given and touch just the fields they carry: the set survives
        // from the first, the station comes from the second, and 1800 litres are set and then
        // cleared.
        const RegisterEntry e = FoldRegister(QStringLiteral("1001"), {first, second});
        QCOMPARE(e.serial, QStringLiteral("1001"));
        QCOMPARE(e.set, std::optional<QString>(QStringLiteral("BA-07")));
        QCOMPARE(e.station, std::optional<QString>(QStringLiteral("North")));
        QVERIFY(e.cylinderKind == CylinderKind::Composite);
        QVERIFY(e.cylinderTested == (YearMonth{2024, 3}));
        QVERIFY(!e.freeAirLitres);
        QVERIFY(!e.vehicle);
    }

    void yearMonth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("read");  // empty: refused
        QTest::newRow("plain") << "2024-03"
                               << "2024-03";
        QTest::newRow("blanks") << " 2024-12 "
                                << "2024-12";
        QTest::newRow("month 13") << "2024-13"
                                  << "";
        QTest::newRow("month 0") << "2024-00"
                                 << "";
        QTest::newRow("a day") << "2024-03-01"
                               << "";
        QTest::newRow("other order") << "03/2024"
                                     << "";
        QTest::newRow("one digit") << "2024-3"
                                   << "";
    }

    void yearMonth()
    {
        QFETCH(QString, text);
        QFETCH(QString, read);
        const std::optional<YearMonth> ym = YearMonth::parse(text);
        // A refused text compares as a null QString, which QCOMPARE treats as equal to the empty
        // string in the table.
        QCOMPARE(ym ? ym->text() : QString(), read);
    }
};

QTEST_GUILESS_MAIN(TestWorkshop)
#include "tst_workshop.moc"
