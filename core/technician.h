#pragma once
// Who works at the program: the name of Options > "Technician…", kept in a file of the
// configuration root (not in the settings file, which the program only reads), else the login.
// The history stamps its records with it and reports name their maker by it.
#include "core/paths.h"

#include <QString>

namespace vek {

QString DefaultTechnicianFile(const Folders& folders);
// The name kept in file; empty: none set.
QString TechnicianName(const QString& file);
// The login name of the user running the program.
QString LoginName();
// The name kept in file, else the login name.
QString KnownTechnician(const QString& file);

}  // namespace vek
