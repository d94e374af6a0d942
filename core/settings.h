#pragma once
// The settings file: "veklink.ini", read only, once per run; the values are handed on. Section and
// key names are case-insensitive. Its keys are one table, SettingKeys(): both programs' --help,
// the man pages and docs/veklink.ini.example follow it.
#include <QLocale>
#include <QString>
#include <QList>
#include <QStringList>
#include <span>

namespace vek {

// One key of the settings file.
struct SettingKey {
    const char* section;
    const char* key;
    const char* sample;       // the value --help shows ("Debug=False"); empty for the default
    const char* defaultText;  // what a missing key or an empty value gives
    const char* allowed;      // the values it takes
    const char* help;         // one line
};
// Every key, in the order the help lists them.
std::span<const SettingKey> SettingKeys();

inline constexpr int kDefaultServiceIntervalDays = 365;
// The end-of-service alarm of the breathing-apparatus standard: a third of the cylinder (a
// quarter before its 2013 edition).
inline constexpr int kDefaultLowAirPercent = 33;

struct VekSettings {
    bool debug = false;  // [Settings] Debug, TextToBool, default "False"
    // [Settings] Version, integer, default 1: Version 2 draws the chart without temperature.
    bool chartWithoutTemperature = false;
    int readPageCount = 0;  // [Settings] ReadPageCount, integer, default 0, negative -> 7
    QString link;   // [Settings] Link: D2XX | Serial | Serial:PORT | Simulator; empty: not given
    QString units;  // [Settings] Units: psi-f | bar-c; empty: not given
    QString paperSize;        // [Settings] PaperSize: A4 | Letter; empty: not given
    QString reportBrigade;    // [Settings] ReportBrigade: the name atop each report page
    QString reportLogo;       // [Settings] ReportLogo: a .png or .svg file; empty: none
    QString historyDatabase;  // [Settings] HistoryDatabase: path | postgresql://… | off
    // [Settings] ServiceIntervalDays: a positive number of days.
    int serviceIntervalDays = kDefaultServiceIntervalDays;
    // [Settings] LowAirPercent: the share of the rated pressure that is low air, 1 to 99.
    int lowAirPercent = kDefaultLowAirPercent;
    QString level1Hash;  // [Access] Level1, libsodium crypto_pwhash_str line
    QString level2Hash;  // [Access] Level2
    // A value that is not used as written, once each, with the value used instead
    // ("PaperSize=A5 is not a paper size; A4 is used."), keyed by the key's name.
    struct Notice {
        QString key;
        QString text;
    };
    QList<Notice> notices;  // in the table's order
    // The notice for key, or empty.
    QString noticeFor(const QString& key) const;
    QStringList noticeTexts() const;
};

// Missing file, section or key gives the defaults. With `error`, a file that cannot be read as a
// settings file (missing, a folder, no regular file, unreadable, binary) also gives the defaults
// and the reason; a named file must be readable, the default one may be missing. locale decides
// the paper that a missing or unknown PaperSize gives.
VekSettings LoadSettings(const QString& iniPath, QString* error = nullptr,
                         const QLocale& locale = QLocale::system());

// Raw lookup: value of key in section, or defaultValue. Names compared case-insensitively. The
// program reads the file once with LoadSettings; this is for tools that look at one key.
QString ReadIniValue(const QString& iniPath, const QString& section, const QString& key,
                     const QString& defaultValue);

// "Letter" where it is the usual paper (the Americas' US-customary countries and the
// Philippines), "A4" elsewhere.
QString UsualPaperSize(const QLocale& locale);

// The keys for --help, one a line: "  [Settings] Debug=False          True or 1 shows …". The
// Link key's default and values come from the link drivers, which the caller knows.
QString SettingsKeysHelp(const QString& linkDefault, const QString& linkValues);

}  // namespace vek
