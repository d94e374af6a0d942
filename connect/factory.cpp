#include "connect/factory.h"

#include "connect/sim_backend.h"
#include "link/channel.h"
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

QString EffectiveLinkChoice(const QString& argument, const QString& settingsKey,
                            const QString& remembered)
{
    for (const QString& choice : {argument, settingsKey, remembered}) {
        if (!choice.trimmed().isEmpty())
            return choice.trimmed();
    }
    return DefaultLinkChoice();
}

std::unique_ptr<LinkBackend> CreateLinkBackend(const QString& choice, QString* error,
                                               LinkClock* clock)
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

OpenLinkResult OpenLink(Channel& channel, const QString& choice,
                        std::unique_ptr<LinkBackend> backend)
{
    OpenLinkResult result;
    // Never two handles on one box: whatever the channel had open is closed first.
    LinkShutdown(channel);
    if (!backend)
        backend = CreateLinkBackend(choice, &result.refused);
    if (!backend) {
        channel.setBackend(nullptr);
        return result;
    }
    channel.setBackend(std::move(backend));
    result.start = LinkStartUp(channel);
    return result;
}

}  // namespace vek
