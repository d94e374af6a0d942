#include "connect/factory.h"

#include "connect/sim_backend.h"
#include "link/d2xx_backend.h"
#include "link/serial_backend.h"

namespace vek {

QString DefaultLinkChoice()
{
#ifdef Q_OS_LINUX
    return QStringLiteral("Serial");
#else
    return QStringLiteral("D2XX");
#endif
}

QString EffectiveLinkChoice(const QString& argument, const QString& settingsKey, const QString& remembered)
{
    for (const QString& choice : {argument, settingsKey, remembered}) {
        if (!choice.trimmed().isEmpty())
            return choice.trimmed();
    }
    return DefaultLinkChoice();
}

std::unique_ptr<LinkBackend> CreateLinkBackend(const QString& choice, QString* error, LinkClock* clock)
{
    const QString text = choice.trimmed().isEmpty() ? DefaultLinkChoice() : choice.trimmed();
    const int colon = text.indexOf(QLatin1Char(':'));
    const QString keyword = (colon < 0 ? text : text.left(colon)).toLower();
    if (colon < 0) {
        if (keyword == QLatin1String("d2xx"))
            return std::make_unique<D2xxBackend>();
        if (keyword == QLatin1String("serial"))
            return std::make_unique<SerialBackend>();
        if (keyword == QLatin1String("simulator") || keyword == QLatin1String("sim"))
            return std::make_unique<SimBackend>(clock ? clock : &RealClock());
    } else if (keyword == QLatin1String("serial")) {
        const QString port = text.mid(colon + 1);
        if (!port.isEmpty())
            return std::make_unique<SerialBackend>(port);
        if (error)
            *error = QStringLiteral("No serial port named in link \"%1\".").arg(choice);
        return nullptr;
    }
    if (error)
        *error = QStringLiteral("Unknown link \"%1\" (use D2XX, Serial, Serial:PORT or Simulator).")
                     .arg(choice);
    return nullptr;
}

QString LinkChoiceFromArguments(const QStringList& arguments, const QString& settingsValue)
{
    QString choice = settingsValue;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--link") && i + 1 < arguments.size())
            choice = arguments.at(++i);
        else if (argument.startsWith(QLatin1String("--link=")))
            choice = argument.mid(7);
    }
    return choice;
}

}  // namespace vek
