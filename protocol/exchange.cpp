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
    QByteArray out;
    for (int pos = first; pos <= last; ++pos)
        out.append(char(ByteAt(frame, pos)));
    return out;
}

// Cuts the payload out of a module answer as the command's shape says; checks the
// acknowledgement and the CRC-16 of the data memory pages.
void TakePayload(ExchangeRecord& rec, const CommandShape& shape)
{
    const QByteArray& in = rec.InFrame;
    const int L = rec.InLen;
    if (shape.kind == AnswerKind::Acknowledge) {
        rec.Ok = rec.Ok && ByteAt(in, shape.ackPosition) == shape.ackValue;
        rec.PayloadLen = shape.payloadLength;
    } else {
        rec.PayloadLen = qMax(0, L - shape.payloadFirst - shape.payloadTail);
    }
    if (shape.kind == AnswerKind::DataMemoryPages) {
        // The CRC-16 follows the pages, high byte first; an answer too short to hold one fails.
        const int crcAt = L - shape.payloadTail;
        const quint16 carried = quint16(BigEndianAt(in, crcAt, 2));
        if (L < shape.payloadTail || Crc16(in, shape.crcFirst, crcAt - 1) != carried)
            rec.Ok = false;
    }
    rec.Payload = Slice(in, shape.payloadFirst, shape.payloadFirst + rec.PayloadLen - 1);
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
    channel.ReadAnswer(received, limitMs);
    ExtractedFrame extracted = ExtractFrame(received);
    rec.InFrame = extracted.frame;
    rec.InLen = int(rec.InFrame.size());
    rec.Received = extracted.accepted;
}

}  // namespace

void SendVekRequest(Channel& channel, ExchangeRecord& rec)
{
    channel.DrainInput(kDrainBeforeModuleMs);

    rec.OutFrame.clear();
    rec.InFrame.clear();
    rec.Payload.clear();
    rec.PayloadLen = 0;
    rec.PayloadText.clear();
    rec.Sent = rec.Received = rec.Ok = false;

    rec.OutFrame = BuildModuleRequest(rec.Addr, rec.Cmd, rec.Par1, rec.Par2, rec.Par3);
    rec.OutText = BytesToHexText(rec.OutFrame);
    // Cancelled while draining: the request is not sent, so no answer is left on the wire.
    if (channel.cancelled())
        return;
    rec.Sent = channel.Write(rec.OutFrame) == rec.OutFrame.size();

    TakeAnswer(channel, rec, kModuleAnswerLimitMs);
    const QByteArray& in = rec.InFrame;
    if (ByteAt(in, 2) == kFrameKindError)
        LogErrorAnswer(channel, ByteAt(in, 4));
    rec.InText = BytesToHexText(in);
    rec.Ok = rec.Sent && rec.Received;

    if (IsNoDataFrame(in)) {
        rec.Ok = false;
        channel.logLine(QStringLiteral("NO DATA End Process Msg: ")
                        + channel.wallClock().now().toString(QStringLiteral("hh:mm:ss:zzz")));
        return;
    }

    if (const std::optional<CommandShape> shape = ModuleCommandShape(rec.Cmd))
        TakePayload(rec, *shape);
    rec.PayloadText = BytesToHexText(rec.Payload);
}

bool SendBoxRequest(Channel& channel, ExchangeRecord& rec)
{
    rec.OutFrame.clear();
    rec.InFrame.clear();
    rec.Payload.clear();
    rec.Sent = rec.Received = rec.Ok = false;

    // Data holds 51 bytes; a shorter array counts as zero-filled up to DataLen.
    const int n = qBound(0, rec.DataLen, kMaxBoxPayload);
    QByteArray data = rec.Data.left(n);
    data.append(n - int(data.size()), '\0');
    rec.OutFrame = BuildBoxRequest(rec.Cmd, data);
    rec.OutText = BytesToHexText(rec.OutFrame);
    rec.Sent = channel.Write(rec.OutFrame) == rec.OutFrame.size();

    TakeAnswer(channel, rec, kBoxAnswerLimitMs);
    const QByteArray& in = rec.InFrame;
    const int L = rec.InLen;
    rec.InText = BytesToHexText(in);
    rec.Ok = rec.Sent && rec.Received && ByteAt(in, 5) == 0;
    rec.PayloadLen = L < 12 ? 0 : L - 11;
    rec.Payload = Slice(in, 7, 6 + rec.PayloadLen);
    rec.PayloadText = BytesToHexText(rec.Payload);
    return rec.Ok;
}

void LogExchange(const LogSink& log, const ExchangeRecord& rec)
{
    LogLine(log,
            QStringLiteral("OUT ") + BoolToText(rec.Sent) + QStringLiteral(" : ") + rec.OutText);
    LogLine(log,
            QStringLiteral("IN  ") + BoolToText(rec.Received) + QStringLiteral(" : ") + rec.InText);
    LogLine(log, QStringLiteral("PL  ") + BoolToText(rec.Received) + QStringLiteral(" : ")
                     + rec.PayloadText);
    LogLine(log, QString());
}

}  // namespace vek
