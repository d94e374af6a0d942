#pragma once
// The links the user can pick in "Interface Box…", and the pick remembered in the user's own
// configuration folder (the settings file beside the program is read only).
#include <QList>
#include <QString>

namespace vek {

struct LinkOffer {
    QString choice;  // as CreateLinkBackend takes it: "Serial:/dev/ttyUSB0", "D2XX", "Simulator"
    QString label;   // "Serial /dev/ttyUSB0 (FT232R USB UART)"
    bool operator==(const LinkOffer&) const = default;
};

// The serial ports present with their USB description, the D2XX devices when the library
// loads, and the simulator.
QList<LinkOffer> AvailableLinks();

// "<user configuration folder>/link.conf", one line: the remembered choice.
QString RememberedLinkPath();
// Empty when nothing was picked yet or the file cannot be read.
QString RememberedLinkChoice();
bool RememberLinkChoice(const QString& choice, QString* error = nullptr);

}  // namespace vek
