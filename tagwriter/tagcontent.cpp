/*
 * Translates between what a user types or sees and the bytes on an ID tag. For writing,
 * BuildTagPayload() checks the text and returns either the bytes or a refusal with its message; a
 * Base-ID gets its fixed layout from BuildBaseStationPayload(), other texts a prefix and
 * Windows-1252 bytes. For reading, DecodeTagContent() finds the kind from the same prefixes and
 * restores the text. Nothing is kept between calls.
 */
#include "tagwriter/tagcontent.h"

#include "codec/bytes.h"
#include "core/textroutines.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace vek {

namespace {

TagPayload Refuse(TagPayloadError error, const char* message)
{
    TagPayload p;
    p.error = error;
    p.message = QString::fromUtf8(message);
    return p;
}

bool IsTrimmed(QChar c)
{
    return c.unicode() <= 0x20;
}

// Unlike QString::trimmed(), this also removes NUL, which clears the zero padding of a short
// answer, and it keeps blanks above 0x20 such as the no-break space.
QString TrimControls(const QString& text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && IsTrimmed(text.at(from)))
        ++from;
    while (to > from && IsTrimmed(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

}  // namespace

QByteArray BuildBaseStationPayload(quint32 baseId)
{
    // At least six upper-case hex digits; pairs give the high, middle and low byte.
    const QString hex = PadText(QString::number(baseId & 0xFFFFFF, 16).toUpper(),
                                QStringLiteral("0"), 6, PadSide::Left);
    // Example: 1193046 is "123456" in hex, so high is 0x12, middle 0x34 and low 0x56. The mask
    // above drops anything beyond 24 bits, so the string has exactly six digits.
    const quint8 high = quint8(hex.mid(0, 2).toUInt(nullptr, 16));
    const quint8 middle = quint8(hex.mid(2, 2).toUInt(nullptr, 16));
    const quint8 low = quint8(hex.mid(4, 2).toUInt(nullptr, 16));
    QByteArray payload = QByteArray("B:").leftJustified(kTagPayloadSize, ' ');
    payload[kTagOffsetBaseIdCopy] = char(low);
    payload[kTagOffsetBaseIdSpace] = ' ';
    payload[kTagOffsetBaseId] = char(high);
    payload[kTagOffsetBaseId + 1] = char(middle);
    payload[kTagOffsetBaseId + 2] = char(low);
    return payload;
}

TagPayload BuildTagPayload(TagKind kind, const QString& text)
{
    // Blanks alone would write a tag that reads back empty.
    if (text.trimmed().isEmpty())
        return Refuse(TagPayloadError::Empty, "No data to write.");
    // Control characters are invisible in the field and read back cut or trimmed away.
    for (QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return Refuse(TagPayloadError::TextControl,
                          "The text holds control characters, which an ID tag cannot store.");
    }

    if (kind == TagKind::Base) {
        // Leading zeros must be typed: "00000001" is accepted, "1" is not.
        if (text.size() != 8)
            return Refuse(TagPayloadError::BaseIdDigits,
                          "6791: The Base-ID must consist of eight numbers.");
        // Only digits: a minus sign or a number past three bytes would be written as
        // something else than what was typed.
        bool digits = true;
        for (QChar c : text)
            digits = digits && c >= u'0' && c <= u'9';
        // Eight digits are at most 99999999, which fits 32 bits, so toUInt() cannot overflow and
        // the range check sees the true number: "16777215" passes, "16777216" is refused.
        const quint32 id = digits ? text.toUInt() : 0;
        if (!digits || id > kTagBaseIdMax)
            return Refuse(TagPayloadError::BaseIdRange,
                          "The Base-ID must lie between 00000000 and 16777215.");
        TagPayload p;
        p.bytes = BuildBaseStationPayload(id);
        return p;
    }

    QStringEncoder encoder("windows-1252");
    const QByteArray bytes = encoder.encode(text);
    // The encoder knows of an unsupported character only after encode(), so this check cannot move
    // up. It comes before the length check, which counts the encoded bytes.
    if (encoder.hasError() || !encoder.isValid())
        return Refuse(TagPayloadError::TextNotSingleByte,
                      "The text holds characters that an ID tag cannot store.");
    // 28 bytes of text and the two of the prefix fill the 30-byte payload.
    if (bytes.size() > kTagTextMaxLength)
        return Refuse(TagPayloadError::TextTooLong,
                      "The text must not be longer than 28 characters.");
    TagPayload p;
    p.bytes = (kind == TagKind::Team ? QByteArray("P:") : QByteArray("N:")) + bytes;
    return p;
}

TagContent DecodeTagContent(const QByteArray& answer)
{
    // Brought to exactly 30 bytes, so that the Base-ID bytes can be read below even when the
    // answer was short.
    QByteArray raw = answer.left(kTagPayloadSize);
    while (raw.size() < kTagPayloadSize)
        raw.append('\0');
    QStringDecoder decoder("windows-1252");
    // Trimming comes before the prefix test, so blanks ahead of "N:" do not hide it. Latin-1, the
    // fallback when the codec is missing, differs from Windows-1252 only in 0x80 to 0x9F.
    QString text = TrimControls(decoder.isValid() ? decoder.decode(raw) : QString::fromLatin1(raw));

    TagContent c;
    if (text.startsWith(QStringLiteral("P:"))) {
        c.kind = TagKind::Team;
        c.prefixed = true;
        text = text.mid(kTagPrefixSize);
    } else if (text.startsWith(QStringLiteral("N:"))) {
        c.kind = TagKind::Name;
        c.prefixed = true;
        text = text.mid(kTagPrefixSize);
    } else if (text.startsWith(QStringLiteral("B:"))) {
        c.kind = TagKind::Base;
        c.prefixed = true;
        // Read from the raw bytes, since decoding and trimming can change or shift them. Bytes
        // 0x12, 0x34, 0x56 give 1193046, shown as "01193046"; three bytes never need more than
        // eight digits.
        const quint32 id = BigEndianAt(raw, kTagOffsetBaseId, kTagSizeBaseId);
        text = PadText(QString::number(id), QStringLiteral("0"), 8, PadSide::Left);
    }
    c.text = TrimControls(text);
    return c;
}

QString TagKindCaption(TagKind kind)
{
    switch (kind) {
    case TagKind::Team: return QStringLiteral("Team / Truck");
    case TagKind::Base: return QStringLiteral("Base station");
    case TagKind::Name: break;
    }
    return QStringLiteral("Name");
}

}  // namespace vek
