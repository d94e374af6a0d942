#pragma once
// The link the user picked in "Interface Box…", remembered in the user's own
// configuration folder (the settings file beside the program is read only).
#include "connect/linkdrivers.h"
#include "core/paths.h"

#include <QString>

namespace vek {

// "link.conf" in the configuration root, one line: the remembered choice.
QString RememberedLinkPath(const Folders& folders);
// Empty when nothing was picked yet or the file cannot be read; *problem then says why, unless
// the file simply is not there (something that is no small regular file is never opened for
// long: a FIFO there must not hold the start).
QString RememberedLinkChoice(const Folders& folders, QString* problem = nullptr);
bool RememberLinkChoice(const Folders& folders, const QString& choice, QString* error = nullptr);

}  // namespace vek
