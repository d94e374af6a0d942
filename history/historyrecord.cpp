/*
 * Turns a history record into a JSON object and back, and creates new records with their stamp.
 * NewHistoryRecord fills in the key, kind, time, host and technician and leaves the other fields
 * to its caller. toJson and fromJson must agree on every key name, since text written by one run
 * may be read by a later one.
 */
#include "history/historyrecord.h"

#include "core/datetimeformat.h"
#include "core/paths.h"

#include <QFileInfo>
#include <QSysInfo>
#include <QJsonDocument>
#include <QUuid>

namespace vek {

QJsonObject HistoryRecord::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("key"), key);
    o.insert(QStringLiteral("kind"), kind);
    o.insert(QStringLiteral("action"), action);
    o.insert(QStringLiteral("timeUtc"), IsoUtc(timeUtc));
    o.insert(QStringLiteral("host"), host);
    o.insert(QStringLiteral("technician"), technician);
    QJsonObject inst;
    inst.insert(QStringLiteral("serial"), instrument.serial);
    // An unknown type leaves its key out, so fromJson restores it as unset and not as type 0.
    if (instrument.type)
        inst.insert(QStringLiteral("type"), *instrument.type);
    inst.insert(QStringLiteral("firmware"), instrument.firmware);
    inst.insert(QStringLiteral("radio"), instrument.radio);
    o.insert(QStringLiteral("instrument"), inst);
    o.insert(QStringLiteral("ok"), ok);
    o.insert(QStringLiteral("message"), message);
    o.insert(QStringLiteral("detail"), detail);
    // Other kinds leave these three keys out; fromJson then yields an empty name, empty bytes and
    // complete = true.
    if (is(HistoryKind::Download)) {
        o.insert(QStringLiteral("fileName"), fileName);
        o.insert(QStringLiteral("bytes"), QString::fromLatin1(bytes.toBase64()));
        o.insert(QStringLiteral("complete"), complete);
    }
    return o;
}

std::optional<HistoryRecord> HistoryRecord::fromJson(const QJsonObject& o)
{
    HistoryRecord r;
    r.key = o.value(QStringLiteral("key")).toString();
    r.kind = o.value(QStringLiteral("kind")).toString();
    r.timeUtc = FromIsoUtc(o.value(QStringLiteral("timeUtc")).toString());
    // Key, kind and a valid time are the minimum. The kind's text is not checked against
    // HistoryKind, so {"kind":"x"} passes here.
    if (r.key.isEmpty() || r.kind.isEmpty() || !r.timeUtc.isValid())
        return std::nullopt;
    r.action = o.value(QStringLiteral("action")).toString();
    r.host = o.value(QStringLiteral("host")).toString();
    r.technician = o.value(QStringLiteral("technician")).toString();
    const QJsonObject inst = o.value(QStringLiteral("instrument")).toObject();
    r.instrument.serial = inst.value(QStringLiteral("serial")).toString();
    if (inst.contains(QStringLiteral("type")))
        r.instrument.type = inst.value(QStringLiteral("type")).toInt();
    r.instrument.firmware = inst.value(QStringLiteral("firmware")).toString();
    r.instrument.radio = inst.value(QStringLiteral("radio")).toString();
    // A missing "ok" reads as false, although a fresh record starts out as true.
    r.ok = o.value(QStringLiteral("ok")).toBool();
    r.message = o.value(QStringLiteral("message")).toString();
    r.detail = o.value(QStringLiteral("detail")).toObject();
    r.fileName = o.value(QStringLiteral("fileName")).toString();
    // A download whose file does not decode whole is no record: it would store other bytes.
    const auto bytes =
        QByteArray::fromBase64Encoding(o.value(QStringLiteral("bytes")).toString().toLatin1(),
                                       QByteArray::AbortOnBase64DecodingErrors);
    // An absent "bytes" gives an empty string, which decodes without error, so records of other
    // kinds get past this check.
    if (!bytes)
        return std::nullopt;
    r.bytes = *bytes;
    r.complete = o.value(QStringLiteral("complete")).toBool(true);
    return r;
}

QString HistoryHostName()
{
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("unknown") : host;
}

HistoryRecord NewHistoryRecord(HistoryKind kind, const QString& technician)
{
    HistoryRecord r;
    // Made once per record and carried through the JSON, so a retry or a later sync presents the
    // same key.
    r.key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    r.kind = HistoryKindText(kind);
    r.timeUtc = QDateTime::currentDateTimeUtc();
    r.host = HistoryHostName();
    // A name of blanks only counts as none and falls back to the login name.
    r.technician = technician.trimmed().isEmpty() ? LoginName() : technician.trimmed();
    return r;
}

QString DefaultHistoryQueueFile(const Folders& folders)
{
    return folders.root + QStringLiteral("/HistoryQueue.jsonl");
}

}  // namespace vek
