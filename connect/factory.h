#pragma once
// The link choice of a run and the backend it names. Above both the link and the simulator, so
// that the channel never depends on the simulated box.
#include "link/backend.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace vek {

class LinkClock;

// The link when nothing names one: "Serial" on Linux, where the kernel's own driver takes the
// box's FTDI chip and the D2XX library would have to unbind it; "D2XX" elsewhere.
QString DefaultLinkChoice();
// The first of: the command line's choice, the settings file's Link key, the choice the user
// picked in the program (remembered); else DefaultLinkChoice().
QString EffectiveLinkChoice(const QString& argument, const QString& settingsKey,
                            const QString& remembered = QString());

// Backend for a link choice: "D2XX", "Serial", "Serial:PORT",
// "Simulator" / "Sim" (the empty text: DefaultLinkChoice()); keywords in any letter case, PORT kept as given (a name or a path).
// The simulator runs on clock (the real clock unless a test hands in another).
// Returns null and sets *error for anything else.
std::unique_ptr<LinkBackend> CreateLinkBackend(const QString& choice, QString* error = nullptr,
                                               LinkClock* clock = nullptr);

// The link choice for this run: the value of "--link X" or "--link=X" in arguments when present,
// otherwise the settings value.
QString LinkChoiceFromArguments(const QStringList& arguments, const QString& settingsValue);

}  // namespace vek
