#pragma once
// How both programs start: the settings file, then the link choice, with the same precedence.
#include "connect/linkdrivers.h"
#include "core/paths.h"
#include "core/settings.h"

#include <QStringList>
#include <optional>

namespace vek {

struct Startup {
    QString iniPath;        // the settings file that was read (or looked for)
    VekSettings settings;   // the defaults where the file or a key is missing
    QString settingsError;  // a file named on the command line that cannot be read; else empty
    // The link of this run; nullopt when the settings file's Link key names no link (linkRefused
    // says so, naming the file): no box for this run.
    std::optional<LinkChoice> link;
    QString linkRefused;
    QStringList notes;  // for the log: a remembered pick that is ignored
};

// The link of a run, first of: the command line's choice, the settings file's Link key, the pick
// of "Interface Box…" (remembered), the default. A Link key that names no link is refused; a
// remembered pick that names none is passed over with a note.
std::optional<LinkChoice> ResolveLinkChoice(const std::optional<LinkChoice>& argument,
                                            const QString& settingsKey, const QString& settingsPath,
                                            const QString& remembered, QString* refused,
                                            QStringList* notes = nullptr);

// Reads the settings file (iniPath; empty: DefaultIniPath(folders)) and resolves the link with
// the pick remembered in folders. Only a file named on the command line (iniNamed) must be
// readable; the default one may be missing.
Startup ReadStartup(const QString& iniPath, bool iniNamed,
                    const std::optional<LinkChoice>& linkArgument, const Folders& folders);

// The lines both programs' --help give for --link (one a driver) and for the settings file (where
// it is, its keys), so that the two never disagree.
QString LinkOptionHelp();
QString SettingsFileHelp();

}  // namespace vek
