#include "protocol/exchange.h"

#include "codec/bytes.h"
#include "codec/commandshape.h"
#include "core/datetimeformat.h"
#include "core/log.h"
#include "core/textroutines.h"
#include "link/channel.h"
#include "protocol/frame.h"

namespace vek {

namespace {

constexpr int kModuleAnswerLimitMs = 10000;
constexpr int kBoxAnswerLimitMs = 4000;
constexpr int kDrainBeforeModuleMs = 500;
// Positions first..last of the frame, zero bytes where the frame is shorter (as the zero-cleared
// frame buffer would give them).
QByteArray Slice(const QByteArray& frame, int first, int last)
{
    // An empty range is valid: a payload of length 0 asks for first to first - 1, and the loop
    // does not run.
    QByteArray out;
    for (int pos = first; pos <= last; ++pos)
        out.append(char(ByteAt(frame, pos)));
    return out;
}

// Cuts the payload out of a module answer as the command's shape says; checks the
// acknowledgement and the CRC-16 of the data memory pages.
void TakePayload(ExchangeRecord& rec, const CommandShape& shape)
{
    const QByteArray& in = rec.inFrame;
    const int L = rec.inLength;
    if (shape.kind == AnswerKind::Acknowledge) {
        // The shape, not the frame, sets the payload length here, so a short answer is padded with
        // zeros. The verdict can only be lowered: a matching acknowledgement does not rescue a
        // failed transport.
        rec.ok = rec.ok && ByteAt(in, shape.ackPosition) == shape.ackValue;
        rec.payloadLength = shape.payloadLength;
    } else {
        // What remains between header and tail. With 20 bytes, a payload starting at 6 and a tail
        // of 4, that is 10; shorter frames stop at 0.
        rec.payloadLength = qMax(0, L - shape.payloadFirst - shape.payloadTail);
    }
    // The checksum covers crcFirst up to the byte just before crcAt, and a mismatch still leaves
    // the payload filled, so callers must look at ok before using it.
    if (shape.kind == AnswerKind::DataMemoryPages) {
        // The CRC-16 follows the pages, high byte first; an answer too short to hold one fails.
        const int crcAt = L - shape.payloadTail;
        const quint16 carried = quint16(BigEndianAt(in, crcAt, 2));
        if (L < shape.payloadTail || Crc16(in, shape.crcFirst, crcAt - 1) != carried)
            rec.ok = false;
    }
    rec.payload = Slice(in, shape.payloadFirst, shape.payloadFirst + rec.payloadLength - 1);
}

void LogErrorAnswer(const Channel& channel, quint8 code)
{
    switch (code) {
    case 0xF0: channel.logLine(QStringLiteral("ERROR : Invalid message length")); break;
    case 0xF1: channel.logLine(QStringLiteral("ERROR : CRC mismatch on request")); break;
    case 0xF2: channel.logLine(QStringLiteral("ERROR : Invalid address byte")); break;
    default: break;
    }
}

void TakeAnswer(Channel& channel, ExchangeRecord& rec, int limitMs)
{
    QByteArray received;
    channel.readAnswer(received, limitMs);
    ExtractedFrame extracted = ExtractFrame(received);
    rec.inFrame = extracted.frame;
    rec.inLength = int(rec.inFrame.size());
    rec.received = extracted.accepted;
}

}  // namespace

void SendVekRequest(Channel& channel, ExchangeRecord& rec)
{
    channel.drainInput(kDrainBeforeModuleMs);

    rec.outFrame.clear();
    rec.inFrame.clear();
    rec.payload.clear();
    rec.payloadLength = 0;
    rec.payloadText.clear();
    rec.sent = rec.received = rec.ok = false;

    rec.outFrame = BuildModuleRequest(rec.address, rec.command, rec.param1, rec.param2, rec.param3);
    rec.outText = BytesToHexText(rec.outFrame);
    // Cancelled while draining: the request is not sent, so no answer is left on the wire.
    if (channel.cancelled())
        return;
    rec.sent = channel.write(rec.outFrame) == rec.outFrame.size();

    TakeAnswer(channel, rec, kModuleAnswerLimitMs);
    const QByteArray& in = rec.inFrame;
    if (ByteAt(in, kFrameKindAt) == kFrameKindError)
        LogErrorAnswer(channel, ByteAt(in, kFrameErrorCodeAt));
    rec.inText = BytesToHexText(in);
    rec.ok = rec.sent && rec.received;

    if (IsNoDataFrame(in)) {
        rec.ok = false;
        channel.logLine(QStringLiteral("NO DATA End Process Msg: ")
                        + channel.wallClock().now().toString(QStringLiteral("hh:mm:ss:zzz")));
        return;
    }

    if (const std::optional<CommandShape> shape = ModuleCommandShape(rec.command))
        TakePayload(rec, *shape);
    rec.payloadText = BytesToHexText(rec.payload);
}

bool SendBoxRequest(Channel& channel, ExchangeRecord& rec)
{
    rec.outFrame.clear();
    rec.inFrame.clear();
    rec.payload.clear();
    rec.sent = rec.received = rec.ok = false;

    // data holds 51 bytes; a shorter array counts as zero-filled up to dataLength.
    const int n = qBound(0, rec.dataLength, kMaxBoxPayload);
    QByteArray data = rec.data.left(n);
    data.append(n - int(data.size()), '\0');
    rec.outFrame = BuildBoxRequest(rec.command, data);
    rec.outText = BytesToHexText(rec.outFrame);
    rec.sent = channel.write(rec.outFrame) == rec.outFrame.size();

    TakeAnswer(channel, rec, kBoxAnswerLimitMs);
    const QByteArray& in = rec.inFrame;
    const int L = rec.inLength;
    rec.inText = BytesToHexText(in);
    rec.ok = rec.sent && rec.received && ByteAt(in, kFrameBoxStatusAt) == 0;
    rec.payloadLength = qMax(0, L - kFrameBoxPayloadAt - kFrameTailLength);
    rec.payload = Slice(in, kFrameBoxPayloadAt, kFrameBoxPayloadAt + rec.payloadLength - 1);
    rec.payloadText = BytesToHexText(rec.payload);
    return rec.ok;
}

void LogExchange(const LogSink& log, const ExchangeRecord& rec)
{
    LogLine(log,
            QStringLiteral("OUT ") + BoolToText(rec.sent) + QStringLiteral(" : ") + rec.outText);
    LogLine(log,
            QStringLiteral("IN  ") + BoolToText(rec.received) + QStringLiteral(" : ") + rec.inText);
    // The payload line repeats the received flag, so a failed checksum or status does not show in
    // these lines.
    LogLine(log, QStringLiteral("PL  ") + BoolToText(rec.received) + QStringLiteral(" : ")
                     + rec.payloadText);
    LogLine(log, QString());
}

}  // namespace vek
