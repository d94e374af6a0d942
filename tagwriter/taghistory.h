#pragma once
// What a tag write tells the service history: the kind and the text, and whether the box
// took it. A tag belongs to no instrument; the record says who wrote it, where and when.
#include "tagwriter/tagflows.h"

#include <QString>

namespace vek {

class HistoryRecording;

// Records the write (nothing for a refusal, which sent nothing). Returns why the record waits in
// the queue, or an empty text when it was written or there is no history.
QString RecordTagWrite(HistoryRecording* recorder, TagKind kind, const QString& text,
                       const TagWriteOutcome& outcome);

}  // namespace vek
