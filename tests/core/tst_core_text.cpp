/*
 * Checks small text, scaling, logging and number-formatting routines of the core library against
 * tables of inputs and expected results. Qt Test runs the private slots in order of declaration;
 * where a slot has a partner ending in _data, the partner fills the table first and the slot then
 * runs once for each row. The slot fetches its columns by name and type, so both halves must agree
 * on them. The log test has no table, because it collects the delivered lines itself. No test
 * depends on what another one left behind.
 */
#include "core/log.h"
#include "core/numbertext.h"
#include "core/textroutines.h"

#include <QStringList>
#include <QTest>
#include <limits>

// Lets QTest columns carry FormMetrics by value. The macro specialises a Qt template, so it has to
// stand outside any namespace and ahead of the first column of that type.
Q_DECLARE_METATYPE(vek::FormMetrics)

using namespace vek;

class TestShell : public QObject {
    Q_OBJECT
private slots:
    void textToBool_data();
    void textToBool();
    void padText_data();
    void padText();
    void textToInt_data();
    void textToInt();
    void controlCharacters_data();
    void controlCharacters();
    void scaleToScreen_data();
    void scaleToScreen();
    void fitFormMetrics_data();
    void fitFormMetrics();
    void logSink();
    void filterSuffix_data();
    void filterSuffix();
    void figures_data();
    void figures();
};

// The accepted spellings are the word true, whatever its letter case, and the exact text 1. The
// rows with a blank in front and with 01 show that the text is neither trimmed nor read as a
// number.
void TestShell::textToBool_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("TRUE") << "TRUE" << true;
    QTest::newRow("true") << "true" << true;
    QTest::newRow("tRuE") << "tRuE" << true;
    QTest::newRow("1") << "1" << true;
    QTest::newRow("yes") << "yes" << false;
    QTest::newRow("on") << "on" << false;
    QTest::newRow("2") << "2" << false;
    QTest::newRow("01") << "01" << false;
    QTest::newRow("blank around") << " true" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("FALSE") << "FALSE" << false;
}

void TestShell::textToBool()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(TextToBool(text), expected);
    // Sends the value through BoolToText and back, so the words that function writes must be among
    // those TextToBool understands.
    QCOMPARE(TextToBool(BoolToText(expected)), expected);
}

void TestShell::padText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fill");
    QTest::addColumn<int>("minLength");
    QTest::addColumn<bool>("left");
    QTest::addColumn<QString>("expected");
    QTest::newRow("7 to 2") << "7"
                            << "0" << 2 << true << "07";
    QTest::newRow("829 unchanged") << "829"
                                   << "0" << 2 << true << "829";
    QTest::newRow("serial to 8") << "74565"
                                 << "0" << 8 << true << "00074565";
    QTest::newRow("tag text right") << "Bob"
                                    << " " << 6 << false << "Bob   ";
    // Fill goes on in whole copies while the text is too short, so the result can overshoot: ab
    // grows from 2 to 4 to 6 characters although 5 were asked for.
    QTest::newRow("whole fill each step") << "ab"
                                          << "xy" << 5 << true << "xyxyab";
    QTest::newRow("empty text") << ""
                                << "0" << 3 << true << "000";
    // An empty fill cannot lengthen the text. PadText has to return it as it is, since repeating
    // until 5 characters are reached would not end.
    QTest::newRow("empty fill") << "ab"
                                << "" << 5 << false << "ab";
}

void TestShell::padText()
{
    QFETCH(QString, text);
    QFETCH(QString, fill);
    QFETCH(int, minLength);
    QFETCH(bool, left);
    QFETCH(QString, expected);
    QCOMPARE(PadText(text, fill, minLength, left ? PadSide::Left : PadSide::Right), expected);
}

// Where valid is false, the expected number is only a filler that is not compared.
void TestShell::textToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("expected");
    QTest::newRow("plain") << "7" << true << 7;
    // Blanks around a number are ignored, in contrast to TextToBool, which refuses them.
    QTest::newRow("blanks") << "  -3 " << true << -3;
    QTest::newRow("plus") << "+2" << true << 2;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("decimal point") << "2.5" << false << 0;
    QTest::newRow("word") << "two" << false << 0;
    // 3000000000 is above 2147483647, the largest 32-bit int. The result must be no value, not a
    // wrapped or clamped number.
    QTest::newRow("overflow") << "3000000000" << false << 0;
}

void TestShell::textToInt()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, expected);
    const std::optional<int> value = TextToInt(text);
    // QCOMPARE leaves the function on a mismatch, so the dereference below is reached only when a
    // value exists.
    QCOMPARE(value.has_value(), valid);
    if (valid)
        QCOMPARE(*value, expected);
}

// Text from the module or a tag on a terminal: its control characters are shown, not obeyed.
void TestShell::controlCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("visible");
    QTest::addColumn<QString>("without");
    QTest::newRow("plain") << "ANNA"
                           << "ANNA"
                           << "ANNA";
    // Only the escape character itself is replaced or dropped; the rest of the sequence, [2J, is
    // plain text and stays.
    QTest::newRow("escape sequence") << "\x1B[2JBOB"
                                     << "\\x1B[2JBOB"
                                     << "[2JBOB";
    // The explicit length of 5 keeps the text whole. Taken as a plain C string it would end at the
    // NUL after the A.
    QTest::newRow("NUL, tab, line end") << QString::fromLatin1("A\0\t\nB", 5) << "A\\x00\\x09\\x0AB"
                                        << "AB";
    QTest::newRow("DEL and C1") << QStringLiteral("A\u007F\u009BB") << "A\\x7F\\x9BB"
                                << "AB";
    QTest::newRow("letters above ASCII stay")
        << QStringLiteral("M\u00FCLLER \u20AC") << QStringLiteral("M\u00FCLLER \u20AC")
        << QStringLiteral("M\u00FCLLER \u20AC");
}

void TestShell::controlCharacters()
{
    QFETCH(QString, text);
    QFETCH(QString, visible);
    QFETCH(QString, without);
    QCOMPARE(VisibleText(text), visible);
    QCOMPARE(WithoutControlCharacters(text), without);
}

// The result is (value * dpi + 48) / 96 in whole numbers. For 401 at 120 dpi that is 48168 / 96,
// cut to 501; adding half the divisor first turns the cut into rounding to the nearest pixel.
void TestShell::scaleToScreen_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("expected");
    QTest::newRow("96 unchanged") << 401 << 96 << 401;
    QTest::newRow("120 width") << 401 << 120 << 501;
    QTest::newRow("120 height") << 76 << 120 << 95;
    QTest::newRow("144") << 100 << 144 << 150;
    QTest::newRow("rounds half up") << 1 << 48 << 1;  // (48 + 48) / 96
    QTest::newRow("truncates") << 1 << 47 << 0;       // (47 + 48) / 96
}

void TestShell::scaleToScreen()
{
    QFETCH(int, value);
    QFETCH(int, dpi);
    QFETCH(int, expected);
    QCOMPARE(ScaleToScreen(value, dpi), expected);
}

// The rule under test has three steps: take the designed frame off the outer size, scale the rest,
// then add the real frame, which is the outer size minus the client size. The frame itself is
// never scaled.
void TestShell::fitFormMetrics_data()
{
    QTest::addColumn<FormMetrics>("in");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<FormMetrics>("expected");

    // The 409 x 103 sizeable window: client 401 x 76 at design, real frame 8 x 27.
    FormMetrics sizeable;
    sizeable.width = 409;
    sizeable.height = 103;
    sizeable.clientWidth = 401;
    sizeable.clientHeight = 76;
    FormMetrics s120 = sizeable;
    // 409 - 8 gives 401, which scales to 501; 103 - 27 gives 76, which scales to 95. The real
    // frame is added afterwards, for 509 x 122.
    s120.width = 501 + 8;
    s120.height = 95 + 27;
    QTest::newRow("sizeable 120 dpi") << sizeable << 120 << s120;
    QTest::newRow("sizeable 96 dpi") << sizeable << 96 << sizeable;

    // A thicker real frame (10 x 33) is added back instead of the designed one.
    FormMetrics thick = sizeable;
    // The outer size stays 409 x 103, so the smaller client area makes the real frame 10 x 33.
    // What is subtracted before scaling is still 8 x 27, hence the same 501 and 95 below.
    thick.clientWidth = 399;
    thick.clientHeight = 70;
    FormMetrics thick120 = thick;
    thick120.width = 501 + 10;
    thick120.height = 95 + 33;
    QTest::newRow("thick frame") << thick << 120 << thick120;

    // Limits: only the non-zero ones are converted, each with the frame added back.
    FormMetrics limits = sizeable;
    limits.minWidth = 200;
    limits.minHeight = 127;
    limits.maxWidth = 0;
    limits.maxHeight = 0;
    FormMetrics limits120 = s120;
    // 200 - 8 = 192 scales to 240 and ends as 248; 127 - 27 = 100 scales to 125 and ends as 152.
    // The maximum of 0 has to come out as 0, without a frame added.
    limits120.minWidth = (192 * 120 + 48) / 96 + 8;
    limits120.minHeight = (100 * 120 + 48) / 96 + 27;
    QTest::newRow("limits") << limits << 120 << limits120;

    // No border and no caption bar: nothing subtracted.
    FormMetrics bare;
    bare.width = bare.clientWidth = 300;
    bare.height = bare.clientHeight = 200;
    // With both flags off the design allowance is zero, and equal outer and client sizes make the
    // real frame zero too, so 300 x 200 simply becomes 450 x 300.
    bare.sizeableOrDialog = false;
    bare.hasCaptionBar = false;
    FormMetrics bare144 = bare;
    bare144.width = 450;
    bare144.height = 300;
    QTest::newRow("no border") << bare << 144 << bare144;

    // Single border with a caption: only the caption's 19 pixels are design allowance.
    FormMetrics single = bare;
    single.hasCaptionBar = true;
    // 219 - 19 = 200 scales to 250, and the real frame of 219 - 196 = 23 brings the height to 273.
    // The width has no allowance, so 300 becomes 375.
    single.height = 219;
    single.clientHeight = 196;
    FormMetrics single120 = single;
    single120.width = 375;
    single120.height = 250 + 23;
    QTest::newRow("single border") << single << 120 << single120;
}

void TestShell::fitFormMetrics()
{
    QFETCH(FormMetrics, in);
    QFETCH(int, dpi);
    QFETCH(FormMetrics, expected);
    // Only the six outer sizes and limits are compared. Client sizes and flags in the expected
    // rows are carried along by copying and play no part in the result.
    const FormMetrics out = FitFormMetrics(in, dpi);
    QCOMPARE(out.width, expected.width);
    QCOMPARE(out.height, expected.height);
    QCOMPARE(out.minWidth, expected.minWidth);
    QCOMPARE(out.minHeight, expected.minHeight);
    QCOMPARE(out.maxWidth, expected.maxWidth);
    QCOMPARE(out.maxHeight, expected.maxHeight);
}

void TestShell::logSink()
{
    // A default-constructed sink has no function behind it, so LogLine must test for that before
    // calling.
    LogLine(LogSink(), "nobody listens");  // hidden panel: nothing happens

    QStringList lines;
    const LogSink sink = [&lines](const QString& line) { lines << line; };
    LogLine(sink, "OUT TRUE : $10");
    // An empty line is still a line and has to reach the sink.
    LogLine(sink, "");
    QCOMPARE(lines, QStringList({"OUT TRUE : $10", ""}));
}

void TestShell::filterSuffix_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("written");
    QTest::newRow("added") << "/d/12345"
                           << "VEK DataLog (*.DataLog)"
                           << "/d/12345.DataLog";
    QTest::newRow("already there") << "/d/12345.DataLog"
                                   << "VEK DataLog (*.DataLog)"
                                   << "/d/12345.DataLog";
    // The extension is compared without regard to letter case, and the name keeps the spelling
    // that was typed.
    QTest::newRow("other letter case") << "/d/12345.datalog"
                                       << "VEK DataLog (*.DataLog)"
                                       << "/d/12345.datalog";
    // A different extension is not replaced; the filter's own is appended after it.
    QTest::newRow("another extension") << "/d/notes.txt"
                                       << "PDF documents (*.pdf)"
                                       << "/d/notes.txt.pdf";
    QTest::newRow("first of several") << "/d/a"
                                      << "Pictures (*.png *.jpg)"
                                      << "/d/a.png";
    // Only a dot in the file name could start an extension. Searching the whole path would find
    // the one in d.v2.
    QTest::newRow("a dot in a folder") << "/d.v2/a"
                                       << "CSV files (*.csv)"
                                       << "/d.v2/a.csv";
    QTest::newRow("any file") << "/d/a"
                              << "All files (*)"
                              << "/d/a";
    QTest::newRow("no pattern") << "/d/a"
                                << "Text"
                                << "/d/a";
}

// A save dialog's file type implies the extension a typed name lacks.
void TestShell::filterSuffix()
{
    QFETCH(QString, path);
    QFETCH(QString, filter);
    QFETCH(QString, written);
    QCOMPARE(WithFilterSuffix(path, filter), written);
}

// Figures and counts the program adds: grouped in the locale's own way, the noun in the right
// number.
void TestShell::figures_data()
{
    // Each row feeds two independent routines, count to CountText and value to FigureText; the
    // pairing of the two within a row has no meaning.
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("countText");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("valueText");
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    // The singular belongs to a count of exactly 1. The rows with 0 and -1 expect the plural.
    QTest::newRow("one") << us << qint64(1) << "1 record" << 3020.0 << 0 << "3,020";
    QTest::newRow("none") << us << qint64(0) << "0 records" << 206.84 << 1 << "206.8";
    // 1234567.25 is held exactly by a double and lies half-way between two results, so this row
    // pins rounding away from zero. The row with -12.5 does the same below zero.
    QTest::newRow("grouped") << us << qint64(8192) << "8,192 records" << 1234567.25 << 1
                             << "1,234,567.3";
    // -0.04 rounds to zero at one decimal, and the minus sign must go with it.
    QTest::newRow("negative zero") << us << qint64(2) << "2 records" << -0.04 << 1 << "0.0";
    QTest::newRow("negative") << us << qint64(-1) << "-1 records" << -12.5 << 0 << "-13";
    QTest::newRow("german") << de << qint64(8192) << "8.192 records" << 3020.5 << 1 << "3.020,5";
    // The C locale leaves the grouping out by default; the rule groups there too.
    QTest::newRow("c locale") << QLocale::c() << qint64(1000000) << "1,000,000 records" << 3020.0
                              << 0 << "3,020";
}

void TestShell::figures()
{
    QFETCH(QLocale, locale);
    QFETCH(qint64, count);
    QFETCH(QString, countText);
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, valueText);
    QCOMPARE(CountText(count, QStringLiteral("record"), QStringLiteral("records"), locale),
             countText);
    QCOMPARE(FigureText(value, decimals, locale), valueText);
}

// No application object is created, so nothing tested here may rely on one. The moc output is
// included below because the Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(TestShell)
#include "tst_core_text.moc"
