#include "protocol/boxversion.h"

#include "link/channel.h"
#include "protocol/exchange.h"

namespace vek {

namespace {

quint8 ByteAt(const QByteArray& bytes, int length, int pos)
{
    if (pos >= length || pos >= bytes.size())
        return 0;
    return quint8(bytes.at(pos));
}

}  // namespace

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
    rec.Cmd = 'V';
    rec.DataLen = 0;
    result.ok = SendBoxRequest(channel, rec);
    if (result.ok) {
        result.version =
            BoxVersionText(ByteAt(rec.InFrame, rec.InLen, 6), ByteAt(rec.InFrame, rec.InLen, 7),
                           ByteAt(rec.InFrame, rec.InLen, 8));
        result.message = QStringLiteral("Version: ") + result.version;
    } else {
        result.message = QString::fromLatin1(kBoxVersionErrorMessage);
    }
    return result;
}

}  // namespace vek
