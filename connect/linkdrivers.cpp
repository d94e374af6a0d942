/*
 * Holds the table of ways to reach the interface box, and the functions that work by walking it.
 * ParseLinkChoice turns text into a LinkChoice and LinkChoice::text turns it back;
 * CreateLinkBackend calls the create function of the row that fits a choice, and AvailableLinks
 * joins the offers of the rows that have a present function. Serial has two rows, without and with
 * a port, so a row is identified by its kind together with takesPort.
 */
#include "connect/linkdrivers.h"

#include "connect/sim_backend.h"
#include "link/channel.h"
#include "link/d2xx_backend.h"
#include "link/serial_backend.h"

#include <QSerialPortInfo>
#include <QStringList>

#include <algorithm>

namespace vek {

namespace {

std::unique_ptr<LinkBackend> CreateSerial(const LinkChoice& choice, LinkClock*)
{
    return std::make_unique<SerialBackend>(choice.port);
}

std::unique_ptr<LinkBackend> CreateD2xx(const LinkChoice&, LinkClock*)
{
    return std::make_unique<D2xxBackend>();
}

// A null clock stands for the real one; the simulator is the only driver here that uses the clock.
std::unique_ptr<LinkBackend> CreateSimulator(const LinkChoice&, LinkClock* clock)
{
    return std::make_unique<SimBackend>(clock ? clock : &RealClock());
}

QList<LinkOffer> PresentSerial()
{
    QList<LinkOffer> offers;
    // The search by description is offered first, even when no port is present.
    offers.append({QStringLiteral("Serial"),
                   QStringLiteral("Serial: the port that reports the box's description"), false});
    auto ports = QSerialPortInfo::availablePorts();
    // Names are compared as text, so the order is steady between calls but ttyUSB10 comes before
    // ttyUSB2.
    std::sort(ports.begin(), ports.end(), [](const QSerialPortInfo& a, const QSerialPortInfo& b) {
        return a.portName() < b.portName();
    });
    for (const QSerialPortInfo& info : ports) {
        const QString about = SerialPortAbout(info);
        const QString where = info.systemLocation();
        offers.append(
            {LinkChoice{LinkKind::Serial, where}.text(),
             QStringLiteral("Serial ") + where
                 + (about.isEmpty() ? QString() : QStringLiteral(" (") + about + QLatin1Char(')')),
             about == QLatin1String(kBoxDescription)});
    }
    return offers;
}

// Loads the library just for this listing; when it cannot be loaded there is no D2XX offer at all.
// All devices share one offer, because a D2XX choice names no device; it counts as the box when
// one description matches exactly.
QList<LinkOffer> PresentD2xx()
{
    D2xxBackend d2xx;
    if (!d2xx.loadLibrary())
        return {};
    const QStringList devices = d2xx.deviceDescriptions();
    QString label = QStringLiteral("D2XX (%1)").arg(d2xx.libraryFileName());
    if (!devices.isEmpty())
        label += QStringLiteral(": ") + devices.join(QStringLiteral(", "));
    d2xx.unloadLibrary();
    return {{QStringLiteral("D2XX"), label, devices.contains(QLatin1String(kBoxDescription))}};
}

QList<LinkOffer> PresentSimulator()
{
    return {{QStringLiteral("Simulator"), QStringLiteral("Simulator (no hardware)"), false}};
}

}  // namespace

const std::vector<LinkDriver>& LinkDrivers()
{
    // Built once, on the first call. The row order is the order of the listings and help texts,
    // and DriverOf returns the first row of a kind. The row with a port has no present function
    // because PresentSerial already offers the named ports; a second one would list them twice.
    static const std::vector<LinkDriver> drivers{
        {LinkKind::Serial, "Serial", nullptr,
         "the kernel's USB-serial port whose product string is the box's", false, CreateSerial,
         PresentSerial},
        {LinkKind::Serial, "Serial", nullptr, "the named serial port, e.g. Serial:/dev/ttyUSB0",
         true, CreateSerial, nullptr},
        {LinkKind::D2xx, "D2XX", nullptr, "FTDI's D2XX library (libftd2xx.so, FTD2XX.DLL)", false,
         CreateD2xx, PresentD2xx},
        {LinkKind::Simulator, "Simulator", "sim", "the simulated box and module, without hardware",
         false, CreateSimulator, PresentSimulator},
    };
    return drivers;
}

const LinkDriver& DriverOf(LinkKind kind)
{
    for (const LinkDriver& driver : LinkDrivers())
        if (driver.kind == kind)
            return driver;
    return LinkDrivers().front();
}

QString LinkChoice::text() const
{
    const QString keyword = QString::fromLatin1(DriverOf(kind).keyword);
    return port.isEmpty() ? keyword : keyword + QLatin1Char(':') + port;
}

QString LinkChoiceSyntax()
{
    QStringList forms;
    for (const LinkDriver& driver : LinkDrivers())
        forms << QString::fromLatin1(driver.keyword)
                     + (driver.takesPort ? QStringLiteral(":PORT") : QString());
    // takeLast needs a list that is not empty, which the fixed table guarantees.
    const QString last = forms.takeLast();
    return forms.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

std::optional<LinkChoice> ParseLinkChoice(const QString& text, QString* error)
{
    const QString trimmed = text.trimmed();
    // Only the first colon separates, so a port may contain further colons. Blanks directly after
    // it stay part of the port, as only the ends of the whole text are trimmed.
    const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
    const QString keyword = colon < 0 ? trimmed : trimmed.left(colon);
    const QString port = colon < 0 ? QString() : trimmed.mid(colon + 1);
    bool portMissing = false;
    for (const LinkDriver& driver : LinkDrivers()) {
        const bool named =
            keyword.compare(QLatin1String(driver.keyword), Qt::CaseInsensitive) == 0
            || (driver.alias
                && keyword.compare(QLatin1String(driver.alias), Qt::CaseInsensitive) == 0);
        // The presence of a colon must agree with the row. "serial:/dev/ttyUSB0" passes over the
        // first Serial row and is taken by the second; "D2XX:1" fits no row and ends as an unknown
        // link, while "Serial:" reaches the check for a missing port.
        if (!named || (colon >= 0) != driver.takesPort)
            continue;
        if (driver.takesPort && port.isEmpty()) {
            portMissing = true;
            break;
        }
        return LinkChoice{driver.kind, port};
    }
    if (error) {
        if (trimmed.isEmpty())
            *error = QStringLiteral("No link named (use %1).").arg(LinkChoiceSyntax());
        else if (portMissing)
            *error = QStringLiteral("No serial port named in link \"%1\".").arg(text);
        else
            *error = QStringLiteral("Unknown link \"%1\" (use %2).").arg(text, LinkChoiceSyntax());
    }
    return std::nullopt;
}

LinkChoice DefaultLinkChoice()
{
#ifdef Q_OS_LINUX
    return {LinkKind::Serial, QString()};
#else
    return {LinkKind::D2xx, QString()};
#endif
}

std::unique_ptr<LinkBackend> CreateLinkBackend(const LinkChoice& choice, LinkClock* clock)
{
    // The port decides between the two Serial rows. A choice that fits no row, such as D2xx with a
    // port, gives nullptr.
    for (const LinkDriver& driver : LinkDrivers())
        if (driver.kind == choice.kind && driver.takesPort == !choice.port.isEmpty())
            return driver.create(choice, clock);
    return nullptr;
}

QList<LinkOffer> AvailableLinks()
{
    QList<LinkOffer> offers;
    for (const LinkDriver& driver : LinkDrivers())
        if (driver.present)
            offers += driver.present();
    return offers;
}

}  // namespace vek
