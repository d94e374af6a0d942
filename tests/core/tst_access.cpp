// Access levels from hashed passwords.
#include "core/access.h"
#include "core/settings.h"

#include <QtTest>

using namespace vek;

// Qt Test runs initTestCase before the other slots, so l1 and l2 are filled once and shared by the
// cases after it. The hashes are made from differently cased spellings, and the entries vary the
// case again, which shows that it is folded on both sides.
class TestAccess : public QObject {
    Q_OBJECT

    QString l1, l2;  // hashes of LEVELONE and LEVELTWOXX

    VekSettings Settings(const QString& h1, const QString& h2)
    {
        VekSettings s;
        s.level1Hash = h1;
        s.level2Hash = h2;
        return s;
    }

private slots:
    void initTestCase()
    {
        // Hashing has to be initialised before the first HashPassword call; if this fails, Qt Test
        // does not run the other slots.
        QVERIFY(InitPasswordHashing());
        l1 = HashPassword(QStringLiteral("LevelOne"), HashStrength::Minimum);
        l2 = HashPassword(QStringLiteral("leveltwoxx"), HashStrength::Minimum);
        QVERIFY(l1.startsWith(QStringLiteral("$argon2id$")));
        QVERIFY(!l1.contains(QStringLiteral("LEVELONE"), Qt::CaseInsensitive));
    }

    void levels_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("level");
        QTest::newRow("level 1") << "LEVELONE" << 1;
        QTest::newRow("level 2 in lower case") << "leveltwoxx" << 2;
        QTest::newRow("mixed case") << "LeVeLtWoXx" << 2;
        // Only letter case is forgiven: a trailing blank is not trimmed and makes the entry wrong.
        QTest::newRow("trailing blank") << "LEVELONE " << 0;
        QTest::newRow("wrong") << "LEVELTHREE" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void levels()
    {
        QFETCH(QString, entry);
        QFETCH(int, level);
        const VekSettings s = Settings(l1, l2);
        QCOMPARE(AccessLevelForEntry(entry, s), level);
        // Both ways of checking have to agree: level 0 goes with a refusal and its message, a real
        // level with an empty message.
        const PasswordCheck check = CheckPasswordEntry(entry, s);
        QCOMPARE(check.level, level);
        QCOMPARE(check.accepted, level != 0);
        QCOMPARE(check.message,
                 level != 0 ? QString() : QStringLiteral("Invalid value for password."));
    }

    void levelOneIsComparedFirst()
    {
        // One password configured for both levels grants level 1.
        QCOMPARE(AccessLevelForEntry(QStringLiteral("levelone"), Settings(l1, l1)), 1);
    }

    void unconfiguredLevelsCannotBeReached()
    {
        QCOMPARE(AccessLevelForEntry(QStringLiteral("LEVELONE"), Settings(QString(), QString())),
                 0);
        QCOMPARE(AccessLevelForEntry(QStringLiteral("LEVELTWOXX"), Settings(l1, QString())), 0);
        QCOMPARE(AccessLevelForEntry(QString(), Settings(QString(), QString())), 0);
        // A field that holds the password itself, or a broken hash as in the next check, grants
        // nothing: the value has to verify as a hash and is not compared as text.
        QCOMPARE(AccessLevelForEntry(QStringLiteral("LEVELONE"),
                                     Settings(QStringLiteral("LEVELONE"), QString())),
                 0);
        QCOMPARE(AccessLevelForEntry(QStringLiteral("x"),
                                     Settings(QStringLiteral("$argon2id$garbage"), QString())),
                 0);
    }

    void hashLine()
    {
        const QString line = AccessHashLine(2, QStringLiteral("secret"), HashStrength::Minimum);
        QVERIFY(line.startsWith(QStringLiteral("Level2=$argon2id$")));
        // "Level2=" is 7 characters long, so mid(7) leaves just the hash.
        const QString hash = line.mid(7);
        QVERIFY(VerifyPassword(hash, QStringLiteral("SECRET")));
        QVERIFY(VerifyPassword(hash, QStringLiteral("Secret")));
        QVERIFY(!VerifyPassword(hash, QStringLiteral("secre")));
        // The settings hold hashes for levels 1 and 2; asked for level 3, the function returns an
        // empty line.
        QVERIFY(AccessHashLine(3, QStringLiteral("x"), HashStrength::Minimum).isEmpty());
        // The same password hashes differently each time (salted).
        QVERIFY(HashPassword(QStringLiteral("A"), HashStrength::Minimum)
                != HashPassword(QStringLiteral("A"), HashStrength::Minimum));
    }
};

QTEST_GUILESS_MAIN(TestAccess)
#include "tst_access.moc"
