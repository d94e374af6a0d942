#pragma once
// What a tag read or write tells the service history: the kind and the text, and whether the box
// took it. A tag belongs to no instrument: the record is filed under the instrument on the bench
// (the last one this run recorded), and says who read or wrote it, where and when.
#include "tagwriter/tagflows.h"

#include <QString>

namespace vek {

class HistoryRecording;

// Records the write (nothing for a refusal, which sent nothing). Returns why the record waits in
// the queue, or an empty text when it was written or there is no history.
QString RecordTagWrite(HistoryRecording* recorder, TagKind kind, const QString& text,
                       const TagWriteOutcome& outcome);
// Records a read: what the tag holds, or why it could not be read.
QString RecordTagRead(HistoryRecording* recorder, const TagReadOutcome& outcome);

}  // namespace vek
