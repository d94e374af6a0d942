#pragma once
// The settings file: "<program>.ini", read only. Section and key names are case-insensitive.
#include <QString>

namespace vek {

struct VekSettings {
    bool debug = false;  // [Settings] Debug, TextToBool, default "False"
    // [Settings] Version, integer, default 1: Version 2 draws the chart without temperature.
    bool chartWithoutTemperature = false;
    int readPageCount = 0;  // [Settings] ReadPageCount, integer, default 0, negative -> 7
    QString link;   // [Settings] Link: D2XX | Serial | Serial:PORT | Simulator; empty: not given
    QString units;  // [Settings] Units: psi-f | bar-c; empty: not given
    QString paperSize;   // [Settings] PaperSize: A4 | Letter; empty: not given
    QString level1Hash;  // [Access] Level1, libsodium crypto_pwhash_str line
    QString level2Hash;  // [Access] Level2
};

// Missing file, section or key gives the defaults. With `error`, a file that cannot be read as a
// settings file (missing, a folder, no regular file, unreadable, binary) also gives the defaults
// and the reason; a named file must be readable, the default one may be missing.
VekSettings LoadSettings(const QString& iniPath, QString* error = nullptr);

// Raw lookup: value of key in section, or defaultValue. Names compared case-insensitively.
QString ReadIniValue(const QString& iniPath, const QString& section, const QString& key,
                     const QString& defaultValue);

}  // namespace vek
