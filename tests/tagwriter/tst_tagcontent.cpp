// Tag content: payloads written with 'W' and decoding of the 30 bytes read with 'R'.
#include "tagwriter/tagcontent.h"

#include <QtTest>

using namespace vek;

// Runs table-driven checks of how tag text becomes bytes and how bytes become text again. Rows of
// `payloads` go through `BuildTagPayload` and expect either exact bytes or an error with no bytes;
// rows of `decode` go through `DecodeTagContent`; `baseIdRoundTrip` chains both, handing the built
// bytes straight to the decoder. `Base` supplies base station bytes to the first two tables. The
// two enums are registered as meta types because the test tables store their cells by type.
Q_DECLARE_METATYPE(vek::TagKind)
Q_DECLARE_METATYPE(vek::TagPayloadError)

namespace {

// The arguments stand in the order of the bytes on the tag, so the low byte is passed twice: first
// alone, then after high and middle. For 0x123456 the call is `Base(0x56, 0x12, 0x34, 0x56)`.
// Prefix and five bytes make 7, and 23 spaces fill the tag to 30.
QByteArray Base(quint8 low, quint8 high, quint8 middle, quint8 low2)
{
    QByteArray b("B:");
    b.append(char(low)).append(' ').append(char(high)).append(char(middle)).append(char(low2));
    return b + QByteArray(23, ' ');
}

}  // namespace

class TestTagContent : public QObject {
    Q_OBJECT
private slots:
    void payloads_data();
    void payloads();
    void decode_data();
    void decode();
    void baseIdRoundTrip_data();
    void baseIdRoundTrip();
};

void TestTagContent::payloads_data()
{
    QTest::addColumn<TagKind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<TagPayloadError>("error");
    QTest::addColumn<QByteArray>("bytes");
    using E = TagPayloadError;

    // Name and team payloads carry no padding: three letters give five bytes, while a base station
    // payload is filled to 30.
    QTest::newRow("team, three letters")
        << TagKind::Team << "abc" << E::None << QByteArray("P:abc");
    QTest::newRow("name as typed, no trimming")
        << TagKind::Name << " Jo Doe " << E::None << QByteArray("N: Jo Doe ");
    QTest::newRow("name in Windows-1252")
        << TagKind::Name << QString::fromUtf8("M\xC3\xBCller \xE2\x82\xAC") << E::None
        << QByteArray("N:M\xFCller \x80");
    QTest::newRow("28 characters fill 30 bytes")
        << TagKind::Name << QString(28, u'x') << E::None << QByteArray("N:") + QByteArray(28, 'x');
    QTest::newRow("29 characters")
        << TagKind::Team << QString(29, u'x') << E::TextTooLong << QByteArray();
    QTest::newRow("character outside the code page")
        << TagKind::Name << QString::fromUtf8("\xC4\x81") << E::TextNotSingleByte << QByteArray();
    QTest::newRow("empty name") << TagKind::Name << "" << E::Empty << QByteArray();
    QTest::newRow("empty base") << TagKind::Base << "" << E::Empty << QByteArray();
    QTest::newRow("name of spaces only") << TagKind::Name << "   " << E::Empty << QByteArray();
    QTest::newRow("team of spaces only")
        << TagKind::Team << QString(28, u' ') << E::Empty << QByteArray();
    // Eight spaces would satisfy the eight-character rule, so the check for blank text has to come
    // before the Base-ID checks.
    QTest::newRow("base of spaces only") << TagKind::Base << "        " << E::Empty << QByteArray();
    QTest::newRow("tab in a name") << TagKind::Name << "Jo\tDoe" << E::TextControl << QByteArray();
    QTest::newRow("line end in a team") << TagKind::Team << "Truck 7\n"
                                        << E::TextControl << QByteArray();
    // The explicit length of 6 keeps the text from ending at the NUL, which would leave the valid
    // name `Jo`.
    QTest::newRow("NUL in a name")
        << TagKind::Name << QString::fromLatin1("Jo\0Doe", 6) << E::TextControl << QByteArray();
    // DEL lies above the space character, so a test for codes below 0x20 alone would let it
    // through.
    QTest::newRow("DEL in a name") << TagKind::Name << "Jo\x7F" << E::TextControl << QByteArray();

    QTest::newRow("base 1") << TagKind::Base << "00000001" << E::None << Base(1, 0, 0, 1);
    QTest::newRow("base 16777215")
        << TagKind::Base << "16777215" << E::None << Base(0xFF, 0xFF, 0xFF, 0xFF);
    QTest::newRow("base 0x123456")
        << TagKind::Base << "01193046" << E::None << Base(0x56, 0x12, 0x34, 0x56);
    QTest::newRow("base seven digits")
        << TagKind::Base << "1234567" << E::BaseIdDigits << QByteArray();
    QTest::newRow("base nine digits")
        << TagKind::Base << "123456789" << E::BaseIdDigits << QByteArray();
    // Three bytes hold up to 0xFFFFFF, which is 16777215, so this is the first number that no
    // longer fits.
    QTest::newRow("base 16777216") << TagKind::Base << "16777216" << E::BaseIdRange << QByteArray();
    QTest::newRow("base 99999999") << TagKind::Base << "99999999" << E::BaseIdRange << QByteArray();
    // A sign or a letter within eight characters passes the length rule and is reported as a range
    // error, not as a digit error.
    QTest::newRow("base with minus")
        << TagKind::Base << "-1234567" << E::BaseIdRange << QByteArray();
    QTest::newRow("base with letters")
        << TagKind::Base << "12a45678" << E::BaseIdRange << QByteArray();
}

void TestTagContent::payloads()
{
    QFETCH(TagKind, kind);
    QFETCH(QString, text);
    QFETCH(TagPayloadError, error);
    QFETCH(QByteArray, bytes);
    const TagPayload p = BuildTagPayload(kind, text);
    QCOMPARE(p.error, error);
    QCOMPARE(p.ok(), error == TagPayloadError::None);
    QCOMPARE(p.bytes, bytes);
    if (!p.ok())
        QVERIFY(!p.message.isEmpty());
    if (error == TagPayloadError::Empty)
        QCOMPARE(p.message, QStringLiteral("No data to write."));
    if (error == TagPayloadError::BaseIdDigits)
        QCOMPARE(p.message, QStringLiteral("6791: The Base-ID must consist of eight numbers."));
    if (kind == TagKind::Base && p.ok())
        QCOMPARE(p.bytes.size(), 30);
}

void TestTagContent::decode_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<TagKind>("kind");
    QTest::addColumn<bool>("prefixed");
    QTest::addColumn<QString>("text");

    const QByteArray zeros(30, '\0');
    // Pads with zeros to the 30 bytes of a tag: `P:Truck 7` has 9 and gets 21 more.
    auto tag = [&](const QByteArray& content) { return content + zeros.left(30 - content.size()); };

    QTest::newRow("N: and spaces")
        << QByteArray("N:") + QByteArray(28, ' ') << TagKind::Name << true << "";
    QTest::newRow("team padded with zeros")
        << tag("P:Truck 7") << TagKind::Team << true << "Truck 7";
    // Control bytes count as blanks too, and they go both ahead of the prefix and around the text
    // behind it.
    QTest::newRow("blanks around prefix and text")
        << tag("\x01  N:  Bob \x1F") << TagKind::Name << true << "Bob";
    QTest::newRow("inner zero bytes stay") << tag(QByteArray("N:AB\0CD", 7)) << TagKind::Name
                                           << true << QString::fromLatin1("AB\0CD", 5);
    QTest::newRow("P: before N:") << tag("P:N:x") << TagKind::Team << true << "N:x";
    QTest::newRow("Windows-1252 text") << tag("N:M\xFCller \x80") << TagKind::Name << true
                                       << QString::fromUtf8("M\xC3\xBCller \xE2\x82\xAC");
    QTest::newRow("no prefix: whole trimmed text")
        << QByteArray("HELLO WORLD 1234567890 ABCDEFG") << TagKind::Name << false
        << "HELLO WORLD 1234567890 ABCDEFG";
    QTest::newRow("only the first 30 bytes")
        << QByteArray(30, 'A') + "BBBB" << TagKind::Name << false << QString(30, u'A');
    QTest::newRow("empty answer") << QByteArray() << TagKind::Name << false << "";
    QTest::newRow("lower-case prefix is no prefix")
        << tag("n:abc") << TagKind::Name << false << "n:abc";
    QTest::newRow("base station") << Base(0x56, 0x12, 0x34, 0x56) << TagKind::Base << true
                                  << "01193046";
    // The byte directly after `B:` is 7, but the answer ends after the high byte. The result of
    // zero shows that the number is taken from the later three bytes and that absent ones count as
    // zero.
    QTest::newRow("base station, short answer")
        << QByteArray("B:\x07 \x00", 5) << TagKind::Base << true << "00000000";
}

void TestTagContent::decode()
{
    QFETCH(QByteArray, answer);
    QFETCH(TagKind, kind);
    QFETCH(bool, prefixed);
    QFETCH(QString, text);
    const TagContent c = DecodeTagContent(answer);
    QCOMPARE(c.kind, kind);
    QCOMPARE(c.prefixed, prefixed);
    QCOMPARE(c.text, text);
}

void TestTagContent::baseIdRoundTrip_data()
{
    // 02105376 is 0x202020, so everything behind `B:` in its payload is a space, and trimming
    // before decoding would leave no number at all.
    QTest::addColumn<QString>("id");
    // Bytes of 0x20 and below (zeros included) must survive the trimming of the text.
    for (const char* id : {"00000000", "00000001", "00000032", "02105376", "00008192", "16777215",
                           "00131072", "00000255"})
        QTest::newRow(id) << QString::fromLatin1(id);
}

void TestTagContent::baseIdRoundTrip()
{
    QFETCH(QString, id);
    const TagPayload p = BuildTagPayload(TagKind::Base, id);
    QVERIFY(p.ok());
    const TagContent c = DecodeTagContent(p.bytes);
    QCOMPARE(c.kind, TagKind::Base);
    QCOMPARE(c.text, id);
}

// Starts a core application without a GUI, which is enough because the tests handle bytes and
// strings alone.
QTEST_GUILESS_MAIN(TestTagContent)
#include "tst_tagcontent.moc"
