#include "tagwriter/tagflows.h"

#include "link/channel.h"
#include "protocol/exchange.h"

namespace vek {

namespace {

// The message comes before the exchange log, as the technician sees it in the window.
void Fail(QStringList& messages, const QString& text, const TagFailureNotice& notice)
{
    messages << text;
    if (notice)
        notice(text);
}

}  // namespace

TagReadOutcome ReadTagFlow(Channel& channel, const TagFailureNotice& notice)
{
    TagReadOutcome out;
    ExchangeRecord rec;
    rec.Cmd = 'R';
    rec.DataLen = 0;
    out.ok = SendBoxRequest(channel, rec);
    if (!out.ok)
        Fail(out.messages, QString::fromLatin1(kTagReadError), notice);
    LogExchange(rec);
    out.raw = rec.Payload.left(qMin(rec.PayloadLen, kTagPayloadSize));
    out.raw.append(QByteArray(kTagPayloadSize - out.raw.size(), '\0'));
    const TagContent content = DecodeTagContent(out.raw);
    out.kind = content.kind;
    out.text = content.text;
    return out;
}

TagWriteOutcome WriteTagRequest(Channel& channel, TagKind kind, const QString& text,
                                const TagFailureNotice& notice)
{
    TagWriteOutcome out;
    const TagPayload payload = BuildTagPayload(kind, text);
    if (!payload.ok()) {
        out.refused = true;
        out.messages << payload.message;
        return out;
    }
    out.payload = payload.bytes;
    ExchangeRecord rec;
    rec.Cmd = 'W';
    rec.Data = payload.bytes;
    rec.DataLen = int(payload.bytes.size());
    out.ok = SendBoxRequest(channel, rec);
    if (!out.ok)
        Fail(out.messages, QString::fromLatin1(kTagWriteError), notice);
    LogExchange(rec);
    return out;
}

TagWriteOutcome WriteTagFlow(Channel& channel, TagKind kind, const QString& text)
{
    TagWriteOutcome out = WriteTagRequest(channel, kind, text);
    if (out.refused)
        return out;
    // What the tag now holds is shown as read, without comparing it with what was sent.
    out.readBack = ReadTagFlow(channel);
    out.messages += out.readBack.messages;
    return out;
}

}  // namespace vek
