/*
 * Checks how a four-part program version is stored as a block of bytes, found again inside larger
 * data and shown as text. VersionBlockBytes writes the block, FindVersionBlock searches any bytes
 * for it, and VersionResource::read does the search on a file and leaves four texts, padded to two
 * characters. The later tests read real program files, so they depend on the version the build put
 * into them.
 */
#include "core/version.h"
#include "core/versionres.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace vek;

class TestShellVersion : public QObject {
    Q_OBJECT
private slots:
    void blockRoundTrip_data();
    void blockRoundTrip();
    void markerWithWrongCheckIsSkipped();
    void truncatedBlockIsNone();
    void builtProgramCarriesProjectVersion();
    void ownFileWhenNameEmpty();
    void fileWithoutBlockLeavesTextsEmpty();
};

void TestShellVersion::blockRoundTrip_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("c");
    QTest::addColumn<int>("d");
    QTest::newRow("5.6.1.829") << 5 << 6 << 1 << 829;
    QTest::newRow("zeros") << 0 << 0 << 0 << 0;
    // 65535 is the largest value a 16-bit part can hold.
    QTest::newRow("max") << 65535 << 65535 << 65535 << 65535;
}

void TestShellVersion::blockRoundTrip()
{
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, c);
    QFETCH(int, d);
    FileVersion v;
    v.parts = {quint16(a), quint16(b), quint16(c), quint16(d)};
    // The bytes in front put the block at the odd offset 37, so the search may assume neither a
    // start at 0 nor any alignment.
    const QByteArray bytes = QByteArray(37, '\x7f') + VersionBlockBytes(v) + QByteArray(5, '\0');
    const auto found = FindVersionBlock(bytes);
    QVERIFY(found.has_value());
    QCOMPARE(found->parts, v.parts);
}

void TestShellVersion::markerWithWrongCheckIsSkipped()
{
    FileVersion fake;
    fake.parts = {9, 9, 9, 9};
    QByteArray broken = VersionBlockBytes(fake);
    // One flipped bit in the last byte must be enough for the block to be refused.
    broken[broken.size() - 1] = char(broken[broken.size() - 1] ^ 0x40);
    FileVersion real;
    real.parts = {3, 4, 5, 6};
    // The damaged block comes first, so the search has to go on after a refusal instead of giving
    // up.
    const auto found = FindVersionBlock(broken + QByteArray("xx") + VersionBlockBytes(real));
    QVERIFY(found.has_value());
    QCOMPARE(found->parts, real.parts);
    QVERIFY(!FindVersionBlock(broken).has_value());
}

void TestShellVersion::truncatedBlockIsNone()
{
    FileVersion v;
    v.parts = {1, 2, 3, 4};
    const QByteArray whole = VersionBlockBytes(v);
    // With one byte missing at the end, the search must not read beyond the data to complete the
    // block.
    QVERIFY(!FindVersionBlock(whole.left(whole.size() - 1)).has_value());
    QVERIFY(!FindVersionBlock(QByteArray()).has_value());
}

void TestShellVersion::builtProgramCarriesProjectVersion()
{
    const QStringList parts = QStringLiteral(VEKLINK_VERSION).split(u'.');
    // Guards the indexing below, which needs all four parts.
    QCOMPARE(parts.size(), 4);
    QCOMPARE(QString::fromLatin1(kProgramVersion), QStringLiteral(VEKLINK_VERSION));
    VersionResource res;
    res.read(QStringLiteral(VEKLINK_BINARY));
    // Repeats the padding rule on its own: 5 becomes 05, while 829 stays as it is.
    auto padded = [](const QString& n) { return n.size() < 2 ? QStringLiteral("0") + n : n; };
    QCOMPARE(res.major1, padded(parts[0]));
    QCOMPARE(res.major2, padded(parts[1]));
    QCOMPARE(res.minor1, padded(parts[2]));
    QCOMPARE(res.minor2, padded(parts[3]));
}

void TestShellVersion::ownFileWhenNameEmpty()
{
    // This test program carries 10.2.0.7: padded to two characters, 07 included.
    VersionResource res;
    res.read(QString());
    QCOMPARE(res.major1, QStringLiteral("10"));
    QCOMPARE(res.major2, QStringLiteral("02"));
    QCOMPARE(res.minor1, QStringLiteral("00"));
    QCOMPARE(res.minor2, QStringLiteral("07"));
}

void TestShellVersion::fileWithoutBlockLeavesTextsEmpty()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("plain.bin"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'A'));
    // Closing writes out what QFile still buffers; before that, read() could see a shorter file.
    f.close();

    VersionResource res;
    res.read(QString());  // filled first, so clearing is seen
    QVERIFY(!res.major1.isEmpty());
    res.read(path);
    QVERIFY(res.major1.isEmpty() && res.major2.isEmpty());
    QVERIFY(res.minor1.isEmpty() && res.minor2.isEmpty());
    res.read(dir.filePath(QStringLiteral("missing.exe")));
    QVERIFY(res.minor2.isEmpty());
}

QTEST_GUILESS_MAIN(TestShellVersion)
#include "tst_version.moc"
