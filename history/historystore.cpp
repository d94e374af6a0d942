/*
 * Keeps the history of instruments in an SQL database: what happened to them, the memory images
 * downloaded from them and the sessions found in those images, and reads all this back as lists,
 * pages and counts. A single record is written in its own transaction, first the instrument, then
 * the event, and for a download also the image, its sessions and the links between them; a batch
 * without downloads shares one transaction. An event key or an image hash that is already stored
 * ends a single write with a rollback, so the same record may be offered again. Session searches
 * first turn a name into wearer ids, then build the list and the count from the same filter. Ids
 * of wearers are remembered across writes, but join the lasting cache only once their transaction
 * is committed.
 */
#include "history/historystore.h"
#include "history/sessioncounter.h"

#include "core/datetimeformat.h"

#include "history/sessionrecord.h"
#include "history/workshopstore.h"
#include "datalog/datamemory.h"
#include "datalog/sessions.h"
#include "datalog/sessionstats.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

namespace vek {

namespace {

// A stored time, NULL for none.
QDateTime TimeOf(const QVariant& v)
{
    // The null QDateTime is what callers see for a time that was never stored, such as the last
    // download of an instrument that has none.
    return v.isNull() ? QDateTime() : FromIsoUtc(v.toString());
}

// Qt binds a null QString as SQL NULL, and NULL fails comparisons such as firmware = '' in the
// instrument upsert. An empty string that is not null keeps those columns comparable.
QVariant TextOrEmpty(const QString& s)
{
    return s.isNull() ? QString(QLatin1String("")) : s;
}

// "yyyy-MM-ddThh:mm:ss" as a calendar time, as the stored start: read as UTC, never through the
// local zone (slow for a long list, and a stored time in a daylight-saving gap would move). Read
// digit by digit: a search reads a thousand of them.
QDateTime CalendarTime(QStringView iso)
{
    // Gives -1 as soon as a position holds no digit. A position past the end reads as 'x', so a
    // short text fails here instead of being read beyond its end.
    auto number = [&](int at, int digits) {
        int n = 0;
        for (int i = at; i < at + digits; ++i) {
            const char16_t c = i < iso.size() ? iso[i].unicode() : u'x';
            if (c < u'0' || c > u'9')
                return -1;
            n = n * 10 + (c - u'0');
        }
        return n;
    };
    // The fixed positions skip the separators: in "2024-03-09T07:05:30" the month is at 5, the day
    // at 8 and the hour at 11.
    const QDate day(number(0, 4), number(5, 2), number(8, 2));
    // Seconds are optional: "2024-03-09T07:05" has 16 characters and gets 0. If the hour or minute
    // can't be read, the time is invalid and QDateTime takes midnight of the day.
    const QTime time(number(11, 2), number(14, 2), iso.size() > 16 ? number(17, 2) : 0);
    return QDateTime(day, time, Qt::UTC);
}

// "%text%" for LIKE with the wildcards of the text escaped.
QString LikePattern(const QString& text)
{
    // The text 50%_a becomes %50\%\_a%. The statement must say ESCAPE '\' for this to work, as
    // each user of the pattern here does.
    QString escaped;
    for (const QChar c : text) {
        // The backslash is escaped as well, since one at the end of the text would otherwise
        // escape the closing % and turn it into a plain character.
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return u'%' + escaped + u'%';
}

// The ids of a comma separated list, in ascending order.
QList<qint64> IdsOfList(QStringView text)
{
    // What is not a digit ends an id, so "12, 7,30" gives 7, 12, 30 and an empty text gives an
    // empty list.
    QList<qint64> ids;
    qint64 id = 0;
    // Tells an id of 0 from no digits at all, so that two separators in a row add nothing.
    bool inId = false;
    for (const QChar c : text) {
        if (c.isDigit()) {
            id = id * 10 + c.digitValue();
            inId = true;
        } else if (inId) {
            ids.append(id);
            id = 0;
            inId = false;
        }
    }
    // The last id has no separator after it and would be lost without this.
    if (inId)
        ids.append(id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Orders serials that are numbers by value and puts them before the others, which go by text: 9,
// 10, 7A. Numbers of equal value, such as 007 and 7, fall through to the text comparison, so that
// different serials never count as equal. A number too large for 64 bits is ordered as text.
bool SerialLess(const QString& a, const QString& b)
{
    bool aNum = false, bNum = false;
    const qulonglong x = a.toULongLong(&aNum), y = b.toULongLong(&bNum);
    if (aNum && bNum && x != y)
        return x < y;
    if (aNum != bNum)
        return aNum;
    return a < b;
}

// The record with the module's text as it is stored.
HistoryRecord StoredRecord(const HistoryRecord& record)
{
    HistoryRecord r = record;
    // The loop changes the copy through pointers. A new text field that should be stored in the
    // same form has to be added to this list; the key, the kind and the bytes pass through as
    // given, so the event key and the image hash are those of the original record.
    for (QString* text : {&r.instrument.serial, &r.instrument.firmware, &r.instrument.radio,
                          &r.host, &r.technician, &r.action, &r.message, &r.fileName})
        *text = StoredText(*text);
    return r;
}

// The wearers a name search finds, looked up ahead of the sessions: with their ids in hand the
// search reads the sessions of one wearer in the order of its index and stops at the limit.
// Empty: not searched by name; a list that may be empty: the ids; none when they are too many
// to name one by one (the search then takes them in a subquery).
struct WearerMatch {
    bool byName = false;
    std::optional<QList<qint64>> ids;
};

constexpr int kWearersNamedAtMost = 32;

// Returns false only when the query fails. A name of nothing but blanks is no name search, and
// then byName stays false and the filter puts no condition on the wearer.
bool MatchWearers(HistoryDatabase& db, const SessionQuery& query, WearerMatch* match,
                  QString* error)
{
    match->byName = !query.name.trimmed().isEmpty();
    if (!match->byName)
        return true;
    QSqlQuery* q = nullptr;
    // One row more than the limit is asked for: 33 rows mean too many, while 32 are known to be
    // the full list. The name is lowered because the stored keys are lower case.
    if (!db.exec(q,
                 QStringLiteral("SELECT id FROM wearers WHERE name_key LIKE ? ESCAPE '\\' "
                                "ORDER BY id LIMIT %1")
                     .arg(kWearersNamedAtMost + 1),
                 {LikePattern(query.name.trimmed().toLower())}, error))
        return false;
    QList<qint64> ids;
    while (q->next())
        ids << q->value(0).toLongLong();
    q->finish();  // no read lock held after the search
    // With 33 ids the list is left unset rather than cut, as a cut list would silently drop the
    // sessions of the remaining wearers.
    if (ids.size() <= kWearersNamedAtMost)
        match->ids = ids;
    return true;
}

// The join and the conditions of a session search, from "FROM sessions s" on. The instruments
// are joined only where a serial or the caller needs them: every session has its instrument.
QString SessionFilter(const SessionQuery& query, const WearerMatch& wearers, bool withInstrument,
                      QVariantList* values)
{
    // The question marks are bound by position, so each condition must append its values at the
    // same moment as its text. Callers may add further marks and values only after this filter, as
    // the LIMIT of the session list does.
    QStringList where;
    if (!query.serial.isEmpty()) {
        where << QStringLiteral("i.serial = ?");
        *values << query.serial;
    }
    // The list must not be empty here, as it would give "IN ()". Both callers return before
    // building their statement when no wearer matched.
    if (wearers.byName && wearers.ids) {
        QStringList marks;
        for (qint64 id : *wearers.ids) {
            marks << QStringLiteral("?");
            *values << id;
        }
        where
            << (marks.size() == 1
                    ? QStringLiteral("s.wearer_id = ?")
                    : QStringLiteral("s.wearer_id IN (%1)").arg(marks.join(QStringLiteral(", "))));
    } else if (wearers.byName) {
        where << QStringLiteral(
            "s.wearer_id IN (SELECT w.id FROM wearers w "
            "WHERE w.name_key LIKE ? ESCAPE '\\')");
        *values << LikePattern(query.name.trimmed().toLower());
    }
    // The times are compared as ISO text, whose order is the order in time. A bare date sorts
    // before every time of that day, so the first day is included whole.
    if (query.since.isValid()) {
        where << QStringLiteral("s.shown_iso >= ?");
        *values << query.since.toString(Qt::ISODate);
    }
    // The last day is included: until 2024-03-09 becomes shown_iso < '2024-03-10', which still
    // finds a session shown at 23:59 on the 9th.
    if (query.until.isValid()) {
        where << QStringLiteral("s.shown_iso < ?");
        *values << query.until.addDays(1).toString(Qt::ISODate);
    }
    // The commas around the key make it match a whole entry: "Low Air" is searched as "%,lowair,%"
    // and does not find an entry "lowairflow". This relies on the stored list having a comma
    // before its first and after its last key.
    if (!query.alarm.trimmed().isEmpty()) {
        where << QStringLiteral("s.alarms LIKE ? ESCAPE '\\'");
        *values << LikePattern(u',' + AlarmSearchKey(query.alarm.trimmed()) + u',');
    }
    // The join has no space in front of it, so the caller's text must end with one.
    QString sql = withInstrument || !query.serial.isEmpty()
                      ? QStringLiteral("JOIN instruments i ON i.id = s.instrument_id")
                      : QString();
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    return sql;
}

}  // namespace

// Brings a name as shown and a key as stored to the same form: "Low Battery" and "lowbattery" both
// give "lowbattery".
QString AlarmSearchKey(const QString& nameOrKey)
{
    QString key = nameOrKey;
    key.remove(u' ');
    return key.toLower();
}

// The result is 64 lower-case hex digits. Images are recognised by comparing this text exactly, so
// a hash supplied from elsewhere must have the same form.
QString Sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The call to ShownStart only decides whether there is a start to show on the given day. The value
// returned is the stored one, not one worked out again.
std::optional<QDateTime> StoredSession::shownStart(const QDate& today) const
{
    Session s;
    s.start = start;
    if (!ShownStart(s, oldFirmware, today))
        return std::nullopt;
    return shown;
}

// A service interval of zero or less is replaced by the default, so the summaries are filled with
// a positive interval or that default.
HistoryStore::HistoryStore(HistoryDatabase& db, int serviceIntervalDays)
    : db_(db),
      intervalDays_(serviceIntervalDays > 0 ? serviceIntervalDays : kDefaultServiceIntervalDays)
{
}

// A caller that has already decoded or hashed the image may pass the result in decoded, and
// whichever part is absent is worked out here. The decoded content is used through a pointer, not
// copied, so it must live until the call returns.
WriteResult HistoryStore::write(const HistoryRecord& original, QString* error, int* newSessions,
                                const DecodedImage* decoded)
{
    // Decoding and hashing are done once, before the first attempt, so that a repeated attempt
    // costs only its database work and no transaction is open meanwhile.
    const HistoryRecord record = StoredRecord(original);
    const bool download = record.is(HistoryKind::Download);
    DataMemoryContent own;
    const DataMemoryContent* content = &own;
    QString sha;
    if (download) {
        if (decoded && decoded->content)
            content = decoded->content;
        else
            own = LoadDataMemory(record.bytes, record.fileName);
        sha = decoded && !decoded->sha256.isEmpty() ? decoded->sha256 : Sha256Hex(record.bytes);
    }
    // Makes at most five attempts, numbered 0 to 4. Only a failure that is a conflict with another
    // writer is repeated; success, a known record or a different error returns at once. Repeating
    // is possible because writeOnce rolls back and resets its results.
    for (int attempt = 0;; ++attempt) {
        const WriteResult r = writeOnce(record, *content, sha, error, newSessions);
        if (r != WriteResult::Failed || attempt == 4
            || TransientErrorOf(db_.lastError()) != TransientError::Conflict)
            return r;
    }
}

bool HistoryStore::upsertInstrument(const HistoryRecord& record, const QString& firmware,
                                    qint64 operatingMinutes, qint64 pressurizations, qint64* id,
                                    QString* error)
{
    // The least value goes to %1 and the greatest to %2. Suppose an instrument was seen from
    // January to March and a record of last December comes in late: first_seen moves back to
    // December, last_seen stays in March, and the older firmware is taken only if none was stored.
    // All conditions compare with the row as it was before the update.
    const QString g = db_.greatest(), l = db_.least();
    // What the newest record says wins; counters only grow, whatever order records come in.
    const QString sql =
        QStringLiteral(
            "INSERT INTO instruments (serial, type, firmware, radio, first_seen, last_seen, "
            "operating_minutes, pressurizations) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT (serial) DO UPDATE SET "
            "type = CASE WHEN excluded.type IS NOT NULL AND (instruments.type IS NULL "
            "  OR excluded.last_seen >= instruments.last_seen) "
            "  THEN excluded.type ELSE instruments.type END, "
            "firmware = CASE WHEN excluded.firmware <> '' AND (instruments.firmware = '' "
            "  OR excluded.last_seen >= instruments.last_seen) "
            "  THEN excluded.firmware ELSE instruments.firmware END, "
            "radio = CASE WHEN excluded.radio <> '' AND excluded.last_seen >= "
            "instruments.last_seen "
            "  THEN excluded.radio ELSE instruments.radio END, "
            "first_seen = %1(instruments.first_seen, excluded.first_seen), "
            "last_seen = %2(instruments.last_seen, excluded.last_seen), "
            "operating_minutes = %2(instruments.operating_minutes, excluded.operating_minutes), "
            "pressurizations = %2(instruments.pressurizations, excluded.pressurizations) "
            "RETURNING id")
            .arg(l, g);
    // One time serves as both first and last seen: a new row starts with the two equal, and for an
    // existing row the statement widens the span if needed.
    const QString time = IsoUtc(record.timeUtc);
    QSqlQuery* q = nullptr;
    // A missing type is bound as a null of type int. The CASE reads it as nothing said and keeps
    // the stored type.
    const QVariant type = record.instrument.type ? QVariant(*record.instrument.type)
                                                 : QVariant(QMetaType::fromType<int>());
    if (!db_.exec(
            q, sql,
            {record.instrument.serial, type, TextOrEmpty(firmware),
             TextOrEmpty(record.instrument.radio), time, time, operatingMinutes, pressurizations},
            error))
        return false;
    // DO UPDATE returns the id for an existing row as well as for a new one, so having no row here
    // is a failure and not a sign of a known serial.
    if (!q->next()) {
        *error = QStringLiteral("the instrument was not stored");
        return false;
    }
    *id = q->value(0).toLongLong();
    q->finish();
    return true;
}

// Needs an open transaction, which the caller rolls back on false. The instrument is written
// before the event because the event refers to its id, so when the key proves known the instrument
// row has already been touched. The event id is set only if the event is new.
bool HistoryStore::insertEvent(const HistoryRecord& record, const QString& firmware,
                               qint64 operatingMinutes, qint64 pressurizations,
                               QVariant* instrumentId, qint64* eventId, bool* known, QString* error)
{
    *known = false;
    // Without a serial the instrument id keeps the typed null the caller put in, and the event is
    // stored without an instrument.
    if (!record.instrument.serial.isEmpty()) {
        qint64 id = 0;
        if (IsWorkshopKind(record.kind)) {
            // The workshop's records tell nothing of the module itself: it is not "seen".
            QSqlQuery* q = nullptr;
            const QString time = IsoUtc(record.timeUtc);
            // Setting the serial to itself changes nothing but makes the statement return the id
            // of an existing row; DO NOTHING would return no row. The times count only for a
            // serial not yet stored.
            if (!db_.exec(q,
                          QStringLiteral("INSERT INTO instruments (serial, first_seen, last_seen) "
                                         "VALUES (?, ?, ?) ON CONFLICT (serial) DO UPDATE SET "
                                         "serial = excluded.serial RETURNING id"),
                          {record.instrument.serial, time, time}, error))
                return false;
            if (!q->next()) {
                *error = QStringLiteral("the instrument was not stored");
                return false;
            }
            id = q->value(0).toLongLong();
            q->finish();
        } else if (!upsertInstrument(record, firmware, operatingMinutes, pressurizations, &id,
                                     error)) {
            return false;
        }
        *instrumentId = id;
    }
    QSqlQuery* ev = nullptr;
    // The detail is kept as compact JSON text, which the event list and the file time check parse
    // again.
    const QString detail =
        QString::fromUtf8(QJsonDocument(record.detail).toJson(QJsonDocument::Compact));
    if (!db_.exec(ev,
                  QStringLiteral(
                      "INSERT INTO events (event_key, instrument_id, time_utc, host, technician, "
                      "kind, action, ok, message, detail) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                      "ON CONFLICT (event_key) DO NOTHING RETURNING id"),
                  {record.key, *instrumentId, IsoUtc(record.timeUtc), TextOrEmpty(record.host),
                   TextOrEmpty(record.technician), record.kind, TextOrEmpty(record.action),
                   record.ok ? 1 : 0, TextOrEmpty(record.message), detail},
                  error))
        return false;
    // The ids come back with the inserts; no row: the key was known.
    if (!ev->next()) {
        *known = true;
        return true;
    }
    *eventId = ev->value(0).toLongLong();
    ev->finish();
    return true;
}

// The batch is all or nothing: any failure rolls back the records before it too, and the number
// written stays 0 until the commit has succeeded.
bool HistoryStore::writeRecords(const QList<HistoryRecord>& records, int* written, QString* error)
{
    *written = 0;
    error->clear();
    if (!db_.begin(error))
        return false;
    int added = 0;
    for (const HistoryRecord& original : records) {
        const HistoryRecord record = StoredRecord(original);
        // A download would also need its image, sessions and links, which this method doesn't
        // write, so one found anywhere in the batch undoes the whole batch.
        if (record.is(HistoryKind::Download)) {
            db_.rollback();
            *error = QStringLiteral("a download is written on its own");
            return false;
        }
        // Made anew for each record, so that a record without a serial does not inherit the
        // instrument of the one before it.
        QVariant instrumentId(QMetaType::fromType<qlonglong>());
        qint64 eventId = 0;
        bool known = false;
        // The counters are passed as 0 because these records carry none. The upsert keeps the
        // greater value, so a stored count is not lowered.
        if (!insertEvent(record, record.instrument.firmware, 0, 0, &instrumentId, &eventId, &known,
                         error)) {
            db_.rollback();
            return false;
        }
        // A known event is not counted, yet it does not stop the batch as it stops a single write.
        if (!known)
            ++added;
    }
    if (!db_.commit(error)) {
        db_.rollback();
        return false;
    }
    *written = added;
    return true;
}

// One attempt in one transaction: everything about the record is stored, or nothing is.
// AlreadyKnown is returned for a known event key and for a known image alike.
WriteResult HistoryStore::writeOnce(const HistoryRecord& record, const DataMemoryContent& content,
                                    const QString& sha, QString* error, int* newSessions)
{
    if (newSessions)
        *newSessions = 0;
    error->clear();
    // Ids collected by an attempt that was rolled back may belong to rows that no longer exist, so
    // every attempt starts without them.
    newWearers_.clear();
    const bool download = record.is(HistoryKind::Download);
    QString firmware = record.instrument.firmware;
    qint64 operatingMinutes = 0, pressurizations = 0;
    if (download) {
        // If the status could not be read, the counters stay 0, which leaves the greater stored
        // values in place. The firmware named by the record goes before the one found in the
        // status.
        if (content.statusOk) {
            if (firmware.isEmpty())
                firmware = FirmwareOfStatus(content.status);
            operatingMinutes = content.status.cumulativeTime;
            pressurizations = content.status.cumulativePressurizations;
        }
    }

    if (!db_.begin(error))
        return WriteResult::Failed;
    // For use after begin has succeeded. The error text has been set by the call that failed.
    auto fail = [&]() {
        db_.rollback();
        return WriteResult::Failed;
    };

    QVariant instrumentId(QMetaType::fromType<qlonglong>());
    qint64 eventId = 0;
    bool known = false;
    if (!insertEvent(record, firmware, operatingMinutes, pressurizations, &instrumentId, &eventId,
                     &known, error))
        return fail();
    // Undoes the instrument update that insertEvent made before it found the key to be known.
    if (known) {
        db_.rollback();
        return WriteResult::AlreadyKnown;
    }
    // Other records end here with their event. So does a download without a serial or without
    // bytes, which has no instrument to hang on or no image to keep.
    if (!download || record.instrument.serial.isEmpty() || record.bytes.isEmpty())
        return db_.commit(error) ? WriteResult::Written : fail();

    // Both the transfer and the decoded content must be complete. Otherwise the reason is the
    // first of these that has text: the notices of the decoder, the message of the record, a
    // general sentence.
    const bool complete = record.complete && content.complete();
    QString incompleteReason = content.notices.join(u' ');
    if (!complete && incompleteReason.isEmpty())
        incompleteReason = record.message.isEmpty() ? QStringLiteral("The download did not finish.")
                                                    : record.message;

    QSqlQuery* dl = nullptr;
    if (!db_.exec(dl,
                  QStringLiteral(
                      "INSERT INTO downloads (instrument_id, event_id, time_utc, host, technician, "
                      "file_name, sha256, size, complete, firmware, operating_minutes, "
                      "pressurizations, image, incomplete_reason) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                      "ON CONFLICT (sha256) DO NOTHING RETURNING id"),
                  {instrumentId, eventId, IsoUtc(record.timeUtc), TextOrEmpty(record.host),
                   TextOrEmpty(record.technician), TextOrEmpty(record.fileName), sha,
                   qint64(record.bytes.size()), complete ? 1 : 0, TextOrEmpty(firmware),
                   operatingMinutes, pressurizations, record.bytes,
                   complete ? QString(QLatin1String("")) : incompleteReason},
                  error))
        return fail();
    if (!dl->next()) {
        // The same image was recorded before (an import of a file already downloaded).
        db_.rollback();
        return WriteResult::AlreadyKnown;
    }
    const qint64 downloadId = dl->value(0).toLongLong();
    dl->finish();

    int added = 0;
    if (content.statusOk) {
        const std::optional<int>& ratedPsi = content.ratedPressurePsi;
        // The date on which the record was made, in local time, is passed on to work out the facts
        // of each session.
        const QDate recorded = record.timeUtc.toLocalTime().date();
        // The sessions are stored for an incomplete image too, as long as its status could be
        // read.
        for (const Session& s : content.walk.sessions) {
            // A session known from an earlier download is only linked, so its facts (the
            // statistics above all) are worked out only for a new or a grown one.
            QSqlQuery* find = nullptr;
            // A session is identified by its instrument and its start in minutes, which is how it
            // is recognised again in a later image.
            if (!db_.exec(find,
                          QStringLiteral("SELECT id, duration_min FROM sessions "
                                         "WHERE instrument_id = ? AND start_minutes = ?"),
                          {instrumentId, qint64(s.startMinutes)}, error))
                return fail();
            qint64 sessionId = 0;
            const bool seen = find->next();
            const qint64 storedMinutes = seen ? find->value(1).toLongLong() : 0;
            if (seen)
                sessionId = find->value(0).toLongLong();
            // Each statement is ended once read: one left open keeps a cursor that every later
            // write to its table must save and restore (SQLite): a fifth of an import's time.
            find->finish();
            if (seen) {
                // A session still running at an earlier download has grown since.
                if (storedMinutes < s.durationMinutes()) {
                    // Reached only if the session is longer now, say 12 minutes stored and 47 in
                    // this image. An older image imported later has the shorter time and leaves
                    // the row alone. The start, the shown time and the firmware flag keep the
                    // values of the first insert.
                    const SessionFacts f = FactsOfSession(s, content, ratedPsi, recorded);
                    QSqlQuery* up = nullptr;
                    qint64 wearerId = 0;
                    // The wearer comes first because the statement needs the id. The lower-case
                    // name is the key, so spellings that differ only in case share one wearer.
                    // Empty statistics are stored as NULL.
                    if (!wearer(f.name.toLower(), &wearerId, error)
                        || !db_.exec(
                            up,
                            QStringLiteral("UPDATE sessions SET duration_min = ?, name = ?, "
                                           "name_key = ?, wearer_id = ?, alarms = ?, stats = ? "
                                           "WHERE id = ?"),
                            {f.durationMin, TextOrEmpty(f.name), TextOrEmpty(f.name.toLower()),
                             wearerId, f.alarms,
                             f.stats.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                               : QVariant(f.stats),
                             sessionId},
                            error))
                        return fail();
                }
            } else {
                const SessionFacts f = FactsOfSession(s, content, ratedPsi, recorded);
                QSqlQuery* ins = nullptr;
                qint64 wearerId = 0;
                if (!wearer(f.name.toLower(), &wearerId, error)
                    || !db_.exec(
                        ins,
                        QStringLiteral(
                            "INSERT INTO sessions (instrument_id, start_minutes, start_iso, "
                            "shown_iso, old_firmware, duration_min, name, name_key, wearer_id, "
                            "alarms, stats) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                            "ON CONFLICT (instrument_id, start_minutes) DO NOTHING RETURNING id"),
                        {instrumentId, f.startMinutes, f.startIso, f.shownIso,
                         f.oldFirmware ? 1 : 0, f.durationMin, TextOrEmpty(f.name),
                         TextOrEmpty(f.name.toLower()), wearerId, f.alarms,
                         f.stats.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                           : QVariant(f.stats)},
                        error))
                    return fail();
                if (ins->next()) {
                    // Counts only rows inserted here, so sessions that were merely linked or have
                    // grown are not reported as new.
                    ++added;
                    sessionId = ins->value(0).toLongLong();
                    ins->finish();
                } else {
                    // The insert gave way to a row with the same start that the lookup had not
                    // seen, for instance one another connection committed in between. Its id is
                    // read so that the download can still be linked to it.
                    QSqlQuery* again = nullptr;
                    if (!db_.exec(again,
                                  QStringLiteral("SELECT id FROM sessions "
                                                 "WHERE instrument_id = ? AND start_minutes = ?"),
                                  {instrumentId, f.startMinutes}, error)
                        || !again->next())
                        return fail();
                    sessionId = again->value(0).toLongLong();
                    again->finish();
                }
            }
            // Sessions and downloads are linked many to many, as successive images of one
            // instrument can hold the same session. The link is written for known sessions too,
            // and a repeated pair is ignored.
            QSqlQuery* link = nullptr;
            if (!db_.exec(link,
                          QStringLiteral("INSERT INTO session_downloads (session_id, download_id) "
                                         "VALUES (?, ?) ON CONFLICT DO NOTHING"),
                          {sessionId, downloadId}, error))
                return fail();
        }
    }
    if (!db_.commit(error))
        return fail();
    // Only now are the new wearers certain to exist for later writes. Adding them before the
    // commit could leave ids in the cache that a rollback has removed.
    wearers_.insert(newWearers_);
    if (newSessions)
        *newSessions = added;
    return WriteResult::Written;
}

// Looks in the lasting cache, then among the wearers of this transaction, and only then asks the
// database. The caller must hold a transaction and roll back on false.
bool HistoryStore::wearer(const QString& nameKey, qint64* id, QString* error)
{
    // Sessions without a name share the one wearer whose key is the empty string, so a null key
    // must not be bound as NULL.
    const QString key = nameKey.isNull() ? QString(QLatin1String("")) : nameKey;
    for (const QHash<QString, qint64>* known : {&wearers_, &newWearers_}) {
        const auto it = known->constFind(key);
        if (it != known->cend()) {
            *id = it.value();
            return true;
        }
    }
    // DO NOTHING gives no id for a name that exists, so the id is read by a second statement that
    // serves new and known names alike.
    QSqlQuery* ins = nullptr;
    QSqlQuery* sel = nullptr;
    if (!db_.exec(
            ins,
            QStringLiteral(
                "INSERT INTO wearers (name_key) VALUES (?) ON CONFLICT (name_key) DO NOTHING"),
            {key}, error)
        || !db_.exec(sel, QStringLiteral("SELECT id FROM wearers WHERE name_key = ?"), {key},
                     error))
        return false;
    if (!sel->next()) {
        *error = QStringLiteral("the wearer was not stored");
        return false;
    }
    *id = sel->value(0).toLongLong();
    sel->finish();
    // Kept apart from the lasting cache until the commit in writeOnce.
    newWearers_.insert(key, *id);
    return true;
}

// Refreshes what the query planner knows about the tables. Postgres refuses VACUUM inside a
// transaction block, so this must not be called between begin and commit. An error is dropped, as
// the stored data does not depend on it.
void HistoryStore::refreshStatistics()
{
    QString ignored;
    db_.exec(db_.engine() == HistoryEngine::Postgres ? QStringLiteral("VACUUM ANALYZE")
                                                     : QStringLiteral("ANALYZE"),
             &ignored);
}

// False means that the question could not be answered, and known is then left as it was; an image
// that is not stored gives true with known set to false.
bool HistoryStore::knownImage(const QString& sha256, bool* known, QString* error)
{
    QSqlQuery* q = nullptr;
    if (!db_.exec(q, QStringLiteral("SELECT COUNT(*) FROM downloads WHERE sha256 = ?"), {sha256},
                  error)
        || !q->next())
        return false;
    *known = q->value(0).toLongLong() > 0;
    q->finish();  // no read lock held between files
    return true;
}

namespace {

// Whether an event's detail says its download's time is only the file's modification time.
bool IsFileTime(const QVariant& detail)
{
    // A NULL detail, as for an instrument without downloads, and text that is not a JSON object
    // both count as no file time.
    return !detail.isNull()
           && QJsonDocument::fromJson(detail.toString().toUtf8())
                      .object()
                      .value(QLatin1String(kTimeFromDetail))
                      .toString()
                  == QLatin1String(kTimeFromFile);
}

}  // namespace

QString FileTimeMark(bool fileTime)
{
    return fileTime ? QStringLiteral(" (file time)") : QString();
}

// A null serial asks for all instruments, while an empty one that is not null asks for the
// instrument whose serial is empty. On failure the list is empty and the error tells why.
QList<InstrumentSummary> HistoryStore::summaries(const QString& serial, QString* error)
{
    // The last subquery takes the event of the newest download, the higher id deciding between
    // equal times, so its detail tells about the same time that MAX(d.time_utc) returns.
    QString sql = QStringLiteral(
        "SELECT i.serial, i.type, i.firmware, i.radio, i.first_seen, i.last_seen, "
        "i.operating_minutes, i.pressurizations, "
        "(SELECT COUNT(*) FROM downloads d WHERE d.instrument_id = i.id), "
        "(SELECT MAX(d.time_utc) FROM downloads d WHERE d.instrument_id = i.id), "
        "(SELECT COUNT(*) FROM sessions s WHERE s.instrument_id = i.id), "
        "(SELECT e.detail FROM downloads d JOIN events e ON e.id = d.event_id "
        "  WHERE d.instrument_id = i.id ORDER BY d.time_utc DESC, d.id DESC LIMIT 1) "
        "FROM instruments i");
    QVariantList values;
    if (!serial.isNull()) {
        sql += QStringLiteral(" WHERE i.serial = ?");
        values.append(serial);
    }
    QSqlQuery q(db_.db());
    q.setForwardOnly(true);
    QList<InstrumentSummary> list;
    if (!db_.exec(q, sql, values, error))
        return list;
    while (q.next()) {
        InstrumentSummary s;
        s.serial = q.value(0).toString();
        // An unknown type stays unset instead of becoming 0.
        if (!q.value(1).isNull())
            s.type = q.value(1).toInt();
        s.firmware = q.value(2).toString();
        s.radio = q.value(3).toString();
        s.firstSeen = TimeOf(q.value(4));
        s.lastSeen = TimeOf(q.value(5));
        s.operatingMinutes = q.value(6).toLongLong();
        s.pressurizations = q.value(7).toLongLong();
        s.downloads = q.value(8).toInt();
        s.lastDownload = TimeOf(q.value(9));
        s.sessions = q.value(10).toInt();
        s.lastDownloadFileTime = IsFileTime(q.value(11));
        list.append(s);
    }
    // Ends the reading before the workshop data is fetched over the same database.
    q.finish();
    // The workshop's register and service records; self tests and calibrations are events only.
    QString workshopError;
    // If the workshop data can't be read, the whole list is given up, so that callers do not take
    // half-filled summaries for complete ones.
    if (!WorkshopStore(*this).fillSummaries(&list, serial, intervalDays_, &workshopError)) {
        if (error)
            *error = workshopError;
        return {};
    }
    // Sorted here because a text order in SQL would put serial 10 before 9.
    std::sort(list.begin(), list.end(), [](const InstrumentSummary& a, const InstrumentSummary& b) {
        return SerialLess(a.serial, b.serial);
    });
    return list;
}

QList<InstrumentSummary> HistoryStore::instruments(QString* error)
{
    return summaries(QString(), error);
}

std::optional<InstrumentSummary> HistoryStore::instrument(const QString& serial, QString* error)
{
    // A null serial would select every instrument and return the first of them, so it is turned
    // into an empty one. No value is returned both for an unknown serial and for a failed query;
    // the error tells them apart.
    const QList<InstrumentSummary> one =
        summaries(serial.isNull() ? QString(QLatin1String("")) : serial, error);
    if (one.isEmpty())
        return std::nullopt;
    return one.first();
}

// A failed query gives an empty list and so a count of 0, which means nothing overdue only if no
// error was set.
int HistoryStore::overdueCount(const QDate& today, QString* error)
{
    const QList<InstrumentSummary> all = instruments(error);
    return int(std::count_if(all.begin(), all.end(),
                             [&](const InstrumentSummary& s) { return s.overdue(today); }));
}

// Oldest first, the id deciding between equal times. The inner join leaves out events stored
// without an instrument.
QList<HistoryEventRow> HistoryStore::events(const QString& serial, QString* error)
{
    QList<HistoryEventRow> list;
    QSqlQuery q(db_.db());
    q.setForwardOnly(true);
    if (!db_.exec(q,
                  QStringLiteral("SELECT e.id, e.time_utc, e.host, e.technician, e.kind, "
                                 "e.action, e.ok, e.message, e.detail FROM events e "
                                 "JOIN instruments i ON i.id = e.instrument_id "
                                 "WHERE i.serial = ? ORDER BY e.time_utc, e.id"),
                  {serial}, error))
        return list;
    while (q.next()) {
        HistoryEventRow r;
        r.id = q.value(0).toLongLong();
        r.timeUtc = TimeOf(q.value(1));
        r.host = q.value(2).toString();
        r.technician = q.value(3).toString();
        r.kind = q.value(4).toString();
        r.action = q.value(5).toString();
        r.ok = q.value(6).toInt() != 0;
        r.message = q.value(7).toString();
        r.detail = QJsonDocument::fromJson(q.value(8).toString().toUtf8()).object();
        list.append(r);
    }
    return list;
}

// The image itself is not read here, which keeps the list light; datalog fetches it by the id of
// the row. The LEFT JOIN keeps a download in the list even if its event is not found.
QList<DownloadRow> HistoryStore::downloads(const QString& serial, QString* error)
{
    QList<DownloadRow> list;
    QSqlQuery q(db_.db());
    q.setForwardOnly(true);
    if (!db_.exec(q,
                  QStringLiteral("SELECT d.id, i.serial, d.time_utc, d.host, d.technician, "
                                 "d.file_name, d.sha256, d.size, d.complete, d.firmware, "
                                 "d.operating_minutes, d.pressurizations, d.incomplete_reason, "
                                 "e.detail FROM downloads d "
                                 "JOIN instruments i ON i.id = d.instrument_id "
                                 "LEFT JOIN events e ON e.id = d.event_id "
                                 "WHERE i.serial = ? ORDER BY d.time_utc, d.id"),
                  {serial}, error))
        return list;
    while (q.next()) {
        DownloadRow r;
        r.id = q.value(0).toLongLong();
        r.serial = q.value(1).toString();
        r.timeUtc = TimeOf(q.value(2));
        r.host = q.value(3).toString();
        r.technician = q.value(4).toString();
        r.fileName = q.value(5).toString();
        r.sha256 = q.value(6).toString();
        r.size = q.value(7).toLongLong();
        r.complete = q.value(8).toInt() != 0;
        r.firmware = q.value(9).toString();
        r.operatingMinutes = q.value(10).toLongLong();
        r.pressurizations = q.value(11).toLongLong();
        r.incompleteReason = q.value(12).toString();
        r.fileTime = IsFileTime(q.value(13));
        list.append(r);
    }
    return list;
}

namespace {

// The sessions of a query whose wearers were matched.
QList<StoredSession> MatchedSessions(HistoryDatabase& db, const SessionQuery& query,
                                     const WearerMatch& wearers, QString* error)
{
    QList<StoredSession> list;
    // A name was searched and no wearer has it, so no session can match and the database is not
    // asked.
    if (wearers.ids && wearers.ids->isEmpty())
        return list;
    // Filled by SessionFilter while the statement is put together. The instruments are joined in
    // any case, because the serial is among the columns.
    QVariantList values;
    // One row a session with its downloads listed, so that a limit counts sessions and the
    // rows come in the index's order; the statistics (most of a row's bytes) only when asked.
    // Newest first for a capped list, so that the cap leaves out the oldest.
    QString sql = QStringLiteral(
                      "SELECT s.id, i.serial, s.start_minutes, s.shown_iso, s.old_firmware, "
                      "s.duration_min, s.name, s.alarms, "
                      "(SELECT %1 FROM session_downloads sd WHERE sd.session_id = s.id)%2 "
                      "FROM sessions s ")
                      .arg(db.commaList(QStringLiteral("sd.download_id")),
                           query.withStats ? QStringLiteral(", s.stats") : QString())
                  + SessionFilter(query, wearers, true, &values) + QStringLiteral(" ORDER BY ")
                  + (query.newestFirst ? QStringLiteral("s.shown_iso DESC, i.serial, s.id DESC")
                                       : QStringLiteral("s.shown_iso, i.serial, s.id"));
    // A limit of zero or less means all sessions. Its value is appended last, as its mark is the
    // last in the statement.
    if (query.limit > 0) {
        sql += QStringLiteral(" LIMIT ?");
        values << query.limit;
    }
    // Prepared once for the connection: the tool asks the same few questions again and again.
    QSqlQuery* q = nullptr;
    if (!db.exec(q, sql, values, error))
        return list;
    if (query.limit > 0)
        list.reserve(query.limit);
    while (q->next()) {
        StoredSession& s = list.emplaceBack();
        s.id = q->value(0).toLongLong();
        s.serial = q->value(1).toString();
        s.startMinutes = q->value(2).toLongLong();
        // The start is worked out from the stored minutes, whereas the shown time is taken from
        // its own column and can differ from it.
        s.start = MinutesToDateTime(s.startMinutes);
        s.shown = CalendarTime(q->value(3).toString());
        s.oldFirmware = q->value(4).toInt() != 0;
        s.durationMin = q->value(5).toLongLong();
        s.name = q->value(6).toString();
        s.alarms = q->value(7).toString();
        s.downloads = IdsOfList(q->value(8).toString());
        // Column 9 is in the statement only under this same condition.
        if (query.withStats)
            s.stats = q->value(9).toString();
    }
    q->finish();  // no read lock held after the search
    return list;
}

// Returns -1 when the count fails, so that 0 always means that nothing matched. The limit of the
// query is not applied.
int MatchedCount(HistoryDatabase& db, const SessionQuery& query, const WearerMatch& wearers,
                 QString* error)
{
    if (wearers.ids && wearers.ids->isEmpty())
        return 0;
    QVariantList values;
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM sessions s ")
                        + SessionFilter(query, wearers, false, &values);
    QSqlQuery* q = nullptr;
    if (!db.exec(q, sql, values, error) || !q->next())
        return -1;
    const int count = q->value(0).toInt();
    q->finish();
    return count;
}

}  // namespace

// Matching the name and reading the sessions are two statements outside any transaction opened
// here; if the first fails, the second is not tried.
QList<StoredSession> HistoryStore::sessions(const SessionQuery& query, QString* error)
{
    WearerMatch wearers;
    if (!MatchWearers(db_, query, &wearers, error))
        return {};
    return MatchedSessions(db_, query, wearers, error);
}

int HistoryStore::sessionCount(const SessionQuery& query, QString* error)
{
    WearerMatch wearers;
    if (!MatchWearers(db_, query, &wearers, error))
        return -1;
    return MatchedCount(db_, query, wearers, error);
}

// A list shorter than its limit is complete: with a limit of 1000, 640 rows give a total of 640
// without a count. At 1000 rows there may be more, so the counted number is used. If the search
// fails, the total is just the number of rows in the page and the error is set.
SessionPage HistoryStore::searchSessions(const SessionQuery& query, QString* error)
{
    SessionPage page;
    // Only a capped list is counted; a list that the cap did not cut is its own count.
    const bool counting = counter_ && query.limit > 0;
    // Started before the list is read and collected after it, so that the count need not wait for
    // the list.
    if (counting)
        counter_->start(query);
    // Kept apart from the caller's error, so that the search's own failure can be told from one of
    // the counter.
    QString problem;
    WearerMatch wearers;
    if (MatchWearers(db_, query, &wearers, &problem))
        page.sessions = MatchedSessions(db_, query, wearers, &problem);
    page.total = int(page.sessions.size());
    QString countProblem;
    // Taken even when the search has failed, so that each start is matched by a take. The
    // counter's own error goes no further, as a full page is then counted again on this
    // connection; if that fails too, the total is -1 and the error is set.
    const int counted = counting ? counter_->take(&countProblem) : -1;
    if (!problem.isEmpty()) {
        *error = problem;
    } else if (query.limit > 0 && page.total >= query.limit) {
        // Counted here when the counter's own connection could not: the number is never guessed.
        page.total = counted >= 0 ? counted : MatchedCount(db_, query, wearers, error);
    }
    return page;
}

// An id that is not stored is an error with a text of its own, not an empty result. The file name
// and the bytes are set only on success.
bool HistoryStore::datalog(qint64 downloadId, QString* fileName, QByteArray* bytes, QString* error)
{
    QSqlQuery q(db_.db());
    if (!db_.exec(q, QStringLiteral("SELECT file_name, image FROM downloads WHERE id = ?"),
                  {downloadId}, error))
        return false;
    if (!q.next()) {
        *error = QStringLiteral("No download %1 in the history.").arg(downloadId);
        return false;
    }
    *fileName = q.value(0).toString();
    *bytes = q.value(1).toByteArray();
    return true;
}

}  // namespace vek
