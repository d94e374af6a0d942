/*
 * Asks the box for its version through SendBoxRequest() and turns three answer bytes into display
 * text. A box that is not ready is left alone, and the untouched result tells the caller to show
 * nothing; otherwise the message is filled for success and failure alike.
 */
#include "protocol/boxversion.h"

#include "codec/bytes.h"
#include "link/channel.h"
#include "protocol/frame.h"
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
        // Read only after success, because ByteAt() on a short or empty answer could pass zeros
        // off as a version.
        const QByteArray& in = rec.inFrame;
        result.version =
            BoxVersionText(ByteAt(in, kFrameBoxAnswerAt), ByteAt(in, kFrameBoxAnswerAt + 1),
                           ByteAt(in, kFrameBoxAnswerAt + 2));
        result.message = QStringLiteral("Version: ") + result.version;
    } else {
        result.message = QString::fromLatin1(kBoxVersionErrorMessage);
    }
    return result;
}

}  // namespace vek
