#pragma once
// The link choice of a run and the backend it names. Above both the link and the simulator, so
// that the channel never depends on the simulated box.
#include "link/backend.h"
#include "link/channel.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace vek {

// The link when nothing names one: "Serial" on Linux, where the kernel's own driver takes the
// box's FTDI chip and the D2XX library would have to unbind it; "D2XX" elsewhere.
QString DefaultLinkChoice();
// The first of: the command line's choice, the settings file's Link key, the choice the user
// picked in the program (remembered); else DefaultLinkChoice().
QString EffectiveLinkChoice(const QString& argument, const QString& settingsKey,
                            const QString& remembered = QString());

// Backend for a link choice: "D2XX", "Serial", "Serial:PORT",
// "Simulator" / "Sim" (the empty text: DefaultLinkChoice()); keywords in any letter case, PORT kept
// as given (a name or a path). The simulator runs on clock (the real clock unless a test hands in
// another). Returns null and sets *error for anything else.
std::unique_ptr<LinkBackend> CreateLinkBackend(const QString& choice, QString* error = nullptr,
                                               LinkClock* clock = nullptr);

// What opening a link did: an unusable choice (refused says why, nothing was started) or the
// start-up's result with its messages.
struct OpenLinkResult {
    QString refused;
    LinkStartResult start;
    bool choiceUsable() const { return refused.isEmpty(); }
};
// Both programs' way onto the box: shuts down what the channel had, puts the backend for choice
// on it (or backend, when a test hands one in) and runs the start-up.
OpenLinkResult OpenLink(Channel& channel, const QString& choice,
                        std::unique_ptr<LinkBackend> backend = nullptr);

}  // namespace vek
