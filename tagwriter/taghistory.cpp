#include "tagwriter/taghistory.h"

#include "history/historyrecorder.h"

#include <QJsonObject>

namespace vek {

QString RecordTagWrite(HistoryRecording* recorder, TagKind kind, const QString& text,
                       const TagWriteOutcome& outcome)
{
    if (!recorder || outcome.refused)
        return {};
    HistoryRecord r = recorder->newRecord(HistoryKind::Tag);
    const char* kinds[] = {"name", "team", "base"};
    r.action = QString::fromLatin1(kinds[int(kind)]);
    // A tag that holds other text than was written is a failed write.
    r.ok = outcome.ok && outcome.mismatch.isEmpty();
    r.message = r.ok ? QStringLiteral("Tag written") : outcome.messages.join(u' ');
    r.detail = QJsonObject{{QStringLiteral("kind"), r.action}, {QStringLiteral("text"), text}};
    return recorder->record(r).message;
}

}  // namespace vek
