#include "connect/linkchoices.h"

#include "core/paths.h"
#include "link/d2xx_backend.h"
#include "link/serial_backend.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QStandardPaths>

#include <algorithm>

namespace vek {

QList<LinkOffer> AvailableLinks()
{
    QList<LinkOffer> offers;
    offers.append({QStringLiteral("Serial"),
                   QStringLiteral("Serial: the port that reports the box's description")});
    auto ports = QSerialPortInfo::availablePorts();
    std::sort(ports.begin(), ports.end(), [](const QSerialPortInfo& a, const QSerialPortInfo& b) {
        return a.portName() < b.portName();
    });
    for (const QSerialPortInfo& info : ports) {
        const QString about = SerialPortAbout(info);
        const QString where = info.systemLocation();
        offers.append({QStringLiteral("Serial:") + where,
                       QStringLiteral("Serial ") + where
                           + (about.isEmpty() ? QString()
                                              : QStringLiteral(" (") + about + QLatin1Char(')'))});
    }
    D2xxBackend d2xx;
    if (d2xx.loadLibrary()) {
        const QStringList devices = d2xx.deviceDescriptions();
        QString label = QStringLiteral("D2XX (%1)").arg(d2xx.libraryFileName());
        if (!devices.isEmpty())
            label += QStringLiteral(": ") + devices.join(QStringLiteral(", "));
        offers.append({QStringLiteral("D2XX"), label});
        d2xx.unloadLibrary();
    }
    offers.append({QStringLiteral("Simulator"), QStringLiteral("Simulator (no hardware)")});
    return offers;
}

QString RememberedLinkPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("link.conf"));
}

QString RememberedLinkChoice()
{
    QByteArray bytes;
    QString error;
    if (!ReadRegularFile(RememberedLinkPath(), 4096, &bytes, &error))
        return QString();
    return QString::fromUtf8(bytes).section(QLatin1Char('\n'), 0, 0).trimmed();
}

bool RememberLinkChoice(const QString& choice, QString* error)
{
    const QString path = RememberedLinkPath();
    QDir().mkpath(QFileInfo(path).path());
    return WriteFileAtomically(path, choice.trimmed().toUtf8() + '\n', error);
}

}  // namespace vek
