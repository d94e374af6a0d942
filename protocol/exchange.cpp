#include "protocol/exchange.h"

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
const char* const kNoDataText = "$10$02$13$00$10$03";

// A frame position as the zero-cleared frame buffer would give it.
quint8 At(const QByteArray& frame, int pos)
{
    return (pos >= 0 && pos < frame.size()) ? quint8(frame[pos]) : 0;
}

// Positions first..last of the frame, zero bytes where the frame is shorter.
QByteArray Slice(const QByteArray& frame, int first, int last)
{
    QByteArray out;
    for (int pos = first; pos <= last; ++pos)
        out.append(char(At(frame, pos)));
    return out;
}

void LogErrorAnswer(quint8 code)
{
    switch (code) {
    case 0xF0: LogLine(QStringLiteral("ERROR : Invalid message length")); break;
    case 0xF1: LogLine(QStringLiteral("ERROR : CRC mismatch on request")); break;
    case 0xF2: LogLine(QStringLiteral("ERROR : Invalid address byte")); break;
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
    const int L = rec.InLen;
    if (At(in, 2) == kFrameKindError)
        LogErrorAnswer(At(in, 4));
    rec.InText = BytesToHexText(in);
    rec.Ok = rec.Sent && rec.Received;

    if (rec.InText == QLatin1String(kNoDataText)) {
        rec.Ok = false;
        LogLine(QStringLiteral("NO DATA End Process Msg: ")
                + Now().toString(QStringLiteral("hh:mm:ss:zzz")));
        return;
    }

    if (rec.Cmd >= 3 && rec.Cmd <= 14) {
        rec.Ok = rec.Ok && At(in, 6) == 0x06;
        rec.Payload = Slice(in, 4, 6);
        rec.PayloadLen = 3;
    } else if (rec.Cmd == 1 || rec.Cmd == 15) {
        rec.PayloadLen = L < 9 ? 0 : L - 8;
        rec.Payload = Slice(in, 4, 3 + rec.PayloadLen);
    } else if (rec.Cmd == 2) {
        // The page data carries a CRC-16, high byte first; an answer too short to hold one fails.
        const quint16 carried = quint16(At(in, L - 6) << 8 | At(in, L - 5));
        if (L < 6 || Crc16(in, 4, L - 7) != carried)
            rec.Ok = false;
        rec.PayloadLen = L < 13 ? 0 : L - 12;
        rec.Payload = Slice(in, 6, 5 + rec.PayloadLen);
    }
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
    rec.Ok = rec.Sent && rec.Received && At(in, 5) == 0;
    rec.PayloadLen = L < 12 ? 0 : L - 11;
    rec.Payload = Slice(in, 7, 6 + rec.PayloadLen);
    rec.PayloadText = BytesToHexText(rec.Payload);
    return rec.Ok;
}

void LogExchange(const ExchangeRecord& rec)
{
    LogLine(QStringLiteral("OUT ") + BoolToText(rec.Sent) + QStringLiteral(" : ") + rec.OutText);
    LogLine(QStringLiteral("IN  ") + BoolToText(rec.Received) + QStringLiteral(" : ") + rec.InText);
    LogLine(QStringLiteral("PL  ") + BoolToText(rec.Received) + QStringLiteral(" : ")
            + rec.PayloadText);
    LogLine(QString());
}

}  // namespace vek
