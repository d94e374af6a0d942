#include "protocol/boxversion.h"

#include "codec/bytes.h"
#include "link/channel.h"
#include "protocol/exchange.h"

namespace vek {

QString BoxVersionText(quint8 major, quint8 minor, quint8 build)
{
    return QString::number(major) + QLatin1Char('.') + QString::number(minor)
           + QString::number(build);
}

BoxVersionResult ReadBoxVersion(Channel& channel)
{
    BoxVersionResult result;
    if (!channel.boxReady())
        return result;
    result.attempted = true;
    ExchangeRecord rec;
    rec.command = 'V';
    rec.dataLength = 0;
    result.ok = SendBoxRequest(channel, rec);
    if (result.ok) {
        result.version =
            BoxVersionText(ByteAt(rec.inFrame, 6), ByteAt(rec.inFrame, 7), ByteAt(rec.inFrame, 8));
        result.message = QStringLiteral("Version: ") + result.version;
    } else {
        result.message = QString::fromLatin1(kBoxVersionErrorMessage);
    }
    return result;
}

}  // namespace vek
