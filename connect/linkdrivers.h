#pragma once
// The ways of reaching the interface box, in one table: each driver's keyword, what it is, how a
// choice of it is written, the backend it makes and the devices of it that are present. Every
// place that reads, prints or lists a link choice goes through this table.
#include "link/backend.h"
#include "link/clock.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace vek {

enum class LinkKind { D2xx, Serial, Simulator };

// A link choice, parsed once from the command line, the settings file or the remembered pick.
struct LinkChoice {
    LinkKind kind = LinkKind::Serial;
    QString port;  // Serial only: the named port (a name or a path); empty: search by description

    // As the settings file and the remembered pick keep it: "D2XX", "Serial", "Serial:PORT",
    // "Simulator".
    QString text() const;
    bool operator==(const LinkChoice&) const = default;
};

// One way of reaching the box that is there to pick ("Interface Box…", veklink-cli ports).
struct LinkOffer {
    QString choice;      // LinkChoice::text(): "Serial:/dev/ttyUSB0", "D2XX", "Simulator"
    QString label;       // "Serial /dev/ttyUSB0 (FT232R USB UART)"
    bool isBox = false;  // a device that reports the box's description
    bool operator==(const LinkOffer&) const = default;
};

struct LinkDriver {
    LinkKind kind;
    const char* keyword;  // "Serial": the choice's text, matched in any letter case
    const char* alias;    // a short form also accepted ("sim"), or nullptr
    const char* about;    // one line for the usage texts
    bool takesPort;       // "Keyword:PORT" names one device
    std::unique_ptr<LinkBackend> (*create)(const LinkChoice& choice, LinkClock* clock);
    // The choices of this driver that can be picked now, with what the devices say of themselves.
    QList<LinkOffer> (*present)();
};

// Every driver, in the order they are listed.
const std::vector<LinkDriver>& LinkDrivers();
const LinkDriver& DriverOf(LinkKind kind);

// "D2XX", "Serial", "Serial:PORT", "Simulator" or "sim", keywords in any letter case, blanks
// around the whole ignored, PORT kept as given. nullopt for anything else (the empty text too),
// with *error saying why.
std::optional<LinkChoice> ParseLinkChoice(const QString& text, QString* error = nullptr);
// "D2XX, Serial, Serial:PORT or Simulator"
QString LinkChoiceSyntax();

// The link when nothing names one: Serial on Linux, where the kernel's own driver takes the box's
// FTDI chip and the D2XX library would have to unbind it; D2XX elsewhere.
LinkChoice DefaultLinkChoice();

// The backend for a choice. The simulator runs on clock (the real clock unless a test hands in
// another).
std::unique_ptr<LinkBackend> CreateLinkBackend(const LinkChoice& choice,
                                               LinkClock* clock = nullptr);

// What every driver finds present, in table order.
QList<LinkOffer> AvailableLinks();

}  // namespace vek
