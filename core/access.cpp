/*
 * Turns a typed password into an access level by checking it against two stored libsodium hashes,
 * and makes those hashes for the settings file. Hashing and verifying share one conversion to
 * upper-case UTF-8, so a change to it would invalidate hashes already stored. An entry runs from
 * CheckPasswordEntry through AccessLevelForEntry to VerifyPassword, and a failure on the way
 * counts as no match.
 */
#include "core/access.h"

#include "core/settings.h"

#include <sodium.h>

#include <mutex>

namespace vek {

namespace {

// Passwords are compared upper-cased, as typed otherwise (no trimming).
QByteArray PasswordBytes(const QString& password)
{
    return password.toUpper().toUtf8();
}

void Wipe(QByteArray& bytes)
{
    // The array must not share its data: data() would detach it, and only the new copy would be
    // zeroed.
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), size_t(bytes.size()));
}

}  // namespace

bool InitPasswordHashing()
{
    static std::once_flag once;
    static bool ready = false;
    // sodium_init returns 1 when the library was already initialised, so only a negative result is
    // a failure. That result stands for the whole process; there is no second try.
    std::call_once(once, [] { ready = sodium_init() >= 0; });
    return ready;
}

QString HashPassword(const QString& password, HashStrength strength)
{
    if (!InitPasswordHashing())
        return {};
    QByteArray bytes = PasswordBytes(password);
    char out[crypto_pwhash_STRBYTES];
    const bool minimum = strength == HashStrength::Minimum;
    const int rc = crypto_pwhash_str(
        out, bytes.constData(), quint64(bytes.size()),
        minimum ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
        minimum ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE);
    Wipe(bytes);
    if (rc != 0)
        return {};
    return QString::fromLatin1(out);
}

bool VerifyPassword(const QString& storedHash, const QString& entry)
{
    const QByteArray hash = storedHash.trimmed().toLatin1();
    // crypto_pwhash_STRBYTES includes the terminating zero, so the text itself must be shorter.
    if (hash.isEmpty() || hash.size() >= int(crypto_pwhash_STRBYTES))
        return false;
    if (!InitPasswordHashing())
        return false;
    QByteArray bytes = PasswordBytes(entry);
    // QByteArray keeps a terminating zero after its data, as the library expects.
    const bool match =
        crypto_pwhash_str_verify(hash.constData(), bytes.constData(), quint64(bytes.size())) == 0;
    Wipe(bytes);
    return match;
}

QString AccessHashLine(int level, const QString& password, HashStrength strength)
{
    if (level != AccessExtended && level != AccessFull)
        return {};
    const QString hash = HashPassword(password, strength);
    if (hash.isEmpty())
        return {};
    return QStringLiteral("Level%1=%2").arg(level).arg(hash);
}

int AccessLevelForEntry(const QString& entry, const QString& level1Hash, const QString& level2Hash)
{
    // Returns before any hashing, so even a stored hash of the empty password grants nothing.
    if (entry.isEmpty())
        return AccessBasic;
    // If both levels share one password, this test wins and AccessFull cannot be reached.
    if (VerifyPassword(level1Hash, entry))
        return AccessExtended;
    if (VerifyPassword(level2Hash, entry))
        return AccessFull;
    return AccessBasic;
}

int AccessLevelForEntry(const QString& entry, const VekSettings& settings)
{
    return AccessLevelForEntry(entry, settings.level1Hash, settings.level2Hash);
}

PasswordCheck CheckPasswordEntry(const QString& entry, const VekSettings& settings)
{
    PasswordCheck check;
    check.level = AccessLevelForEntry(entry, settings);
    check.accepted = check.level != AccessBasic;
    if (!check.accepted)
        check.message = QString::fromLatin1(kInvalidPasswordMessage);
    return check;
}

}  // namespace vek
