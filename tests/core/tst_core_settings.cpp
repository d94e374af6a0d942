/*
 * Runs the settings loader on small ini files and compares the returned values, error text and
 * notices with tables of expected results. The files are written into one temporary folder shared
 * by the tests, and a running number keeps their names apart. Two kinds of trouble are kept
 * separate: a file that cannot be used sets the error text and leaves the defaults, while a bad
 * value in a usable file is replaced and told as a notice. The help text is checked against the
 * same list of setting keys that the program exposes.
 */
#include "core/settings.h"
#include "tests/support/specialfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vek;

// Qt Test runs the private slots one after another on a single object, so the folder and counter
// below live through all of them. A slot whose name ends in _data fills the table for the slot
// without that ending, which then runs once per row.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void missingFile();
    void parse_data();
    void parse();
    void accessHashes();
    void readIniValue();
    void unusableFile_data();
    void unusableFile();
    void replacedValues_data();
    void replacedValues();
    void lowAirPercent_data();
    void lowAirPercent();
    void helpLines();

private:
    // Gives back the path of a new file holding the content, or an empty string if the file could
    // not be opened.
    QString writeIni(const QByteArray& content);
    // Deleted with its files when the test object is destroyed, so no test has to clean up.
    QTemporaryDir dir_;
    // Raised before use, so the first file is number 1. Table rows share the folder, and without
    // the count a later row would overwrite the file of an earlier one.
    int count_ = 0;
};

QString TestSettings::writeIni(const QByteArray& content)
{
    const QString path = dir_.filePath(QStringLiteral("veklink%1.ini").arg(++count_));
    // The local QFile closes and flushes when the function returns, so the caller can load the
    // path at once. Keeping the file open longer could leave the content in the write buffer.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(content);
    return path;
}

void TestSettings::missingFile()
{
    // An absent file must give the same values as a file without keys, and calling without an
    // error pointer must work too.
    const VekSettings s = LoadSettings(dir_.filePath("absent.ini"));
    QCOMPARE(s.debug, false);
    QCOMPARE(s.chartWithoutTemperature, false);
    QCOMPARE(s.readPageCount, 0);
    QVERIFY(s.link.isEmpty());  // no key: the link falls back to the remembered or platform choice
    QVERIFY(s.level1Hash.isEmpty());
    QVERIFY(s.level2Hash.isEmpty());
}

void TestSettings::parse_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("debug");
    // The number as read from the file. It is not compared itself: parse() sees it through
    // chartWithoutTemperature, which is true for 2, so 0 and 1 give the same result there.
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("readPageCount");
    QTest::addColumn<QString>("link");

    // Section and key names match without regard to case, while the value Simulator keeps its own.
    // A negative page count is replaced by 7, so -3 comes back as 7.
    QTest::newRow("names in any case")
        << QByteArray("[settings]\ndebug=true\nVERSION=2\nreadpagecount=-3\nlink=Simulator\n")
        << true << 2 << 7 << "Simulator";
    // Debug is turned on by 1 or by true in any letter case. The rows below fix that other usual
    // words for yes, and numbers such as 2, leave it off.
    QTest::newRow("debug 1") << QByteArray("[Settings]\nDebug=1\n") << true << 1 << 0 << "";
    QTest::newRow("debug TRUE") << QByteArray("[Settings]\nDebug=TRUE\n") << true << 1 << 0 << "";
    QTest::newRow("debug yes") << QByteArray("[Settings]\nDebug=yes\n") << false << 1 << 0 << "";
    QTest::newRow("debug on") << QByteArray("[Settings]\nDebug=on\n") << false << 1 << 0 << "";
    QTest::newRow("debug 2") << QByteArray("[Settings]\nDebug=2\n") << false << 1 << 0 << "";
    // Text that is no whole number falls back to the default as a whole: 2.5 becomes 0 pages, not
    // 2.
    QTest::newRow("not integers") << QByteArray("[Settings]\nVersion=two\nReadPageCount=2.5\n")
                                  << false << 1 << 0 << "";
    // A key with nothing after the equals sign counts as a missing key, so Version is 1 here and
    // not 0.
    QTest::newRow("empty values") << QByteArray(
        "[Settings]\nDebug=\nVersion=\nReadPageCount=\nLink=\n")
                                  << false << 1 << 0 << "";
    QTest::newRow("zero version") << QByteArray("[Settings]\nVersion=0\n") << false << 0 << 0 << "";
    QTest::newRow("page count") << QByteArray("[Settings]\nReadPageCount=12\n") << false << 1 << 12
                                << "";
    // Blanks are dropped inside the section brackets, before a key, around the equals sign and at
    // the end of a value. The carriage return must go as well, or "True \r" would not be read as
    // true.
    QTest::newRow("blanks, comments, CRLF") << QByteArray(
        "; settings\r\n\r\n[ Settings ]\r\n# note\r\n  Debug = True \r\nVersion = 2\r\n"
        "Link = Serial:/dev/ttyUSB0 \r\n") << true
                                            << 2 << 0 << "Serial:/dev/ttyUSB0";
    // The same key names under another section must not leak into Settings: Debug stays off and
    // Version stays 1.
    QTest::newRow("other section")
        << QByteArray("[Other]\nDebug=True\nVersion=2\n[Settings]\nReadPageCount=4\n") << false << 1
        << 4 << "";
    // With the last value winning, Version would be 3 and the temperature would be charted, so the
    // check on 2 tells the two apart.
    QTest::newRow("first occurrence wins")
        << QByteArray("[Settings]\nVersion=2\nVersion=3\n") << false << 2 << 0 << "";
    QTest::newRow("key before any section")
        << QByteArray("Debug=True\n[Settings]\n") << false << 1 << 0 << "";
    // The three bytes of the mark stand before the bracket. Unless they are skipped, the first
    // line is no section heading and Debug belongs to no section.
    QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBF[Settings]\nDebug=True\n") << true << 1
                               << 0 << "";
    // One pair of double quotes around a value is taken off.
    QTest::newRow("quoted") << QByteArray("[Settings]\nLink=\"Serial\"\n") << false << 1 << 0
                            << "Serial";
}

void TestSettings::parse()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, debug);
    QFETCH(int, version);
    QFETCH(int, readPageCount);
    QFETCH(QString, link);
    // Checked before loading, because an empty path would give the defaults and let the rows that
    // expect defaults pass for the wrong reason.
    const QString path = writeIni(content);
    QVERIFY(!path.isEmpty());
    const VekSettings s = LoadSettings(path);
    QCOMPARE(s.debug, debug);
    QCOMPARE(s.chartWithoutTemperature, version == 2);  // the file's Version
    QCOMPARE(s.readPageCount, readPageCount);
    QCOMPARE(s.link, link);
}

void TestSettings::accessHashes()
{
    // Hash lines hold "=" and "$" themselves; only the first "=" separates the key.
    const QByteArray l1 = "$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHQ$aGFzaGhhc2hoYXNo";
    const QByteArray l2 = "$argon2id$v=19$m=65536,t=2,p=1$b3RoZXJzYWx0$b3RoZXJoYXNo";
    // The section is in capitals, one key is in small letters and the other has blanks around its
    // equals sign, so the hashes must come through whole under the same lenient rules as other
    // values.
    const QString path =
        writeIni("[Settings]\nDebug=False\n[ACCESS]\nlevel1=" + l1 + "\nLevel2 = " + l2 + "\n");
    const VekSettings s = LoadSettings(path);
    QCOMPARE(s.level1Hash, QString::fromLatin1(l1));
    QCOMPARE(s.level2Hash, QString::fromLatin1(l2));
}

void TestSettings::readIniValue()
{
    const QString path = writeIni("[Settings]\nDebug=True\n");
    // Arguments are path, section, key and fallback. The names match in any case, but the value
    // comes back as written, True and not true.
    QCOMPARE(ReadIniValue(path, "SETTINGS", "debug", "False"), QStringLiteral("True"));
    QCOMPARE(ReadIniValue(path, "Settings", "Version", "1"), QStringLiteral("1"));
    // Debug exists in this file, but under Settings, so asking for it under Access gives the
    // fallback.
    QCOMPARE(ReadIniValue(path, "Access", "Debug", "x"), QStringLiteral("x"));
    QCOMPARE(ReadIniValue(dir_.filePath("absent.ini"), "Settings", "Debug", "False"),
             QStringLiteral("False"));
}

void TestSettings::unusableFile_data()
{
    QTest::addColumn<QString>("kind");
    // A piece of the expected error, searched for inside the full text.
    QTest::addColumn<QString>("message");  // empty: readable
    QTest::newRow("good file") << "good"
                               << "";
    QTest::newRow("empty file") << "empty"
                                << "";
    QTest::newRow("missing") << "missing"
                             << "does not exist";
    QTest::newRow("folder") << "folder"
                            << "is a folder";
    // Opening a pipe for reading can wait for a writer, so the kind of file has to be looked at
    // before it is read, or this row could hang.
    QTest::newRow("fifo") << "fifo"
                          << "not a regular file";
    // The zero byte and control bytes follow a valid Debug=1 line. Debug must still come back
    // false, so nothing parsed before the bad bytes may survive.
    QTest::newRow("binary bytes") << "binary"
                                  << "holds bytes";
}

void TestSettings::unusableFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    // Nothing exists at this path yet, which is what the missing row needs. The folder and pipe
    // rows create their object here, and the others replace the path with that of a written file.
    QString path = dir_.filePath(QStringLiteral("named%1.ini").arg(++count_));
    if (kind == "good")
        path = writeIni("[Settings]\nDebug=1\nVersion=2\n");
    else if (kind == "empty")
        path = writeIni(QByteArray());
    else if (kind == "folder" || kind == "fifo")
        QVERIFY(vek::test::MakeSpecialFile(kind, path));
    else if (kind == "binary")
        path = writeIni(QByteArray("[Settings]\nDebug=1\n") + QByteArray("\0\x7F\x01", 3) + "ELF");

    // Filled beforehand so that a successful load has to clear it. An error left untouched would
    // fail the good and empty rows.
    QString error = "stale";
    const VekSettings s = LoadSettings(path, &error);
    if (message.isEmpty()) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The good file sets Debug=1 and gives true; the empty file is readable but has no keys
        // and gives false.
        QCOMPARE(s.debug, kind == "good");
        return;
    }
    QVERIFY2(error.contains(message), qPrintable(error));
    // The defaults, nothing half-read.
    QCOMPARE(s.debug, false);
    QCOMPARE(s.chartWithoutTemperature, false);
    QVERIFY(s.link.isEmpty());  // no key: the link falls back to the remembered or platform choice
}

// Values of the keys with a closed set of values: a missing key or an empty value gives the
// default without a word; an unknown or out-of-range one is said once, with the value used.
void TestSettings::replacedValues_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("territory");  // the locale's, for the paper
    QTest::addColumn<int>("days");
    // The full texts in the expected order; an empty list means that nothing may be said.
    QTest::addColumn<QStringList>("notices");

    // The common end of the notices about days. The rows put the key and the refused value in
    // front.
    const QString days = QStringLiteral("is not a number of days; 365 days are used.");
    QTest::newRow("missing keys") << QByteArray("[Settings]\n") << "DE" << 365 << QStringList();
    // The blank after ServiceIntervalDays= is trimmed away, so the value counts as empty and no
    // notice is given.
    QTest::newRow("empty values") << QByteArray(
        "[Settings]\nUnits=\nPaperSize=\nServiceIntervalDays= \n")
                                  << "DE" << 365 << QStringList();
    QTest::newRow("good values, any case")
        << QByteArray("[settings]\nunits=BAR-C\npapersize=letter\nserviceintervaldays=30\n") << "DE"
        << 30 << QStringList();
    QTest::newRow("unknown units")
        << QByteArray("[Settings]\nUnits=kpa\n") << "DE" << 365
        << QStringList{"Units=kpa is not psi-f or bar-c; psi-f is used."};
    QTest::newRow("unknown paper, Germany")
        << QByteArray("[Settings]\nPaperSize=A5\n") << "DE" << 365
        << QStringList{"PaperSize=A5 is not a paper size; A4 is used."};
    // The replacement paper follows the locale, Letter for the United States and A4 for Germany.
    // The notice quotes the value without its surrounding blanks.
    QTest::newRow("unknown paper, US")
        << QByteArray("[Settings]\nPaperSize= Legal \n") << "US" << 365
        << QStringList{"PaperSize=Legal is not a paper size; Letter is used."};
    // Zero is a number but no usable interval, so it is refused with the same words as text.
    QTest::newRow("zero days") << QByteArray("[Settings]\nServiceIntervalDays=0\n") << "DE" << 365
                               << QStringList{"ServiceIntervalDays=0 " + days};
    QTest::newRow("negative days") << QByteArray("[Settings]\nServiceIntervalDays=-400\n") << "DE"
                                   << 365 << QStringList{"ServiceIntervalDays=-400 " + days};
    QTest::newRow("text for days") << QByteArray("[Settings]\nServiceIntervalDays=abc\n") << "DE"
                                   << 365 << QStringList{"ServiceIntervalDays=abc " + days};
    // A control character from the file is shown, not sent to the terminal.
    QTest::newRow("escape in a value")
        << QByteArray("[Settings]\nUnits=\x1b[2J\n") << "DE" << 365
        << QStringList{"Units=\\x1B[2J is not psi-f or bar-c; psi-f is used."};
    // Each said once, in the table's order, whatever the file's order and repeats.
    QTest::newRow("three at once")
        << QByteArray("[Settings]\nServiceIntervalDays=x\nPaperSize=B5\nUnits=k\nUnits=bar-c\n")
        << "DE" << 365
        << QStringList{"Units=k is not psi-f or bar-c; psi-f is used.",
                       "PaperSize=B5 is not a paper size; A4 is used.",
                       "ServiceIntervalDays=x " + days};
    // A logo is a PNG or an SVG file (in any letter case); whether it can be read is told by the
    // report that draws it.
    QTest::newRow("logo of another kind")
        << QByteArray("[Settings]\nReportLogo=/srv/logo.gif\n") << "DE" << 365
        << QStringList{"ReportLogo=/srv/logo.gif is not a PNG or SVG file; no logo is used."};
    // The file does not exist, yet no notice is expected: loading judges the ending of the name
    // and leaves reading the picture to later. The brigade text is free, so it gives no notice
    // either.
    QTest::newRow("logos, any case")
        << QByteArray("[Settings]\nReportLogo=/srv/missing/LOGO.SVG\nReportBrigade=Brigade\n")
        << "DE" << 365 << QStringList();
    // The keys the original program reads are read as ever: no value of theirs is reported.
    QTest::newRow("lenient keys") << QByteArray(
        "[Settings]\nDebug=yes\nVersion=two\nReadPageCount=-3\n")
                                  << "DE" << 365 << QStringList();
}

void TestSettings::replacedValues()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, territory);
    QFETCH(int, days);
    QFETCH(QStringList, notices);
    const QString path = writeIni(content);
    // Passed in explicitly, so the paper does not depend on the locale of the machine that runs
    // the test.
    const QLocale locale = territory == QLatin1String("US")
                               ? QLocale(QLocale::English, QLocale::UnitedStates)
                               : QLocale(QLocale::German, QLocale::Germany);
    QString error;
    const VekSettings s = LoadSettings(path, &error, locale);
    // Replaced values are no error: the file was usable, and the notices alone carry the message.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(s.serviceIntervalDays, days);
    QCOMPARE(s.noticeTexts(), notices);
    // A logo that is no PNG or SVG file is not drawn, and only said once.
    QCOMPARE(s.reportLogo.isEmpty(), !content.contains("LOGO.SVG"));
    // Notices can be looked up by key in any letter case, hence the capitals here.
    for (const VekSettings::Notice& n : s.notices)
        QCOMPARE(s.noticeFor(n.key.toUpper()), n.text);
    // A key without a notice gives an empty text, also in the row where Debug=yes is treated as
    // off.
    QVERIFY(s.noticeFor(QStringLiteral("Debug")).isEmpty());
}

// Low air as a whole percent from 1 to 99; anything else is said once and 33 is used.
void TestSettings::lowAirPercent_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("notice");
    // Starts with a blank because the rows put the key and value directly before it.
    const QString used = QStringLiteral(" is not a percent from 1 to 99; 33 is used.");
    QTest::newRow("missing") << QByteArray("[Settings]\n") << 33 << "";
    QTest::newRow("empty") << QByteArray("[Settings]\nLowAirPercent= \n") << 33 << "";
    QTest::newRow("the standard before 2013")
        << QByteArray("[Settings]\nlowairpercent=25\n") << 25 << "";
    // Both ends of the range are accepted; the rows for 0 and 100 lie just outside it.
    QTest::newRow("lowest") << QByteArray("[Settings]\nLowAirPercent=1\n") << 1 << "";
    QTest::newRow("highest") << QByteArray("[Settings]\nLowAirPercent=99\n") << 99 << "";
    QTest::newRow("zero") << QByteArray("[Settings]\nLowAirPercent=0\n") << 33
                          << "LowAirPercent=0" + used;
    QTest::newRow("a whole cylinder")
        << QByteArray("[Settings]\nLowAirPercent=100\n") << 33 << "LowAirPercent=100" + used;
    // 33% is refused as a whole and not read up to the sign. The percent is 33 either way, so the
    // notice is what shows the difference; the same holds for 33.3.
    QTest::newRow("with a sign") << QByteArray("[Settings]\nLowAirPercent=33%\n") << 33
                                 << "LowAirPercent=33%" + used;
    QTest::newRow("a fraction") << QByteArray("[Settings]\nLowAirPercent=33.3\n") << 33
                                << "LowAirPercent=33.3" + used;
}

void TestSettings::lowAirPercent()
{
    QFETCH(QByteArray, content);
    QFETCH(int, percent);
    QFETCH(QString, notice);
    QString error;
    const VekSettings s = LoadSettings(writeIni(content), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(s.lowAirPercent, percent);
    // For accepted values the lookup gives an empty text, which matches the empty column.
    QCOMPARE(s.noticeFor(QStringLiteral("LowAirPercent")), notice);
}

// One line a key; the lines of the keys the help always told read as they did.
void TestSettings::helpLines()
{
    // The first argument appears as the value of Link and the second as its description, so both
    // can be recognised in the line checked below.
    const QString help = SettingsKeysHelp(QStringLiteral("Serial"), QStringLiteral("LINKS"));
    // Counting line ends ties the help to the key table: a key added without its line, or a
    // description broken over two lines, fails here.
    QCOMPARE(help.count(u'\n'), qsizetype(SettingKeys().size()));
    for (const char* line :
         {"  [Settings] Debug=False          True or 1 shows the log panel\n",
          "  [Settings] Version=1            2 charts sessions without the temperature\n",
          "  [Settings] ReadPageCount=0      pages per request in a download (negative: 7)\n",
          "  [Settings] Link=Serial          LINKS\n",
          "  [Access]   Level1=HASH          password hash for the extended level\n",
          "  [Access]   Level2=HASH          password hash for the full level\n"})
        QVERIFY2(help.contains(QLatin1String(line)), line);
    // The blank before the key keeps a short key from being found merely as the end of a longer
    // one.
    for (const SettingKey& k : SettingKeys())
        QVERIFY2(help.contains(QStringLiteral("] %1=").arg(QLatin1String(k.key)))
                     || help.contains(QStringLiteral(" %1=").arg(QLatin1String(k.key))),
                 k.key);
}

// No application object is created, as these tests need no event loop. The moc output is included
// afterwards because the class with Q_OBJECT is defined in this source file.
QTEST_APPLESS_MAIN(TestSettings)
#include "tst_core_settings.moc"
