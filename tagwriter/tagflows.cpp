/*
 * Carries out the tag writer's requests over a channel and words their results. WriteTagFlow()
 * builds the payload, sends it with 'W', and then calls ReadTagFlow() on the same channel, even
 * when the write failed, to see what the tag holds. Messages gather in the outcome in the order
 * they arise; those of failed requests also go to the notice at once. The text functions work from
 * a finished outcome and send nothing.
 */
#include "tagwriter/tagflows.h"

#include "link/channel.h"
#include "protocol/exchange.h"

namespace vek {

namespace {

// The message comes before the exchange log, as the technician sees it in the window.
void Fail(QStringList& messages, const QString& text, const TagFailureNotice& notice)
{
    messages << text;
    // The notice is optional; calling an empty std::function would throw.
    if (notice)
        notice(text);
}

}  // namespace

TagReadOutcome ReadTagFlow(Channel& channel, const TagFailureNotice& notice)
{
    TagReadOutcome out;
    ExchangeRecord rec;
    rec.command = 'R';
    rec.dataLength = 0;
    out.ok = SendBoxRequest(channel, rec);
    if (!out.ok)
        Fail(out.messages, QString::fromLatin1(kTagReadError), notice);
    LogExchange(channel.log(), rec);
    // Decoding goes on after a failed request too. With no payload bytes the result is 30 zeros,
    // which decode to the kind Name and an empty text.
    out.raw = rec.payload.left(qMin(rec.payloadLength, kTagPayloadSize));
    out.raw.append(QByteArray(kTagPayloadSize - out.raw.size(), '\0'));
    const TagContent content = DecodeTagContent(out.raw);
    out.kind = content.kind;
    out.text = content.text;
    return out;
}

TagWriteOutcome WriteTagFlow(Channel& channel, TagKind kind, const QString& text,
                             const TagWriteHooks& hooks)
{
    TagWriteOutcome out;
    const TagPayload payload = BuildTagPayload(kind, text);
    if (!payload.ok()) {
        // Returns before any hook has run, so a refusal leaves the window no wait panel to take
        // down. ok stays false as well, and refused tells the two cases apart.
        out.refused = true;
        out.messages << payload.message;
        return out;
    }
    if (hooks.sending)
        hooks.sending();
    out.payload = payload.bytes;
    ExchangeRecord rec;
    rec.command = 'W';
    rec.data = payload.bytes;
    rec.dataLength = int(payload.bytes.size());
    out.ok = SendBoxRequest(channel, rec);
    if (!out.ok)
        Fail(out.messages, QString::fromLatin1(kTagWriteError), hooks.notice);
    LogExchange(channel.log(), rec);

    if (hooks.readingBack)
        hooks.readingBack();
    out.readBack = ReadTagFlow(channel, hooks.notice);
    out.messages += out.readBack.messages;
    // A tag that took only part of the write (or another tag held to the box meanwhile) must
    // not pass as written. Compared as the read decodes it: trimmed, the kind from the prefix.
    const TagContent written = DecodeTagContent(payload.bytes);
    // Only two successful requests are compared: the zeros of a failed read-back would look like
    // other content. Decoding the payload trims both sides alike, so a typed "EVE " matches a tag
    // that reads "EVE".
    if (out.ok && out.readBack.ok
        && (out.readBack.kind != written.kind || out.readBack.text != written.text)) {
        // ok stays true here, because the 'W' request itself succeeded. Callers that want to know
        // whether the tag is right must look at mismatch and readBack.ok too.
        out.mismatch = TagMismatchText(out.readBack, written.kind, written.text);
        out.messages << out.mismatch;
    }
    return out;
}

QString TagContentText(TagKind kind, const QString& text)
{
    return TagKindCaption(kind) + QStringLiteral(": ") + text;
}

QString TagMismatchText(const TagReadOutcome& held, TagKind kind, const QString& writtenText)
{
    // One arg() call with all four texts replaces the markers in a single pass. In chained calls,
    // a tag text holding "%3" would itself be filled in.
    return QStringLiteral("The tag holds %1 \"%2\" instead of %3 \"%4\".")
        .arg(TagKindCaption(held.kind), held.text, TagKindCaption(kind), writtenText);
}

QString TagReadOutcomeText(const TagReadOutcome& outcome)
{
    return outcome.ok ? QStringLiteral("Read Tag: ") + TagContentText(outcome.kind, outcome.text)
                      : QStringLiteral("Read Tag failed: ") + QString::fromLatin1(kTagReadError);
}

QString TagWriteOutcomeText(const TagWriteOutcome& outcome)
{
    // The order of the tests matters: a refused write also has ok false and would otherwise be
    // reported as failed. Mismatch is set only when both requests succeeded, so it comes after
    // them.
    if (outcome.refused)
        return QStringLiteral("Write Tag refused: nothing was sent");
    if (!outcome.ok)
        return QStringLiteral("Write Tag failed: ") + QString::fromLatin1(kTagWriteError);
    if (!outcome.readBack.ok)
        return QStringLiteral("Write Tag: sent, but the read-back failed");
    if (!outcome.mismatch.isEmpty())
        return QStringLiteral("Write Tag: the tag holds other content");
    return QStringLiteral("Write Tag: ")
           + TagContentText(outcome.readBack.kind, outcome.readBack.text);
}

}  // namespace vek
