/*
 * Turns the user's text choice of link into a concrete LinkBackend object. The command line is
 * scanned first and overrides the stored setting; the resulting text is then split at its first
 * colon into a case-insensitive keyword and an optional port. Construction opens no device here,
 * and a null result means the text was not understood, with the reason in *error when the caller
 * passed one.
 */
#include "link/backend.h"
#include "link/d2xx_backend.h"
#include "link/serial_backend.h"
#include "link/sim_backend.h"

namespace vek {

std::unique_ptr<LinkBackend> CreateLinkBackend(const QString& spec, QString* error, LinkClock* clock)
{
    const QString text = spec.trimmed();
    const int colon = text.indexOf(QLatin1Char(':'));
    const QString keyword = (colon < 0 ? text : text.left(colon)).toLower();
    if (colon < 0) {
        if (keyword.isEmpty() || keyword == QLatin1String("d2xx"))
            return std::make_unique<D2xxBackend>();
        if (keyword == QLatin1String("serial"))
            return std::make_unique<SerialBackend>();
        if (keyword == QLatin1String("simulator") || keyword == QLatin1String("sim"))
            return std::make_unique<SimBackend>(clock ? clock : &RealClock());
    } else if (keyword == QLatin1String("serial")) {
        // The port is cut from text, not from the lowercased keyword, because device names can be
        // case-sensitive: "SERIAL:/dev/ttyUSB0" gives "/dev/ttyUSB0".
        const QString port = text.mid(colon + 1);
        if (!port.isEmpty())
            return std::make_unique<SerialBackend>(port);
        if (error)
            *error = QStringLiteral("No serial port named in link \"%1\".").arg(spec);
        return nullptr;
    }
    if (error)
        *error = QStringLiteral("Unknown link \"%1\" (use D2XX, Serial, Serial:PORT or Simulator).")
                     .arg(spec);
    return nullptr;
}

QString LinkSpecFromArguments(const QStringList& arguments, const QString& settingsValue)
{
    QString spec = settingsValue;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // A trailing "--link" without a value is ignored. With several options the last one wins.
        if (argument == QLatin1String("--link") && i + 1 < arguments.size())
            spec = arguments.at(++i);
        else if (argument.startsWith(QLatin1String("--link=")))
            spec = argument.mid(7);
    }
    return spec;
}

}  // namespace vek
