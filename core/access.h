#pragma once
// Access levels: which password unlocks what. The two passwords are installation settings
// ([Access] Level1 / Level2), stored only as libsodium crypto_pwhash_str lines; an entry is
// compared upper-cased, level 1 first. A level without a configured hash cannot be reached.
#include <QString>

namespace vek {

struct VekSettings;

enum AccessLevel : int {
    AccessBasic = 0,     // start of the program, cancelled password window
    AccessExtended = 1,  // level-1 password
    AccessFull = 2,      // level-2 password
};

// The password window's message for a wrong or empty entry.
inline constexpr const char* kInvalidPasswordMessage = "Invalid value for password.";

// Initialises libsodium once per process; safe to call often. False when it cannot start.
bool InitPasswordHashing();

enum class HashStrength {
    Interactive,  // what the settings file gets
    Minimum,      // the library's smallest limits; for tests only
};

// crypto_pwhash_str of the upper-cased password; empty on failure.
QString HashPassword(const QString& password, HashStrength strength = HashStrength::Interactive);
// True when the upper-cased entry matches the stored hash. An empty or malformed hash matches
// nothing.
bool VerifyPassword(const QString& storedHash, const QString& entry);

// The settings file line for a level: "Level1=$argon2id$..." or "Level2=...". Empty on failure
// or for a level other than 1 and 2.
QString AccessHashLine(int level, const QString& password,
                       HashStrength strength = HashStrength::Interactive);

// The level an entry grants: 1 when it matches the level-1 hash, else 2 when it matches the
// level-2 hash, else 0. The entry is taken as typed (a trailing blank makes it a different word).
int AccessLevelForEntry(const QString& entry, const QString& level1Hash, const QString& level2Hash);
int AccessLevelForEntry(const QString& entry, const VekSettings& settings);

// One press of "OK" in the password window.
struct PasswordCheck {
    int level = AccessBasic;  // 0: rejected, the window stays open
    bool accepted = false;
    QString message;  // kInvalidPasswordMessage when rejected, empty otherwise
};
PasswordCheck CheckPasswordEntry(const QString& entry, const VekSettings& settings);

}  // namespace vek
