/*
 * Answers questions about registers, services, wearers and due dates by reading event records
 * oldest first and folding them on each call; no result is cached. rowsOfKind feeds all the folds,
 * and the due facts join the folded register with the standing services. Failures come back
 * through error beside an empty or partial result, so callers start with an empty error and read
 * it before trusting the result. Changes go the other way: a check method, then a record builder,
 * then writeAll.
 */
#include "history/workshopstore.h"

#include "core/datetimeformat.h"

#include <QJsonDocument>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

namespace vek {

// A null serial selects every instrument's records; an empty but non-null one is matched like any
// other text. The left join keeps records without an instrument, such as wearers, which an inner
// join would drop.
QList<WorkshopStore::KindRow> WorkshopStore::rowsOfKind(QLatin1String kind, const QString& serial,
                                                        QString* error)
{
    QList<KindRow> rows;
    HistoryDatabase& db = store_.database();
    QString sql = QStringLiteral(
        "SELECT e.id, e.event_key, i.serial, e.host, e.technician, e.time_utc, e.detail "
        "FROM events e LEFT JOIN instruments i ON i.id = e.instrument_id WHERE e.kind = ?");
    QVariantList values{QString(kind)};
    if (!serial.isNull()) {
        sql += QStringLiteral(" AND i.serial = ?");
        values << serial;
    }
    // The folds let later rows win, so they depend on this order; the id settles records with the
    // same time, as those of one roster import.
    sql += QStringLiteral(" ORDER BY e.time_utc, e.id");
    QSqlQuery q(db.db());
    q.setForwardOnly(true);
    if (!db.exec(q, sql, values, error))
        return rows;
    while (q.next()) {
        KindRow r;
        r.id = q.value(0).toLongLong();
        r.key = q.value(1).toString();
        r.serial = q.value(2).toString();
        r.host = q.value(3).toString();
        r.technician = q.value(4).toString();
        r.timeUtc = FromIsoUtc(q.value(5).toString());
        r.detail = QJsonDocument::fromJson(q.value(6).toString().toUtf8()).object();
        rows.append(r);
    }
    return rows;
}

// Replays all changes of all instruments in one pass, since a set number can move between them.
// setHolder follows the current holder: if A has BA-07 and B then records ba-07, A's set is reset
// and ba-07 points to B.
QHash<QString, RegisterEntry> WorkshopStore::foldedRegister(QString* error)
{
    QHash<QString, RegisterEntry> entries;
    QHash<QString, QString> setHolder;  // lower-case set number -> serial
    for (const KindRow& row : rowsOfKind(kRegisterKind, QString(), error)) {
        RegisterChange change = RegisterChangeOf(row.detail);
        RegisterEntry& e = entries[row.serial];
        const std::optional<QString> before = e.set;
        // The entry so far is passed as a first change, so each step folds just two changes and
        // the state of the other instruments is right at that moment.
        e = FoldRegister(row.serial, {RegisterChange{{}, {}, {}, {}, {}, e, {}}, change});
        // An instrument that gives up or changes its number frees the old one. One that lost its
        // number to another has no set left here, so its later changes cannot remove the new
        // holder's claim.
        if (before && before != e.set)
            setHolder.remove(before->toLower());
        if (e.set) {
            const QString taken = setHolder.value(e.set->toLower());
            // The previous holder already has an entry, so this lookup inserts nothing and the
            // reference e stays valid.
            if (!taken.isEmpty() && taken != row.serial)
                entries[taken].set.reset();
            setHolder.insert(e.set->toLower(), row.serial);
        }
    }
    return entries;
}

// Compares without regard to case or outer blanks in the given text. At most one instrument can
// match, because foldedRegister leaves a number with its latest claimant.
QString WorkshopStore::setOwner(const QString& set, QString* error)
{
    const QString wanted = set.trimmed().toLower();
    if (wanted.isEmpty())
        return {};
    const QHash<QString, RegisterEntry> entries = foldedRegister(error);
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        if (it->set && it->set->toLower() == wanted)
            return it.key();
    return {};
}

QString WorkshopStore::resolve(const QString& serialOrSet, QString* error)
{
    const QString text = serialOrSet.trimmed();
    if (text.isEmpty())
        return {};
    HistoryDatabase& db = store_.database();
    QSqlQuery q(db.db());
    if (!db.exec(q, QStringLiteral("SELECT serial FROM instruments WHERE serial = ?"), {text},
                 error))
        return {};
    // A stored serial wins over a set number with the same text.
    if (q.next())
        return q.value(0).toString();
    q.finish();
    return setOwner(text, error);
}

// Folds the whole register rather than this instrument's own changes, because its set number may
// have been taken by a later change of another instrument.
RegisterEntry WorkshopStore::registerEntry(const QString& serial, QString* error)
{
    RegisterEntry e = foldedRegister(error).value(serial);
    e.serial = serial;
    return e;
}

QList<RegisterEntry> WorkshopStore::registerEntries(QString* error)
{
    const QHash<QString, RegisterEntry> entries = foldedRegister(error);
    QList<RegisterEntry> list(entries.cbegin(), entries.cend());
    std::sort(list.begin(), list.end(), [](const RegisterEntry& a, const RegisterEntry& b) {
        // Shorter serials come first so that numeric ones sort by value: 999 before 1000, which
        // plain text order would reverse.
        return a.serial.size() != b.serial.size() ? a.serial.size() < b.serial.size()
                                                  : a.serial < b.serial;
    });
    return list;
}

// These are the changes as recorded. A set number lost to another instrument shows no change here,
// as the loss exists only in the fold.
QList<RegisterChange> WorkshopStore::registerTrail(const QString& serial, QString* error)
{
    QList<RegisterChange> trail;
    for (const KindRow& row : rowsOfKind(kRegisterKind, serial, error)) {
        RegisterChange c = RegisterChangeOf(row.detail);
        c.key = row.key;
        c.timeUtc = row.timeUtc;
        c.technician = row.technician;
        c.host = row.host;
        c.fields.serial = row.serial;
        trail.append(c);
    }
    return trail;
}

// A failed query gives an empty refusal too, so an empty result means accepted only while error is
// empty. Setting an instrument's own serial or its present set number again is allowed.
WorkshopRefusal WorkshopStore::checkRegister(const RegisterEntry& change, QString* error)
{
    if (!change.set)
        return {};
    if (change.set->trimmed().isEmpty())
        return {QStringLiteral("a set number cannot be blank")};
    // A set number that is another module's serial would name two instruments wherever a serial
    // or a set is taken.
    HistoryDatabase& db = store_.database();
    QSqlQuery q(db.db());
    if (!db.exec(q, QStringLiteral("SELECT serial FROM instruments WHERE serial = ?"),
                 {change.set->trimmed()}, error))
        return {};
    if (q.next() && q.value(0).toString() != change.serial)
        return {QStringLiteral("%1 is the serial number of another instrument").arg(*change.set)};
    q.finish();
    const QString owner = setOwner(*change.set, error);
    if (!owner.isEmpty() && owner != change.serial)
        return {QStringLiteral("set %1 is instrument %2's; a set number names one instrument")
                    .arg(*change.set, owner)};
    return {};
}

QList<ServiceRecord> WorkshopStore::serviceRecords(const QString& serial, QString* error)
{
    QList<ServiceRecord> list;
    for (const KindRow& row : rowsOfKind(kServiceRecordKind, serial, error)) {
        ServiceRecord r = ServiceRecordOf(row.detail);
        r.id = row.id;
        r.key = row.key;
        r.serial = row.serial;
        r.host = row.host;
        r.recordedUtc = row.timeUtc;
        // The technician named in the detail comes first; the event's own is the fallback.
        if (r.technician.isEmpty())
            r.technician = row.technician;
        list.append(r);
    }
    return list;
}

// Text that reads as a whole number is compared with ids only, other text with keys only: "17"
// finds id 17 and never a key "17". Corrected records are found as well.
std::optional<ServiceRecord> WorkshopStore::serviceRecord(const QString& idOrKey, QString* error)
{
    bool number = false;
    const qint64 id = idOrKey.trimmed().toLongLong(&number);
    for (const ServiceRecord& r : serviceRecords(QString(), error))
        if ((number && r.id == id) || (!number && r.key == idOrKey.trimmed()))
            return r;
    return std::nullopt;
}

// Needs error non-null and empty on entry, since any text in it is taken as a failed lookup. Run
// it before the record is built, because it may rewrite corrects.
WorkshopRefusal WorkshopStore::checkService(ServiceRecord* record, const QDate& today,
                                            QString* error)
{
    ServiceRecord& r = *record;
    if (!r.date.isValid())
        return {QStringLiteral("a service needs its date (YYYY-MM-DD)")};
    if (r.date > today)
        return {QStringLiteral("%1 lies in the future; a service is recorded once it is done")
                    .arg(r.date.toString(Qt::ISODate))};
    // The same day is allowed: a failed service is due again on its own date. An invalid next due
    // date means none was given and passes.
    if (r.nextDue.isValid() && r.nextDue < r.date)
        return {QStringLiteral("the next due date %1 lies before the service's date %2")
                    .arg(r.nextDue.toString(Qt::ISODate), r.date.toString(Qt::ISODate))};
    if (!r.corrects.isEmpty()) {
        const std::optional<ServiceRecord> old = serviceRecord(r.corrects, error);
        if (!error->isEmpty())
            return {};
        if (!old)
            return {QStringLiteral("no service record %1 to correct").arg(r.corrects)};
        if (old->serial != r.serial)
            return {QStringLiteral("service record %1 is of instrument %2, not %3")
                        .arg(r.corrects, old->serial, r.serial)};
        // Corrections are matched by key, so an id typed by the user, such as 17, must be replaced
        // before it is stored.
        r.corrects = old->key;
    }
    return {};
}

QList<Wearer> WorkshopStore::roster(QString* error)
{
    QHash<QString, Wearer> byId;
    for (const KindRow& row : rowsOfKind(kWearerKind, QString(), error)) {
        const Wearer w = WearerOf(row.detail);
        // Rows come oldest first, so a later entry replaces the earlier one for the same id.
        if (!w.id.isEmpty())
            byId.insert(w.id, w);
    }
    QList<Wearer> list(byId.cbegin(), byId.cend());
    // The hash has no fixed order; the id as tie-breaker keeps wearers with equal names in a
    // steady order.
    std::sort(list.begin(), list.end(), [](const Wearer& a, const Wearer& b) {
        const int c = a.name.compare(b.name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.id < b.id;
    });
    return list;
}

std::optional<Wearer> WorkshopStore::wearer(const QString& id, QString* error)
{
    for (const Wearer& w : roster(error))
        if (w.id == id.trimmed())
            return w;
    return std::nullopt;
}

// The result holds instruments with a register entry or a standing service, not those with
// neither; dueFacts adds these. Reading one serial's services is enough to see its corrections, as
// checkService refuses one across instruments.
QHash<QString, DueFacts> WorkshopStore::dueFactsBySerial(const QString& serial, QString* error)
{
    QHash<QString, DueFacts> facts;
    const QHash<QString, RegisterEntry> entries = foldedRegister(error);
    if (!error->isEmpty())
        return facts;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        if (serial.isNull() || it.key() == serial)
            facts[it.key()].entry = *it;
    // The order is by service date, not entry: a service of 2025-01-10 recorded after one of
    // 2025-03-04 does not replace it.
    for (const ServiceRecord& r : StandingServices(serviceRecords(serial, error)))
        facts[r.serial].lastService = r;  // in date order: the last one stays
    // Instruments known only from a service got a blank entry above, so the serial is filled in
    // for all.
    for (auto it = facts.begin(); it != facts.end(); ++it)
        it->entry.serial = it.key();
    return facts;
}

QList<DueFacts> WorkshopStore::dueFacts(QString* error)
{
    QHash<QString, DueFacts> facts = dueFactsBySerial(QString(), error);
    // Every instrument the history holds is due for a service, registered or not.
    HistoryDatabase& db = store_.database();
    QSqlQuery q(db.db());
    q.setForwardOnly(true);
    if (!db.exec(q, QStringLiteral("SELECT serial FROM instruments"), {}, error))
        return {};
    while (q.next()) {
        const QString serial = q.value(0).toString();
        // With no service and no register entry, the serial alone is enough for the rules to
        // report a service due now.
        if (!facts.contains(serial))
            facts[serial].entry.serial = serial;
    }
    return QList<DueFacts>(facts.cbegin(), facts.cend());
}

// On failure the list is left untouched. A summary whose serial has no facts keeps the values it
// came with.
bool WorkshopStore::fillSummaries(QList<InstrumentSummary>* list, const QString& serial,
                                  int serviceIntervalDays, QString* error)
{
    const QHash<QString, DueFacts> facts = dueFactsBySerial(serial, error);
    if (!error->isEmpty())
        return false;
    // Only the service date is worked out here, so the cylinder limits stay at their defaults.
    DueRules rules;
    rules.serviceIntervalDays = serviceIntervalDays;
    for (InstrumentSummary& s : *list) {
        const auto it = facts.constFind(s.serial);
        if (it == facts.cend())
            continue;
        s.set = it->entry.set.value_or(QString());
        s.station = it->entry.station.value_or(QString());
        if (it->lastService) {
            s.lastService = it->lastService->date;
            s.lastServiceFailed = !it->lastService->pass;
        }
        s.serviceDue = ServiceDueDate(*it, rules);
    }
    return true;
}

bool WorkshopStore::writeAll(const QList<HistoryRecord>& records, int* written, QString* error)
{
    return store_.writeRecords(records, written, error);
}

namespace {

// Keeps the stamp's time, host, technician and key but clears what belongs to another kind of
// record, so a reused stamp carries no bytes, file name or instrument facts over. The key is not
// renewed: callers writing several records must give each its own.
HistoryRecord Stamped(const HistoryRecord& stamp, QLatin1String kind, const QString& serial,
                      QJsonObject detail)
{
    HistoryRecord r = stamp;
    r.kind = kind;
    r.action.clear();
    r.instrument = InstrumentFacts{};
    r.instrument.serial = serial;
    r.bytes.clear();
    r.fileName.clear();
    detail.insert(QStringLiteral("login"), LoginName());
    r.detail = detail;
    return r;
}

}  // namespace

HistoryRecord RegisterChangeRecord(const HistoryRecord& stamp, const RegisterEntry& change,
                                   const QStringList& cleared)
{
    HistoryRecord r = Stamped(stamp, kRegisterKind, change.serial, RegisterDetail(change, cleared));
    // Cleared fields are in the detail as null, so the message names them along with the set ones.
    // The login that Stamped added is no register field and is left out.
    QStringList names = r.detail.keys();
    names.removeAll(QStringLiteral("login"));
    r.message = QStringLiteral("Register: ") + names.join(QStringLiteral(", "));
    return r;
}

HistoryRecord ServiceRecordRecord(const HistoryRecord& stamp, const ServiceRecord& record)
{
    ServiceRecord s = record;
    // Filled in before the detail is built, so the detail and the record name the same technician.
    if (s.technician.trimmed().isEmpty())
        s.technician = stamp.technician;
    HistoryRecord r = Stamped(stamp, kServiceRecordKind, s.serial, ServiceDetail(s));
    r.technician = s.technician;
    r.ok = s.pass;
    // Gives for example "annual service 2025-03-04: fail".
    r.message = QStringLiteral("%1 service %2: %3")
                    .arg(QString(ServiceKindText(s.kind)), s.date.toString(Qt::ISODate),
                         s.pass ? QStringLiteral("pass") : QStringLiteral("fail"));
    if (!s.corrects.isEmpty())
        r.message += QStringLiteral(" (corrects %1)").arg(s.corrects);
    return r;
}

HistoryRecord WearerRecord(const HistoryRecord& stamp, const Wearer& wearer)
{
    // A wearer belongs to no instrument, so the serial is null; roster reads these records back
    // without a serial filter.
    HistoryRecord r = Stamped(stamp, kWearerKind, QString(), WearerDetail(wearer));
    r.message = QStringLiteral("Wearer %1: %2").arg(wearer.id, wearer.name);
    return r;
}

}  // namespace vek
