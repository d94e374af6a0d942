// Key, tidying and offset rules of the labelled edit field, without widgets.
#include <QtTest>

#include "core/datetimeformat.h"
#include "ui/editrules.h"

using namespace vek;

namespace {

// A fixed locale keeps the results independent of the machine. The expected strings rely on its
// decimal comma and its day.month.year dates with dots.
const QLocale kGerman(QLocale::German, QLocale::Germany);

// Types the keys one by one at the end of the text, as a technician would.
QString TypeKeys(const EditStyle& style, const QString& keys, QString start = QString())
{
    // Grows with each accepted key and is the text the next key is judged against.
    QString text = start;
    for (QChar key : keys) {
        // A fresh state for each key: cursor at the end and the selection left at its default.
        EditKeyState s;
        s.text = text;
        s.cursor = int(text.size());
        const EditKeyResult r = FilterEditKey(style, s, key, kGerman);
        // Other actions leave the text alone, so refused keys simply vanish. The inserted string
        // can be longer than the key: with "15" in a date field, the key 0 brings its dot along
        // and adds ".0".
        if (r.action == EditKeyAction::Insert)
            text += r.insert;
    }
    return text;
}

EditStyle Style(EditType type, const QString& mask = QString())
{
    // Fields not set here keep the defaults of EditStyle, so a row depends on type and mask only.
    EditStyle s;
    s.type = type;
    s.keyMask = mask;
    return s;
}

}  // namespace

// Table tests over plain functions: Qt Test runs a slot once for each row of the slot with the
// same name plus _data. Enum values travel through the tables as int and are cast back in the
// slot, so the enums need no registration as meta types.
class TestEditRules : public QObject {
    Q_OBJECT
private slots:

    void typing_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expected");
        QTest::newRow("numeric 999 takes 180") << int(EditType::Numeric) << "999"
                                               << "180"
                                               << "180";
        // Three nines in the mask leave room for three digits, so the 4 is refused and the text
        // stays as it was.
        QTest::newRow("numeric 999 refuses 4th digit") << int(EditType::Numeric) << "999"
                                                       << "1804"
                                                       << "180";
        // The minus does not count as one of the digits and is taken only at the front.
        QTest::newRow("numeric minus first") << int(EditType::Numeric) << "999"
                                             << "-12"
                                             << "-12";
        // A minus after the 1 is dropped without ending the entry; the 2 still follows.
        QTest::newRow("numeric minus after digit") << int(EditType::Numeric) << "999"
                                                   << "1-2"
                                                   << "12";
        QTest::newRow("numeric minus once") << int(EditType::Numeric) << "999"
                                            << "--1"
                                            << "-1";
        QTest::newRow("numeric 8 digits") << int(EditType::Numeric) << "99999999"
                                          << "123456789"
                                          << "12345678";
        QTest::newRow("numeric digits only") << int(EditType::Numeric) << "99999999"
                                             << "1a2 b,3.4+"
                                             << "1234";
        // Once the three whole digits are there, the next digit brings the comma along: 12345
        // becomes 123,45.
        QTest::newRow("numeric separator typed in") << int(EditType::Numeric) << "999,99"
                                                    << "12345"
                                                    << "123,45";
        // Both decimals are filled after the 5, so the 6 finds no place.
        QTest::newRow("numeric decimals full") << int(EditType::Numeric) << "999,99"
                                               << "123456"
                                               << "123,45";
        QTest::newRow("numeric own separator") << int(EditType::Numeric) << "999,99"
                                               << "1,5"
                                               << "1,5";
        // A comma needs a digit before it. The leading one is dropped and the 5 starts the number.
        QTest::newRow("numeric separator not first") << int(EditType::Numeric) << "999,99"
                                                     << ",5"
                                                     << "5";
        QTest::newRow("numeric separator once") << int(EditType::Numeric) << "999,99"
                                                << "1,,5"
                                                << "1,5";
        // Without a comma in the mask the key is refused, so the digits on both sides of it join
        // to 15.
        QTest::newRow("numeric no decimals no separator") << int(EditType::Numeric) << "999"
                                                          << "1,5"
                                                          << "15";
        QTest::newRow("date separators typed in") << int(EditType::Date) << ""
                                                  << "15032024"
                                                  << "15.03.2024";
        // Dots typed by hand do not double the ones the filter adds, so both ways of typing end in
        // the same text.
        QTest::newRow("date own separators") << int(EditType::Date) << ""
                                             << "15.03.2024"
                                             << "15.03.2024";
        // Ten characters make a full date; the ninth digit is dropped.
        QTest::newRow("date full length") << int(EditType::Date) << ""
                                          << "150320245"
                                          << "15.03.2024";
        QTest::newRow("date other letters dropped") << int(EditType::Date) << ""
                                                    << "1a5x"
                                                    << "15";
        // An empty mask means hours and minutes only, five characters with the colon.
        QTest::newRow("time separator typed in") << int(EditType::Time) << ""
                                                 << "2345"
                                                 << "23:45";
        QTest::newRow("time five characters") << int(EditType::Time) << ""
                                              << "23456"
                                              << "23:45";
        // A colon typed by hand is not doubled either: 12:3 stays 12:3.
        QTest::newRow("time own separator dropped") << int(EditType::Time) << ""
                                                    << "12:3"
                                                    << "12:3";
        // The longer mask makes room for seconds, eight characters, and brings in the second colon
        // as well.
        QTest::newRow("time with seconds") << int(EditType::Time) << "99:99:99"
                                           << "2345017"
                                           << "23:45:01";
        // A normal field passes even the signs and letters that have a meaning in date, time and
        // number fields.
        QTest::newRow("normal any char") << int(EditType::Normal) << ""
                                         << "a-,.T+"
                                         << "a-,.T+";
    }
    void typing()
    {
        QFETCH(int, type);
        QFETCH(QString, mask);
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        QCOMPARE(TypeKeys(Style(EditType(type), mask), keys), expected);
    }

    // Steps through one shared key state, so a field not set again keeps its value from the step
    // before.
    void selectionReplacesAtFullLength()
    {
        EditKeyState s;
        s.text = QStringLiteral("180");
        s.cursor = 0;
        s.selectionLength = 3;
        // The selected characters are about to go, so they do not count against the mask: 3 digits
        // minus 3 selected leaves room for the 5.
        EditKeyResult r = FilterEditKey(Style(EditType::Numeric, "999"), s, u'5', kGerman);
        QCOMPARE(r.action, EditKeyAction::Insert);
        QCOMPARE(r.insert, QStringLiteral("5"));
        // Same text and key, but nothing will be replaced now, so the full mask refuses the digit.
        s.selectionLength = 0;
        QCOMPARE(FilterEditKey(Style(EditType::Numeric, "999"), s, u'5', kGerman).action,
                 EditKeyAction::Drop);
        // A minus at the very front of a number without one.
        s.text = QStringLiteral("12");
        s.cursor = 0;
        // The cursor decides, not the text length: two digits are there already, but the minus
        // would land in front of them.
        QCOMPARE(FilterEditKey(Style(EditType::Numeric, "999"), s, u'-', kGerman).action,
                 EditKeyAction::Insert);
        // Full date, selection replaced without a separator pushed in.
        s.text = QStringLiteral("15.03.2024");
        s.cursor = 0;
        s.selectionLength = 10;
        // All ten characters are selected, so the result holds the bare digit that starts the new
        // date.
        r = FilterEditKey(Style(EditType::Date), s, u'2', kGerman);
        QCOMPARE(r.insert, QStringLiteral("2"));
        // A full number with all its decimals takes no key, even over a selection; with a
        // decimal still missing the selection is replaced.
        s.text = QStringLiteral("12,34");
        s.cursor = 0;
        s.selectionLength = 5;
        QCOMPARE(FilterEditKey(Style(EditType::Numeric, "99,99"), s, u'5', kGerman).action,
                 EditKeyAction::Drop);
        s.text = QStringLiteral("123,45");
        s.selectionLength = 6;
        QCOMPARE(FilterEditKey(Style(EditType::Numeric, "999,99"), s, u'5', kGerman).action,
                 EditKeyAction::Drop);
        // Six characters again, so the selection length set above still spans the whole text. Only
        // one of the two decimals is present, which is why this number can be replaced and the one
        // before could not.
        s.text = QStringLiteral("1234,5");
        QCOMPARE(FilterEditKey(Style(EditType::Numeric, "999,99"), s, u'5', kGerman).action,
                 EditKeyAction::Insert);
    }

    void letterActions_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QChar>("key");
        QTest::addColumn<int>("action");
        // The letters work in either case, hence the pairs of rows for T and Y.
        QTest::newRow("T") << int(EditType::Date) << QChar(u'T') << int(EditKeyAction::SetToday);
        QTest::newRow("t") << int(EditType::Date) << QChar(u't') << int(EditKeyAction::SetToday);
        QTest::newRow("Y") << int(EditType::Date) << QChar(u'Y')
                           << int(EditKeyAction::SetYesterday);
        QTest::newRow("y") << int(EditType::Date) << QChar(u'y')
                           << int(EditKeyAction::SetYesterday);
        // In a date field plus and minus are not text but ask for the entry of an offset; the sign
        // typed is the later direction.
        QTest::newRow("date +") << int(EditType::Date) << QChar(u'+')
                                << int(EditKeyAction::OpenOffset);
        QTest::newRow("date -") << int(EditType::Date) << QChar(u'-')
                                << int(EditKeyAction::OpenOffset);
        // Today and yesterday belong to dates and now belongs to times. The letter of the other
        // type is dropped, as the T in a time field is further down.
        QTest::newRow("date N") << int(EditType::Date) << QChar(u'N') << int(EditKeyAction::Drop);
        QTest::newRow("n") << int(EditType::Time) << QChar(u'n') << int(EditKeyAction::SetNow);
        QTest::newRow("time +") << int(EditType::Time) << QChar(u'+')
                                << int(EditKeyAction::OpenOffset);
        QTest::newRow("time T") << int(EditType::Time) << QChar(u'T') << int(EditKeyAction::Drop);
        // Number fields have no offset entry, so a plus has no use there, unlike the minus, which
        // can be a sign.
        QTest::newRow("numeric +")
            << int(EditType::Numeric) << QChar(u'+') << int(EditKeyAction::Drop);
    }
    void letterActions()
    {
        QFETCH(int, type);
        QFETCH(QChar, key);
        QFETCH(int, action);
        // The state is empty, so these actions need neither text nor selection in the field.
        QCOMPARE(int(FilterEditKey(Style(EditType(type)), EditKeyState{}, key, kGerman).action),
                 action);
    }

    void tidy_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("text");
        // What the tidying function returns. It goes with the expected text, because a failure has
        // to leave a defined text too: the input as typed.
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("expected");
        QTest::newRow("date kept") << int(EditType::Date) << ""
                                   << "15.03.2024" << true << "15.03.2024";
        // Day and month are filled up to two digits: 1.3. becomes 01.03.
        QTest::newRow("date short parts") << int(EditType::Date) << ""
                                          << "1.3.2024" << true << "01.03.2024";
        QTest::newRow("date invalid") << int(EditType::Date) << ""
                                      << "32.13.2024" << false << "32.13.2024";
        // The date must exist in the calendar, not just look right: 2023 has no 29 February.
        QTest::newRow("date 29 Feb non-leap") << int(EditType::Date) << ""
                                              << "29.02.2023" << false << "29.02.2023";
        // An empty field is valid and stays empty; no date is filled in.
        QTest::newRow("date empty") << int(EditType::Date) << ""
                                    << "" << true << "";
        // The tidied time has seconds even where typing stops after the minutes, so the field can
        // hold more characters than its keys allow.
        QTest::newRow("time long format") << int(EditType::Time) << ""
                                          << "23:45" << true << "23:45:00";
        QTest::newRow("time short parts") << int(EditType::Time) << ""
                                          << "7:5" << true << "07:05:00";
        QTest::newRow("time invalid hour") << int(EditType::Time) << ""
                                           << "24:00" << false << "24:00";
        // Typing adds the colon, tidying does not: four bare digits are refused and not split.
        QTest::newRow("time no separator") << int(EditType::Time) << ""
                                           << "2345" << false << "2345";
        QTest::newRow("time seconds mask") << int(EditType::Time) << "99:99:99"
                                           << "23:45:01" << true << "23:45:01";
        // Decimals are filled up with zeros to the number the mask asks for, so 12,5 becomes
        // 12,50.
        QTest::newRow("numeric decimals") << int(EditType::Numeric) << "999,99"
                                          << "12,5" << true << "12,50";
        QTest::newRow("numeric whole") << int(EditType::Numeric) << "999,99"
                                       << "12" << true << "12,00";
        // Without a comma in the mask nothing is changed, not even a leading zero.
        QTest::newRow("numeric no comma untouched") << int(EditType::Numeric) << "999"
                                                    << "012" << true << "012";
    }
    void tidy()
    {
        QFETCH(int, type);
        QFETCH(QString, mask);
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, expected);
        // Starts empty, so the rows that fail with a text also prove that the function writes its
        // output when it returns false.
        QString out;
        bool result = false;
        // Dates have one fixed form and take no mask; times and numbers need theirs for seconds
        // and decimals.
        if (EditType(type) == EditType::Date)
            result = TidyDateText(text, &out, kGerman);
        else if (EditType(type) == EditType::Time)
            result = TidyTimeText(mask, text, &out, kGerman);
        else
            result = TidyNumericText(mask, text, &out, kGerman);
        QCOMPARE(result, ok);
        QCOMPARE(out, expected);
    }

    void offsets_data()
    {
        QTest::addColumn<bool>("dateMode");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QChar>("sign");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("expected");
        const int ok = int(OffsetOutcome::Applied), high = int(OffsetOutcome::TooHigh);
        // Crosses month and year: 25 + 14 = 39, less the 31 days of December is 8 January.
        QTest::newRow("+14D") << true << "25.12.2023" << QChar(u'+') << "14D" << ok << "08.01.2024";
        // February has no 31st, so the day is cut to the last one of the target month, the 29th in
        // 2024. It does not run over into March.
        QTest::newRow("-1M to leap day")
            << true << "31.03.2024" << QChar(u'-') << "1M" << ok << "29.02.2024";
        // The unit is accepted in lower case as well. 2023 is no leap year, so the 31st is cut to
        // the 28th.
        QTest::newRow("+1M to 28 Feb")
            << true << "31.01.2023" << QChar(u'+') << "1m" << ok << "28.02.2023";
        // Years are cut like months: 2025 has no 29 February.
        QTest::newRow("+1Y from leap day")
            << true << "29.02.2024" << QChar(u'+') << "1Y" << ok << "28.02.2025";
        QTest::newRow("+2W") << true << "01.01.2024" << QChar(u'+') << "2W" << ok << "15.01.2024";
        // A unit alone is a valid entry with the amount 0, so the date stays.
        QTest::newRow("no number counts 0")
            << true << "01.01.2024" << QChar(u'+') << "D" << ok << "01.01.2024";
        // An empty field counts from the clock of the test, 10.06.2024, so one day back is the
        // 9th.
        QTest::newRow("empty field: today")
            << true << "" << QChar(u'-') << "1D" << ok << "09.06.2024";
        // Ten years from 2000 have 3653 days because 2000, 2004 and 2008 are leap years. 3650 days
        // therefore end three days before 01.01.2010.
        QTest::newRow("3650D limit")
            << true << "01.01.2000" << QChar(u'+') << "3650D" << ok << "29.12.2009";
        // One day past the limit. The expected text stays empty because the slot compares it only
        // for applied offsets.
        QTest::newRow("3651D too high")
            << true << "01.01.2000" << QChar(u'+') << "3651D" << high << "";
        // 522 weeks are 3654 days, more than the 3650 that are still accepted as days.
        QTest::newRow("522W too high")
            << true << "01.01.2000" << QChar(u'+') << "522W" << high << "";
        // 2401 months are one more than 200 years, so months and years stop at the same span.
        QTest::newRow("2401M too high")
            << true << "01.01.2000" << QChar(u'+') << "2401M" << high << "";
        // The limit is on the amount and holds backwards as well.
        QTest::newRow("201Y too high")
            << true << "01.01.2000" << QChar(u'-') << "201Y" << high << "";
        QTest::newRow("200Y limit")
            << true << "01.01.2000" << QChar(u'+') << "200Y" << ok << "01.01.2200";
        // A time has no date to carry into: 23:45 plus 30 minutes is 24:15, which wraps to 00:15.
        QTest::newRow("+30M wraps midnight")
            << false << "23:45" << QChar(u'+') << "30M" << ok << "00:15:00";
        // S counts hours: 23 + 2 = 25 wraps to 1, the minutes stay.
        QTest::newRow("+2S adds hours")
            << false << "23:45" << QChar(u'+') << "2S" << ok << "01:45:00";
        // Ten minutes before midnight of the same field: 10 - 20 = -10 wraps to 23:50.
        QTest::newRow("-20M back over midnight")
            << false << "00:10" << QChar(u'-') << "20M" << ok << "23:50:00";
        // Seconds are cut off before adding, not rounded: 10:00:30 counts as 10:00.
        QTest::newRow("seconds dropped")
            << false << "10:00:30" << QChar(u'+') << "1M" << ok << "10:01:00";
        // Whole days fall away: 100000 minutes are 69 days of 1440 and 640 minutes, so 10:00 moves
        // on by 10:40. Unlike dates, times have no upper limit here.
        QTest::newRow("big minutes no limit")
            << false << "10:00" << QChar(u'+') << "100000M" << ok << "20:40:00";
        // The clock stands at 12:07:42; its seconds are dropped too, so one hour later is
        // 13:07:00.
        QTest::newRow("empty time: now") << false << "" << QChar(u'+') << "1S" << ok << "13:07:00";
    }
    void offsets()
    {
        QFETCH(bool, dateMode);
        QFETCH(QString, field);
        QFETCH(QChar, sign);
        QFETCH(QString, entry);
        QFETCH(int, outcome);
        QFETCH(QString, expected);
        // Today and now come from this clock instead of the system, which is what lets the rows
        // with an empty field have a fixed result.
        const FixedClock clock(QDateTime(QDate(2024, 6, 10), QTime(12, 7, 42)));
        const OffsetResult r = dateMode ? ApplyDateOffset(field, sign, entry, kGerman, clock)
                                        : ApplyTimeOffset(field, sign, entry, kGerman, clock);
        QCOMPARE(int(r.outcome), outcome);
        // A refused offset is judged by its outcome only, so nothing here fixes what its text
        // holds.
        if (r.outcome == OffsetOutcome::Applied)
            QCOMPARE(r.text, expected);
    }

    void offsetKeys()
    {
        // The first argument is true for dates and false for times. Digits pass as part of the
        // amount, and each mode accepts only its own unit letters, in either case.
        QVERIFY(OffsetKeyAccepted(true, u'7'));
        QVERIFY(OffsetKeyAccepted(true, u'w'));
        QVERIFY(!OffsetKeyAccepted(true, u'S'));
        QVERIFY(OffsetKeyAccepted(false, u's'));
        QVERIFY(!OffsetKeyAccepted(false, u'D'));
        // The sign is no part of the entry. It is handed over separately when the offset is
        // applied.
        QVERIFY(!OffsetKeyAccepted(false, u'-'));
    }

    void values()
    {
        QCOMPARE(TextAsInteger(QStringLiteral("160")), 160);
        // The text counts as a whole: 16a gives 0, not 16. A caller cannot tell this 0, or that of
        // an empty text, from a typed zero.
        QCOMPARE(TextAsInteger(QStringLiteral("16a")), 0);
        QCOMPARE(TextAsInteger(QString()), 0);
        QCOMPARE(TextAsDate(QStringLiteral("15.03.2024"), kGerman), QDate(2024, 3, 15));
        // A date that does not exist comes back as an invalid QDate, so callers have to ask
        // isValid.
        QVERIFY(!TextAsDate(QStringLiteral("32.13.2024"), kGerman).isValid());
    }
};

// Starts only a core application. A test that creates a widget cannot be added here without
// changing this macro.
QTEST_GUILESS_MAIN(TestEditRules)
#include "tst_ui_editrules.moc"
