/*
 * Turns the outcome of a tag read or write into a history record. Both functions get a new record
 * from the recorder, fill it in, hand it to record() and return the message of that call. Without
 * a recorder, or after a refused write, nothing is recorded and the returned string is empty.
 */
#include "tagwriter/taghistory.h"

#include "core/textroutines.h"
#include "history/historyrecorder.h"

#include <QJsonObject>

namespace vek {

namespace {

const char* KindKey(TagKind kind)
{
    // Indexed by the enumerator's value, so the order must follow TagKind: Name 0, Team 1, Base 2.
    // A new kind needs its key here, or the index runs past the array.
    const char* kinds[] = {"name", "team", "base"};
    return kinds[int(kind)];
}

}  // namespace

QString RecordTagWrite(HistoryRecording* recorder, TagKind kind, const QString& text,
                       const TagWriteOutcome& outcome)
{
    if (!recorder || outcome.refused)
        return {};
    HistoryRecord r = recorder->newRecord(HistoryKind::Tag);
    r.instrument.serial = recorder->benchSerial();
    r.action = QString::fromLatin1(KindKey(kind));
    // A tag that holds other text than was written is a failed write.
    r.ok = outcome.ok && outcome.mismatch.isEmpty();
    // A failure keeps every message in order: when the write and its read-back both fail, this
    // gives "Error writing TAG. Error reading TAG."
    r.message = r.ok ? QStringLiteral("Tag written") : outcome.messages.join(u' ');
    r.detail = QJsonObject{{QStringLiteral("kind"), r.action}, {QStringLiteral("text"), text}};
    return recorder->record(r).message;
}

QString RecordTagRead(HistoryRecording* recorder, const TagReadOutcome& outcome)
{
    if (!recorder)
        return {};
    HistoryRecord r = recorder->newRecord(HistoryKind::Tag);
    r.instrument.serial = recorder->benchSerial();
    r.action = QStringLiteral("read");
    r.ok = outcome.ok;
    r.message = r.ok ? QStringLiteral("Tag read") : outcome.messages.join(u' ');
    // The tag's text as the box gave it, cleaned once here.
    r.detail = QJsonObject{{QStringLiteral("kind"), QString::fromLatin1(KindKey(outcome.kind))},
                           {QStringLiteral("text"), VisibleText(outcome.text)}};
    return recorder->record(r).message;
}

}  // namespace vek
