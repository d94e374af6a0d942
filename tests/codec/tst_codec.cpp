/*
 * Checks the conversions between the instrument's bytes and the values people see: temperatures,
 * BCD numbers, dates kept within one decade, setting codes and the layout of whole answers.
 * Functions ending in _data fill a table, and Qt Test then calls the function of the same name
 * once for each row. Expected values are mostly written out as numbers, so a change in rounding or
 * in a byte position shows up here. The tests share no state and can run in any order.
 */
#include "codec/codec.h"
#include "codec/commandshape.h"
#include "core/datetimeformat.h"

#include <QTest>
#include <cmath>
#include <limits>

using namespace vek;

// Lets a table column hold an optional date. It has to stand at global scope and before the first
// addColumn or QFETCH with this type.
Q_DECLARE_METATYPE(std::optional<QDate>)

class TestCodec : public QObject {
    Q_OBJECT
private slots:
    void rawToFahrenheit_data();
    void rawToFahrenheit();
    void fahrenheitToRaw_data();
    void fahrenheitToRaw();
    void conversionsRiseWithInput();
    void extremeInputs();
    void temperatureAlarm_data();
    void temperatureAlarm();
    void alarmDisplay_data();
    void alarmDisplay();
    void bcd_data();
    void bcd();
    void firmware_data();
    void firmware();
    void expandDecadeDate_data();
    void expandDecadeDate();
    void foldDecadeDate_data();
    void foldDecadeDate();
    void instrumentData();
    void radioModuleData();
    void settingsPage_data();
    void settingsPage();
    void settingCodes();
    void commandShapes();
    void storedTime_data();
    void storedTime();
};

// Values between two table rows are interpolated, and halves go to the even number. For 21: it
// lies 2 above the first row (19 is 32 F), each count adds 2.25, so 4.5 is rounded to 4 and the
// result is 36. Below the first row the same slope goes on; above the last row there is no answer.
void TestCodec::rawToFahrenheit_data()
{
    QTest::addColumn<int>("raw");
    QTest::addColumn<int>("expected");
    QTest::newRow("row 15") << 222 << 160;
    QTest::newRow("half up to even") << 233 << 164;  // 160 + 3.5
    QTest::newRow("half down to even") << 21 << 36;  // 32 + 4.5
    QTest::newRow("first row") << 19 << 32;
    QTest::newRow("last row") << 255 << 171;
    QTest::newRow("zero below table") << 0 << -11;   // 32 - 42.75
    QTest::newRow("one, -40.5 to even") << 1 << -8;  // 32 - 40.5
    QTest::newRow("18 below table") << 18 << 30;     // 32 - 2.25
    QTest::newRow("252") << 252 << 170;
    QTest::newRow("254") << 254 << 171;
    QTest::newRow("above table") << 256 << -999;
    QTest::newRow("negative") << -100 << -236;        // 32 - 267.75
    QTest::newRow("-3, -49.5 to even") << -3 << -18;  // 32 - 49.5
}

// -999 is the value to hand back when there is no answer. Only the row above the table expects it.
void TestCodec::rawToFahrenheit()
{
    QFETCH(int, raw);
    QFETCH(int, expected);
    QCOMPARE(RawToFahrenheit(raw, -999), expected);
}

// The opposite direction, with the same rule for halves. It is the distance from the table row
// that gets rounded, not the sum: for 159 the distance 1.5 becomes 2 and the result is the odd
// number 221, which rounding the sum to even could not give. Below the first row, 9 degrees make 4
// counts.
void TestCodec::fahrenheitToRaw_data()
{
    QTest::addColumn<int>("fahrenheit");
    QTest::addColumn<int>("expected");
    QTest::newRow("120") << 120 << 127;
    QTest::newRow("159, 1.5 to even") << 159 << 221;
    QTest::newRow("160 row") << 160 << 222;
    QTest::newRow("169, 5.5 to even") << 169 << 250;
    QTest::newRow("171 last row") << 171 << 255;
    QTest::newRow("172 above") << 172 << -1;
    QTest::newRow("32 first row") << 32 << 19;
    QTest::newRow("20 below table") << 20 << 14;      // 19 - 5.33
    QTest::newRow("exact below table") << -22 << -5;  // 19 - 24
    QTest::newRow("well below table") << -59 << -21;  // 19 - 40.44
}

void TestCodec::fahrenheitToRaw()
{
    QFETCH(int, fahrenheit);
    QFETCH(int, expected);
    QCOMPARE(FahrenheitToRaw(fahrenheit, -1), expected);
}

// Walks through the whole range instead of picked values, to catch a wrong row that the tables
// above don't touch.
void TestCodec::conversionsRiseWithInput()
{
    // Every segment joins its neighbours: no jumps back at the rows.
    int previous = RawToFahrenheit(1, 0);
    for (int raw = 2; raw <= 255; ++raw) {
        const int t = RawToFahrenheit(raw, 0);
        // The steepest slope tested here, 2.25 degrees per count, gives steps of 2 or 3 after
        // rounding, so a larger step means that two segments don't meet.
        QVERIFY2(t >= previous && t - previous <= 3, qPrintable(QString::number(raw)));
        previous = t;
    }
    previous = FahrenheitToRaw(-40, 0);
    // Stops at 171, the last value with an answer; 172 would return the fallback. Equal neighbours
    // are allowed, since below the table a degree is less than half a count: 32 and 33 both give
    // 19.
    for (int f = -39; f <= 171; ++f) {
        const int r = FahrenheitToRaw(f, 0);
        QVERIFY2(r >= previous, qPrintable(QString::number(f)));
        previous = r;
    }
}

// Inputs at the ends of int must neither overflow nor wrap. The largest values lie above the table
// and give the fallback 7.
void TestCodec::extremeInputs()
{
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    QCOMPARE(RawToFahrenheit(kMax, 7), 7);
    QCOMPARE(FahrenheitToRaw(kMax, 7), 7);
    // 2.25 times the distance is about -4.8 billion, which doesn't fit into 32 bits, so the
    // fallback is returned here too.
    QCOMPARE(RawToFahrenheit(kMin, 7), 7);  // no 32-bit answer
    // Far below, but still representable: exact integer arithmetic.
    QCOMPARE(FahrenheitToRaw(kMin, 7), int(19 + std::llround(4.0 * (double(kMin) - 32) / 9.0)));
}

// An alarm that is on is first held within 120 to 171 and then converted, so 50 gives the 127 of
// 120, and 180 gives the 255 of 171. Zero is left to mean off, as the lowest value for an alarm
// that is on is 127.
void TestCodec::temperatureAlarm_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("fahrenheit");
    QTest::addColumn<int>("raw");
    QTest::newRow("off") << false << 150 << 0;
    QTest::newRow("180 as last row") << true << 180 << 255;
    QTest::newRow("172 cut to 171") << true << 172 << 255;
    QTest::newRow("171") << true << 171 << 255;
    QTest::newRow("170") << true << 170 << 252;  // 244 + 32/4 = 252
    QTest::newRow("160") << true << 160 << 222;
    QTest::newRow("120") << true << 120 << 127;
    QTest::newRow("below field held at 120") << true << 50 << 127;
}

void TestCodec::temperatureAlarm()
{
    QFETCH(bool, on);
    QFETCH(int, fahrenheit);
    QFETCH(int, raw);
    QCOMPARE(int(TemperatureAlarmRaw(on, fahrenheit)), raw);
}

// The way back from the stored byte. 254 and 255 both convert to 171 but are shown as 180, so a
// setting of 180, stored as 255, reads back as 180. So does a setting of 171, which is stored as
// the same byte.
void TestCodec::alarmDisplay_data()
{
    QTest::addColumn<int>("raw");
    QTest::addColumn<int>("shown");
    // Without this case, 0 would convert to -11. The field shows 160 instead, and temperatureAlarm
    // says that the alarm is off.
    QTest::newRow("off shows 160") << 0 << 160;
    QTest::newRow("252 stays 170") << 252 << 170;
    QTest::newRow("254 shows 180") << 254 << 180;
    QTest::newRow("255 shows 180") << 255 << 180;
    QTest::newRow("222") << 222 << 160;
    QTest::newRow("127") << 127 << 120;
}

void TestCodec::alarmDisplay()
{
    QFETCH(int, raw);
    QFETCH(int, shown);
    QCOMPARE(TemperatureForDisplay(quint8(raw)), shown);
    // Repeats the check through the page decoder, so the offset and the on/off flag are covered
    // along with the conversion.
    QByteArray page(64, '\0');
    page[kOffsetTemperatureAlarm] = char(raw);
    const InstrumentSettings s = DecodeSettingsPage(page);
    QCOMPARE(s.temperatureAlarm, raw != 0);
    QCOMPARE(s.temperature, shown);
}

// Two readings of the same byte: as a decimal number and as two hex digits. A nibble above 9 makes
// the whole number 0, while the text still shows what was there: 0x1A gives 0 and "1A".
void TestCodec::bcd_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("25") << 0x25 << 25 << "25";
    QTest::newRow("0") << 0x00 << 0 << "00";
    QTest::newRow("99") << 0x99 << 99 << "99";
    QTest::newRow("low nibble above 9") << 0x1A << 0 << "1A";
    QTest::newRow("high nibble above 9") << 0xA1 << 0 << "A1";
}

void TestCodec::bcd()
{
    QFETCH(int, byte);
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(BcdToInt(quint8(byte)), value);
    QCOMPARE(Hex2(quint8(byte)), text);
    // A byte that isn't valid BCD also reads as 0 and can't be restored from that, so the way back
    // is checked only for valid ones.
    if (value != 0 || byte == 0)
        QCOMPARE(int(IntToBcd(value)), byte);
}

// The limit for old firmware depends on the major number: 2.12 is already new, while 3.12 is still
// old and 3.13 is new. In these rows only 3.10 and above within major 3 has the radio module.
// Invalid BCD counts as 0, so 3.0F is treated as 3.00.
void TestCodec::firmware_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<bool>("old");
    QTest::addColumn<bool>("radio");
    QTest::newRow("2.11") << 0x02 << 0x11 << true << false;
    QTest::newRow("2.12") << 0x02 << 0x12 << false << false;
    QTest::newRow("3.12") << 0x03 << 0x12 << true << true;
    QTest::newRow("3.13") << 0x03 << 0x13 << false << true;
    QTest::newRow("4.00") << 0x04 << 0x00 << false << false;
    QTest::newRow("1.99") << 0x01 << 0x99 << true << false;
    QTest::newRow("3.10") << 0x03 << 0x10 << true << true;
    QTest::newRow("3.0F") << 0x03 << 0x0F << true << false;
    QTest::newRow("3.09") << 0x03 << 0x09 << true << false;
    QTest::newRow("0x2A.00 reads as 0") << 0x2A << 0x00 << true << false;
}

void TestCodec::firmware()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(bool, old);
    QFETCH(bool, radio);
    // The two functions take different forms of the number: this one wants decoded decimals, the
    // next one the BCD bytes as they are. Minor 0x12 passed here undecoded would count as 18.
    QCOMPARE(IsOldFirmware(BcdToInt(quint8(major)), BcdToInt(quint8(minor))), old);
    QCOMPARE(HasRadioModule(quint8(major), quint8(minor)), radio);
}

// A stored date lies in 2000 to 2009, and whole decades are added until it falls into the ten
// years that end a week after today. The window's start belongs to it: with today 10.03.2014, the
// stored 17.03.2004 stays, while 16.03.2004 becomes 16.03.2014.
void TestCodec::expandDecadeDate_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("stored");
    QTest::addColumn<std::optional<QDate>>("expected");
    const QDate t(2014, 3, 10);  // window 17.03.2004 .. 17.03.2014
    QTest::newRow("brought forward") << t << QDate(2004, 3, 5) << std::optional(QDate(2014, 3, 5));
    QTest::newRow("inside stays") << t << QDate(2004, 3, 20) << std::optional(QDate(2004, 3, 20));
    QTest::newRow("window start included")
        << t << QDate(2004, 3, 17) << std::optional(QDate(2004, 3, 17));
    QTest::newRow("day before start")
        << t << QDate(2004, 3, 16) << std::optional(QDate(2014, 3, 16));
    QTest::newRow("one decade from 2000")
        << t << QDate(2000, 1, 1) << std::optional(QDate(2010, 1, 1));
    QTest::newRow("last stored day")
        << t << QDate(2009, 12, 31) << std::optional(QDate(2009, 12, 31));
    QTest::newRow("after 2009") << t << QDate(2010, 1, 1) << std::optional<QDate>();
    QTest::newRow("29 February") << QDate(2023, 1, 1) << QDate(2000, 2, 29)
                                 << std::optional(QDate(2020, 2, 29));  // not via 28.02.2010
    QTest::newRow("29 February over 2014")
        << QDate(2024, 3, 10) << QDate(2004, 2, 29) << std::optional(QDate(2024, 2, 29));
    // 2018 has no 29 February, so the day becomes the 28th. The decades are added in one step, so
    // passing a common year on the way to a leap year doesn't lose the day.
    QTest::newRow("29 February into a common year")
        << QDate(2019, 1, 1) << QDate(2008, 2, 29) << std::optional(QDate(2018, 2, 28));
    QTest::newRow("end is today plus 7")
        << QDate(2019, 12, 24) << QDate(2009, 12, 31) << std::optional(QDate(2009, 12, 31));
    // One day after the row above, the window starts on 01.01.2010 and the same stored date moves
    // on by ten years.
    QTest::newRow("window start passes the stored date")
        << QDate(2019, 12, 25) << QDate(2009, 12, 31) << std::optional(QDate(2019, 12, 31));
    // The window would end on 08.01.2005, before the last date that can be stored, so no answer is
    // given.
    QTest::newRow("PC clock before 24.12.2009")
        << QDate(2005, 1, 1) << QDate(2009, 6, 1) << std::optional<QDate>();
    // Dates before 2000 are brought forward too, here by fifty decades at once.
    QTest::newRow("far past") << t << QDate(1504, 3, 20) << std::optional(QDate(2004, 3, 20));
}

void TestCodec::expandDecadeDate()
{
    QFETCH(QDate, today);
    QFETCH(QDate, stored);
    QFETCH(std::optional<QDate>, expected);
    const std::optional<QDate> result = ExpandDecadeDate(stored, today);
    // Compared first, because a mismatch ends the test here and the result is then not read while
    // empty.
    QCOMPARE(result.has_value(), expected.has_value());
    if (expected)
        QCOMPARE(*result, *expected);
}

// The direction for writing: whole decades are taken off until the year is 2009 or earlier, which
// keeps its last digit. This can lose a day: 29.02.2012 is stored as 28.02.2002, and
// ExpandDecadeDate() can't bring the 29th back.
void TestCodec::foldDecadeDate_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("2013") << QDate(2013, 5, 3) << QDate(2003, 5, 3);
    QTest::newRow("31.12.2009 unchanged") << QDate(2009, 12, 31) << QDate(2009, 12, 31);
    QTest::newRow("1.1.2010") << QDate(2010, 1, 1) << QDate(2000, 1, 1);
    QTest::newRow("2099") << QDate(2099, 6, 15) << QDate(2009, 6, 15);
    QTest::newRow("29 February over 2014") << QDate(2024, 2, 29) << QDate(2004, 2, 29);
    QTest::newRow("29 February over 2010") << QDate(2020, 2, 29) << QDate(2000, 2, 29);
    QTest::newRow("29 February into a common year") << QDate(2012, 2, 29) << QDate(2002, 2, 28);
    QTest::newRow("2123 twelve decades at once") << QDate(2123, 4, 9) << QDate(2003, 4, 9);
    QTest::newRow("before 2000 unchanged") << QDate(1999, 7, 1) << QDate(1999, 7, 1);
}

void TestCodec::foldDecadeDate()
{
    QFETCH(QDate, date);
    QFETCH(QDate, expected);
    QCOMPARE(FoldDecadeDate(date), expected);
}

// The answer has 13 bytes: address, one byte not looked at singly, then hour, minute, day, month
// and year in BCD, three bytes of serial number with the highest first, two of firmware and one of
// type.
void TestCodec::instrumentData()
{
    const QByteArray answer = QByteArray::fromHex("3700142510031401234503131A");
    const InstrumentIdentity d = DecodeInstrumentData(answer);
    QCOMPARE(int(d.address), 0x37);
    QCOMPARE(Hex2(d.address), QStringLiteral("37"));
    QCOMPARE(BcdToInt(d.hour), 14);
    QCOMPARE(BcdToInt(d.minute), 25);
    QCOMPARE(BcdToInt(d.day), 10);
    QCOMPARE(BcdToInt(d.month), 3);
    QCOMPARE(BcdToInt(d.year), 14);
    QCOMPARE(d.serial, quint32(0x012345));
    QCOMPARE(int(d.firmwareMajor), 0x03);
    QCOMPARE(int(d.firmwareMinor), 0x13);
    // Firmware 3.13 counts as having a radio module in the firmware test, but decoding this answer
    // alone leaves the module's data unset.
    QVERIFY(!d.radio);
    // The full comparison also covers the second byte, which has no check of its own.
    QCOMPARE(EncodeInstrumentData(d), answer);
    QCOMPARE(int(d.type), 0x1A);

    // Only the address is there. The fields beyond the end read as 0 instead of reading past the
    // array.
    const InstrumentIdentity shortAnswer = DecodeInstrumentData(QByteArray::fromHex("3700"));
    QCOMPARE(int(shortAnswer.address), 0x37);
    QCOMPARE(shortAnswer.serial, quint32(0));
    QCOMPARE(int(shortAnswer.type), 0);
}

// The serial number is in bytes 2 to 4, followed by two bytes of firmware and the base ID. The
// firmware is shown as hex digits, so 0A stays "0A" although it isn't valid BCD. An empty answer
// gives serial number 0.
void TestCodec::radioModuleData()
{
    const RadioModule r = DecodeRadioModuleData(QByteArray::fromHex("0000FFFFFE010A7B"));
    QCOMPARE(r.serial, quint32(0xFFFFFE));
    QCOMPARE(Hex2(r.firmwareMajor) + Hex2(r.firmwareMinor), QStringLiteral("010A"));
    QCOMPARE(Hex2(r.baseId), QStringLiteral("7B"));
    QCOMPARE(EncodeRadioModuleData(r), QByteArray::fromHex("0000FFFFFE010A7B"));
    QCOMPARE(DecodeRadioModuleData(QByteArray()).serial, quint32(0));
}

// The same byte means different things in different fields: 0x55 is MMR as a location but unknown
// as tag memory, and 0xBB is 3000 PSI as a cylinder but unknown as time remaining. Unknown codes
// give empty texts, so the last row leaves only the separators.
void TestCodec::settingsPage_data()
{
    QTest::addColumn<int>("cylinder");
    QTest::addColumn<int>("tagMemory");
    QTest::addColumn<int>("location");
    QTest::addColumn<int>("timeRemaining");
    QTest::addColumn<QString>("texts");
    QTest::newRow("all first") << 0xAA << 0x00 << 0x55 << 0x00
                               << "4500 PSI|Delete after 24 hours off|MMR|0 PSI";
    QTest::newRow("all second") << 0xBB << 0xAA << 0xAA << 0xAA
                                << "3000 PSI|Keep current ID in memory until next ID Tag read|BMR|"
                                   "Low Alarm Set Point";
    QTest::newRow("2216") << 0x00 << 0x00 << 0x55 << 0x00
                          << "2216 PSI|Delete after 24 hours off|MMR|0 PSI";
    QTest::newRow("unknown codes") << 0x01 << 0x55 << 0x00 << 0xBB << "|||";
}

void TestCodec::settingsPage()
{
    QFETCH(int, cylinder);
    QFETCH(int, tagMemory);
    QFETCH(int, location);
    QFETCH(int, timeRemaining);
    QFETCH(QString, texts);
    // The filler 0x77 is none of the codes in the table, so a decoder reading at a wrong offset
    // would not find a valid choice by chance.
    QByteArray page(64, char(0x77));
    page[kOffsetCylinderType] = char(cylinder);
    page[kOffsetTagMemory] = char(tagMemory);
    page[kOffsetRegulatorLocation] = char(location);
    page[kOffsetTimeRemaining] = char(timeRemaining);
    const InstrumentSettings s = DecodeSettingsPage(page);
    QCOMPARE(CylinderText(s.cylinder) + "|" + TagMemoryText(s.tagMemory) + "|"
                 + LocationText(s.location) + "|" + TimeRemainingText(s.timeRemaining),
             texts);
    // Read codes that name a choice write back as themselves.
    if (s.cylinder != Cylinder::None)
        QCOMPARE(int(CylinderCode(s.cylinder)), cylinder);
    if (s.tagMemory != TagMemory::None)
        QCOMPARE(int(TagMemoryCode(s.tagMemory)), tagMemory);
    // Unknown codes must be left out of this check: a location of 0x00 reads as None, but None is
    // written as 0xAA.
    if (s.location != RegulatorLocation::None)
        QCOMPARE(int(LocationCode(s.location)), location);
    if (s.timeRemaining != TimeRemaining::None)
        QCOMPARE(int(TimeRemainingCode(s.timeRemaining)), timeRemaining);
}

// The code written for None is that of a real choice: 0x00 reads back as 2216 PSI, and 0xAA as
// BMR, Low Alarm Set Point or keeping the current ID.
void TestCodec::settingCodes()
{
    // With nothing checked each group still yields exactly one code.
    QCOMPARE(int(CylinderCode(Cylinder::None)), 0x00);
    QCOMPARE(int(LocationCode(RegulatorLocation::None)), 0xAA);
    QCOMPARE(int(TimeRemainingCode(TimeRemaining::None)), 0xAA);
    QCOMPARE(int(TagMemoryCode(TagMemory::None)), 0xAA);
    // A short page reads missing bytes as 0.
    const InstrumentSettings s = DecodeSettingsPage(QByteArray(5, '\0'));
    QVERIFY(!s.temperatureAlarm);
    // Zero is a valid code for the cylinder and the time remaining, so a short page yields real
    // choices there. For the location it names nothing, hence None.
    QCOMPARE(s.cylinder, Cylinder::Psi2216);
    QCOMPARE(s.timeRemaining, TimeRemaining::Psi0);
    QCOMPARE(s.location, RegulatorLocation::None);
}

// Nothing here needs an event loop, so no application object is created.
QTEST_APPLESS_MAIN(TestCodec)
// Every code from 0 to 255: data answers for 1 and 15, the pages for 2, an acknowledge for 3 to
// 14, nothing for the codes no flow sends.
void TestCodec::commandShapes()
{
    // The counter is an int because a quint8 would wrap from 255 to 0 and the loop would not end.
    for (int code = 0; code <= 255; ++code) {
        const std::optional<CommandShape> shape = ModuleCommandShape(quint8(code));
        QCOMPARE(shape.has_value(), code >= 1 && code <= 15);
        if (!shape)
            continue;
        const AnswerKind expected = code == 1 || code == 15 ? AnswerKind::Data
                                    : code == 2             ? AnswerKind::DataMemoryPages
                                                            : AnswerKind::Acknowledge;
        QCOMPARE(int(shape->kind), int(expected));
    }
}

// A stored time that doesn't exist gives an invalid QTime. The nibble case matters because
// BcdToInt() turns 0x0A into 0: relying on that alone would make 00:15 of it, a time that looks
// real.
void TestCodec::storedTime_data()
{
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<QTime>("expected");
    QTest::newRow("09:15") << 0x09 << 0x15 << QTime(9, 15);
    QTest::newRow("23:59") << 0x23 << 0x59 << QTime(23, 59);
    QTest::newRow("hour 24") << 0x24 << 0x00 << QTime();
    QTest::newRow("nibble above 9") << 0x0A << 0x15 << QTime();
    QTest::newRow("minute 60") << 0x10 << 0x60 << QTime();
}

void TestCodec::storedTime()
{
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(QTime, expected);
    // Only the two bytes under test are set; the other fields keep their defaults.
    InstrumentIdentity id;
    id.hour = quint8(hour);
    id.minute = quint8(minute);
    QCOMPARE(id.storedTime(), expected);
}

#include "tst_codec.moc"
